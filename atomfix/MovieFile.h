// One run of atomfix over one MP4 file, stage by stage: the source read into
// the atom tree, then judged, or planned, restructured and written.
#pragma once

#include <cstdint>

#include "atomfix/options/AtomfixOptions.h"
#include "atomfix/rewrite/RewritePlan.h"
#include "atomfix/tree/AtomReader.h"
#include "atomfix/tree/AtomTree.h"
#include "common/File.h"
#include "common/TextString.h"
#include "platform/Win32.h"

// The tree and what each stage hands to the next: the source's path and
// what reading it found, the options, and the plan of the rewrite. Each
// stage takes what it needs as parameters; this class only keeps them for
// the run sequence.
class MovieFile : public AtomTree {
 public:
  MovieFile() = default;

  // Reads the file at path into a fresh tree, printing one outline line per
  // atom. Returns S_OK, a stream failure code (the partial tree stays), or
  // E_OUTOFMEMORY when the stream cannot be created. Throws 0x80420065 for
  // malformed input and E_OUTOFMEMORY when atoms cannot be allocated.
  [[nodiscard]] HRESULT Analyze(const char* path);
  bool SourceReadWhole() const { return Read.ReadWhole(); }
  HRESULT IncompleteReadReason() const { return Read.IncompleteReason(); }

  // Prints each PSP problem and the verdict line; 0x00420064 compatible,
  // 0x00420065 incompatible. Reads the tree only.
  [[nodiscard]] HRESULT CheckPspCompatibility();

  // Prints whether a PSP can play the source's video and sound streams
  // (PspPlaybackReport). Reads the tree only.
  void ReportPspPlayback();

  // Plans the rewrite (refusing, with a line, what it cannot do), prints
  // the playback report of the source and restructures the tree as planned.
  [[nodiscard]] HRESULT PrepareForPsp();
  // Writes the prepared movie into target, open and empty; the caller closes
  // it. E_FAIL when nothing was prepared.
  [[nodiscard]] HRESULT Flush(File& target);
  // Flush into the file at targetPath, created or emptied, then closed.
  [[nodiscard]] HRESULT Flush(const char* targetPath);

  TextString SourcePath;  // set by Analyze
  // The name the title atom is made from, when not SourcePath's (a source
  // read through an intermediate file).
  TextString TitleSource;
  AtomfixOptions Options;
  // Which options the command line set; the others come from the source.
  // A caller that fills Options itself has them taken as they stand.
  OptionsGiven Given = OptionsGiven::All();
  SourceRead Read;        // what Analyze found
  RewritePlan Plan;       // filled by PrepareForPsp
  bool Prepared = false;
};

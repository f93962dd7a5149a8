// One run of atomfix over one MP4 file, stage by stage: the source read into
// the atom tree, then judged, or planned, restructured and written.
#pragma once

#include <cstdint>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "atomfix/options/AtomfixOptions.h"
#include "atomfix/rewrite/RewritePlan.h"
#include "atomfix/tree/AtomReader.h"
#include "atomfix/tree/AtomTree.h"
#include "common/File.h"
#include "common/TextString.h"
#include "platform/Win32.h"

// The tree and what each stage hands to the next: the source's path and
// what reading it found, the options, and the plan of the rewrite. Each
// stage takes what it needs as parameters and returns what it found; this
// class keeps them for the run sequence and is where their lines are
// printed: into out (standard output for the program), the outline of the
// tree into Outline().
class MovieFile {
 public:
  explicit MovieFile(std::ostream& out = std::cout) : out_(out), outline_(&out) {}
  MovieFile(const MovieFile&) = delete;
  MovieFile& operator=(const MovieFile&) = delete;

  // Where the outline of the tree goes (the reader's line per atom, the
  // listings and their markers): out, or nowhere once HideOutline was
  // called; every other line of the run is printed as it would be with the
  // outline.
  std::ostream& Outline() const { return *outline_; }
  void HideOutline();

  // Reads the file at path into a fresh tree; prints nothing (PrintRead
  // does). Returns S_OK, a stream failure code (the partial tree stays),
  // E_OUTOFMEMORY when the stream cannot be created, or 0x80420065 when the
  // reader refused the file (Read says why). Throws E_OUTOFMEMORY when
  // atoms cannot be allocated.
  [[nodiscard]] HRESULT Analyze(const char* path);
  // The source as Analyze opened it, open until the next Analyze, the end
  // of Flush, ReleaseSource or the end of the MovieFile (closed when the
  // open failed).
  const File& Source() const { return source_; }
  // Closes the source: Windows deletes no file that a handle holds, and a
  // source read from an intermediate file is deleted after the run.
  void ReleaseSource() { (void)source_.Close(); }
  // The outline of the tree as read, with the reader's findings and its
  // refusal.
  void PrintRead() { PrintReadOutline(Outline(), out_, Tree, Read); }
  bool SourceReadWhole() const { return Read.ReadWhole(); }
  HRESULT IncompleteReadReason() const { return Read.IncompleteReason(); }

  // Prints each PSP problem, the playback report and the verdict line;
  // 0x00420064 compatible, 0x00420065 incompatible. Reads the tree only.
  [[nodiscard]] HRESULT CheckPspCompatibility();

  // Prints whether a PSP can play the source's video and sound streams
  // (PspPlaybackReport). Reads the tree only.
  void ReportPspPlayback();

  // Plans the rewrite (a refusal prints its line), prints the playback
  // report of the source and restructures the tree as planned, listing it
  // before and after, then lays out the new 'mdat' in its chunk tables:
  // on success the tree is the output's, sizes and offsets final.
  [[nodiscard]] HRESULT PrepareForPsp();
  // Copies the samples into target, open and empty, and writes the prepared
  // tree around them; the caller closes it. E_FAIL when nothing was
  // prepared (no Plan).
  [[nodiscard]] HRESULT Flush(File& target);
  // Flush into a new file beside targetPath that takes its place only once
  // the samples, the tree and the close succeeded: the target is the old
  // file or the whole new one, whatever happens.
  [[nodiscard]] HRESULT FlushThroughReplacement(const char* targetPath);

  AtomTree Tree;
  TextString SourcePath;  // set by Analyze
  // The name the title atom is made from, when not SourcePath's (a source
  // read through an intermediate file).
  TextString TitleSource;
  AtomfixOptions Options;
  // Which options the command line set; the others come from the source.
  // A caller that fills Options itself has them taken as they stand.
  OptionsGiven Given = OptionsGiven::All();
  SourceRead Read;  // what Analyze found
  // The plan PrepareForPsp made, by which it restructured the tree; none
  // before, or when the plan was refused.
  std::optional<RewritePlan> Plan;

 private:
  void PrintLines(const std::vector<std::string>& lines);
  // The size listing of the tree, then its dump between its markers.
  void ListAndDumpTree();

  std::ostream& out_;
  std::ostream* outline_;  // out_, or a stream that keeps nothing
  File source_;
};

// The central object of atomfix: the atom tree of one MP4 file, the pools
// that own it, and the operations that read, judge, list and rewrite it.
#pragma once

#include <cstdint>

#include "atomfix/Atom.h"
#include "atomfix/AtomfixOptions.h"
#include "atomfix/TimingTables.h"
#include "atomfix/TrackTables.h"
#include "common/ObjectPool.h"
#include "common/TextString.h"
#include "platform/Win32.h"

class ByteStream;
class SourceContentCopier;

// Ownership: every Atom record belongs to AllAtoms and every MemoryBuffer to
// AllBuffers, never to the tree. Unlinking an atom frees nothing; both pools
// are released together when Analyze starts over or the movie is destroyed.
// All Atom pointers below (the tree links and the key-atom members) own
// nothing and stay valid until then.
//
// Allocation failure while atoms are built and malformed input in the reader
// are thrown as a bare HRESULT (E_OUTOFMEMORY, 0x80420065); every other
// failure is a returned code.
class MovieFile {
 public:
  MovieFile();
  ~MovieFile();
  MovieFile(const MovieFile&) = delete;
  MovieFile& operator=(const MovieFile&) = delete;

  // ---- tree model
  // A new atom of size bytes (0 means 8; at least 8) and the given type
  // (0 means "ABCD"), zero-filled with its header in place, not linked into
  // the tree. Null when the record cannot be allocated; throws E_OUTOFMEMORY
  // when its buffer cannot.
  Atom* NewAtom(uint32_t type, uint32_t size);
  // Stores size and type (0 keeps the current value) and rewrites the
  // header bytes. The buffer is not grown. E_POINTER for a null atom.
  [[nodiscard]] HRESULT SetAtomSize(Atom* atom, uint32_t size, uint32_t type);
  // First atom of the given type in the sibling list from first (first
  // itself included); with recursive, each atom is tested before its
  // descendants and the siblings after it are searched too.
  static Atom* FindAtom(Atom* first, uint32_t type, bool recursive);
  // First 'uuid' atom of the sibling list (no descent) of at least 12 bytes
  // whose UUID starts with tag.
  static Atom* FindUuidAtom(Atom* first, uint32_t tag);
  // Last atom of the sibling list; null for a null first.
  static Atom* LastAtom(Atom* first);

  // ---- reader
  // Reads the file at path into a fresh tree, printing one outline line per
  // atom. Returns S_OK, a stream failure code (the partial tree stays), or
  // E_OUTOFMEMORY when the stream cannot be created. Throws 0x80420065 for
  // malformed input and E_OUTOFMEMORY when atoms cannot be allocated.
  [[nodiscard]] HRESULT Analyze(const char* path);
  // Reads range bytes of sibling atoms as the children of parent (null: the
  // top level); depth is 1 for the top level.
  [[nodiscard]] HRESULT ReadAtoms(Atom* parent, ByteStream* stream, int32_t range, int depth);
  // Keeps the first reason an atom was not read whole.
  void NoteIncompleteRead(HRESULT reason);
  // Whether the last Analyze read every atom whole: it succeeded, no leaf
  // was cut short by the end of the file and no atom ran past the end of its
  // parent. The tree can then be written back as it was read.
  bool SourceReadWhole() const { return SUCCEEDED(AnalyzeResult) && SUCCEEDED(IncompleteRead); }
  // Why SourceReadWhole is false: the failure of Analyze, else the first
  // incomplete atom (0x80070026 cut by the end of the file, 0x80420065 past
  // its parent); S_OK when the source was read whole.
  HRESULT IncompleteReadReason() const { return FAILED(AnalyzeResult) ? AnalyzeResult : IncompleteRead; }

  // ---- listings
  // Post-order: makes every container 8 + the sum of its children, rewrites
  // headers, prints one line per atom and adds each size to total.
  [[nodiscard]] HRESULT FixUpAtomSizes(Atom* first, uint32_t& total, int depth);
  // FixUpAtomSizes from depth 1 and the "Total Size: " line.
  [[nodiscard]] HRESULT ListAtomSizes(Atom* first);
  // Pre-order listing; changes nothing. Callers pass depth 0.
  void DumpAtoms(Atom* first, int depth);

  // ---- verdict
  // Prints each PSP problem and the verdict line; 0x00420064 compatible,
  // 0x00420065 incompatible. Reads the tree only.
  [[nodiscard]] HRESULT CheckPspCompatibility();

  // ---- rewrite for the PSP
  [[nodiscard]] HRESULT PrepareForPsp();
  [[nodiscard]] HRESULT ComputeDurations();
  [[nodiscard]] HRESULT RewriteMovie(Atom* moov);
  [[nodiscard]] HRESULT RewriteMovieHeader(Atom* mvhd);
  [[nodiscard]] HRESULT RewriteTrack(Atom* trak);
  [[nodiscard]] HRESULT BuildEditList(Atom* trak, bool isVideo);
  [[nodiscard]] HRESULT BuildProfileAtom(Atom* prof);
  [[nodiscard]] HRESULT BuildTitleAtom(Atom* moov);
  [[nodiscard]] HRESULT BuildTrackMetadataAtom(Atom* trak);
  [[nodiscard]] HRESULT InterleaveMedia(Atom* first);
  [[nodiscard]] HRESULT Flush(const char* targetPath);
  // Writes the list to stream; the content of leaves that stayed in the
  // source is copied from it through contents.
  [[nodiscard]] HRESULT WriteAtoms(Atom* first, ByteStream* stream, SourceContentCopier* contents);

  TextString SourcePath;   // set by Analyze
  TextString TargetPath;   // set by Flush
  RecordPool AllAtoms;     // every Atom record, in creation order
  BufferPool AllBuffers;   // every atom buffer, in creation order
  Atom* TopLevelAtoms;     // first atom of the top-level list
  Atom* VideoChunkOffsets;   // the tracks' 'stco'
  Atom* AudioChunkOffsets;
  Atom* VideoSampleSizes;    // the tracks' 'stsz'
  Atom* AudioSampleSizes;
  Atom* VideoSampleToChunk;  // the tracks' 'stsc'
  Atom* AudioSampleToChunk;
  Atom* VideoTimeToSample;   // the tracks' 'stts'
  Atom* AudioTimeToSample;
  uint32_t VideoSamplesSize;  // sums of the tracks' sample sizes
  uint32_t AudioSamplesSize;
  uint32_t VideoTrackId;      // given by the rewrite; 0 until then
  uint32_t AudioTrackId;
  AtomfixOptions Options;     // copy of the command-line settings
  HRESULT AnalyzeResult = S_OK;   // what the last Analyze returned
  HRESULT IncompleteRead = S_OK;  // the first atom Analyze could not read whole
  // The source tables of the kept video and sound track, opened and
  // checked by the rewrite's checks; the rewrite reads them only here.
  TrackTables VideoTables;
  TrackTables AudioTables;
  // Their timing in the new timescales, worked out by the checks; the
  // rewritten tables and headers take it from here.
  RetimedTrack VideoRetimed;
  RetimedTrack AudioRetimed;
};

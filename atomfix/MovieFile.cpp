#include "atomfix/MovieFile.h"

#include "atomfix/rewrite/MediaInterleaver.h"
#include "atomfix/rewrite/MediaLayout.h"
#include "atomfix/rewrite/OutputFlush.h"
#include "atomfix/rewrite/PspRestructure.h"
#include "atomfix/tables/PspTracks.h"
#include "atomfix/tree/Refusal.h"
#include "atomfix/verdict/PspPlayback.h"
#include "atomfix/verdict/PspVerdict.h"
#include "common/FourCC.h"
#include "common/ReplacementFile.h"
#include "common/ResultCodes.h"

void MovieFile::HideOutline() {
  // Without a buffer a stream takes every write and keeps nothing; its
  // format flags are its own, so the base of out stays as the other
  // printers left it.
  static std::ostream nowhere(nullptr);
  outline_ = &nowhere;
}

HRESULT MovieFile::Analyze(const char* path) {
  SourcePath.Assign(path);
  Plan.reset();
  // The file read stays open for the run: the check against the target and
  // the copy ask about it, whatever takes its name meanwhile. Others may
  // delete the name while it is held (an intermediate file is deleted on
  // every path, a thrown one too), as on POSIX systems. A failed open reads
  // as a file without bytes.
  (void)source_.Open(path, OPEN_EXISTING, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE);
  Read = ReadAtomTree(Tree, source_);
  return Read.result;
}

void MovieFile::PrintLines(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) out_ << line << std::endl;
}

HRESULT MovieFile::CheckPspCompatibility() {
  const PspVerdict verdict = JudgeForPsp(Tree, Read);
  PrintLines(verdict.lines);
  return verdict.result;
}

void MovieFile::ReportPspPlayback() {
  const PspTracks tracks = FindPspTracks(AtomTree::FindAtom(Tree.TopLevelAtoms, MakeFourCC("moov"), false));
  PrintLines(TrackPlaybackReport(tracks.video, tracks.sound));
}

void MovieFile::ListAndDumpTree() {
  AtomTree::ListAtomSizes(Outline(), Tree.TopLevelAtoms);
  Outline() << "----------<dump>" << std::endl;
  AtomTree::DumpAtoms(Outline(), Tree.TopLevelAtoms, 0);
  Outline() << "----------</dump>" << std::endl;
}

HRESULT MovieFile::PrepareForPsp() {
  Plan.reset();
  RewritePlan plan;
  const Refusal planned = PlanRewrite(Tree, Options, Given, Read.fileBytes, &plan);
  // The streams go into the target as they are: what a PSP makes of them
  // is said first, also of a source the plan refused.
  if (planned.Refused()) {
    (void)PrintRefusal(out_, planned);
    ReportPspPlayback();
    return planned.code;
  }
  PrintLines(PspPlaybackReport(&plan.videoStream, &plan.soundStream));
  Plan = std::move(plan);
  // The tree as read, its container sizes made to fit their children.
  (void)Tree.FixUpAtomSizes(Tree.TopLevelAtoms);
  Outline() << "------------<org>" << std::endl;
  AtomTree::ListAtomSizes(Outline(), Tree.TopLevelAtoms);
  Outline() << "------------</org>" << std::endl;
  const RestructureResult restructured =
      RestructureForPsp(Tree, *Plan, TitleSource.Length() != 0 ? TitleSource : SourcePath);
  if (restructured.laidOut) {
    PrintMediaDataSizes(out_, *Plan);
    ListAndDumpTree();
  }
  RETURN_IF_FAILED(restructured.result);
  // The chunk tables last, listed after the copy: the tree is final here.
  const Refusal chunkLayout = LayOutMediaData(Tree, *Plan);
  if (chunkLayout.Refused()) {
    Plan.reset();
    return PrintRefusal(out_, chunkLayout);
  }
  return S_OK;
}

HRESULT MovieFile::Flush(File& target) {
  if (!Plan) {
    out_ << "Nothing to rewrite: no video and sound sample tables" << std::endl;
    return E_FAIL;
  }
  // Without its samples the tree would describe bytes that are not there:
  // a failed copy ends the run here. The samples and the leaves the reader
  // left in the source are read through a handle opened for the copy (the
  // copy through a handle opened before the read, the reader's or another,
  // took a fifth to a half longer on a clip of large samples), and only if
  // it is the file that was read: a file that took the source's name since
  // would give its bytes at the offsets of another's tables.
  File samples;
  const HRESULT reopened = samples.Open(source_.Path().GetText(), OPEN_EXISTING, GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_DELETE);
  if (FAILED(reopened)) return PrintRefusal(out_, Refuse(reopened, "Can't read the source file"));
  if (!IsSameFile(samples, source_)) {
    return PrintRefusal(out_, Refuse(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), "Can't read the source file"));
  }
  const Refusal copied = InterleaveMedia(Tree, *Plan, samples, target);
  if (copied.Refused()) return PrintRefusal(out_, copied);
  ListAndDumpTree();
  const Refusal written = WriteTreeForPsp(Tree, samples, target);
  // Nothing reads the source after the write.
  ReleaseSource();
  return PrintRefusal(out_, written);
}

HRESULT MovieFile::FlushThroughReplacement(const char* targetPath) {
  ReplacementFile replacement;
  const HRESULT created = replacement.Create(targetPath);
  if (FAILED(created)) return PrintRefusal(out_, Refuse(created, kCantWriteTargetLine));
  // The rewrite writes the samples and the atoms through this one handle.
  RETURN_IF_FAILED(Flush(replacement.Output()));
  const HRESULT committed = replacement.Commit();
  if (FAILED(committed)) return PrintRefusal(out_, Refuse(committed, kCantWriteTargetLine));
  return S_OK;
}

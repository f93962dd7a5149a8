/*
 * Decides which stick folder a video belongs in and supplies the naming details for it. A word
 * from the command line becomes a choice, the choice is weighed with the codec and the oldest
 * system software that plays the streams, and the resulting kind indexes the table of layouts.
 * That table must therefore keep the order of the enum.
 */
#include "atomfix/stick/StickRule.h"

#include "common/FourCC.h"
#include "common/TextString.h"

namespace {

// In the order of StickFolderKind.
constexpr StickFolderLayout kLayouts[] = {
    {"MP_ROOT/100MNV01", "M4V", ".MP4", ".THM"},
    {"MP_ROOT/100ANV01", "MAQ", ".MP4", ".THM"},
    {"VIDEO", nullptr, ".MP4", ".JPG"},
};

bool IsAvc(uint32_t codec) { return codec == MakeFourCC("avc1") || codec == MakeFourCC("avc3"); }

StickFolderKind NumberedFolderOf(uint32_t codec) {
  return IsAvc(codec) ? StickFolderKind::kAvc : StickFolderKind::kMpegFour;
}

}  // namespace

StickFolderChoice ParseStickFolderChoice(const char* word) {
  if (word == nullptr) return StickFolderChoice::kByRule;
  if (CompareNoCase(word, "VIDEO") == 0) return StickFolderChoice::kVideo;
  if (CompareNoCase(word, "MP_ROOT") == 0) return StickFolderChoice::kMpRoot;
  return StickFolderChoice::kInvalid;
}

StickFolderKind ChooseStickFolder(const VideoStreamProperties& video, PspSystemSoftware oldest,
                                  StickFolderChoice choice) {
  if (choice == StickFolderChoice::kVideo) return StickFolderKind::kVideo;
  // Asked for by name, MP_ROOT takes streams of any codec and software level; whatever is not
  // H.264 lands in the MPEG-4 folder.
  if (choice == StickFolderChoice::kMpRoot) return NumberedFolderOf(video.codec);
  const bool numberedCodec = IsAvc(video.codec) || video.codec == MakeFourCC("mp4v");
  // Both conditions are needed: a codec other than these two goes to VIDEO even if kAny is
  // reported.
  if (oldest == PspSystemSoftware::kAny && numberedCodec) return NumberedFolderOf(video.codec);
  return StickFolderKind::kVideo;
}

// The reference is to a constant table, so it stays valid for the whole run.
const StickFolderLayout& LayoutOf(StickFolderKind kind) { return kLayouts[static_cast<int>(kind)]; }

// The stick mode's decisions, each from its inputs alone: the folder for a
// kind of stream, the names FAT32 takes, the numbers read back from names,
// the room an output needs, the thumbnail's shape, the progress text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "atomfix/stick/CopyProgress.h"
#include "atomfix/stick/StickNames.h"
#include "atomfix/stick/StickRule.h"
#include "atomfix/stick/StickThumbnail.h"
#include "atomfix/stick/StickWrite.h"
#include "common/FourCC.h"

namespace {

// Sets only what the folder rule is tested on; the other properties keep their defaults. The codec
// text must have at least four characters.
VideoStreamProperties Video(const char* codec) {
  VideoStreamProperties video;
  video.found = true;
  video.codec = FourCCFromBytes(reinterpret_cast<const uint8_t*>(codec));
  return video;
}

TEST(StickRuleTest, FolderByCodecSystemSoftwareAndChoice) {
  struct Case {
    const char* codec;
    PspSystemSoftware oldest;
    StickFolderChoice choice;
    StickFolderKind folder;
  };
  using S = PspSystemSoftware;
  using C = StickFolderChoice;
  using F = StickFolderKind;
  // By rule, kAny alone leads to MP_ROOT, where the codec picks between the two folders; any other
  // value here, kNone included, leads to VIDEO. A choice by the user overrides the software
  // version, but kMpRoot still lets the codec pick: avc1 with k330 goes to kAvc.
  const Case cases[] = {
      {"mp4v", S::kAny, C::kByRule, F::kMpegFour},
      {"avc1", S::kAny, C::kByRule, F::kAvc},
      {"avc3", S::kAny, C::kByRule, F::kAvc},
      {"avc1", S::k330, C::kByRule, F::kVideo},  // 480x272 H.264: refused in MP_ROOT from 3.30
      {"mp4v", S::k330, C::kByRule, F::kVideo},
      {"avc1", S::k500, C::kByRule, F::kVideo},
      {"avc1", S::kNone, C::kByRule, F::kVideo},  // copied with -anyway
      {"hvc1", S::kNone, C::kByRule, F::kVideo},
      {"mp4v", S::kAny, C::kVideo, F::kVideo},
      {"avc1", S::k330, C::kMpRoot, F::kAvc},
      {"mp4v", S::k500, C::kMpRoot, F::kMpegFour},
  };
  // The enums are scoped and have no stream output, hence the casts to int in the message.
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseStickFolder(Video(c.codec), c.oldest, c.choice), c.folder)
        << c.codec << " " << static_cast<int>(c.oldest) << " " << static_cast<int>(c.choice);
  }
}

TEST(StickRuleTest, LayoutsAndChoiceWords) {
  EXPECT_STREQ(LayoutOf(StickFolderKind::kMpegFour).folder, "MP_ROOT/100MNV01");
  EXPECT_STREQ(LayoutOf(StickFolderKind::kMpegFour).numberPrefix, "M4V");
  EXPECT_STREQ(LayoutOf(StickFolderKind::kAvc).folder, "MP_ROOT/100ANV01");
  EXPECT_STREQ(LayoutOf(StickFolderKind::kAvc).numberPrefix, "MAQ");
  EXPECT_STREQ(LayoutOf(StickFolderKind::kAvc).thumbnailExtension, ".THM");
  EXPECT_STREQ(LayoutOf(StickFolderKind::kVideo).folder, "VIDEO");
  // Null means that names in this folder carry no number, so callers must test the prefix before
  // using it as a string.
  EXPECT_EQ(LayoutOf(StickFolderKind::kVideo).numberPrefix, nullptr);
  EXPECT_STREQ(LayoutOf(StickFolderKind::kVideo).thumbnailExtension, ".JPG");

  // Null and the empty text differ: null falls back to the rule, an empty word is invalid. Words
  // match in any case, but only whole.
  EXPECT_EQ(ParseStickFolderChoice(nullptr), StickFolderChoice::kByRule);
  EXPECT_EQ(ParseStickFolderChoice("video"), StickFolderChoice::kVideo);
  EXPECT_EQ(ParseStickFolderChoice("Mp_Root"), StickFolderChoice::kMpRoot);
  EXPECT_EQ(ParseStickFolderChoice(""), StickFolderChoice::kInvalid);
  EXPECT_EQ(ParseStickFolderChoice("MP_ROOT/100MNV01"), StickFolderChoice::kInvalid);
}

TEST(StickNamesTest, FatSafeStems) {
  struct Case {
    const char* source;
    const char* stem;
  };
  // The folder and the last extension go first, then the rest is made fit for FAT. "dots....mp4"
  // loses ".mp4", then the dots left at its end. Device names are matched up to the first dot, so
  // "lpt1.backup" gets an underscore while "console" and "com10" do not. When nothing is left, the
  // stem is VIDEO.
  const Case cases[] = {
      {"clip.mp4", "clip"},
      {"/videos/Holiday 2026.MP4", "Holiday 2026"},
#ifdef _WIN32
      {"folder\\win.mp4", "win"},
      {"d:a:b.mp4", "b"},  // a colon ends a drive or a folder
#else
      {"folder\\win.mp4", "folder_win"},  // a POSIX name may hold both
      {"a:b.mp4", "a_b"},
#endif
      {"b*c?d\"e<f>g|h.mp4", "b_c_d_e_f_g_h"},
      {"tab\there.mp4", "tab_here"},
      {"dots....mp4", "dots"},
      {"ends in space .mp4", "ends in space"},
      {"CON.mp4", "_CON"},
      {"com7.mp4", "_com7"},
      {"lpt1.backup.mp4", "_lpt1.backup"},
      {"console.mp4", "console"},
      {"com10.mp4", "com10"},
      {".mp4", ".mp4"},  // a name that is all extension keeps it as its stem
      {"....", "VIDEO"},
      {"", "VIDEO"},
      {"no-extension", "no-extension"},
      {"\xC3\xA9t\xC3\xA9.mp4", "\xC3\xA9t\xC3\xA9"},
  };
  for (const Case& c : cases) EXPECT_EQ(FatSafeStem(c.source), c.stem) << c.source;
}

TEST(StickNamesTest, LongStemsAreCutOnACharacterBoundary) {
  std::string name;
  for (int i = 0; i < 150; ++i) name += "\xC3\xA9";  // 300 bytes
  // The limit is 200 bytes, not characters: of 150 two-byte letters, 100 remain.
  const std::string stem = FatSafeStem((name + ".mp4").c_str());
  EXPECT_EQ(stem.size(), 200u);
  EXPECT_EQ(stem, name.substr(0, 200));
  // The letter takes bytes 200 and 201. Cutting at 200 would leave half of it, so the stem ends at
  // 199.
  EXPECT_EQ(FatSafeStem((std::string(199, 'a') + "\xC3\xA9.mp4").c_str()), std::string(199, 'a'));
}

TEST(StickNamesTest, NumbersOfNames) {
  struct Case {
    const char* name;
    uint32_t number;
  };
  // A number is exactly five digits between prefix and extension, with nothing before or after. 0
  // means the name has none, so 0 cannot serve as a number.
  const Case cases[] = {
      {"M4V00001.MP4", 1},  {"M4V00042.THM", 42}, {"m4v99999.mp4", 99999}, {"M4V0001.MP4", 0},
      {"M4V000001.MP4", 0}, {"M4V0000a.MP4", 0},  {"M4V00001.JPG", 0},     {"MAQ00001.MP4", 0},
      {"M4V00001.MP4x", 0}, {".M4V00001.MP4", 0}, {"M4V-0001.MP4", 0},     {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(NumberOfName(c.name, "M4V", ".MP4", ".THM"), c.number) << c.name;
  EXPECT_EQ(NumberedStem("MAQ", 7), "MAQ00007");
  EXPECT_EQ(NumberedStem("M4V", 99999), "M4V99999");
  // The index counts attempts from 0 and the first has no suffix, so attempt n reads "(n + 1)".
  EXPECT_EQ(UniqueStemCandidate("clip", 0), "clip");
  EXPECT_EQ(UniqueStemCandidate("clip", 1), "clip (2)");
  EXPECT_EQ(UniqueStemCandidate("clip", 9), "clip (10)");
}

TEST(StickRoomTest, FourGibibytesAndFreeSpace) {
  constexpr uint64_t kFourGib = uint64_t{1} << 32;
  // A declared size: nothing of it is written to find out.
  EXPECT_EQ(
      StickRoomRefusal(kFourGib, 8192, UINT64_MAX),
      "Not put on the stick: the output would be 4294967296 bytes, and FAT32 holds no file of 4 GiB or more");
  EXPECT_NE(StickRoomRefusal(UINT64_MAX, 0, UINT64_MAX), "");
  // One byte less than 4 GiB is the largest output allowed; an empty text means there is room.
  EXPECT_EQ(StickRoomRefusal(kFourGib - 1, 8192, UINT64_MAX), "");
  // 1000 + 8192 is 9192: free space that fits exactly is enough, and one byte less is refused.
  EXPECT_EQ(StickRoomRefusal(1000, 8192, 9192), "");
  EXPECT_EQ(StickRoomRefusal(1000, 8192, 9191),
            "Not enough free space on the stick: 9192 bytes needed, 9191 free");
  EXPECT_EQ(StickRoomRefusal(0, 0, 0), "");
}

TEST(StickThumbnailTest, PictureFitsTheBoxWithItsShape) {
  struct Case {
    uint32_t width, height;
    int32_t fittedWidth, fittedHeight;
  };
  // The tighter side fills the box and the other is scaled, its fraction dropped: 720x480 gives
  // 480 x 160 / 720 = 106.67, so 106. No side falls below 2, as 100x1 would with 1.6. A zero side
  // has no shape and takes the whole box. With a width of 4000000000, a product such as width x
  // 120 needs 64 bits.
  const Case cases[] = {
      {320, 240, 160, 120}, {640, 480, 160, 120}, {480, 272, 160, 90},      {1920, 1080, 160, 90},
      {720, 480, 160, 106}, {240, 320, 90, 120},  {100, 1, 160, 2},         {1, 100, 2, 120},
      {0, 240, 160, 120},   {320, 0, 160, 120},   {4000000000u, 3, 160, 2},
  };
  for (const Case& c : cases) {
    const PictureSize fitted = FitPictureInBox(c.width, c.height, {160, 120});
    EXPECT_EQ(fitted.width, c.fittedWidth) << c.width << "x" << c.height;
    EXPECT_EQ(fitted.height, c.fittedHeight) << c.width << "x" << c.height;
  }
}

TEST(StickThumbnailTest, PictureSitsInTheMiddleOfABlackFrame) {
  const PictureSize box{6, 4};
  const PictureSize size{2, 2};
  const std::vector<BYTE> picture(2 * 2 * 3, 0xFF);
  // Filled with 0x55, neither black nor picture, so a byte that PlaceInBlackFrame leaves unwritten
  // shows up as a failure.
  std::vector<BYTE> frame(6 * 4 * 3, 0x55);
  PlaceInBlackFrame(picture.data(), size, box, frame.data());
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 6; ++x) {
      // The margins are (6 - 2) / 2 = 2 columns and (4 - 2) / 2 = 1 row. Pixels take 3 bytes and
      // rows follow each other without padding, 18 bytes apart.
      const bool inside = x >= 2 && x < 4 && y >= 1 && y < 3;
      for (int c = 0; c < 3; ++c)
        EXPECT_EQ(frame[static_cast<size_t>((y * 6 + x) * 3 + c)], inside ? 0xFF : 0) << x << "," << y;
    }
  }
}

TEST(CopyProgressTest, TextSaysFileShareAndBytes) {
  EXPECT_EQ(ProgressText(2, 5, 1258292, 3145728), "file 2 of 5: 40% (1.2 of 3.0 MiB)");
  // A total of 0 must not be divided by; an empty file counts as done. More bytes copied than
  // announced, as in the next case, stay at 100%.
  EXPECT_EQ(ProgressText(1, 1, 0, 0), "file 1 of 1: 100% (0.0 of 0.0 MiB)");
  EXPECT_EQ(ProgressText(1, 1, 5000, 1000), "file 1 of 1: 100% (0.0 of 0.0 MiB)");
  // The share is a hair under one half and prints as 50%. Multiplying the bytes by 100 in 64 bits
  // first would wrap. Only 17 characters are compared, which leaves the huge MiB figures out.
  EXPECT_EQ(ProgressText(3, 3, UINT64_MAX / 2, UINT64_MAX).substr(0, 17),
            "file 3 of 3: 50% ");  // no overflow
}

}  // namespace

#include "common/CommandLineUsage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "common/ResultCodes.h"
#include "common/TextString.h"

namespace {

// A table of every kind, aliases and a recorded row, as a tool writes one.
struct Settings {
  TextString source;
  int32_t width = 160;
  uint32_t frames = 30000;
  bool framesGiven = false;
  uint16_t aspect = 65535;
  int32_t flag = 0;
  int32_t help = 0;
  int32_t quiet = 3;
};

TEST(OptionUsageTest, OneLinePerOptionWithItsValueAndDefault) {
  Settings s;
  const OptionEntry table[] = {
      Described(TextOption("source", &s.source), "path", "file to read (required)"),
      Described(NumberOption("width", &s.width), "pixels", "picture width"),
      Described(Recorded(NumberOption("frames", &s.frames), &s.framesGiven), nullptr, "frame rate"),
      Described(Number16Option("aspect", &s.aspect), "n", "aspect"),
      Described(FlagOption("flag", &s.flag), nullptr, "a flag"),
      Described(FlagOption("help", &s.help), nullptr, "this text"),
      FlagOption("h", &s.help),
      FlagOption("?", &s.help),
      NumberOption("quiet", &s.quiet),  // no description yet: still listed
  };
  EXPECT_EQ(OptionUsage(table, "the source's"),
            "  -source path   file to read (required)\n"
            "  -width pixels  picture width (default: 160)\n"
            "  -frames n      frame rate (default: the source's, else 30000)\n"
            "  -aspect n      aspect (default: 65535)\n"
            "  -flag          a flag\n"
            "  -help, -h, -?  this text\n"
            "  -quiet n       (default: 3)\n");
  // Without a phrase for them, recorded rows show their plain default.
  EXPECT_NE(OptionUsage(table, nullptr).find("  -frames n      frame rate (default: 30000)\n"),
            std::string::npos);
}

// The defaults are the fields' values when the table is built: a table
// over parsed fields would show what was given instead.
TEST(OptionUsageTest, DefaultsAreReadFromTheFields) {
  int32_t width = -7;
  const OptionEntry table[] = {Described(NumberOption("width", &width), "pixels", "picture width")};
  EXPECT_EQ(OptionUsage(table, nullptr), "  -width pixels  picture width (default: -7)\n");
}

TEST(ExitStatusUsageTest, EachStatusOnceWithWhatItMeans) {
  const ExitMeaning rows[] = {
      {kPspCompatible, "compatible"},
      {S_OK, "written"},
      {kPspIncompatible, "incompatible"},
      {kAtomfixInvalidArguments, "invalid"},
      {static_cast<HRESULT>(0x80410066u), "no JPEG"},
  };
#ifdef _WIN32
  EXPECT_EQ(ExitStatusUsage(rows),
            "Exit code, the result of the run:\n"
            "  0x00420064  compatible\n"
            "  0x00000000  written\n"
            "  0x00420065  incompatible\n"
            "  0x80420064  invalid\n"
            "  0x80410066  no JPEG\n"
            "  any other   any other failure\n");
#else
  // Results folded into one status share its line; so does the catch-all.
  EXPECT_EQ(ExitStatusUsage(rows),
            "Exit status:\n"
            "  0  compatible, or written\n"
            "  1  incompatible\n"
            "  2  invalid\n"
            "  8  no JPEG, or any other failure\n");
#endif
}

TEST(ManualPointerTest, NamesThePlatformsManual) {
#ifdef _WIN32
  EXPECT_EQ(ManualPointer("atomfix"), "Manual: README.txt beside atomfix.exe\n");
#else
  EXPECT_EQ(ManualPointer("atomfix"), "Manual: man atomfix\n");
#endif
}

}  // namespace

/*
 * Builds 'stsd' atoms in memory around one handmade sample entry and checks how they are opened,
 * parsed, searched for boxes and written back. In each test the order is the same: the entry's
 * bytes go through Descriptions into a MovieFile, OpenSampleDescriptions fills a table from the
 * atom, and ParseSampleEntry decodes the table's first entry. FindEntryBox then searches the boxes
 * left over after the fixed fields. Expected values come from the bytes the builders lay down, so
 * a change to a builder changes what the tests must expect.
 */
#include <gtest/gtest.h>

#include "atomfix/tables/SampleEntries.h"
#include "tests/atomfix/RewriteFixture.h"

namespace atomfixtest {
namespace {

// An 'avc1' entry of 640x360 holding 'avcC' and a 4:3 'pasp'.
Bytes VideoEntry() {
  // The fixed fields add up to 78 bytes, so with the entry's 8-byte header the first box begins at
  // byte 86.
  AtomBuilder entry("avc1");
  entry.Zeros(6).U16(1);                  // reserved, data reference index
  entry.Zeros(16);                        // pre-defined, reserved
  entry.U16(640).U16(360);                // width, height
  entry.U32(0x00480000).U32(0x00480000);  // 72 dpi
  entry.U32(0).U16(1);                    // reserved, frame count
  entry.Zeros(32).U16(24).U16(0xFFFF);    // compressor name, depth, pre-defined
  entry.Append(MakeAtom("avcC", Bytes{1, 0x4D, 0x40, 0x1E}));
  entry.Append(AtomBuilder("pasp").U32(4).U32(3).Build());
  return entry.Build();
}

Bytes SoundEntry(uint16_t version) {
  AtomBuilder entry("mp4a");
  entry.Zeros(6).U16(1);
  entry.U16(version).Zeros(6);
  entry.U16(2).U16(16);     // channels, sample size
  entry.U32(0);             // pre-defined
  // The unsigned literal matters: 48000 << 16 is 3145728000, more than a signed 32-bit int holds.
  entry.U32(48000u << 16);  // rate 16.16
  if (version == 1) entry.Zeros(16);
  entry.Append(MakeAtom("esds", Bytes{0, 0, 0, 0, 3}));
  return entry.Build();
}

// The announced count is fixed at 1, so pass one whole entry, header included; the tests read it
// back as entries[0].
Atom* Descriptions(MovieFile& movie, const Bytes& entry) {
  return AtomFromBytes(movie, AtomBuilder("stsd").U32(0).U32(1).Append(entry).Build());
}

TEST(SampleEntriesTest, VideoEntryAndItsBoxes) {
  MovieFile movie;
  Atom* stsd = Descriptions(movie, VideoEntry());
  SampleDescriptionTable table;
  ASSERT_EQ(OpenSampleDescriptions(stsd, &table), DescriptionFault::kNone);
  VisualSampleEntry video;
  ASSERT_TRUE(ParseSampleEntry(stsd, table.entries[0], &video));
  EXPECT_EQ(video.width, 640);
  EXPECT_EQ(video.height, 360);
  EXPECT_EQ(video.depth, 24);
  // The reader covers a box's content without its 8-byte header, hence 4 bytes here and index 1
  // for the profile.
  const ByteReader avcC = FindEntryBox(video.boxes, MakeFourCC("avcC"));
  ASSERT_EQ(avcC.Size(), 4u);
  EXPECT_EQ(avcC.Data()[1], 0x4D);  // Main profile
  PixelAspectRatioBox pasp;
  // BoxFields over a reader makes Fields load the struct; over a writer the same call stores it.
  // Ok must be checked before the values mean anything.
  BoxFields fields(FindEntryBox(video.boxes, MakeFourCC("pasp")));
  pasp.Fields(fields);
  ASSERT_TRUE(fields.Ok());
  EXPECT_EQ(pasp.horizontalSpacing, 4u);
  EXPECT_EQ(pasp.verticalSpacing, 3u);
  // A box that is absent gives an empty reader rather than an error.
  EXPECT_EQ(FindEntryBox(video.boxes, MakeFourCC("btrt")).Size(), 0u);
}

// QuickTime's version 1 carries 16 more bytes before the boxes.
TEST(SampleEntriesTest, SoundEntriesOfBothLayouts) {
  for (uint16_t version : {0, 1}) {
    MovieFile movie;
    Atom* stsd = Descriptions(movie, SoundEntry(version));
    SampleDescriptionTable table;
    ASSERT_EQ(OpenSampleDescriptions(stsd, &table), DescriptionFault::kNone);
    AudioSampleEntry sound;
    ASSERT_TRUE(ParseSampleEntry(stsd, table.entries[0], &sound)) << version;
    EXPECT_EQ(sound.channelCount, 2) << version;
    EXPECT_EQ(sound.sampleRate >> 16, 48000u) << version;
    // 'esds' starts 28 bytes into the fields in version 0 and 44 in version 1, so it is found in
    // both only if the extra 16 bytes are skipped by version.
    EXPECT_EQ(FindEntryBox(sound.boxes, MakeFourCC("esds")).Size(), 5u) << version;
  }
}

// The same field list writes the entry back byte for byte.
TEST(SampleEntriesTest, WritingGivesTheBytesRead) {
  MovieFile movie;
  const Bytes entry = VideoEntry();
  Atom* stsd = Descriptions(movie, entry);
  SampleDescriptionTable table;
  ASSERT_EQ(OpenSampleDescriptions(stsd, &table), DescriptionFault::kNone);
  VisualSampleEntry video;
  ASSERT_TRUE(ParseSampleEntry(stsd, table.entries[0], &video));
  MemoryBuffer buffer;
  ByteWriter writer(&buffer);
  BoxFields fields(writer);
  video.Fields(fields);
  ASSERT_TRUE(writer.Ok());
  // Fields writes neither the entry's size nor its type, so the comparison starts after those 8
  // bytes: 106 of the entry's 114, boxes included.
  EXPECT_EQ(Bytes(writer.Data(), writer.Data() + writer.Size()), Bytes(entry.begin() + 8, entry.end()));
}

// An entry too short for the picture's fields, and boxes that run past it.
TEST(SampleEntriesTest, DamagedEntriesAreRefused) {
  MovieFile movie;
  Atom* stsd = Descriptions(movie, MakeAtom("avc1", Bytes(40, 0)));
  SampleDescriptionTable table;
  // The table itself opens, since the entry lies whole inside it; only parsing notices that 40
  // bytes cannot hold the 78 of a picture's fields.
  ASSERT_EQ(OpenSampleDescriptions(stsd, &table), DescriptionFault::kNone);
  VisualSampleEntry video;
  EXPECT_FALSE(ParseSampleEntry(stsd, table.entries[0], &video));
  // The header announces 40 bytes where 9 exist. The box counts as not found, instead of giving
  // the single byte that is there.
  const std::vector<uint8_t> cut = {0, 0, 0, 40, 'a', 'v', 'c', 'C', 1};
  EXPECT_EQ(FindEntryBox(cut, MakeFourCC("avcC")).Size(), 0u);
}

}  // namespace
}  // namespace atomfixtest

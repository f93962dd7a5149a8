/*
 * Runs file streams in read and write mode against real files in a temporary folder. A reader
 * hands out pointers into its window, and a writer gathers small writes in its window until a
 * flush, a move or a close sends them to the file. The tests check the order of the bytes, the
 * position reported while some are still buffered, and what happens at the end of the file. The
 * last group makes flushing fail, to see that the error reaches the caller from whichever call
 * caused the flush.
 */
#include "common/FileStream.h"

#include <gtest/gtest.h>

#include <cstring>

#include "common/ResultCodes.h"
#include "tests/common/CommonTestFiles.h"

namespace {

// The HRESULT form of Windows error 38 (0x26), ERROR_HANDLE_EOF.
constexpr HRESULT kEndOfFile = static_cast<HRESULT>(0x80070026u);

// Streams are locals of the test bodies, so they close before folder_ is destroyed. That order
// matters on Windows, where a file held open cannot simply be removed.
class FileStreamTest : public ::testing::Test {
 protected:
  ByteStreamPtr OpenReader(const std::string& content) {
    return CreateFileStream(folder_.WriteFile("in", content).c_str(), true);
  }
  // Copies the bytes at once, since the pointer leads into memory the stream manages. The copy
  // takes count bytes even though a short read also succeeds, so count must not exceed what
  // remains.
  std::string Delivered(ByteStream* stream, uint64_t count) {
    const uint8_t* bytes = nullptr;
    if (FAILED(stream->Read(count, &bytes))) return "failed";
    return std::string(reinterpret_cast<const char*>(bytes), count);
  }
  TempFolder folder_;
};

TEST_F(FileStreamTest, FourReadsOfFourThenEndOfFile) {
  ByteStreamPtr stream = OpenReader(Bytes(16, 'a'));
  ASSERT_NE(stream, nullptr);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Delivered(stream.get(), 4), Bytes(4, static_cast<char>('a' + 4 * i)));
  const uint8_t* bytes = nullptr;
  EXPECT_EQ(stream->Read(4, &bytes), kEndOfFile);
}

TEST_F(FileStreamTest, ReadPastTheEndDeliversWhatRemains) {
  ByteStreamPtr stream = OpenReader(Bytes(60, 1));
  const uint8_t* bytes = nullptr;
  ASSERT_EQ(stream->Read(20, &bytes), S_OK);
  ASSERT_EQ(stream->Read(100, &bytes), S_OK);
  // Byte i of the file holds i + 1, so after 20 bytes the next is 21 and the last is 60. Read
  // reports no count; the shortened length, 40 instead of 100, is how a caller learns of it.
  EXPECT_EQ(bytes[0], 21);
  EXPECT_EQ(bytes[39], 60);
  EXPECT_EQ(stream->Cursor().length, 40u);
  EXPECT_EQ(stream->Read(1, &bytes), kEndOfFile);
}

TEST_F(FileStreamTest, StepBackByEight) {
  ByteStreamPtr stream = OpenReader(std::string("\x00\x00\x00\x10moovABCDEFGH", 16));
  EXPECT_EQ(Delivered(stream.get(), 8), std::string("\x00\x00\x00\x10moov", 8));
  // Goes back over the header just read, so that the next read delivers the atom whole. The 0x10
  // in it is 16, header included.
  EXPECT_EQ(stream->Seek(-8, FILE_CURRENT), S_OK);
  EXPECT_EQ(Delivered(stream.get(), 16), std::string("\x00\x00\x00\x10moovABCDEFGH", 16));
  uint64_t position = 0;
  EXPECT_EQ(stream->Tell(&position), S_OK);
  EXPECT_EQ(position, 16u);
}

TEST_F(FileStreamTest, ZeroReadOnNewStreamReadsNothing) {
  ByteStreamPtr stream = OpenReader("abcd");
  // The first read replaces the window anyway, so a reader holds none before it.
  EXPECT_EQ(stream->Cursor().length, 0u);
  const uint8_t* bytes = nullptr;
  EXPECT_EQ(stream->Read(0, &bytes), S_OK);
  EXPECT_EQ(stream->Skip(0), S_OK);
  uint64_t position = 99;
  stream->Tell(&position);
  EXPECT_EQ(position, 0u);
  EXPECT_EQ(stream->Remaining(), 4u);
}

TEST_F(FileStreamTest, SkipMovesOverBytesWithoutReadingThem) {
  ByteStreamPtr stream = OpenReader(Bytes(100));
  EXPECT_EQ(Delivered(stream.get(), 10), Bytes(10));
  EXPECT_EQ(stream->Skip(50), S_OK);
  // 10 bytes read and 50 skipped put the next byte at offset 60, where the value is also 60. After
  // these five, 100 - 65 = 35 remain.
  EXPECT_EQ(Delivered(stream.get(), 5), Bytes(5, 60));
  EXPECT_EQ(stream->Skip(0), S_OK);
  EXPECT_EQ(stream->Remaining(), 35u);
}

TEST_F(FileStreamTest, MissingFileDeliversNothing) {
  ByteStreamPtr stream = CreateFileStream((folder_ / "missing").c_str(), true);
  // Creation succeeds even without the file; the failure shows at the first read, so a non-null
  // stream does not prove that the file opened.
  ASSERT_NE(stream, nullptr);
  const uint8_t* bytes = nullptr;
  EXPECT_TRUE(FAILED(stream->Read(8, &bytes)));
}

TEST_F(FileStreamTest, WriteWindowIsTenMiB) {
  ByteStreamPtr stream = CreateFileStream((folder_ / "out").c_str(), false);
  // 10 MiB is 10,485,760 bytes; the window is three bytes longer.
  EXPECT_EQ(stream->Cursor().length, 10485763u);
}

TEST_F(FileStreamTest, FlushWritesBufferedBytesAndDestroyDropsThem) {
  SKIP_WHERE_AN_OPEN_STREAM_LOCKS_ITS_FILE();
  const std::string path = folder_ / "out";
  {
    ByteStreamPtr stream = CreateFileStream(path.c_str(), false);
    ASSERT_EQ(stream->Write(3, "abc"), S_OK);
    EXPECT_EQ(ReadWholeFile(path), "");
    ASSERT_EQ(stream->Flush(), S_OK);
    EXPECT_EQ(ReadWholeFile(path), "abc");
    ASSERT_EQ(stream->Write(3, "def"), S_OK);
  }
  // "def" was never flushed and is lost with the stream. A writer must call Flush or Close before
  // letting go, and look at the result.
  EXPECT_EQ(ReadWholeFile(path), "abc");
}

TEST_F(FileStreamTest, TellCountsBufferedBytes) {
  ByteStreamPtr stream = CreateFileStream((folder_ / "out").c_str(), false);
  ASSERT_EQ(stream->Write(5, "12345"), S_OK);
  uint64_t position = 0;
  stream->Tell(&position);
  EXPECT_EQ(position, 5u);
  stream->Flush();
  // The flush moves the five bytes from the window to the file, and they must not be counted twice
  // or dropped from the position.
  stream->Tell(&position);
  EXPECT_EQ(position, 5u);
}

TEST_F(FileStreamTest, WriteModeNeverTruncates) {
  SKIP_WHERE_AN_OPEN_STREAM_LOCKS_ITS_FILE();
  const std::string path = folder_.WriteFile("target", "0123456789");
  ByteStreamPtr stream = CreateFileStream(path.c_str(), false);
  ASSERT_EQ(stream->Write(4, "abcd"), S_OK);
  ASSERT_EQ(stream->Flush(), S_OK);
  EXPECT_EQ(ReadWholeFile(path), "abcd456789");
  // Skipping in write mode leaves the file's bytes in place.
  ASSERT_EQ(stream->Skip(3), S_OK);
  // Four bytes written and three skipped lead to offset 7, so X replaces the 7 and the tail 89
  // survives.
  ASSERT_EQ(stream->Write(1, "X"), S_OK);
  ASSERT_EQ(stream->Close(), S_OK);
  EXPECT_EQ(ReadWholeFile(path), "abcd456X89");
}

TEST_F(FileStreamTest, RewindWritesBufferedBytesFirst) {
  SKIP_WHERE_AN_OPEN_STREAM_LOCKS_ITS_FILE();
  const std::string path = folder_ / "out";
  ByteStreamPtr stream = CreateFileStream(path.c_str(), false);
  ASSERT_EQ(stream->Write(6, "abcdef"), S_OK);
  ASSERT_EQ(stream->Rewind(), S_OK);
  // No Flush came before this check: Rewind itself must write the buffer out while the file still
  // stands at the right place. Otherwise the later XY would take the place of bytes that never
  // arrived.
  EXPECT_EQ(ReadWholeFile(path), "abcdef");
  ASSERT_EQ(stream->Write(2, "XY"), S_OK);
  stream->Flush();
  EXPECT_EQ(ReadWholeFile(path), "XYcdef");
}

TEST_F(FileStreamTest, LargeWriteGoesDirectlyAfterBufferedBytes) {
  SKIP_WHERE_AN_OPEN_STREAM_LOCKS_ITS_FILE();
  const std::string path = folder_ / "out";
  const uint64_t large = FileStream::kWindowBytes + 4;  // more than 10,485,763
  std::string block(large, 'L');
  // A different last byte shows whether the block arrived to its end. The checks below look at
  // both seams, abc to L and E to yz, where bytes would be misplaced if the block overtook the
  // buffered ones.
  block[large - 1] = 'E';
  ByteStreamPtr stream = CreateFileStream(path.c_str(), false);
  ASSERT_EQ(stream->Write(3, "abc"), S_OK);
  ASSERT_EQ(stream->Write(large, block.data()), S_OK);
  ASSERT_EQ(stream->Write(2, "yz"), S_OK);
  ASSERT_EQ(stream->Flush(), S_OK);
  const std::string written = ReadWholeFile(path);
  ASSERT_EQ(written.size(), 3 + large + 2);
  EXPECT_EQ(written.substr(0, 4), "abcL");
  EXPECT_EQ(written.substr(written.size() - 3), "Eyz");
}

TEST_F(FileStreamTest, ManySmallWritesArriveInOrder) {
  const std::string path = folder_ / "out";
  ByteStreamPtr stream = CreateFileStream(path.c_str(), false);
  std::string expected;
  const std::string piece = Bytes(1000, 'a');
  // The 11,000,000 bytes exceed the window of 10,485,763, whose end falls inside the 10,486th
  // piece, so one write straddles it.
  for (int i = 0; i < 11000; ++i) {  // crosses the window boundary
    ASSERT_EQ(stream->Write(piece.size(), piece.data()), S_OK);
    expected += piece;
  }
  ASSERT_EQ(stream->Close(), S_OK);
  // A plain comparison keeps a failure from printing both 11 MB strings.
  EXPECT_TRUE(ReadWholeFile(path) == expected);
}

}  // namespace

namespace {

// The HRESULT form of Windows error 112 (0x70), ERROR_DISK_FULL.
constexpr HRESULT kDiskFull = static_cast<HRESULT>(0x80070070u);

// /dev/full takes no byte: every flush fails as on a full disk. Moving on
// (Seek, Skip) or closing must report that, not carry on past a hole.
TEST(FileStreamFullDiskTest, EveryOperationThatFlushesReportsTheFailedFlush) {
#ifdef _WIN32
  GTEST_SKIP() << "/dev/full is a POSIX device";
#endif
  struct Case {
    const char* name;
    HRESULT (*operation)(ByteStream*);
  };
  const Case cases[] = {
      {"Seek", [](ByteStream* stream) { return stream->Seek(16, FILE_CURRENT); }},
      {"Skip", [](ByteStream* stream) { return stream->Skip(16); }},
      {"Rewind", [](ByteStream* stream) { return stream->Rewind(); }},
      {"Flush", [](ByteStream* stream) { return stream->Flush(); }},
      {"Close", [](ByteStream* stream) { return stream->Close(); }},
  };
  for (const Case& c : cases) {
    // A fresh stream for each row, so a failure left by one operation cannot pass for the next
    // one's. The eight bytes fit the window, which is why the write itself still succeeds.
    ByteStreamPtr stream = CreateFileStream("/dev/full", false);
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(stream->Write(8, "header!!"), S_OK) << c.name;  // buffered
    EXPECT_EQ(c.operation(stream.get()), kDiskFull) << c.name;
  }
}

TEST(FileStreamFullDiskTest, CloseOfAReadModeStreamIsNoFailure) {
  TempFolder folder;
  ByteStreamPtr stream = CreateFileStream(folder.WriteFile("in", "abcd").c_str(), true);
  ASSERT_NE(stream, nullptr);
  const uint8_t* bytes = nullptr;
  ASSERT_EQ(stream->Read(4, &bytes), S_OK);
  // A reader has no buffered bytes to write out, so closing it must not report a failed flush.
  EXPECT_EQ(stream->Close(), S_OK);
}

}  // namespace

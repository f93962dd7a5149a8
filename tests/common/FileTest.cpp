/*
 * Checks the thin file object under its Windows-style interface: opening, reading, writing,
 * seeking and closing, with the result code of each. Outputs are filled with an odd number
 * beforehand, so the tests can tell a value that was written from one left alone. A closed object
 * answers S_FALSE, which is a success code, so a caller that tests only for failure would take the
 * untouched outputs for results.
 */
#include "common/File.h"

#include <gtest/gtest.h>

#include "tests/common/CommonTestFiles.h"

namespace {

constexpr HRESULT kEndOfFile = static_cast<HRESULT>(0x80070026u);
constexpr HRESULT kNotFound = static_cast<HRESULT>(0x80070002u);

class FileTest : public ::testing::Test {
 protected:
  // Shares reading and writing, so the open file does not lock out other handles that read or
  // write it.
  HRESULT OpenForReading(File* file, const std::string& path) {
    return file->Open(path.c_str(), OPEN_EXISTING, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
  }
  TempFolder folder_;
};

TEST_F(FileTest, ShortReadThenEndOfFile) {
  const std::string path = folder_.WriteFile("forty", Bytes(40, 1));
  File file;
  ASSERT_EQ(OpenForReading(&file, path), S_OK);
  char buffer[100];
  DWORD count = 12345;
  EXPECT_EQ(file.Read(buffer, 100, &count), S_OK);
  EXPECT_EQ(count, 40u);
  EXPECT_EQ(buffer[39], 40);
  count = 12345;
  EXPECT_EQ(file.Read(buffer, 100, &count), kEndOfFile);
  // A read at the end leaves the count alone, so a caller must check the result before using it.
  // Asking for 0 bytes there is no error, and does set the count.
  EXPECT_EQ(count, 12345u);  // not written at the end
  EXPECT_EQ(file.Read(buffer, 0, &count), S_OK);
  EXPECT_EQ(count, 0u);
}

TEST_F(FileTest, ClosedFileAnswersFalseWithoutTouchingOutputs) {
  File file;
  EXPECT_EQ(file.Close(), S_FALSE);
  EXPECT_EQ(file.Open((folder_ / "missing").c_str(), OPEN_EXISTING, GENERIC_READ, 3), kNotFound);
  EXPECT_FALSE(file.IsOpen());
  // The path is kept even though the open failed, so it can still be named in a message.
  EXPECT_STREQ(file.Path().GetText(), (folder_ / "missing").c_str());

  uint64_t value = 777;
  DWORD count = 777;
  char buffer[4];
  EXPECT_EQ(file.GetSize(&value), S_FALSE);
  EXPECT_EQ(file.Tell(&value), S_FALSE);
  EXPECT_EQ(file.Seek(5, &value, FILE_BEGIN), S_FALSE);
  EXPECT_EQ(file.Read(buffer, 4, &count), S_FALSE);
  EXPECT_EQ(file.Write(buffer, 4, &count), S_FALSE);
  EXPECT_EQ(value, 777u);
  EXPECT_EQ(count, 777u);
  EXPECT_EQ(file.Remaining(), 0u);
}

TEST_F(FileTest, CloseTwiceAndReopenByOwnPath) {
  const std::string path = folder_.WriteFile("a", "abc");
  File file;
  ASSERT_EQ(OpenForReading(&file, path), S_OK);
  EXPECT_EQ(file.Close(), S_OK);
  EXPECT_EQ(file.Close(), S_FALSE);
  // The argument points into the object's own stored path, so Open must not destroy that text
  // before it has finished using it.
  ASSERT_EQ(OpenForReading(&file, file.Path().GetText()), S_OK);
  EXPECT_EQ(std::string(file.Path().GetText()), path);
}

TEST_F(FileTest, SeekTellSizeRemaining) {
  const std::string path = folder_.WriteFile("thirty", Bytes(30));
  File file;
  ASSERT_EQ(OpenForReading(&file, path), S_OK);
  uint64_t size = 0;
  EXPECT_EQ(file.GetSize(&size), S_OK);
  EXPECT_EQ(size, 30u);
  uint64_t position = 0;
  EXPECT_EQ(file.Seek(20, &position, FILE_BEGIN), S_OK);
  EXPECT_EQ(position, 20u);
  // 20 - 8 = 12, where the byte is also 12. Reading it moves to 13, which leaves 30 - 13 = 17.
  EXPECT_EQ(file.Seek(-8, &position, FILE_CURRENT), S_OK);
  EXPECT_EQ(position, 12u);
  char byte = 0;
  EXPECT_EQ(file.Read(&byte, 1), S_OK);
  EXPECT_EQ(byte, 12);
  EXPECT_EQ(file.Tell(&position), S_OK);
  EXPECT_EQ(position, 13u);
  EXPECT_EQ(file.Remaining(), 17u);
  EXPECT_EQ(file.Seek(-2, &position, FILE_END), S_OK);
  EXPECT_EQ(position, 28u);
}

TEST_F(FileTest, PositionsBeyond4GiB) {
  File file;
  ASSERT_EQ(file.Open((folder_ / "sparse").c_str(), CREATE_ALWAYS, GENERIC_READ | GENERIC_WRITE, 3), S_OK);
  uint64_t position = 0;
  // 4 GiB + 16: if the upper 32 bits were lost, the position would come back as 16 and the byte
  // would land near the start.
  const int64_t farPosition = 0x100000010ll;
  ASSERT_EQ(file.Seek(farPosition, &position, FILE_BEGIN), S_OK);
  EXPECT_EQ(position, static_cast<uint64_t>(farPosition));
  EXPECT_EQ(file.Write("x", 1), S_OK);
  uint64_t size = 0;
  EXPECT_EQ(file.GetSize(&size), S_OK);
  EXPECT_EQ(size, static_cast<uint64_t>(farPosition) + 1);
}

TEST_F(FileTest, WriteCountsAndReset) {
  File file;
  ASSERT_EQ(file.Open((folder_ / "out").c_str(), CREATE_ALWAYS, GENERIC_READ | GENERIC_WRITE, 3), S_OK);
  DWORD written = 0;
  EXPECT_EQ(file.Write("hello", 5, &written), S_OK);
  EXPECT_EQ(written, 5u);
  EXPECT_EQ(file.LastWritten(), 5u);
  EXPECT_EQ(file.Reset(), S_OK);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(file.LastWritten(), 0u);
  EXPECT_EQ(file.LastRead(), 0u);
  // Unlike Close, Reset also clears the counts and the path, which becomes empty text and not an
  // absent string.
  ASSERT_FALSE(file.Path().IsAbsent());
  EXPECT_EQ(file.Path().Length(), 0u);
  EXPECT_EQ(ReadWholeFile(folder_ / "out"), "hello");
}

}  // namespace

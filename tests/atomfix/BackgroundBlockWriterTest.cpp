#include "atomfix/rewrite/BackgroundBlockWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/TempFolder.h"

namespace {

// Two buffers taking turns, as the sample copy uses them: one is filled
// while the writer writes the other. However the sizes fall, the file holds
// every block once, in order, and the block still in flight when the writer
// ends is written too.
TEST(BackgroundBlockWriterTest, BlocksReachTheFileInTheOrderStarted) {
  TempFolder folder{"block-writer-test"};
  const std::string path = folder / "blocks.bin";
  std::string expected;
  {
    File file;
    ASSERT_EQ(file.Open(path.c_str(), CREATE_ALWAYS, GENERIC_WRITE, 0), S_OK);
    std::vector<uint8_t> buffers[2];
    BackgroundBlockWriter writer(file);
    for (uint32_t block = 0; block < 64; ++block) {
      std::vector<uint8_t>& buffer = buffers[block % 2];
      // The other buffer may be in flight; this one was written before the
      // last Start returned.
      buffer.assign(1 + (block * 7919) % 300000, 0);
      for (size_t k = 0; k < buffer.size(); ++k) buffer[k] = static_cast<uint8_t>(block * 31 + k % 251);
      expected.append(buffer.begin(), buffer.end());
      ASSERT_EQ(writer.Start(buffer.data(), static_cast<uint32_t>(buffer.size())), S_OK);
    }
  }
  EXPECT_TRUE(ReadWholeFile(path) == expected) << "the file differs from the blocks started";
}

// A file that takes no writes: the failure comes back from Wait, stays for
// every later call, and nothing after it is written.
TEST(BackgroundBlockWriterTest, TheFirstFailureIsKept) {
  TempFolder folder{"block-writer-test"};
  const std::string path = folder.WriteFile("read-only.bin", "old");
  File file;
  ASSERT_EQ(file.Open(path.c_str(), OPEN_EXISTING, GENERIC_READ, FILE_SHARE_READ), S_OK);
  const uint8_t block[4] = {1, 2, 3, 4};
  BackgroundBlockWriter writer(file);
  // Start hands over without waiting, so the failure shows at Wait at the latest.
  const HRESULT started = writer.Start(block, sizeof block);
  const HRESULT waited = writer.Wait();
  EXPECT_TRUE(FAILED(waited));
  if (FAILED(started)) {
    EXPECT_EQ(started, waited);
  }
  EXPECT_EQ(writer.Start(block, sizeof block), waited);
  EXPECT_EQ(writer.Wait(), waited);
  EXPECT_EQ(ReadWholeFile(path), "old");
}

}  // namespace

#include "atomfix/rewrite/SampleCopier.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/TempFolder.h"

namespace {

uint8_t SourceByte(uint64_t k) { return static_cast<uint8_t>(k * 13 + k / 509); }

// The copy as the interleaving drives it: pairs of chunks, each staged from
// the source's windows or, when large, read straight into the buffer, then
// their samples in target order. The target must hold exactly the bytes
// asked for, in that order, however the runs of side-by-side samples, the
// window refills and the buffer's end fall.
TEST(SampleCopierTest, TargetHoldsTheSamplesInTheOrderCopied) {
  TempFolder folder{"sample-copier-test"};
  const uint64_t sourceBytes = 12 * SourceReadAhead::kWindowBytes + 321;
  std::string content(sourceBytes, '\0');
  for (uint64_t k = 0; k < sourceBytes; ++k) content[k] = static_cast<char>(SourceByte(k));
  const std::string sourcePath = folder.WriteFile("source.bin", content);
  const std::string targetPath = folder / "target.bin";

  struct Sample {
    uint64_t offset;
    uint32_t size;
  };
  struct Chunk {
    std::vector<Sample> samples;
  };
  // First side by side as a muxer writes them (each pair's video then
  // sound, the next pair right behind), now and then two frames in one
  // chunk, a frame too large to stage or an empty sample; then with the
  // sound chunks megabytes ahead of their video chunks, so the two windows
  // take turns.
  std::vector<std::pair<Chunk, Chunk>> pairs;
  const uint64_t sideBySideEnd = 4 * SourceReadAhead::kWindowBytes;
  uint64_t at = 0;
  for (uint32_t k = 0; at + 400000 < sideBySideEnd; ++k) {
    Chunk video;
    Chunk sound;
    const uint32_t frame = k % 97 == 0 ? 300000 : 150 + k % 200;
    video.samples.push_back({at, frame});
    at += frame;
    if (k % 15 == 0) {
      video.samples.push_back({at, k % 45 == 0 ? 0u : 90u});
      at += video.samples.back().size;
    }
    sound.samples.push_back({at, 171 + k % 5});
    at += sound.samples.back().size;
    pairs.emplace_back(video, sound);
  }
  const uint64_t soundAhead = 2 * SourceReadAhead::kWindowBytes + 4321;
  for (uint32_t k = 0; at + soundAhead + 1000 < sourceBytes; ++k) {
    Chunk video;
    Chunk sound;
    video.samples.push_back({at, 200 + k % 50});
    sound.samples.push_back({at + soundAhead, 150});
    at += 400;
    pairs.emplace_back(video, sound);
  }

  File source;
  File target;
  ASSERT_EQ(source.Open(sourcePath.c_str(), OPEN_EXISTING, GENERIC_READ, FILE_SHARE_READ), S_OK);
  ASSERT_EQ(target.Open(targetPath.c_str(), CREATE_ALWAYS, GENERIC_WRITE, 0), S_OK);
  std::string expected;
  {
    SampleCopier copier(source, target);
    ASSERT_EQ(copier.Begin(0), S_OK);
    for (auto& [video, sound] : pairs) {
      copier.BeginChunkPair();
      const uint8_t* staged[2] = {nullptr, nullptr};
      const Chunk* chunks[2] = {&video, &sound};
      for (int c = 0; c < 2; ++c) {
        uint64_t bytes = 0;
        for (const Sample& sample : chunks[c]->samples) bytes += sample.size;
        if (SampleCopier::ShouldStage(bytes, static_cast<uint32_t>(chunks[c]->samples.size()))) {
          ASSERT_EQ(copier.StageChunk(chunks[c]->samples[0].offset, static_cast<uint32_t>(bytes), &staged[c]),
                    S_OK);
        }
      }
      for (size_t i = 0; i < 2; ++i) {
        for (int c = 0; c < 2; ++c) {
          if (i >= chunks[c]->samples.size()) continue;
          const Sample& sample = chunks[c]->samples[i];
          uint64_t placed = 0;
          if (staged[c] != nullptr) {
            const uint8_t* bytes = staged[c] + (sample.offset - chunks[c]->samples[0].offset);
            ASSERT_EQ(copier.CopyStaged(bytes, sample.size, &placed), S_OK);
          } else {
            ASSERT_EQ(copier.CopySample(sample.offset, sample.size, &placed), S_OK);
          }
          ASSERT_EQ(placed, expected.size());
          expected += content.substr(sample.offset, sample.size);
        }
      }
    }
    ASSERT_EQ(copier.Finish(), S_OK);
    EXPECT_EQ(copier.BytesCopied(), expected.size());
  }
  ASSERT_EQ(target.Close(), S_OK);
  const std::string written = ReadWholeFile(targetPath);
  ASSERT_EQ(written.size(), expected.size());
  EXPECT_TRUE(written == expected) << "the target differs from the samples copied";
}

}  // namespace

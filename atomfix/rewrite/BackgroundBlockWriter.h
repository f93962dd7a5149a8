// Writes the copy's blocks to the target on a thread of its own.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "common/File.h"
#include "platform/Win32.h"

// Writing a block costs the file system about as much as reading and
// gathering it costs the copy, so the two go side by side: Start hands a
// block over and returns at once, and the next block is gathered while this
// one is written. One block is in flight at a time; its bytes must stay as
// they are until Wait, or the next Start (which waits first), returns.
// Blocks reach the file in the order they were started, at its position,
// as consecutive File::Write calls would put them; a write that takes fewer
// bytes than it was given counts as a full disk.
//
// The first failure is kept: every later Start and Wait return it and
// nothing more is written. The file stays owned by the caller, who must not
// touch it while a block is in flight. The thread starts with the first
// block and ends with the writer, which first waits for the block in
// flight. Where no thread can be had, Start writes the block itself.
class BackgroundBlockWriter {
 public:
  explicit BackgroundBlockWriter(File& file) : file_(file) {}
  ~BackgroundBlockWriter();
  BackgroundBlockWriter(const BackgroundBlockWriter&) = delete;
  BackgroundBlockWriter& operator=(const BackgroundBlockWriter&) = delete;

  // Waits for the block in flight, then hands over count bytes at data.
  [[nodiscard]] HRESULT Start(const uint8_t* data, uint32_t count);
  // The result of every block so far, once the one in flight is written.
  [[nodiscard]] HRESULT Wait();

 private:
  void WriteBlocks();
  [[nodiscard]] HRESULT WriteBlock(const uint8_t* data, uint32_t count);

  File& file_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::thread thread_;
  bool noThread_ = false;  // the thread could not be started
  // Under mutex_: the block in flight, and the result so far.
  const uint8_t* data_ = nullptr;
  uint32_t count_ = 0;
  bool inFlight_ = false;
  bool ending_ = false;
  HRESULT result_ = S_OK;
};

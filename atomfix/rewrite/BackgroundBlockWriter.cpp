#include "atomfix/rewrite/BackgroundBlockWriter.h"

#include <system_error>

#include "common/ResultCodes.h"

BackgroundBlockWriter::~BackgroundBlockWriter() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    ending_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

HRESULT BackgroundBlockWriter::WriteBlock(const uint8_t* data, uint32_t count) {
  DWORD written = 0;
  const HRESULT result = file_.Write(data, count, &written);
  if (FAILED(result)) return result;
  // The platform writes every byte or fails; a short count all the same
  // means the medium took no more.
  return written == count ? S_OK : HRESULT_FROM_WIN32(ERROR_DISK_FULL);
}

HRESULT BackgroundBlockWriter::Start(const uint8_t* data, uint32_t count) {
  RETURN_IF_FAILED(Wait());
  if (!thread_.joinable() && !noThread_) {
    try {
      thread_ = std::thread(&BackgroundBlockWriter::WriteBlocks, this);
    } catch (const std::system_error&) {
      noThread_ = true;
    }
  }
  if (noThread_) {
    result_ = WriteBlock(data, count);
    return result_;
  }
  {
    std::lock_guard<std::mutex> guard(mutex_);
    data_ = data;
    count_ = count;
    inFlight_ = true;
  }
  changed_.notify_all();
  return S_OK;
}

HRESULT BackgroundBlockWriter::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return !inFlight_; });
  return result_;
}

// The thread: each block as it comes, until the writer ends with no block
// in flight.
void BackgroundBlockWriter::WriteBlocks() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return inFlight_ || ending_; });
    if (!inFlight_) return;
    const uint8_t* data = data_;
    const uint32_t count = count_;
    lock.unlock();
    const HRESULT result = WriteBlock(data, count);
    lock.lock();
    result_ = result;
    inFlight_ = false;
    changed_.notify_all();
  }
}

// The progress line of an encode, on a visible console only: percent done
// and the time left, rewritten in place. Redirected output never gets it.
#pragma once

#include <chrono>
#include <cstdint>

class EncodeProgress {
 public:
  EncodeProgress();
  // The line is cleared again once shown.
  ~EncodeProgress();

  // For PspEncodeSettings::progress: context is an EncodeProgress.
  static void Callback(void* context, uint32_t permille);

 private:
  void Show(uint32_t permille);

  bool visible_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastShown_;
};

/*
 * Checks the interlocked counters for the values they return and for updates lost between threads,
 * then checks Sleep against timeGetTime.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/Win32.h"

namespace {

TEST(InterlockedTest, ReturnsTheNewValue) {
  LONG volatile counter = 0;
  EXPECT_EQ(InterlockedIncrement(&counter), 1);
  EXPECT_EQ(InterlockedIncrement(&counter), 2);
  EXPECT_EQ(InterlockedDecrement(&counter), 1);
  EXPECT_EQ(InterlockedDecrement(&counter), 0);
  EXPECT_EQ(InterlockedDecrement(&counter), -1);
}

TEST(InterlockedTest, LosesNoCountAcrossThreads) {
  constexpr int kThreads = 8;
  constexpr int kIncrementsPerThread = 100000;
  LONG volatile counter = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&] {
      for (int j = 0; j < kIncrementsPerThread; ++j) {
        // Two up and one down leave a net +1 per pass, so 8 threads of 100000 passes must end at
        // 800000; a non-atomic update could lose some.
        InterlockedIncrement(&counter);
        InterlockedIncrement(&counter);
        InterlockedDecrement(&counter);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(counter, kThreads * kIncrementsPerThread);
}

TEST(TimeTest, SleepLastsAtLeastItsTime) {
  const DWORD start = timeGetTime();
  Sleep(30);
  // Unsigned difference: correct across the 32-bit wrap as well.
  EXPECT_GE(static_cast<DWORD>(timeGetTime() - start), 30u);
  // A zero wait must simply return.
  Sleep(0);
}

}  // namespace

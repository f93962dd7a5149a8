// Reads test bytes into a MovieFile the way the program does (through a file
// on disk) and captures what it prints.
#pragma once

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "atomfix/MovieFile.h"
#include "common/FourCC.h"
#include "platform/Win32.h"
#include "tests/support/AtomBuilder.h"
#include "tests/support/ClipMaker.h"
#include "tests/support/ProcessRunner.h"

namespace atomfixtest {

using testsupport::Bytes;

struct Outcome {
  HRESULT result = S_OK;  // returned, or thrown (allocation failure)
  bool refused = false;   // the reader refused the file, or threw

  std::vector<std::string> lines;
};

// A file of its own for every call, in the run's temporary folder.
inline std::string WriteTempFile(const Bytes& bytes) {
  static int counter = 0;
  std::string path = testsupport::ClipMaker::PathFor("fixture-" + std::to_string(++counter) + ".mp4");
  EXPECT_TRUE(testsupport::WriteFileBytes(path, bytes));
  return path;
}

inline Outcome AnalyzeFile(MovieFile& movie, const std::string& path) {
  Outcome outcome;
  testing::internal::CaptureStdout();
  try {
    outcome.result = movie.Analyze(path.c_str());
    outcome.refused = movie.Read.Refused();
    movie.PrintRead();
  } catch (HRESULT thrown) {
    outcome.result = thrown;
    outcome.refused = true;
  }
  outcome.lines = testsupport::SplitLines(testing::internal::GetCapturedStdout());
  return outcome;
}

inline Outcome AnalyzeBytes(MovieFile& movie, const Bytes& bytes) {
  return AnalyzeFile(movie, WriteTempFile(bytes));
}

// Runs body with standard output captured; returns the printed lines.
template <typename Body>
std::vector<std::string> CaptureLines(Body body) {
  testing::internal::CaptureStdout();
  body();
  return testsupport::SplitLines(testing::internal::GetCapturedStdout());
}

// The bytes an atom's buffer holds, up to its Size.
inline Bytes BufferBytes(const Atom* atom, size_t count) {
  const uint8_t* data = atom->Buffer->Data();
  return Bytes(data, data + count);
}

inline uint32_t Code(const char (&text)[5]) { return MakeFourCC(text); }

}  // namespace atomfixtest

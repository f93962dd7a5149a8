/*
 * Starts the built atomfix program and reports a death by signal as a test failure.
 */
#include "tests/support/AtomfixRun.h"

#include <gtest/gtest.h>

namespace testsupport {

const std::string& AtomfixPath() {
  static const std::string path = std::string(TEST_BINARY_DIR) + "/atomfix";
  return path;
}

ProcessResult RunAtomfix(const std::vector<std::string>& arguments) {
  ProcessResult result = RunProcess(AtomfixPath(), arguments);
  // EXPECT_EQ does not return early, so the caller still gets the result.
  EXPECT_EQ(result.signalNumber, 0) << "atomfix was killed by a signal";
  return result;
}

}  // namespace testsupport

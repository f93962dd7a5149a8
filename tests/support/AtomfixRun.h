// The atomfix program of this build, run the way a script runs it.
#pragma once

#include <string>
#include <vector>

#include "tests/support/ProcessRunner.h"

namespace testsupport {

// Where this build placed the atomfix program.
const std::string& AtomfixPath();

// Runs atomfix with the given arguments (see RunProcess). A run ended by a
// signal fails the calling test: a crash is never an answer.
ProcessResult RunAtomfix(const std::vector<std::string>& arguments);

}  // namespace testsupport

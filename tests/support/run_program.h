// Runs a program as a user runs it from a shell without a terminal: input from /dev/null,
// its output and errors caught apart.
#pragma once

#include <string>
#include <vector>

namespace zebdex::testing {

struct ProgramRun {
    int status = -1;  // the exit status, 128 + the signal that ended it, -1 if it did not start
    std::string out, err;
};

// argv[0] is found on PATH; env holds NAME=value settings added to the test's environment.
ProgramRun runProgram(const std::vector<std::string>& argv,
                      const std::vector<std::string>& env = {});

}  // namespace zebdex::testing

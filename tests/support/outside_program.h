// What the tests that need an outside program (tmux, Chromium) share: where the run requires
// it (its ZEBDEX_REQUIRE_... variable set, as the CI script sets them), a missing program
// fails those tests; elsewhere they skip.
#pragma once

#include <cstdlib>
#include <string>

namespace zebdex::testing {

// True when the variable is set to anything but "" and "0".
inline bool requiredBy(const char* variable) {
    const char* value = std::getenv(variable);
    return value && *value && std::string(value) != "0";
}

}  // namespace zebdex::testing

// Ends a test where the program Harness runs is missing: skipped, or failed where it is
// required.
#define ZEBDEX_NEED_PROGRAM(Harness, name)                                 \
    do {                                                                   \
        if (!Harness::available()) {                                       \
            if (Harness::required()) FAIL() << name " is required";        \
            GTEST_SKIP() << name " is not installed: the test is skipped"; \
        }                                                                  \
    } while (false)

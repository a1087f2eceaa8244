// Steps through the suite's screens that several terminal tests take.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/tmux.h"

namespace zebdex::testing {

// From the main menu: option 1, the drives as they are, the given path, up to the label
// dialogue of a disk without a label. Fails naming the screen that did not come.
::testing::AssertionResult readDiskUpToTheLabel(TmuxSession& tty, const std::string& path);

// From the main menu: option 5, the directories typed one by one, "end", and no saving of
// the list.
::testing::AssertionResult compareDirectories(TmuxSession& tty,
                                              const std::vector<std::string>& dirs);

}  // namespace zebdex::testing

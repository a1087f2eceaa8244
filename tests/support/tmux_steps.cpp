#include "support/tmux_steps.h"

namespace zebdex::testing {

::testing::AssertionResult readDiskUpToTheLabel(TmuxSession& tty, const std::string& path) {
    tty.type("1");
    if (!tty.waitForAt("DO YOU WANT TO TOGGLE A AND B DRIVES?", 4, 5))
        return ::testing::AssertionFailure() << "no toggle question";
    tty.press({"Enter"});
    if (!tty.waitForAt("ENTER DRIVE/PATH INFO:", 4, 5))
        return ::testing::AssertionFailure() << "no path prompt";
    tty.type(path);
    tty.press({"Enter"});
    if (!tty.waitForAt("NO VOL/LABEL ON THIS DISK", 18, 41))
        return ::testing::AssertionFailure() << "no label dialogue";
    return ::testing::AssertionSuccess();
}

}  // namespace zebdex::testing

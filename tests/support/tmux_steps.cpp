#include "support/tmux_steps.h"

#include <cctype>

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

::testing::AssertionResult compareDirectories(TmuxSession& tty,
                                              const std::vector<std::string>& dirs) {
    if (!tty.waitForAt("ZEBDEX V3.0", 4, 8)) return ::testing::AssertionFailure() << "no menu";
    tty.type("5");
    if (!tty.waitForAt("ENTER DRIVE/PATH INFO:", 4, 42))
        return ::testing::AssertionFailure() << "no entry screen";
    for (size_t i = 0; i < dirs.size(); ++i) {
        tty.type(dirs[i]);
        tty.press({"Enter"});
        std::string shown = dirs[i];
        for (char& c : shown) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (!tty.waitForAt(shown, 2 + static_cast<int>(i), 2))
            return ::testing::AssertionFailure() << dirs[i] << " is not in the list box";
    }
    tty.type("end");
    tty.press({"Enter"});
    if (!tty.waitForAt("Save this list?", 18, 41))
        return ::testing::AssertionFailure() << "no save question";
    tty.type("n");
    return ::testing::AssertionSuccess();
}

}  // namespace zebdex::testing

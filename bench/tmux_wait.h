// Waiting on a benchmark's terminal closely enough to time what it waits for.
#pragma once

#include <chrono>
#include <string>
#include <thread>

#include "bench/bench_common.h"
#include "support/tmux.h"

namespace zebdex::bench {

// Waits until the text stands at row and column (present) or no longer does, looking
// every 5 ms for at most five minutes; false when it never came.
inline bool waitClosely(const testing::TmuxSession& tty, const std::string& text, int row, int col,
                        bool present = true) {
    const auto deadline = Clock::now() + std::chrono::minutes(5);
    while ((tty.text(row, col, static_cast<int>(text.size())) == text) != present) {
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// From the main menu: option 1, the drives as they are, up to the path prompt; nullptr, or
// the screen that did not come.
inline const char* toPathPrompt(testing::TmuxSession& tty) {
    tty.type("1");
    if (!tty.waitForAt("DO YOU WANT TO TOGGLE A AND B DRIVES?", 4, 5)) return "no toggle question";
    tty.press({"Enter"});
    if (!tty.waitForAt("ENTER DRIVE/PATH INFO:", 4, 5)) return "no path prompt";
    return nullptr;
}

}  // namespace zebdex::bench

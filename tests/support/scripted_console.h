// The scripted machine of the tests: keys come from a script, the clock and the BIOS are
// fixed values the test sets, and nothing is shown anywhere (tests read screen memory).
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/machine/console.h"

namespace zebdex {

// Raised when a program waits for a key and the script has none left: the run ends there.
struct ScriptEnded : KeysEnded {
    ScriptEnded() : KeysEnded("key script ended") {}
};

// Parses a key script: plain characters stand for themselves; <NAME> is a named key:
// ENTER ESC BS TAB SHIFT-TAB F1..F12 UP DOWN LEFT RIGHT HOME END PGUP PGDN INS DEL
// CTRL-LEFT CTRL-RIGHT CTRL-END ALT-A..ALT-Z ALT-0..ALT-9 LT (a "<"), WAIT (one wait
// that times out, which moves the fixed clock on by a second; polls without waiting see no
// key while it lasts, and a long run of them lets it pass), IDLE (one poll that finds no
// key; a read that waits passes over it), and CAPS-LOCK NUM-LOCK SCROLL-LOCK (the lock key
// toggled, which the program reads as no key), BREAK (Ctrl-C at the suite's keyboard: the
// read finds no key and the console reports the interrupt).
std::vector<std::string> parseKeyScript(std::string_view script);

class ScriptedConsole : public Console {
  public:
    explicit ScriptedConsole(std::string_view script = "");

    void addKeys(std::string_view script);
    size_t keysLeft() const { return keys_.size(); }

    DateTime clock;
    BiosInfo biosInfo;
    LockStates lockStates;
    int beeps = 0;
    int presents = 0;
    int suspends = 0;
    std::string title;
    // Called at every change of the screen, when set: a test can see what was written
    // between the reads of keys.
    std::function<void(const Screen&)> onScreenChange;

    // Shows the screen on display too (a terminal back end of the test's own). While one is
    // set, polls find no key and never end the script: only reads that wait take keys, so a
    // long pass that polls at every record runs through. Null takes it away again.
    void showOn(std::unique_ptr<Console> display) { display_ = std::move(display); }

    void present(const Screen& screen) override;
    void screenChanged(const Screen& screen) override {
        if (onScreenChange) onScreenChange(screen);
        if (display_) display_->screenChanged(screen);
    }
    bool showsChangesItself() const override { return display_ && display_->showsChangesItself(); }
    Key readKey(int timeoutMs) override;
    bool takeInterrupt() override { return std::exchange(interrupted_, false); }
    void beep() override { ++beeps; }
    DateTime now() override { return clock; }
    BiosInfo bios() override { return biosInfo; }
    LockStates locks() override { return lockStates; }
    void pause(int) override {}
    void suspend() override { ++suspends; }
    void resume() override {}
    void setTitle(const std::string& text) override { title = text; }

    // Moves the clock on by whole seconds (across midnight and month ends as a calendar does).
    void advanceClock(int seconds);

  private:
    std::deque<std::string> keys_;
    int emptyPolls_ = 0;
    bool interrupted_ = false;
    std::unique_ptr<Console> display_;
};

}  // namespace zebdex

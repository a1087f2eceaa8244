/*
 * Plays a key script to a program in place of a keyboard, with a clock that moves only when told
 * to. parseKeyScript turns the script into a queue of strings, where waits, idle polls, lock keys
 * and the interrupt stand among the real keys as tokens. readKey takes entries from the front and
 * either returns a key or acts on the token and reports no key. A timeout of 0 means a poll, any
 * other value a read that waits, and the two treat an empty queue, IDLE and WAIT differently.
 */
#include "support/scripted_console.h"

#include <ctime>
#include <map>
#include <utility>

namespace zebdex {

namespace {
// Tokens are longer than one character, so plain script text, which is queued one character at a
// time, cannot be mistaken for them.
const char kWaitToken[] = "\x01WAIT";
const char kIdleToken[] = "\x01IDLE";
const char kCapsToken[] = "\x01LOCK CAPS";
const char kNumToken[] = "\x01LOCK NUM";
const char kScrollToken[] = "\x01LOCK SCROLL";
const char kBreakToken[] = "\x01BREAK";
// A program that polls without waiting this often in a row with an empty script is
// treated as waiting for a key.
constexpr int kMaxEmptyPolls = 10000;

// Built once, on the first call, and shared by later ones.
const std::map<std::string, Key>& namedKeys() {
    static const std::map<std::string, Key> keys = [] {
        std::map<std::string, Key> k{
            {"ENTER", Key(1, kEnter)},
            {"ESC", Key(1, kEsc)},
            {"BS", Key(1, kBackspace)},
            {"TAB", Key(1, kTab)},
            {"LT", Key(1, '<')},
            {"SHIFT-TAB", extendedKey(keycode::kShiftTab)},
            {"F11", extendedKey(keycode::kF11)},
            {"F12", extendedKey(keycode::kF12)},
            {"UP", extendedKey(keycode::kUp)},
            {"DOWN", extendedKey(keycode::kDown)},
            {"LEFT", extendedKey(keycode::kLeft)},
            {"RIGHT", extendedKey(keycode::kRight)},
            {"HOME", extendedKey(keycode::kHome)},
            {"END", extendedKey(keycode::kEnd)},
            {"PGUP", extendedKey(keycode::kPgUp)},
            {"PGDN", extendedKey(keycode::kPgDn)},
            {"INS", extendedKey(keycode::kIns)},
            {"DEL", extendedKey(keycode::kDel)},
            {"CTRL-LEFT", extendedKey(keycode::kCtrlLeft)},
            {"CTRL-RIGHT", extendedKey(keycode::kCtrlRight)},
            {"CTRL-END", extendedKey(keycode::kCtrlEnd)},
            {"WAIT", Key(kWaitToken)},
            {"IDLE", Key(kIdleToken)},
            {"CAPS-LOCK", Key(kCapsToken)},
            {"NUM-LOCK", Key(kNumToken)},
            {"SCROLL-LOCK", Key(kScrollToken)},
            {"BREAK", Key(kBreakToken)},
        };
        // F1 to F10 have consecutive codes, F10 being kF1 + 9; F11 and F12 lie outside that run
        // and are listed above.
        for (int i = 1; i <= 10; ++i)
            k["F" + std::to_string(i)] = extendedKey(keycode::kF1 + i - 1);
        // Alt codes follow the keyboard's rows, not the alphabet: ALT-Q is 16 and ALT-P 25, ALT-A
        // starts at 30 and ALT-Z at 44.
        const std::string row1 = "QWERTYUIOP", row2 = "ASDFGHJKL", row3 = "ZXCVBNM";
        for (size_t i = 0; i < row1.size(); ++i)
            k["ALT-" + row1.substr(i, 1)] = extendedKey(16 + i);
        for (size_t i = 0; i < row2.size(); ++i)
            k["ALT-" + row2.substr(i, 1)] = extendedKey(30 + i);
        for (size_t i = 0; i < row3.size(); ++i)
            k["ALT-" + row3.substr(i, 1)] = extendedKey(44 + i);
        for (int d = 1; d <= 9; ++d)
            k["ALT-" + std::to_string(d)] = extendedKey(keycode::kAlt1 + d - 1);
        // The 0 key stands after 9 in its row, so its code is the tenth.
        k["ALT-0"] = extendedKey(keycode::kAlt1 + 9);
        return k;
    }();
    return keys;
}
}  // namespace

// A "<" that opens no known name is an ordinary key, and scanning goes on right behind it: "<<UP>"
// gives "<" and then the up key.
std::vector<std::string> parseKeyScript(std::string_view script) {
    std::vector<std::string> keys;
    for (size_t i = 0; i < script.size(); ++i) {
        if (script[i] == '<') {
            size_t close = script.find('>', i);
            if (close != std::string_view::npos) {
                auto it = namedKeys().find(std::string(script.substr(i + 1, close - i - 1)));
                if (it != namedKeys().end()) {
                    keys.push_back(it->second);
                    // Leaves i on the ">", which the loop's own step then passes.
                    i = close;
                    continue;
                }
            }
        }
        keys.emplace_back(1, script[i]);
    }
    return keys;
}

ScriptedConsole::ScriptedConsole(std::string_view script) {
    clock = DateTime{1988, 12, 21, 14, 2, 33};
    addKeys(script);
}

void ScriptedConsole::addKeys(std::string_view script) {
    for (auto& k : parseKeyScript(script)) keys_.push_back(k);
}

void ScriptedConsole::present(const Screen& screen) {
    ++presents;
    if (display_) display_->present(screen);
}

// The order of the tests matters: the display check comes before anything is taken or counted, and
// the empty queue is handled before front() is used.
Key ScriptedConsole::readKey(int timeoutMs) {
    if (display_ && timeoutMs == 0) return {};
    if (keys_.empty()) {
        // A waiting read ends the run at once, while polls may fail 10000 times in a row and the
        // next one throws. This stops a program that polls in a loop from hanging the test.
        if (timeoutMs != 0 || ++emptyPolls_ > kMaxEmptyPolls) throw ScriptEnded();
        return {};
    }
    if (keys_.front() == kIdleToken) {
        emptyPolls_ = 0;
        keys_.pop_front();
        if (timeoutMs == 0) return {};
        // A waiting read goes on to the next entry, so "<IDLE>A" gives it A straight away, while a
        // poll finds nothing first and A the next time.
        return readKey(timeoutMs);
    }
    // The token stays at the front while polls see no key. A waiting read removes it at once,
    // without any real delay, and moves the clock on by one second whatever its timeout.
    if (keys_.front() == kWaitToken) {
        // Polling for long lets the pause pass too, as waiting does.
        if (timeoutMs == 0 && ++emptyPolls_ <= kMaxEmptyPolls) return {};
        emptyPolls_ = 0;
        keys_.pop_front();
        advanceClock(1);
        return {};
    }
    // Taking any other entry starts the count afresh, since the limit is for polls in a row.
    emptyPolls_ = 0;
    Key key = keys_.front();
    keys_.pop_front();
    if (key == kBreakToken) {
        // The flag stays set until takeInterrupt reads and clears it.
        interrupted_ = true;
        return {};
    }
    // A lock key changes the lock state only; no key reaches the program.
    const std::pair<const char*, bool LockStates::*> locks[] = {
        {kCapsToken, &LockStates::caps},
        {kNumToken, &LockStates::num},
        {kScrollToken, &LockStates::scroll},
    };
    for (const auto& [token, lock] : locks) {
        if (key != token) continue;
        // Pressing the same lock key twice restores the first state.
        lockStates.*lock = !(lockStates.*lock);
        return {};
    }
    return key;
}

// Adds the seconds unchecked and lets timegm carry them over: 1988-12-31 23:59:59 plus 1 goes in
// as second 60 and comes back as 1989-01-01 00:00:00. Both conversions work in UTC, so the time
// zone of the test process and its clock changes have no effect.
void ScriptedConsole::advanceClock(int seconds) {
    std::tm tm{};
    tm.tm_year = clock.year - 1900;
    tm.tm_mon = clock.month - 1;
    tm.tm_mday = clock.day;
    tm.tm_hour = clock.hour;
    tm.tm_min = clock.minute;
    tm.tm_sec = clock.second + seconds;
    time_t t = timegm(&tm);
    gmtime_r(&t, &tm);
    clock =
        DateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

}  // namespace zebdex

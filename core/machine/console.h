// The hardware behind the machine: display, keyboard, bell, clock and BIOS facts.
// Two back ends: the terminal (ncursesw) and the scripted machine of the tests.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "core/machine/bios.h"
#include "core/machine/keys.h"
#include "core/machine/screen.h"

namespace zebdex {

struct DateTime {
    int year = 1988;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

struct LockStates {
    bool caps = false;
    bool num = false;
    bool scroll = false;
};

// Raised by readKey when the keyboard will give no more keys (a back end whose keys come
// from a script that is used up): the program waiting for one ends there.
struct KeysEnded : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Console {
  public:
    virtual ~Console() = default;

    // Shows the screen memory (only what changed since the last call need be sent).
    virtual void present(const Screen& screen) = 0;
    // Told of every change of screen memory: a back end that shows changes on its own
    // (on a timer, while the program works) notes it here; it must return at once.
    virtual void screenChanged(const Screen&) {}
    // True for a back end that shows every change within a few tens of milliseconds on its
    // own: a poll for a key then leaves the screen to it, so a long pass that polls for its
    // stop key at every record does not write the screen to the display at every record.
    virtual bool showsChangesItself() const { return false; }
    // Reads one key: timeoutMs 0 polls, a negative value waits for ever. Empty when none came.
    virtual Key readKey(int timeoutMs) = 0;
    // True once after each Ctrl-C (Ctrl-Break) at the suite's own keyboard; a read that
    // waits for a key returns with none when it comes.
    virtual bool takeInterrupt() { return false; }
    virtual void beep() = 0;
    virtual DateTime now() = 0;
    // The host's facts with a colour adapter; a back end that knows its display says which.
    virtual BiosInfo bios() { return hostBios(false); }
    virtual LockStates locks() = 0;
    // A short pause ("count to 2000" in the original).
    virtual void pause(int ms) = 0;
    // Gives the terminal to a child program (the DOS shell) and takes it back.
    virtual void suspend() = 0;
    virtual void resume() = 0;
    // The title of the terminal window (what the drives hold); ignored where there is none.
    virtual void setTitle(const std::string&) {}
};

}  // namespace zebdex

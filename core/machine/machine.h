// The machine the suite believes it runs on: screen memory, keyboard, clock, BIOS, DOS
// and LPT1, reached through this one object so that a test can build a machine of its own.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/machine/console.h"
#include "core/machine/directory_lock.h"
#include "core/machine/dos.h"
#include "core/machine/printer.h"
#include "core/machine/screen.h"

namespace zebdex {

// Raised at a key read after Ctrl-C: the suite ends as by its own quit (the launcher
// shows the closing line and ends with status 130). Ctrl-C is taken at key reads only, so
// a job that reads no key while it writes files finishes first. A job that reads keys as
// it writes (a poll for its stop key, or a program it runs, whose keys pass through
// waitKey) ends at that read: each write it made is whole, and the files it has not yet
// put in place (a file set, work files) go as the exception unwinds.
struct SuiteInterrupted {};

class Machine {
  public:
    Machine(std::unique_ptr<Console> console, std::unique_ptr<Dos> dos,
            std::unique_ptr<Printer> printer);
    ~Machine();

    Screen& screen() { return screen_; }
    Console& console() { return *console_; }
    Dos& dos() { return *dos_; }
    Printer& printer() { return *printer_; }

    // Keyboard. Each read first shows the screen (a poll leaves it to a console that shows
    // changes itself). Insert presses toggle the insert lock. A read after Ctrl-C raises
    // SuiteInterrupted.
    Key pollKey();
    // Waits up to timeoutMs (negative: for ever) and returns the key, or empty.
    Key waitKey(int timeoutMs = -1);
    void flushKeys();
    bool insertLock() const { return insertLock_; }
    LockStates locks() { return console_->locks(); }

    void beep(int times = 1);
    // A pause shows the screen first: what was just written stays in view meanwhile.
    void pause(int ms) {
        present();
        console_->pause(ms);
    }

    // Clock and BIOS.
    DateTime now() { return console_->now(); }
    std::string dateText();  // MM-DD-YYYY
    std::string timeText();  // HH:MM:SS
    BiosInfo bios() { return console_->bios(); }

    // The lock on the data directory, held from the suite's start (none in most tests).
    void holdDataLock(std::unique_ptr<DirectoryLock> lock) { dataLock_ = std::move(lock); }
    // The lock taken on dir in place of the one held, for a suite that moves there. False,
    // with the old lock kept, when another copy of the suite holds dir.
    bool moveDataLock(const std::filesystem::path& dir);

    // Whether a pass that shows each record as it goes should put the current one on the
    // screen: on a console that shows changes itself, once in a while (it shows them no
    // more often than that); on any other, every time. A pass that skips records shows
    // its last ones at its end, so that it ends on the screen it always did.
    bool showDue();

    // Teletype output at the cursor in the current text colour; a BEL sounds the bell.
    void print(std::string_view text);
    // Sends what changed on the screen to the display now.
    void present();

  private:
    void screenChanged();
    Key readKey(int timeoutMs, bool show);
    Key noteKey(Key key);
    void takeInterrupt();

    Screen screen_;
    std::unique_ptr<Console> console_;
    std::unique_ptr<Dos> dos_;
    std::unique_ptr<Printer> printer_;
    std::unique_ptr<DirectoryLock> dataLock_;
    bool insertLock_ = false;
    uint64_t presentedGeneration_ = ~uint64_t{0};
    std::string title_;
    std::chrono::steady_clock::time_point lastShown_{};
};

}  // namespace zebdex

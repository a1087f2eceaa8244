#include "core/machine/machine.h"

#include <cstdio>

namespace zebdex {

namespace {
std::string twoDigits(int v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", v % 100);
    return buf;
}
}  // namespace

Machine::Machine(std::unique_ptr<Console> console, std::unique_ptr<Dos> dos,
                 std::unique_ptr<Printer> printer)
    : console_(std::move(console)), dos_(std::move(dos)), printer_(std::move(printer)) {
    screen_.setChangeListener([this] { screenChanged(); });
}

// The last screen reaches the display before the console goes (the goodbye text on quit).
Machine::~Machine() {
    present();
    screen_.setChangeListener(nullptr);
}

bool Machine::moveDataLock(const std::filesystem::path& dir) {
    auto lock = std::make_unique<DirectoryLock>(dir);
    if (lock->state() == DirectoryLock::State::Busy) return false;
    // A folder where no lock file can be made (read-only) holds no files of the suite's to
    // keep from a second copy.
    dataLock_ = std::move(lock);
    return true;
}

// Between waits the console shows changes on its own time (the terminal every ~30 ms).
void Machine::screenChanged() {
    console_->screenChanged(screen_);
}

void Machine::present() {
    // The terminal's title names the images in the changers as they change.
    if (std::string title = dos_->mediaTitle(); title != title_) {
        title_ = title;
        console_->setTitle(title_);
    }
    if (presentedGeneration_ == screen_.generation()) return;
    presentedGeneration_ = screen_.generation();
    console_->present(screen_);
}

Key Machine::noteKey(Key key) {
    if (extendedCode(key) == keycode::kIns) insertLock_ = !insertLock_;
    return key;
}

void Machine::takeInterrupt() {
    if (console_->takeInterrupt()) throw SuiteInterrupted{};
}

Key Machine::pollKey() {
    return readKey(0, !console_->showsChangesItself());
}

Key Machine::waitKey(int timeoutMs) {
    return readKey(timeoutMs, true);
}

Key Machine::readKey(int timeoutMs, bool show) {
    takeInterrupt();
    if (show) present();
    Key key = console_->readKey(timeoutMs);
    takeInterrupt();
    return noteKey(key);
}

bool Machine::showDue() {
    constexpr auto kShowInterval = std::chrono::milliseconds(20);
    if (!console_->showsChangesItself()) return true;
    const auto now = std::chrono::steady_clock::now();
    if (now - lastShown_ < kShowInterval) return false;
    lastShown_ = now;
    return true;
}

void Machine::flushKeys() {
    takeInterrupt();
    while (!console_->readKey(0).empty()) {
    }
}

void Machine::beep(int times) {
    for (int i = 0; i < times; ++i) console_->beep();
}

std::string Machine::dateText() {
    DateTime t = now();
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", t.month, t.day, t.year);
    return buf;
}

std::string Machine::timeText() {
    DateTime t = now();
    return twoDigits(t.hour) + ":" + twoDigits(t.minute) + ":" + twoDigits(t.second);
}

void Machine::print(std::string_view text) {
    for (char c : text)
        if (c == 7) console_->beep();
    screen_.teletype(text);
}

}  // namespace zebdex

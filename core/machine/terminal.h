// The terminal back end: shows screen memory through ncursesw in code page 437 glyphs and
// 16 colours, and decodes the keys a terminal sends into PC keys. What the program writes
// reaches the terminal within a few tens of milliseconds even while it works without
// waiting for a key: a thread of the back end shows it.
#pragma once

#include <memory>

#include "core/machine/console.h"

namespace zebdex {

class TerminalConsole : public Console {
  public:
    TerminalConsole();
    ~TerminalConsole() override;

    void present(const Screen& screen) override;
    void screenChanged(const Screen& screen) override;
    bool showsChangesItself() const override { return true; }
    Key readKey(int timeoutMs) override;
    bool takeInterrupt() override;
    void beep() override;
    DateTime now() override;
    BiosInfo bios() override;
    LockStates locks() override;
    void pause(int ms) override;
    void suspend() override;
    void resume() override;
    void setTitle(const std::string& title) override;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace zebdex

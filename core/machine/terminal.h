// The terminal back end: shows screen memory through ncursesw in code page 437 glyphs and
// 16 colours, and decodes the keys a terminal sends into PC keys.
#pragma once

#include <memory>

#include "core/machine/console.h"

namespace zebdex {

class TerminalConsole : public Console {
public:
    TerminalConsole();
    ~TerminalConsole() override;

    void present(const Screen& screen) override;
    Key readKey(int timeoutMs) override;
    void beep() override;
    DateTime now() override;
    BiosInfo bios() override;
    LockStates locks() override;
    void pause(int ms) override;
    void suspend() override;
    void resume() override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace zebdex

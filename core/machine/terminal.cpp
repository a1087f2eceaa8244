// STUB: replaced by the terminal back end.
#include "core/machine/terminal.h"
namespace zebdex {
struct TerminalConsole::Impl {};
TerminalConsole::TerminalConsole() = default;
TerminalConsole::~TerminalConsole() = default;
void TerminalConsole::present(const Screen&) {}
Key TerminalConsole::readKey(int) { return {}; }
void TerminalConsole::beep() {}
DateTime TerminalConsole::now() { return {}; }
BiosInfo TerminalConsole::bios() { return {}; }
LockStates TerminalConsole::locks() { return {}; }
void TerminalConsole::pause(int) {}
void TerminalConsole::suspend() {}
void TerminalConsole::resume() {}
}  // namespace zebdex

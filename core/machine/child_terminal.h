// A program outside the suite run on a pseudo-terminal of its own, as a DOS program runs on
// the PC's screen and keyboard: what it writes to its terminal appears on the suite's screen
// as it comes, the keys the user types reach it when it reads its terminal, and Ctrl-C
// (Ctrl-Break) ends it.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

#include "core/machine/keys.h"
#include "core/machine/process.h"

namespace zebdex {

class Machine;

// The bytes a key gives a program on a terminal: a one-byte key is that byte (Enter CR,
// Backspace 8, which the terminal erases with), the cursor and function keys the sequences
// of a VT terminal; other extended keys give nothing.
std::string terminalBytes(const Key& key);

// True while the process is blocked reading the terminal device, directly or through
// /dev/tty (or waiting in poll or select), so a key given to it now is one it asked for.
bool readsTerminal(pid_t pid, const std::string& terminalPath);

// Starts the child on a new pseudo-terminal (its descriptors that are not redirected) and
// waits for it to end, showing its output through `show` and passing the keys to whichever
// process of its session reads the terminal (the child, or a command it started).
// Keys typed while it does not read stay for the suite, as in the PC's keyboard buffer.
// Returns the exit status, or -1 when the child could not be started.
int runOnOwnTerminal(Machine& machine, const ChildProgram& child,
                     const std::function<void(std::string_view)>& show);

}  // namespace zebdex

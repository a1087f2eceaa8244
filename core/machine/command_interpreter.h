// The command interpreter: runs one DOS command line and waits for it. It never hands the
// line to /bin/sh: redirection and the internal commands (COPY, DEL/ERASE, REN, TYPE, ECHO,
// CD, VOLSET) are its own; every other command is a program found on PATH.
#pragma once

#include <string>

namespace zebdex {

class Machine;

// Runs the command line; an empty line runs the interactive shell. An outside program runs
// on a terminal of its own: its output that is not redirected appears on the screen as
// teletype output, it reads the keys the user types, and Ctrl-C ends it. Returns the exit
// status (0 = done).
int runCommand(Machine& machine, const std::string& line);

}  // namespace zebdex

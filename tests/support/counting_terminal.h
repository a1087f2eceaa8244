// The suite's terminal back end writing to a pseudo-terminal of the test's own, as the
// display of a scripted machine (ScriptedConsole::showOn): the bytes it sends the terminal
// are counted, so a test can bound how much a long pass writes to the screen.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <thread>

#include "core/machine/terminal.h"

namespace zebdex::testing {

// While it lives, standard input and output are the slave side of a new 80x25 pseudo-
// terminal (TERM xterm-256color); the bytes written to it are counted.
class PseudoTerminalStdio {
  public:
    explicit PseudoTerminalStdio(std::shared_ptr<std::atomic<size_t>> bytes);
    ~PseudoTerminalStdio();
    PseudoTerminalStdio(const PseudoTerminalStdio&) = delete;
    PseudoTerminalStdio& operator=(const PseudoTerminalStdio&) = delete;

  private:
    int master_ = -1;
    int slave_ = -1;
    int savedIn_ = -1;
    int savedOut_ = -1;
    std::string savedTerm_;
    bool hadTerm_ = false;
    std::thread reader_;
};

class CountingTerminal : private PseudoTerminalStdio, public TerminalConsole {
  public:
    explicit CountingTerminal(std::shared_ptr<std::atomic<size_t>> bytes)
        : PseudoTerminalStdio(std::move(bytes)) {}
};

}  // namespace zebdex::testing

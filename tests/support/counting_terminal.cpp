/*
 * Puts a pseudo-terminal in place of the process's standard input and output, and restores them on
 * destruction. A thread drains the master side throughout and counts the bytes; without it, a long
 * pass would fill the terminal's buffer and block.
 */
#include "support/counting_terminal.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

namespace zebdex::testing {

PseudoTerminalStdio::PseudoTerminalStdio(std::shared_ptr<std::atomic<size_t>> bytes) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
        throw std::runtime_error("no pseudo-terminal");
    slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) throw std::runtime_error("cannot open the pseudo-terminal");
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    ioctl(slave_, TIOCSWINSZ, &size);
    // Read until every slave descriptor is closed (the read then fails).
    reader_ = std::thread([fd = master_, bytes = std::move(bytes)] {
        char buffer[65536];
        for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
            *bytes += static_cast<size_t>(n);
    });
    if (const char* term = std::getenv("TERM")) {
        hadTerm_ = true;
        savedTerm_ = term;
    }
    setenv("TERM", "xterm-256color", 1);
    // Text buffered earlier belongs to the old output; flushed after the swap, it would be
    // counted.
    std::fflush(stdout);
    savedIn_ = dup(STDIN_FILENO);
    savedOut_ = dup(STDOUT_FILENO);
    dup2(slave_, STDIN_FILENO);
    dup2(slave_, STDOUT_FILENO);
}

PseudoTerminalStdio::~PseudoTerminalStdio() {
    // The last buffered bytes must go out while standard output is still the pseudo-terminal.
    std::fflush(stdout);
    dup2(savedIn_, STDIN_FILENO);
    dup2(savedOut_, STDOUT_FILENO);
    close(savedIn_);
    close(savedOut_);
    // With the last slave descriptor closed the reader's read fails and its loop ends; joining
    // earlier would hang. The master stays open until the thread is done with it.
    close(slave_);
    reader_.join();
    close(master_);
    if (hadTerm_)
        setenv("TERM", savedTerm_.c_str(), 1);
    else
        unsetenv("TERM");
}

}  // namespace zebdex::testing

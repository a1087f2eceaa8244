// LPT1: a file that print jobs are appended to, or "|command" that each job is piped to.
// The command is split into words and run directly (no shell); its output is discarded.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace zebdex {

class Printer {
  public:
    // target: a host file name, or "|command".
    explicit Printer(std::string target);
    ~Printer();
    // The target from ZEBDEX_LPT1, else LPT1.PRN in the directory zebdex started in.
    static std::string targetFromEnvironment();

    void setWidth(int width) { width_ = width; }
    int width() const { return width_; }
    // Sends bytes as a printer gets them; lines longer than the width are wrapped.
    // A target that cannot be written raises DosError 24.
    void write(std::string_view bytes);
    void printLine(std::string_view text);  // text and CR LF
    // Ends the current print job (closes the pipe of a command target).
    void endJob();

  private:
    void open();
    void openCommand();
    [[noreturn]] void fail();
    void closeTarget();

    std::string target_;
    std::FILE* fp_ = nullptr;
    bool pipe_ = false;
    pid_t child_ = -1;
    int width_ = 80;
    int column_ = 0;
};

}  // namespace zebdex

// A DOS command line taken apart: its words and its redirections < > >>. Double quotes
// group blanks and the redirection characters into a word; every other character is plain.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zebdex {

struct CommandLine {
    std::vector<std::string> words;
    std::string input;   // < file
    std::string output;  // > file or >> file
    bool append = false;
    bool valid = true;  // false: a redirection without a file name
};

CommandLine parseCommandLine(std::string_view line);

}  // namespace zebdex

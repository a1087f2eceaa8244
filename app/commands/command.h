// The commands zebdex runs from the shell instead of the menus, and what each runs on.
// A command gets its arguments and a machine with no terminal behind it: DOS and its files
// (the current directory is the data directory), no screen or keyboard. Output goes to
// the context's streams, so a test can run a command on a machine of its own.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/machine/machine.h"

namespace zebdex {

using Arguments = std::vector<std::string>;

// Where a command runs and writes: the machine, its output and its messages.
struct CommandContext {
    Machine& machine;
    std::FILE* out = stdout;
    std::FILE* err = stderr;
};

// A command's entry: the arguments after its name; returns the exit status.
using CommandMain = int (*)(const Arguments& args, CommandContext& context);

struct Subcommand {
    const char* name;
    const char* arguments;  // as the usage shows them
    const char* summary;
    const char* example;  // a command line the usage shows
    CommandMain run;
    bool readsData = false;  // reads the catalog files of the data directory
};

// The commands, one entry each; the usage lists them as they stand here.
const std::vector<Subcommand>& subcommands();
const Subcommand* findSubcommand(const std::string& name);

// A machine for the commands: C: is dataDir, the current directory at its root; the
// console shows nothing and has no keys.
std::unique_ptr<Machine> machineWithoutTerminal(const std::filesystem::path& dataDir);

// Runs the command from the shell. A command that reads the catalog files finds them in
// the current directory, or in DIR when `--data DIR` stands among its arguments. The exit
// status; 2 for an unusable DIR.
int runSubcommand(const Subcommand& command, const Arguments& args);

}  // namespace zebdex

// Programs outside the suite: found on PATH (a DOS program's name without regard to case)
// and started with vfork and execve, never through a shell, so no character of a command
// line can start anything but the named program.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zebdex {

struct ChildProgram {
    std::filesystem::path program;
    std::vector<std::string> args;  // the arguments after the program name
    std::vector<std::string> env;   // NAME=value
    std::filesystem::path cwd;      // empty: the suite's own
    int stdinFd = -1;               // -1: the suite's own, or the child's terminal
    int stdoutFd = -1;
    int stderrFd = -1;
    uint64_t maxFileBytes = 0;    // the largest file the child may write; 0: no limit
    uint64_t maxMemoryBytes = 0;  // the most memory it may take; 0: no limit
};

// Starts the child; -1 with errno set when it could not be started (exec failed included).
// A terminal device (a pseudo-terminal's slave) becomes the child's controlling terminal, in
// a session of its own, and its descriptors 0-2 where the child names none; without one the
// child shares the suite's.
pid_t startChild(const ChildProgram& child, const std::string& terminal = {});
// Waits for the child: its exit status, or 128 + the signal that ended it.
int waitChild(pid_t pid);
// The exit status of the child once it has ended; nullopt while it runs.
std::optional<int> childEnded(pid_t pid);
// Waits at most the given time for the child: its exit status, or nullopt when it still runs.
// A stop descriptor (an eventfd, a pipe), once readable, ends the wait at once as the time
// would.
std::optional<int> waitChildFor(pid_t pid, int milliseconds, int stopFd = -1);

// The program a command names: a name with a "/" as it is, otherwise the first executable
// file of that name in a PATH directory, compared without regard to case; a DOS program
// extension (.EXE, .COM, .BAT) may be left off the host name.
std::optional<std::filesystem::path> findProgram(const std::string& name);
// A tool of the host (a Debian package's program), whose name has one case: the first
// executable file of exactly that name in a PATH directory, looked up without reading any
// directory whole; a name with a "/" as it is.
std::optional<std::filesystem::path> findHostTool(const std::string& name);

// The suite's environment, and the same with NAME=value settings (replacing earlier values).
std::vector<std::string> environment();
std::vector<std::string> environmentWith(const std::vector<std::string>& assignments);

// Words separated by blanks; double quotes group blanks into a word and are dropped.
std::vector<std::string> splitWords(std::string_view text);

}  // namespace zebdex

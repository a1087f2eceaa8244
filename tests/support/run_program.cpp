/*
 * Runs a program, looked up through PATH, with no input, waits for it to end and returns its exit
 * status and both outputs. The outputs go to files rather than pipes, so a child that prints much
 * cannot block while the parent sits in waitpid.
 */
#include "support/run_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/host_files.h"
#include "support/scripted_machine.h"

extern char** environ;

namespace zebdex::testing {

namespace {
// The pointers lead into the given strings and are valid only while these stay unchanged; the
// closing null ends the list for posix_spawnp.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}
}  // namespace

ProgramRun runProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    TempDir dir;
    const std::string outFile = (dir.path() / "out").string(),
                      errFile = (dir.path() / "err").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> args = argv, environment;
    for (char** e = environ; *e; ++e) environment.push_back(*e);
    for (const auto& setting : env) {
        // The name keeps its "=", so the setting "TZ=UTC" replaces an entry "TZ=..." but not
        // "TZDIR=...".
        const std::string name = setting.substr(0, setting.find('=') + 1);
        std::erase_if(environment, [&](const std::string& e) { return e.starts_with(name); });
        environment.push_back(setting);
    }
    std::vector<char*> argp = pointers(args), envp = pointers(environment);
    pid_t pid = 0;
    ProgramRun run;
    if (posix_spawnp(&pid, argp[0], &actions, nullptr, argp.data(), envp.data()) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        // Death by a signal is reported as a shell does it: signal 9 gives 137. If the start
        // fails, status keeps its initial value.
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    run.out = readHostFile(outFile);
    run.err = readHostFile(errFile);
    return run;
}

}  // namespace zebdex::testing

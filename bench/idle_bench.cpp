// zebdex idling at its main menu, where the clock is redrawn every second: the CPU time the
// process uses and the bytes it sends to the terminal per clock tick. No plain tool does
// this work, so the figures stand alone: what a waiting program should cost is close to no
// CPU and one clock's bytes a second.
// Usage: idle_bench [seconds]   (default 10)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "support/scripted_machine.h"
#include "support/tmux.h"

using namespace zebdex::testing;

namespace {

// utime + stime of a process, in seconds.
double cpuSeconds(int pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(file)), {});
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));  // after "pid (name) "
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace

int main(int argc, char** argv) {
    int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    if (!TmuxSession::available()) {
        std::fprintf(stderr, "idle_bench: tmux is not installed\n");
        return 1;
    }
    TempDir dir;
    writeMenuConfig(dir.path());
    TmuxSession tty({.workDir = dir.path(),
                     .env = {"ZEBDEX_LPT1=" + (dir.path() / "LPT1.PRN").string()},
                     .term = "screen-256color",
                     .program = {}});
    if (!tty.waitFor("ZEBDEX V3.0")) {
        std::fprintf(stderr, "idle_bench: the main menu did not appear\n");
        return 1;
    }
    int pid = tty.pid();
    std::filesystem::path output = dir.path() / "terminal-output";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // let the start settle
    tty.recordOutput(output);

    double cpuBefore = cpuSeconds(pid);
    auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double cpu = cpuSeconds(pid) - cpuBefore;
    tty.tmux({"pipe-pane", "-t", "zebdex"});  // stop recording
    std::error_code ec;
    auto bytes = std::filesystem::file_size(output, ec);
    if (ec) bytes = 0;

    std::printf("idle at the main menu for %.1f s (pid %d)\n", elapsed, pid);
    std::printf("CPU time: %.3f s (%.2f%% of one core)\n", cpu, 100.0 * cpu / elapsed);
    std::printf("terminal output: %llu bytes, %.1f bytes per clock tick\n",
                static_cast<unsigned long long>(bytes), static_cast<double>(bytes) / elapsed);
    tty.type("q");
    tty.waitForExit();
    return 0;
}

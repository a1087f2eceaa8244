/*
 * Runs a program in a tmux server of its own, so that a test can press keys in it and read the
 * screen it draws. The constructor writes a tmux configuration to a temporary directory and starts
 * the program under a shell that leaves its exit status there. Keys, screen text and the title go
 * through the tmux client, started anew as a process for each request. The waiting methods ask
 * again and again until the answer fits or time runs out.
 */
#include "support/tmux.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "core/machine/cp437.h"
#include "support/config_records.h"

extern char** environ;

namespace zebdex::testing {

namespace {

// A status of -1 means the program could not be started or was ended by a signal.
struct Result {
    int status = -1;
    std::string output;
};

// Runs a program (found on PATH) with its arguments, no shell; returns its exit status
// and standard output.
Result run(const std::vector<std::string>& argv) {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child carries these actions out in order: out[1] must become its standard output before
    // it is closed under its old number.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    int err = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The read loop sees the end of the output only when no write end is left open, this process's
    // own included.
    close(out[1]);
    Result result;
    if (err == 0) {
        char buf[4096];
        ssize_t n;
        while ((n = read(out[0], buf, sizeof buf)) > 0) result.output.append(buf, n);
        // Waited for after the reading: a child with more output than the pipe holds would
        // otherwise block while its parent waited for it.
        int status = 0;
        waitpid(pid, &status, 0);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    close(out[0]);
    return result;
}

std::string uniqueName() {
    // The counter tells apart the sessions of one process, the process number those of tests
    // running side by side.
    static std::atomic<int> counter{0};
    std::random_device random;
    std::ostringstream name;
    name << "zebdex-test-" << getpid() << "-" << counter++ << "-" << std::hex << random();
    return name.str();
}

// A UTF-8 line of the pane as code page 437 bytes, cut or padded to cols.
std::string toCp437(std::string_view line, int cols) {
    std::string out;
    char32_t cp;
    for (size_t len; (len = decodeUtf8(line, cp)) > 0; line.remove_prefix(len)) {
        int byte = unicodeToCp437(cp);
        // One byte for each character keeps a byte's index in the row equal to its screen column.
        out += byte < 0 ? '?' : static_cast<char>(byte);
    }
    out.resize(static_cast<size_t>(cols), ' ');
    return out;
}

std::string shellQuoted(const std::string& s) {
    std::string q = "'";
    // A quote closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

}  // namespace

void writeMenuConfig(const std::filesystem::path& dir, const std::string& catalog) {
    std::ofstream(dir / "ZEBDEX.CFG", std::ios::binary)
        << cfgFile(cfgRecord1(), "", "", cfgRecord4({.catalogName = catalog}));
}

bool TmuxSession::available() {
    // Asking for the version needs no running server; without tmux the status is not 0.
    return run({"tmux", "-V"}).status == 0;
}

bool TmuxSession::required() {
    return requiredBy("ZEBDEX_REQUIRE_TMUX");
}

// The session name can be the same for all objects, since each has its own server behind a unique
// socket.
TmuxSession::TmuxSession(const Options& options) : socket_(uniqueName()), target_("zebdex") {
    char dirTemplate[] = "/tmp/zebdex-tmux-XXXXXX";
    if (!mkdtemp(dirTemplate)) throw std::runtime_error("mkdtemp failed");
    dir_ = dirTemplate;
    {
        std::ofstream conf(dir_ / "tmux.conf");
        // With the status line on, tmux would take a row from the program: 25 rows would leave it
        // 24.
        conf << "set -g status off\n"
                "set -g default-size "
             << options.cols << "x" << options.rows << "\n";
    }
    // The program runs under a shell that notes its exit status and then keeps the pane
    // open, so the program's last screen stays readable after it ends.
    std::string command = "env";
    // The settings of the outer environment must not reach the program under test.
    for (const char* name : {"ZEBDEX_DRIVES", "ZEBDEX_LPT1", "NO_COLOR", "LC_ALL", "LC_CTYPE"})
        command += std::string(" -u ") + name;
    // env wants its -u options first, then the settings, then the program and its arguments. A
    // name set twice takes the later value, so options.env can replace TERM and LANG.
    std::vector<std::string> settings = {"TERM=" + options.term, "LANG=C.UTF-8"};
    settings.insert(settings.end(), options.env.begin(), options.env.end());
    settings.push_back(options.program.empty() ? std::string(ZEBDEX_BINARY) : options.program);
    settings.insert(settings.end(), options.args.begin(), options.args.end());
    for (const auto& s : settings) command += " " + shellQuoted(s);
    // The status file appears whole (written beside it, then renamed): exited() sees it only
    // once exitStatus() can read it.
    const std::string status = shellQuoted(statusFile().string());
    // The echo must follow the program directly, as $? holds the status of the last command run.
    command +=
        "; echo $? > " + status + ".new; mv " + status + ".new " + status + "; exec sleep 86400";
    std::vector<std::string> args = {"tmux",
                                     "-L",
                                     socket_,
                                     "-f",
                                     (dir_ / "tmux.conf").string(),
                                     "new-session",
                                     "-d",
                                     "-s",
                                     target_,
                                     "-x",
                                     std::to_string(options.cols),
                                     "-y",
                                     std::to_string(options.rows),
                                     "-c",
                                     options.workDir.string(),
                                     command};
    if (run(args).status != 0) {
        // The destructor does not run for a constructor that throws, so the directory is removed
        // here.
        std::filesystem::remove_all(dir_);
        throw std::runtime_error("tmux could not start the session");
    }
}

TmuxSession::~TmuxSession() {
    run({"tmux", "-L", socket_, "kill-server"});
    // The error code keeps remove_all from throwing out of a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

std::string TmuxSession::tmux(const std::vector<std::string>& args) const {
    std::vector<std::string> argv = {"tmux", "-L", socket_};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv).output;
}

void TmuxSession::type(std::string_view text) {
    // With -l the text goes as letters: "Enter" types five of them, while press() would send the
    // key.
    tmux({"send-keys", "-t", target_, "-l", std::string(text)});
}

void TmuxSession::press(const std::vector<std::string>& keys) {
    for (const auto& key : keys) {
        tmux({"send-keys", "-t", target_, key});
        // Terminal programs tell a lone Escape from the start of a key sequence by the pause after
        // it; a key sent at once could be taken as Alt with that key.
        if (key == "Escape") std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
}

std::vector<std::string> TmuxSession::screen() const {
    std::istringstream lines(tmux({"capture-pane", "-p", "-t", target_}));
    // The leading 0 lets stoi accept an empty answer as width 0; "80" becomes "080", still read as
    // decimal 80.
    int cols = std::stoi("0" + tmux({"display", "-p", "-t", target_, "#{pane_width}"}));
    std::vector<std::string> rows;
    for (std::string line; std::getline(lines, line);) rows.push_back(toCp437(line, cols));
    return rows;
}

// Rows and columns count from 1: text(2, 5, 3) takes bytes 4 to 6 of rows[1]. A row off the screen
// gives an empty string, but col must lie within the row, as substr throws beyond its end.
std::string TmuxSession::text(int row, int col, int len) const {
    auto rows = screen();
    if (row < 1 || row > static_cast<int>(rows.size())) return {};
    return rows[row - 1].substr(static_cast<size_t>(col - 1), static_cast<size_t>(len));
}

namespace {
template <class Predicate>
bool pollUntil(Predicate done, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Tested before the clock, so even a timeout of zero gets one try.
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}
}  // namespace

// The text must be in code page 437 bytes and stand within one row.
bool TmuxSession::waitFor(std::string_view text, std::chrono::milliseconds timeout) const {
    return pollUntil(
        [&] {
            for (const auto& row : screen())
                if (row.find(text) != std::string::npos) return true;
            return false;
        },
        timeout);
}

bool TmuxSession::waitForAt(std::string_view text, int row, int col,
                            std::chrono::milliseconds timeout) const {
    return pollUntil([&] { return this->text(row, col, static_cast<int>(text.size())) == text; },
                     timeout);
}

bool TmuxSession::exited() const {
    return std::filesystem::exists(statusFile());
}

bool TmuxSession::waitForExit(std::chrono::milliseconds timeout) const {
    return pollUntil([&] { return exited(); }, timeout);
}

int TmuxSession::exitStatus() const {
    // Stays -1 while there is no status file. The shell reports a program killed by a signal as
    // 128 plus its number, so 137 for SIGKILL (9).
    int status = -1;
    std::ifstream(statusFile()) >> status;
    return status;
}

// The program is the child of the shell in the pane.
std::string TmuxSession::title() const {
    std::string text = tmux({"display-message", "-p", "-t", target_, "#{pane_title}"});
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// Gives the shell's first child, or 0 when it has none, as once sleep has taken the shell's place.
int TmuxSession::pid() const {
    std::string shell = tmux({"display", "-p", "-t", target_, "#{pane_pid}"});
    shell = shell.substr(0, shell.find('\n'));
    int child = 0;
    std::ifstream("/proc/" + shell + "/task/" + shell + "/children") >> child;
    return child;
}

void TmuxSession::recordOutput(const std::filesystem::path& file) {
    // Records the raw output from now on, escape sequences included. Because of -o, a second call
    // while recording stops it.
    tmux({"pipe-pane", "-o", "-t", target_, "cat >> " + shellQuoted(file.string())});
}

TmuxSession::Options suiteIn(const std::filesystem::path& dir, const std::string& moreDrives,
                             const std::vector<std::string>& moreEnv) {
    TmuxSession::Options options;
    options.workDir = dir;
    // moreDrives is joined on as it is, so it must bring its own separator.
    options.env = {"ZEBDEX_DRIVES=C=" + dir.string() + moreDrives,
                   "ZEBDEX_LPT1=" + (dir / "LPT1.PRN").string()};
    options.env.insert(options.env.end(), moreEnv.begin(), moreEnv.end());
    return options;
}

}  // namespace zebdex::testing

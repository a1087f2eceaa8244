#include "core/machine/child_terminal.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <vector>

#include "core/machine/machine.h"

namespace zebdex {

namespace {
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kKeyWaitMs = 20;     // one wait for a key the program reads
constexpr int kOutputWaitMs = 20;  // one wait for output while the program works
constexpr int kEndWaitMs = 2;      // its terminal closed: one wait for its end
constexpr int kDrainQuietMs = 50;  // once it has ended: output still on its way
constexpr auto kDrainLimit = milliseconds(500);
// A program that keeps reading after the key script has ended would wait for ever: it is
// hung up after this long.
constexpr auto kUnansweredLimit = milliseconds(2000);
// A key has reached the program once the terminal echoes it. The terminal hands a key on
// to the program some time after it is written, later still on a busy machine; a terminal
// that echoes is waited for up to the first limit, one that does not for the second.
constexpr auto kEchoLimit = milliseconds(2000);
constexpr auto kKeyArrival = milliseconds(100);
constexpr char kCtrlC = 3;

// ---- Ctrl-C while the program runs ----

// The suite's terminal turns Ctrl-C into SIGINT for the suite: while a program runs, the
// signal is noted here and passed on to the program instead of ending the suite.
int interruptPipeFd = -1;

extern "C" void onInterrupt(int) {
    int saved = errno;
    char b = 0;
    [[maybe_unused]] ssize_t r = write(interruptPipeFd, &b, 1);
    errno = saved;
}

class InterruptForwarding {
  public:
    InterruptForwarding() {
        if (pipe2(pipe_, O_NONBLOCK | O_CLOEXEC) != 0) return;
        interruptPipeFd = pipe_[1];
        struct sigaction sa {};
        sa.sa_handler = onInterrupt;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        installed_ = sigaction(SIGINT, &sa, &previous_) == 0;
    }
    ~InterruptForwarding() {
        if (installed_) sigaction(SIGINT, &previous_, nullptr);
        if (pipe_[0] < 0) return;
        interruptPipeFd = -1;
        close(pipe_[0]);
        close(pipe_[1]);
    }
    InterruptForwarding(const InterruptForwarding&) = delete;
    InterruptForwarding& operator=(const InterruptForwarding&) = delete;

    int fd() const { return pipe_[0]; }
    void drain() {
        char buf[16];
        while (read(pipe_[0], buf, sizeof buf) > 0) {
        }
    }

  private:
    int pipe_[2] = {-1, -1};
    struct sigaction previous_ {};
    bool installed_ = false;
};

// ---- The pseudo-terminal ----

// The master side of a new pseudo-terminal of 25 rows and 80 columns, whose erase character
// is the PC's Backspace (8). The slave is opened only by the child, so reading the master
// fails (EIO) once every process of the child has closed it.
class PseudoTerminal {
  public:
    PseudoTerminal() {
        fd_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd_ < 0) return;
        char name[128];
        termios modes{};
        winsize size{25, 80, 0, 0};
        if (grantpt(fd_) != 0 || unlockpt(fd_) != 0 || ptsname_r(fd_, name, sizeof name) != 0 ||
            tcgetattr(fd_, &modes) != 0) {
            close(fd_);
            fd_ = -1;
            return;
        }
        modes.c_cc[VERASE] = 8;
        tcsetattr(fd_, TCSANOW, &modes);
        ioctl(fd_, TIOCSWINSZ, &size);
        fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
        slave_ = name;
    }
    ~PseudoTerminal() {
        if (fd_ >= 0) close(fd_);
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool ok() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    const std::string& slave() const { return slave_; }

    // True when the program has read all the input its terminal holds for it (complete lines
    // only, while the terminal edits lines).
    bool inputTaken() const {
        int slave = open(slave_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (slave < 0) return true;
        int waiting = 0;
        bool taken = ioctl(slave, TIOCINQ, &waiting) != 0 || waiting == 0;
        close(slave);
        return taken;
    }

    // Whether the terminal echoes what is typed, as the program has set it up (the modes of
    // a pseudo-terminal's master are those of its slave).
    bool echoes() const {
        termios modes{};
        return tcgetattr(fd_, &modes) == 0 && (modes.c_lflag & ECHO);
    }

    void write(std::string_view bytes) {
        while (!bytes.empty()) {
            ssize_t n = ::write(fd_, bytes.data(), bytes.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;  // the program's input is full: the key is lost, as on a PC
            bytes.remove_prefix(static_cast<size_t>(n));
        }
    }

  private:
    int fd_ = -1;
    std::string slave_;
};

// The fields of /proc/PID/stat after the name in parentheses: state, parent, process
// group, session ...; empty when the process is gone.
std::string statFields(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() ? line.substr(close + 2) : "";
}

char processState(pid_t pid) {
    const std::string fields = statFields(pid);
    return fields.empty() ? '?' : fields[0];
}

pid_t sessionOf(pid_t pid) {
    std::istringstream fields(statFields(pid));
    char state = 0;
    long parent = 0, group = 0, session = 0;
    return fields >> state >> parent >> group >> session ? static_cast<pid_t>(session) : -1;
}

// A program may read its terminal through the descriptors it was given or through
// /dev/tty, its controlling terminal: the child's terminal for every process of its session.
bool isTerminalDescriptor(pid_t pid, long fd, const std::string& terminalPath) {
    std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
    char target[256];
    ssize_t n = readlink(link.c_str(), target, sizeof target);
    if (n <= 0) return false;
    const std::string_view opened(target, static_cast<size_t>(n));
    return opened == terminalPath || opened == "/dev/tty";
}

// The processes of the child's session, the child first: the commands of a shell script
// run as the sort utility read the terminal as the child itself does.
std::vector<pid_t> sessionProcesses(pid_t leader) {
    std::vector<pid_t> found{leader};
    DIR* proc = opendir("/proc");
    if (!proc) return found;
    while (const dirent* entry = readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid > 0 && *end == 0 && pid != leader && sessionOf(static_cast<pid_t>(pid)) == leader)
            found.push_back(static_cast<pid_t>(pid));
    }
    closedir(proc);
    return found;
}

// Whether any process of the child's session waits on its terminal. Listing the session
// reads all of /proc, so the list is made again only every so often; the processes on it
// are looked at every time. Until the first list the child alone is looked at: a program
// done in less time (a sort of a few thousand lines) is not held up by a walk of /proc,
// and its end is seen as it comes.
class TerminalReaders {
  public:
    TerminalReaders(pid_t child, const std::string& terminalPath)
        : child_(child), terminalPath_(terminalPath), members_{child}, listedAt_(Clock::now()) {}

    bool anyReads() {
        if (Clock::now() - listedAt_ >= kRelistEvery) {
            members_ = sessionProcesses(child_);
            listedAt_ = Clock::now();
        }
        return std::any_of(members_.begin(), members_.end(),
                           [&](pid_t p) { return readsTerminal(p, terminalPath_); });
    }

  private:
    static constexpr auto kRelistEvery = milliseconds(200);
    pid_t child_;
    const std::string& terminalPath_;
    std::vector<pid_t> members_;
    Clock::time_point listedAt_;
};

// Ends the child and what it started in its session: a hang-up, then a kill if need be.
void hangUp(pid_t pid) {
    kill(-pid, SIGHUP);
    kill(-pid, SIGCONT);
    for (int i = 0; i < 20; ++i) {
        if (childEnded(pid)) return;
        usleep(10'000);
    }
    kill(-pid, SIGKILL);
    waitChild(pid);
}

class Session {
  public:
    Session(Machine& machine, PseudoTerminal& tty, InterruptForwarding& interrupts,
            const std::function<void(std::string_view)>& show)
        : machine_(machine), tty_(tty), interrupts_(interrupts), show_(show) {}

    // Runs until the child has ended; a failure of the suite's own terminal while it runs
    // (an exception) hangs the child up before it goes on.
    int run(pid_t pid) {
        pid_ = pid;
        readers_.emplace(pid, tty_.slave());
        try {
            const int status = follow();
            drainOutput();
            return status;
        } catch (...) {
            hangUp(pid_);
            throw;
        }
    }

  private:
    // Once every process has closed the terminal (a program may go on without it), only
    // Ctrl-C is watched for until the child ends.
    int follow() {
        bool terminalOpen = true;
        for (;;) {
            if (!terminalOpen)
                if (std::optional<int> status = childEnded(pid_)) return *status;
            bool reading = terminalOpen && readers_->anyReads();
            bool wantsKey = keysOpen_ && reading && lastKeyArrived() && tty_.inputTaken();
            pollfd fds[2] = {{interrupts_.fd(), POLLIN, 0}, {tty_.fd(), POLLIN, 0}};
            int wait = !terminalOpen ? kEndWaitMs : wantsKey ? 0 : kOutputWaitMs;
            int ready = poll(fds, terminalOpen ? 2 : 1, wait);
            if (ready < 0 && errno != EINTR) return waitChild(pid_);
            if (ready > 0 && (fds[0].revents & POLLIN)) {
                interrupts_.drain();
                interrupt();
            }
            if (terminalOpen && ready > 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
                terminalOpen = showOutput();
                continue;
            }
            if (std::optional<int> status = childEnded(pid_)) return *status;
            if (wantsKey)
                passKey();
            else
                machine_.present();
            if (!keysOpen_) hangUpIfUnanswered(reading);
        }
    }

    // False when the terminal has no writer left.
    bool showOutput() {
        char buf[4096];
        ssize_t n = read(tty_.fd(), buf, sizeof buf);
        if (n > 0) {
            show_(std::string_view(buf, static_cast<size_t>(n)));
            keyEchoed_ = true;
            return true;
        }
        return n < 0 && (errno == EINTR || errno == EAGAIN);
    }

    // What the child wrote just before it ended may still be on its way; a process it left
    // behind holding the terminal does not keep the suite waiting past the limit.
    void drainOutput() {
        auto until = Clock::now() + kDrainLimit;
        while (Clock::now() < until) {
            pollfd p{tty_.fd(), POLLIN, 0};
            int ready = poll(&p, 1, kDrainQuietMs);
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0 || !showOutput()) return;
        }
    }

    void passKey() {
        Key key;
        try {
            key = machine_.waitKey(kKeyWaitMs);
        } catch (const KeysEnded&) {
            keysOpen_ = false;  // the keyboard has no more keys: the child gets no more
            return;
        }
        if (key.empty()) return;
        if (key == Key(1, kCtrlC)) {
            interrupt();
            return;
        }
        echoExpected_ = tty_.echoes();
        tty_.write(terminalBytes(key));
        keyEchoed_ = false;
        keySentAt_ = Clock::now();
    }

    // A key passed on is only in the terminal's hands until its echo comes back: the next
    // one waits for that, so the program is not seen reading (and given the next key, which
    // would then be lost to it) before it has the key.
    bool lastKeyArrived() const {
        return keyEchoed_ ||
               Clock::now() - keySentAt_ >= (echoExpected_ ? kEchoLimit : kKeyArrival);
    }

    // Ctrl-C (Ctrl-Break) ends the program: SIGINT for the processes in the foreground of
    // its terminal, however the program has set the terminal up.
    void interrupt() {
        pid_t group = tcgetpgrp(tty_.fd());
        kill(group > 0 ? -group : -pid_, SIGINT);
    }

    void hangUpIfUnanswered(bool reading) {
        if (!reading) {
            readingSince_.reset();
        } else if (!readingSince_) {
            readingSince_ = Clock::now();
        } else if (Clock::now() - *readingSince_ > kUnansweredLimit) {
            kill(-pid_, SIGHUP);
            readingSince_.reset();
        }
    }

    Machine& machine_;
    PseudoTerminal& tty_;
    InterruptForwarding& interrupts_;
    const std::function<void(std::string_view)>& show_;
    pid_t pid_ = -1;
    std::optional<TerminalReaders> readers_;
    bool keysOpen_ = true;
    bool keyEchoed_ = true;
    bool echoExpected_ = false;
    Clock::time_point keySentAt_{};
    std::optional<Clock::time_point> readingSince_;
};
}  // namespace

std::string terminalBytes(const Key& key) {
    if (key.size() == 1) return key;
    static const std::map<int, std::string> sequences{
        {keycode::kUp, "\x1b[A"},    {keycode::kDown, "\x1b[B"},     {keycode::kRight, "\x1b[C"},
        {keycode::kLeft, "\x1b[D"},  {keycode::kHome, "\x1b[H"},     {keycode::kEnd, "\x1b[F"},
        {keycode::kIns, "\x1b[2~"},  {keycode::kDel, "\x1b[3~"},     {keycode::kPgUp, "\x1b[5~"},
        {keycode::kPgDn, "\x1b[6~"}, {keycode::kShiftTab, "\x1b[Z"}, {keycode::kF1, "\x1bOP"},
        {keycode::kF2, "\x1bOQ"},    {keycode::kF3, "\x1bOR"},       {keycode::kF4, "\x1bOS"},
        {keycode::kF5, "\x1b[15~"},  {keycode::kF6, "\x1b[17~"},     {keycode::kF7, "\x1b[18~"},
        {keycode::kF8, "\x1b[19~"},  {keycode::kF9, "\x1b[20~"},     {keycode::kF10, "\x1b[21~"},
        {keycode::kF11, "\x1b[23~"}, {keycode::kF12, "\x1b[24~"},
    };
    auto it = sequences.find(extendedCode(key));
    return it == sequences.end() ? std::string() : it->second;
}

bool readsTerminal(pid_t pid, const std::string& terminalPath) {
    // /proc/PID/syscall: the number of the call the process is blocked in and its
    // arguments; "running" while it runs. Where it cannot be read (a kernel that keeps it
    // from the suite), any sleep of the process counts as waiting for a key.
    std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
    std::string line;
    if (!std::getline(in, line) || line.empty()) return processState(pid) == 'S';
    std::istringstream fields(line);
    long call = -1;
    std::string firstArg;
    if (!(fields >> call >> firstArg)) return false;
    switch (call) {
        case SYS_read:
        case SYS_readv:
            return isTerminalDescriptor(pid, std::strtol(firstArg.c_str(), nullptr, 16),
                                        terminalPath);
#ifdef SYS_poll
        case SYS_poll:
#endif
#ifdef SYS_select
        case SYS_select:
#endif
        case SYS_ppoll:
        case SYS_pselect6:
            return true;
        default:
            return false;
    }
}

int runOnOwnTerminal(Machine& machine, const ChildProgram& child,
                     const std::function<void(std::string_view)>& show) {
    PseudoTerminal tty;
    if (!tty.ok()) return -1;
    InterruptForwarding interrupts;
    pid_t pid = startChild(child, tty.slave());
    if (pid < 0) return -1;
    return Session(machine, tty, interrupts, show).run(pid);
}

}  // namespace zebdex

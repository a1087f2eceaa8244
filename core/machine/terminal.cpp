#include "core/machine/terminal.h"

// Functions, not macros: curses' macro names (timeout, erase, clear) are common words.
#define NCURSES_NOMACROS
#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <linux/kd.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "core/machine/cp437.h"
#include "core/machine/keydecode.h"
#include "core/machine/signal_free_thread.h"

namespace zebdex {

namespace {

using Clock = std::chrono::steady_clock;

// An ESC with nothing after it for this long is the ESC key.
constexpr auto kEscDelay = std::chrono::milliseconds(25);

// A look at the keyboard without waiting, made this soon after the last, answers "no key"
// without asking the terminal: a loop that looks once per step of its work costs a clock
// reading per step, not a system call, and a key still comes within this time.
constexpr auto kGlanceInterval = std::chrono::milliseconds(2);

// Changes made while the program works reach the terminal this long after the first of
// them: a burst of output becomes one update, and nothing waits for the program's next
// key read to be seen.
constexpr auto kFlushDelay = std::chrono::milliseconds(30);

// How long a terminal asked to grow has to answer before the too-small notice shows.
constexpr int kGrowWaitMs = 300;

// The write end of the resize pipe, and what the handler of a signal that ends the suite
// needs to put the terminal back. A signal handler can reach nothing but statics, so these
// are the process-wide state of the terminal back end.
volatile sig_atomic_t resizePipeFd = -1;
termios originalModes{};
volatile sig_atomic_t haveOriginalModes = 0;
char restoreBytes[128];
volatile sig_atomic_t restoreLength = 0;

// Hang-up and quit end the suite with no clean-up of their own (ncurses looks after
// interrupt and terminate): the terminal's modes and display are put back here, then the
// signal takes its normal course (the handler is reset on entry).
extern "C" void onEndingSignal(int sig) {
    if (haveOriginalModes) tcsetattr(STDIN_FILENO, TCSANOW, &originalModes);
    [[maybe_unused]] ssize_t r = write(STDOUT_FILENO, restoreBytes, restoreLength);
    raise(sig);
}
constexpr int kEndingSignals[] = {SIGHUP, SIGQUIT};

// Ctrl-C at the suite's terminal: noted for the program, which ends the suite as its own
// quit does at its next key read; the wake-up byte ends a wait for a key.
volatile sig_atomic_t interruptPending = 0;

extern "C" void onWindowChange(int);

extern "C" void onKeyboardInterrupt(int sig) {
    interruptPending = 1;
    onWindowChange(sig);  // its byte wakes the wait for a key; a redraw does no harm
}

extern "C" void onWindowChange(int) {
    int saved = errno;
    if (resizePipeFd >= 0) {
        char b = 0;
        [[maybe_unused]] ssize_t r = write(resizePipeFd, &b, 1);
    }
    errno = saved;
}

// PC colour numbers (blue = 1, red = 4) to the terminal's (red = 1, blue = 4).
constexpr short kTerminalColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                      COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

enum class Palette { Mono, Colours8, Colours16 };

// Colour pair of (foreground, background). Light grey on black, the PC's normal text, is
// pair 0, the terminal's default pair: the index with its low three bits flipped.
short pairOf(int fg, int bg, int foregrounds) {
    return static_cast<short>((bg * foregrounds + fg) ^ 7);
}

bool isUtf8Locale() {
    const char* codeset = nl_langinfo(CODESET);
    return codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

// Shown where the locale cannot show the glyphs: ASCII stays, lines become - | +.
wchar_t asciiGlyph(char32_t glyph) {
    if (glyph < 0x7f) return static_cast<wchar_t>(glyph);
    if (glyph == U'─' || glyph == U'═') return L'-';
    if (glyph == U'│' || glyph == U'║') return L'|';
    if (glyph >= 0x2500 && glyph < 0x2580) return L'+';
    if (glyph >= 0x2580 && glyph < 0x25a0) return L'#';
    return glyph == 0xa0 ? L' ' : L'?';
}

// A string of the loaded terminal description; null where it has none.
char* capability(const char* name) {
    char* s = tigetstr(const_cast<char*>(name));
    return s && s != reinterpret_cast<char*>(-1) ? s : nullptr;
}

// Leaves the terminal's alternate screen out: the suite's last screen stays on the
// terminal when it ends, and a shell it starts opens over it, as on the PC. ncurses has
// entered the alternate screen on start-up already, so it is left at once (after what
// ncurses has buffered, since putp writes through stdio); then the strings of the loaded
// terminal description are emptied, and ncurses sends nothing for them again.
void dropAlternateScreen() {
    char* enter = capability("smcup");
    char* leave = capability("rmcup");
    if (enter && *enter && leave && *leave) {
        refresh();
        putp(leave);
        // Leaving restores the cursor of before; clear and home it, where ncurses has it.
        if (char* clear = capability("clear")) putp(clear);
        std::fflush(stdout);
        clearok(curscr, TRUE);
    }
    if (enter) enter[0] = '\0';
    if (leave) leave[0] = '\0';
}

// Normal attributes and a visible cursor, as the terminal's description spells them.
// The xterm title stack: the terminal's title is saved at start and given back at the end,
// whatever the suite showed there meanwhile (terminals without the stack ignore both).
constexpr std::string_view kSaveTitle = "\033[22;0t";
constexpr std::string_view kRestoreTitle = "\033[23;0t";

void writeOut(std::string_view bytes) {
    std::fflush(stdout);
    [[maybe_unused]] ssize_t r = write(STDOUT_FILENO, bytes.data(), bytes.size());
}

void noteRestoreBytes() {
    std::string bytes(kRestoreTitle);
    for (const char* name : {"sgr0", "cnorm"})
        if (const char* s = capability(name)) bytes += s;
    bytes += "\r\n";
    if (bytes.size() > sizeof restoreBytes) bytes = "\r\n";
    std::memcpy(restoreBytes, bytes.data(), bytes.size());
    restoreLength = static_cast<sig_atomic_t>(bytes.size());
}

std::vector<KeySequence> terminfoSequences() {
    std::vector<KeySequence> sequences;
    for (const auto& [name, key] : terminfoKeyNames())
        if (const char* s = capability(name)) sequences.push_back({s, key});
    return sequences;
}

}  // namespace

struct TerminalConsole::Impl {
    Impl();
    ~Impl();

    // Every ncurses call and the display state below are under this lock: the program's
    // thread and the flusher both draw.
    std::unique_lock<std::mutex> holdTerminal() { return std::unique_lock<std::mutex>(terminal); }

    void noteChange(const Screen& screen);
    void flushLoop();
    void startFlusher();
    void stopFlusher();

    void show(const Screen& screen);
    void draw();
    void drawNotice();
    void putCell(int index, Cell cell);
    void showCursor();
    void leaveCursorInPlace();
    void keepBottomRow();
    void forceRedraw();
    void askToGrow();
    void onResize();
    Key readKey(int timeoutMs);
    void readInput();
    // While the terminal is too small the program is out of sight: keys typed then are
    // dropped, so nothing is done that the user cannot see.
    bool tooSmall() const { return LINES < Screen::kRows || COLS < Screen::kCols; }
    void queue(const std::vector<Key>& keys) {
        if (!tooSmall()) decodedKeys.insert(decodedKeys.end(), keys.begin(), keys.end());
    }

    std::mutex terminal;
    SCREEN* term = nullptr;
    int inFd = STDIN_FILENO;
    int resizePipe[2] = {-1, -1};
    struct sigaction previousWinch {};
    struct sigaction previousInterrupt {};
    bool interruptHandled = false;
    struct sigaction previousEnding[std::size(kEndingSignals)]{};
    bool endingHandled[std::size(kEndingSignals)] = {};
    Palette palette = Palette::Mono;
    bool coloursStarted = false;
    bool utf8 = true;
    bool suspended = false;

    KeyDecoder decoder;
    std::deque<Key> decodedKeys;
    Clock::time_point lastByte{};
    Clock::time_point lastGlance{};  // the last look at the keyboard without waiting

    // What the suite last presented, and what the terminal shows now.
    Screen::Memory wanted{};
    Cursor wantedCursor;
    bool haveWanted = false;
    Screen::Memory shown{};
    bool shownValid = false;
    bool noticeShown = false;
    int cursorMode = -1;

    // The flusher: woken by the first change after a flush, it shows the screen
    // kFlushDelay later. The program's thread takes wakeLock only on that first change.
    std::mutex wakeLock;
    std::condition_variable wake;
    std::atomic<bool> dirty{false};
    Clock::time_point dirtySince{};
    const Screen* watched = nullptr;
    bool stopping = false;
    std::thread flusher;
};

TerminalConsole::Impl::Impl() {
    // Only the character type follows the user's locale; numbers stay in the C form.
    std::setlocale(LC_CTYPE, "");
    if (!isUtf8Locale()) std::setlocale(LC_CTYPE, "C.UTF-8");
    utf8 = isUtf8Locale();

    haveOriginalModes = tcgetattr(STDIN_FILENO, &originalModes) == 0;
    term = newterm(nullptr, stdout, stdin);
    if (!term) throw std::runtime_error("cannot use this terminal (is TERM set?)");
    if (!capability("cup")) {  // a terminal that cannot place text anywhere (TERM=dumb)
        endwin();
        delscreen(term);
        throw std::runtime_error(
            "this terminal type cannot place text on the screen: set "
            "TERM to the terminal's own type");
    }
    noteRestoreBytes();
    writeOut(kSaveTitle);
    dropAlternateScreen();
    cbreak();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, FALSE);  // keys are read and decoded here, not by ncurses
    leaveok(stdscr, FALSE);
    scrollok(stdscr, FALSE);
    typeahead(-1);  // a key pressed during an update must not leave the update half done

    const char* noColour = std::getenv("NO_COLOR");
    coloursStarted = has_colors() && !(noColour && *noColour) && start_color() == OK;
    if (coloursStarted) {
        if (COLORS >= 16 && COLOR_PAIRS >= 128)
            palette = Palette::Colours16;
        else if (COLORS >= 8 && COLOR_PAIRS >= 64)
            palette = Palette::Colours8;
    }
    if (palette != Palette::Mono) {
        int foregrounds = palette == Palette::Colours16 ? 16 : 8;
        assume_default_colors(COLOR_WHITE, COLOR_BLACK);
        for (int bg = 0; bg < 8; ++bg)
            for (int fg = 0; fg < foregrounds; ++fg)
                if (short pair = pairOf(fg, bg, foregrounds))
                    init_pair(pair, static_cast<short>(kTerminalColour[fg & 7] + (fg & 8)),
                              kTerminalColour[bg]);
    }

    decoder = KeyDecoder(terminfoSequences());

    if (pipe2(resizePipe, O_NONBLOCK | O_CLOEXEC) == 0) {
        resizePipeFd = resizePipe[1];
        struct sigaction sa {};
        sa.sa_handler = onWindowChange;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        sigaction(SIGWINCH, &sa, &previousWinch);
        sa.sa_handler = onKeyboardInterrupt;
        interruptHandled = sigaction(SIGINT, &sa, &previousInterrupt) == 0;
    }
    for (size_t i = 0; i < std::size(kEndingSignals); ++i) {
        struct sigaction sa {};
        sa.sa_handler = onEndingSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESETHAND | SA_NODEFER;
        // A signal the user's environment ignores (nohup) stays ignored.
        if (sigaction(kEndingSignals[i], nullptr, &previousEnding[i]) == 0 &&
            previousEnding[i].sa_handler == SIG_DFL)
            endingHandled[i] = sigaction(kEndingSignals[i], &sa, nullptr) == 0;
    }
    askToGrow();
    erase();
    refresh();
    startFlusher();
}

// Most terminal windows open at 80 x 24. The terminal is asked to grow to the suite's size
// with the xterm window-size request (CSI 8 ; rows ; columns t); one that does so signals
// the window change at once. Terminals that do not know the request ignore it, and the
// notice asks the user instead.
void TerminalConsole::Impl::askToGrow() {
    if (!tooSmall() || resizePipe[0] < 0) return;
    char request[32];
    std::snprintf(request, sizeof request, "\033[8;%d;%dt", std::max(LINES, Screen::kRows),
                  std::max(COLS, Screen::kCols));
    putp(request);
    std::fflush(stdout);
    pollfd change{resizePipe[0], POLLIN, 0};
    if (poll(&change, 1, kGrowWaitMs) > 0) onResize();
}

TerminalConsole::Impl::~Impl() {
    stopFlusher();
    for (size_t i = 0; i < std::size(kEndingSignals); ++i)
        if (endingHandled[i]) sigaction(kEndingSignals[i], &previousEnding[i], nullptr);
    if (interruptHandled) sigaction(SIGINT, &previousInterrupt, nullptr);
    if (resizePipe[0] >= 0) {
        sigaction(SIGWINCH, &previousWinch, nullptr);
        resizePipeFd = -1;
        close(resizePipe[0]);
        close(resizePipe[1]);
    }
    if (!suspended) {
        keepBottomRow();
        endwin();
        leaveCursorInPlace();
    }
    writeOut(kRestoreTitle);
    delscreen(term);
}

// Ending, ncurses erases the bottom row where the colours it set are not the terminal's
// own (the suite assumes white on black); the program's last screen, an error report on
// that row too, is to stay. Told that the terminal's own colours are in use, it erases
// nothing. Only done at the end: pair 0 then stands for the terminal's own colours.
void TerminalConsole::Impl::keepBottomRow() {
    if (coloursStarted) use_default_colors();
}

// Ending, ncurses puts the cursor on the bottom row; DOS left it where the program had
// it, so that the prompt follows the program's last text.
void TerminalConsole::Impl::leaveCursorInPlace() {
    if (!haveWanted || noticeShown) return;
    char* address = capability("cup");
    if (!address) return;
    const Cursor& c = wantedCursor;
    putp(tiparm(address, std::clamp(c.row, 1, Screen::kRows) - 1,
                std::clamp(c.col, 1, Screen::kCols) - 1));
    std::fflush(stdout);
}

void TerminalConsole::Impl::noteChange(const Screen& screen) {
    if (dirty.load(std::memory_order_acquire)) return;  // the flusher is due already
    {
        std::lock_guard<std::mutex> hold(wakeLock);
        watched = &screen;
        if (dirty) return;
        dirty = true;
        dirtySince = Clock::now();
    }
    wake.notify_one();
}

// The flag is cleared before the screen is read: a change made after the read sets it
// again, so the last change is always shown.
void TerminalConsole::Impl::flushLoop() {
    std::unique_lock<std::mutex> lock(wakeLock);
    for (;;) {
        wake.wait(lock, [this] { return stopping || dirty.load(); });
        if (wake.wait_until(lock, dirtySince + kFlushDelay, [this] { return stopping; })) return;
        dirty = false;
        const Screen* screen = watched;
        lock.unlock();
        {
            auto terminalHeld = holdTerminal();
            show(*screen);
        }
        lock.lock();
    }
}

// The flusher takes no signal: they reach the program's thread, as before it was started.
void TerminalConsole::Impl::startFlusher() {
    flusher = signalFreeThread([this] { flushLoop(); });
}

void TerminalConsole::Impl::stopFlusher() {
    {
        std::lock_guard<std::mutex> hold(wakeLock);
        stopping = true;
    }
    wake.notify_one();
    if (flusher.joinable()) flusher.join();
}

void TerminalConsole::Impl::show(const Screen& screen) {
    Screen::Snapshot now = screen.snapshot();
    wanted = now.cells;
    wantedCursor = now.cursor;
    haveWanted = true;
    if (!suspended) draw();
}

void TerminalConsole::Impl::draw() {
    if (tooSmall()) {
        drawNotice();
        return;
    }
    if (noticeShown) {
        noticeShown = false;
        erase();
    }
    if (!haveWanted) return;
    for (int i = 0; i < Screen::kCells; ++i)
        if (!shownValid || shown[i] != wanted[i]) putCell(i, wanted[i]);
    shown = wanted;
    shownValid = true;
    showCursor();
    refresh();
}

void TerminalConsole::Impl::drawNotice() {
    if (noticeShown) return;
    noticeShown = true;
    shownValid = false;
    cursorMode = -1;
    erase();
    attrset(A_NORMAL);
    char text[120];
    std::snprintf(text, sizeof text, "ZEBDEX needs a terminal of at least %d x %d.", Screen::kCols,
                  Screen::kRows);
    mvaddnstr(0, 0, text, COLS);
    std::snprintf(text, sizeof text, "This one is %d x %d: please make it larger.", COLS, LINES);
    mvaddnstr(1, 0, text, COLS);
    curs_set(0);
    refresh();
}

void TerminalConsole::Impl::putCell(int index, Cell cell) {
    int fg = cell.attr & 15, bg = (cell.attr >> 4) & 7;
    attr_t attrs = (cell.attr & 0x80) ? A_BLINK : A_NORMAL;
    short pair = 0;
    char32_t glyph = cp437ToUnicode(cell.ch);
    switch (palette) {
        case Palette::Colours16:
            pair = pairOf(fg, bg, 16);
            break;
        case Palette::Colours8:
            pair = pairOf(fg & 7, bg, 8);
            if (fg & 8) attrs |= A_BOLD;
            break;
        case Palette::Mono:  // as the monochrome adapter shows its attributes
            if (bg != 0)
                attrs |= A_REVERSE;
            else if ((fg & 7) == 1)
                attrs |= A_UNDERLINE;
            else if ((fg & 7) == 0)
                glyph = U' ';  // black on black: nothing visible
            if (fg & 8) attrs |= A_BOLD;
            break;
    }
    wchar_t text[2] = {utf8 ? static_cast<wchar_t>(glyph) : asciiGlyph(glyph), L'\0'};
    cchar_t cc;
    setcchar(&cc, text, attrs, pair, nullptr);
    mvadd_wch(index / Screen::kCols, index % Screen::kCols, &cc);
}

// Terminals have no scan-line control: a tall shape (the insert cursor) shows as the very
// visible block, the one- or two-line underline as the normal cursor.
void TerminalConsole::Impl::showCursor() {
    const Cursor& c = wantedCursor;
    int mode = !c.visible ? 0 : (c.firstLine < c.lastLine - 1 ? 2 : 1);
    if (mode != cursorMode) {
        curs_set(mode);
        cursorMode = mode;
    }
    move(std::clamp(c.row, 1, Screen::kRows) - 1, std::clamp(c.col, 1, Screen::kCols) - 1);
}

void TerminalConsole::Impl::forceRedraw() {
    shownValid = false;
    noticeShown = false;
    cursorMode = -1;
    erase();
    clearok(curscr, TRUE);
    draw();
    if (!haveWanted) refresh();
}

void TerminalConsole::Impl::onResize() {
    auto terminalHeld = holdTerminal();
    char buf[64];
    while (read(resizePipe[0], buf, sizeof buf) > 0) {
    }
    struct winsize ws {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
        resizeterm(ws.ws_row, ws.ws_col);
    if (!suspended) forceRedraw();
}

void TerminalConsole::Impl::readInput() {
    char buf[256];
    ssize_t n = read(inFd, buf, sizeof buf);
    if (n > 0) {
        lastByte = Clock::now();
        queue(decoder.feed(std::string_view(buf, static_cast<size_t>(n))));
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        throw std::runtime_error("the terminal has gone");
    }
}

Key TerminalConsole::Impl::readKey(int timeoutMs) {
    if (timeoutMs == 0 && decodedKeys.empty() && !decoder.pending()) {
        const auto now = Clock::now();
        if (now - lastGlance < kGlanceInterval) return {};
        lastGlance = now;
    }
    const bool forever = timeoutMs < 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    auto msUntil = [](Clock::time_point t) {
        auto ms = std::chrono::ceil<std::chrono::milliseconds>(t - Clock::now()).count();
        return static_cast<int>(std::max<long long>(ms, 0));
    };
    while (decodedKeys.empty()) {
        int wait = forever ? -1 : msUntil(deadline);
        if (decoder.pending()) {
            int escWait = msUntil(lastByte + kEscDelay);
            wait = wait < 0 ? escWait : std::min(wait, escWait);
        }
        pollfd fds[2] = {{inFd, POLLIN, 0}, {resizePipe[0], POLLIN, 0}};
        int ready = poll(fds, resizePipe[0] >= 0 ? 2 : 1, wait);
        if (ready < 0 && errno != EINTR) throw std::runtime_error("cannot read the terminal");
        if (interruptPending) return {};
        if (ready > 0 && (fds[1].revents & POLLIN)) onResize();
        if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) readInput();
        if (decodedKeys.empty() && decoder.pending() && Clock::now() >= lastByte + kEscDelay)
            queue(decoder.timeout());
        if (decodedKeys.empty() && !forever && Clock::now() >= deadline) return {};
    }
    Key key = decodedKeys.front();
    decodedKeys.pop_front();
    return key;
}

TerminalConsole::TerminalConsole() : impl_(std::make_unique<Impl>()) {}
TerminalConsole::~TerminalConsole() = default;

void TerminalConsole::present(const Screen& screen) {
    auto terminalHeld = impl_->holdTerminal();
    impl_->show(screen);
}

void TerminalConsole::screenChanged(const Screen& screen) {
    impl_->noteChange(screen);
}

Key TerminalConsole::readKey(int timeoutMs) {
    return impl_->readKey(timeoutMs);
}

bool TerminalConsole::takeInterrupt() {
    if (!interruptPending) return false;
    interruptPending = 0;
    return true;
}

// The xterm title sequence (OSC 2), understood by terminal windows and tmux; bytes that
// could end or change the sequence are shown as "?".
void TerminalConsole::setTitle(const std::string& title) {
    std::string text = "\033]2;";
    for (char c : title) text += static_cast<unsigned char>(c) < 32 || c == 127 ? '?' : c;
    text += '\a';
    auto terminalHeld = impl_->holdTerminal();
    writeOut(text);
}

void TerminalConsole::beep() {
    auto terminalHeld = impl_->holdTerminal();
    ::beep();
}

DateTime TerminalConsole::now() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

BiosInfo TerminalConsole::bios() {
    return hostBios(impl_->palette == Palette::Mono);
}

LockStates TerminalConsole::locks() {
    // The Linux console knows its lock states; other terminals do not tell them.
    char flags = 0;
    if (ioctl(impl_->inFd, KDGKBLED, &flags) != 0 && ioctl(impl_->inFd, KDGETLED, &flags) != 0)
        return {};
    return {(flags & LED_CAP) != 0, (flags & LED_NUM) != 0, (flags & LED_SCR) != 0};
}

void TerminalConsole::pause(int ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void TerminalConsole::suspend() {
    auto terminalHeld = impl_->holdTerminal();
    if (impl_->suspended) return;
    def_prog_mode();
    endwin();
    impl_->suspended = true;
    impl_->leaveCursorInPlace();  // the shell starts where the suite's cursor is
}

void TerminalConsole::resume() {
    {
        auto terminalHeld = impl_->holdTerminal();
        if (!impl_->suspended) return;
        impl_->suspended = false;
        reset_prog_mode();
    }
    impl_->onResize();  // the size may have changed meanwhile; redraws everything
}

}  // namespace zebdex

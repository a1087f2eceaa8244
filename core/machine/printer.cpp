/*
 * Sends print bytes to a file or to a command's standard input. The target is opened by the first
 * write, not by the constructor. A file then stays open from job to job, while endJob closes a
 * command's pipe and collects its exit status, so the next write starts the command afresh. The
 * print column is carried from write to write, and failures surface as DosError.
 */
#include "core/machine/printer.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <utility>

#include "core/machine/dos_error.h"
#include "core/machine/process.h"

namespace zebdex {

namespace {
const char kDeviceName[] = "LPT1";
constexpr int kNoWrap = 255;  // a width of 255 (or none) never wraps, as with BASIC's WIDTH
}  // namespace

Printer::Printer(std::string target) : target_(std::move(target)) {}

Printer::~Printer() {
    try {
        endJob();
    } catch (const DosError&) {
        // Nothing left to tell at the end of the run.
    }
    closeTarget();
}

std::string Printer::targetFromEnvironment() {
    const char* target = std::getenv("ZEBDEX_LPT1");
    if (target && *target) return target;
    return (std::filesystem::current_path() / "LPT1.PRN").string();
}

void Printer::open() {
    if (fp_) return;
    if (!target_.empty() && target_[0] == '|') {
        openCommand();
    } else {
        fp_ = std::fopen(target_.c_str(), "abe");
        if (!fp_) fail();
    }
}

void Printer::openCommand() {
    std::vector<std::string> words = splitWords(target_.substr(1));
    std::optional<std::filesystem::path> program =
        words.empty() ? std::nullopt : findProgram(words[0]);
    if (!program) fail();
    // A command that ends early must not end the suite: its pipe then reports an error.
    signal(SIGPIPE, SIG_IGN);
    // The child reads from fds[0]. Both ends are close-on-exec, so the command doesn't inherit the
    // write end, which would keep it from seeing end of input.
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) fail();
    int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ChildProgram child{*program,
                       {words.begin() + 1, words.end()},
                       environmentWith({"LC_ALL=C"}),
                       {},
                       fds[0],
                       devNull,
                       devNull};
    child_ = startChild(child);
    ::close(fds[0]);
    if (devNull >= 0) ::close(devNull);
    if (child_ < 0) {
        ::close(fds[1]);
        fail();
    }
    fp_ = fdopen(fds[1], "wb");
    pipe_ = true;
    if (!fp_) fail();
}

// The stream is closed before the wait: a command that reads to end of input would otherwise never
// finish. The exchanges leave nothing to be closed or waited for twice.
void Printer::closeTarget() {
    if (fp_) std::fclose(std::exchange(fp_, nullptr));
    if (child_ > 0) waitChild(std::exchange(child_, -1));
    pipe_ = false;
}

// Returns to the closed state before throwing, so a later write tries to open the target again.
void Printer::fail() {
    closeTarget();
    column_ = 0;
    throw DosError(doserr::kDeviceTimeout, kDeviceName);
}

void Printer::write(std::string_view bytes) {
    open();
    std::string out;
    out.reserve(bytes.size() + 8);
    for (char ch : bytes) {
        // Unsigned, so that characters from 128 up count as printable.
        unsigned char c = static_cast<unsigned char>(ch);
        if (c == '\r' || c == '\n' || c == '\f') {
            column_ = 0;
        } else if (c >= ' ') {
            // The break goes in only when another printable character follows. At width 80 the
            // 81st gets CR LF before it and leaves column_ at 1; a line of exactly 80 gets none.
            if (width_ > 0 && width_ < kNoWrap && column_ >= width_) {
                out += "\r\n";
                column_ = 0;
            }
            ++column_;
        }
        out += ch;
    }
    // Flushed on each write, so that a failing target is reported here.
    if (std::fwrite(out.data(), 1, out.size(), fp_) != out.size() || std::fflush(fp_) != 0) fail();
}

void Printer::printLine(std::string_view text) {
    write(text);
    write("\r\n");
}

void Printer::endJob() {
    column_ = 0;
    if (!pipe_) return;
    bool written = std::fclose(std::exchange(fp_, nullptr)) == 0;
    int status = waitChild(std::exchange(child_, -1));
    pipe_ = false;
    if (!written || status != 0) throw DosError(doserr::kDeviceTimeout, kDeviceName);
}

}  // namespace zebdex

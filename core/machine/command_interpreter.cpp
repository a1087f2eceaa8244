#include "core/machine/command_interpreter.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>

#include "core/machine/child_terminal.h"
#include "core/machine/cmdline.h"
#include "core/machine/dos_error.h"
#include "core/machine/dosname.h"
#include "core/machine/file_replacement.h"
#include "core/machine/machine.h"
#include "core/machine/process.h"
#include "core/machine/text_file.h"
#include "core/machine/unique_fd.h"
#include "core/machine/whole_files.h"

namespace fs = std::filesystem;

namespace zebdex {

namespace {
constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr size_t kChunk = 64 * 1024;

// The messages of the DOS command interpreter.
const char kBadCommand[] = "Bad command or file name";
const char kFileNotFound[] = "File not found";
const char kRenameFailed[] = "Duplicate file name or File not found";
const char kInvalidDirectory[] = "Invalid directory";
const char kParameterMissing[] = "Required parameter missing";
const char kTooManyParameters[] = "Too many parameters";
const char kCopiedOntoItself[] = "File cannot be copied onto itself";
const char kAccessDenied[] = "Access denied";

std::string messageFor(int dosError) {
    switch (dosError) {
        case doserr::kFileNotFound:
            return kFileNotFound;
        case doserr::kPathNotFound:
            return "Path not found";
        case doserr::kPermissionDenied:
            return kAccessDenied;
        case doserr::kDiskNotReady:
            return "Drive not ready";
        case doserr::kDiskFull:
            return "Insufficient disk space";
        case doserr::kBadFileName:
            return "Invalid filename";
        default:
            return "File creation error";
    }
}

// Where a command's output goes: a redirected file, or the screen as teletype output
// (where a lone LF of a Linux program becomes CR LF).
class Output {
  public:
    Output(Machine& machine, int fd) : machine_(machine), fd_(fd) {}

    void write(std::string_view bytes) {
        if (fd_ >= 0) {
            writeAll(bytes);
            return;
        }
        std::string text;
        text.reserve(bytes.size() + 16);
        for (char c : bytes) {
            if (c == '\n' && !lastWasCr_) text += '\r';
            text += c;
            lastWasCr_ = c == '\r';
        }
        machine_.print(text);
    }
    void line(std::string_view text) {
        write(text);
        write("\r\n");
    }

  private:
    void writeAll(std::string_view bytes) {
        while (!bytes.empty()) {
            ssize_t n = ::write(fd_, bytes.data(), bytes.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;  // a full or broken redirection target loses the output
            bytes.remove_prefix(static_cast<size_t>(n));
        }
    }

    Machine& machine_;
    int fd_;
    bool lastWasCr_ = false;
};

int failWith(Output& out, std::string_view message) {
    out.line(message);
    return kFailed;
}

struct Context {
    Machine& machine;
    Dos& dos;
    Output& out;
    std::vector<std::string> args;
};

// ---- DOS names on the command line ----

// The directory part of a DOS path, with its closing backslash or colon ("A:\X\", "A:").
std::string dirPrefix(const std::string& dosPath) {
    size_t end = dosPath.find_last_of("\\/:");
    return end == std::string::npos ? "" : dosPath.substr(0, end + 1);
}

std::string baseName(const std::string& dosPath) {
    return dosPath.substr(dirPrefix(dosPath).size());
}

std::string joinDir(const std::string& dir, const std::string& name) {
    if (dir.empty() || dir.back() == '\\' || dir.back() == '/' || dir.back() == ':')
        return dir + name;
    return dir + "\\" + name;
}

bool isDosDirectory(Dos& dos, const std::string& dosPath) {
    try {
        struct stat st {};
        return stat(dos.hostPath(dosPath).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    } catch (const DosError&) {
        return false;
    }
}

// The DOS paths of the plain files a name or wildcard pattern names, in directory order.
std::vector<std::string> expandFiles(Dos& dos, const std::string& pattern) {
    std::vector<std::string> files;
    if (!hasWildcards(pattern)) {
        if (fileExists(dos, pattern)) files.push_back(pattern);
        return files;
    }
    SearchState search;
    std::string dir = dirPrefix(pattern);
    for (int r = dos.findFirst(pattern, 0, search); r == 0; r = dos.findNext(search))
        files.push_back(dir + search.current.name);
    return files;
}

// ---- File copies ----

// Opens a file to read from without waiting: a FIFO that no program writes to reads as
// empty rather than holding the command (and the suite) for ever.
int openToRead(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// Appends a host file to fd; text mode stops before the first character 26. errno on failure.
bool appendFile(int fd, const fs::path& source, bool text) {
    UniqueFd in(openToRead(source));
    if (in.get() < 0) return false;
    std::string buffer(kChunk, '\0');
    for (;;) {
        ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        size_t keep = static_cast<size_t>(n);
        bool ended = false;
        if (text) {
            size_t mark = std::string_view(buffer.data(), keep).find(kEndOfText);
            if (mark != std::string_view::npos) keep = mark, ended = true;
        }
        if (!writeAll(fd, std::string_view(buffer.data(), keep))) return false;
        if (ended) return true;
    }
}

// Writes the sources, one after the other, into target through a work file that then
// replaces it, so a target that is also a source is read before it is replaced.
// Returns 0 or the DOS error number.
int copyInto(const fs::path& target, const std::vector<fs::path>& sources, bool text) {
    const int err = replaceHostFile(target, [&](int fd) {
        for (const fs::path& source : sources)
            if (!appendFile(fd, source, text)) return false;
        return true;
    });
    return err ? dosErrorOf(err) : 0;
}

struct CopyPlan {
    std::vector<std::string> sources;
    std::string dest;
    bool ascii = false;
    bool binary = false;
    bool tooMany = false;
};

// COPY a [/A|/B] [+ b ...] [dest]: "+" joins sources, written with or without blanks.
CopyPlan parseCopy(const std::vector<std::string>& args) {
    CopyPlan plan;
    bool joined = false;  // the next name follows a "+"
    for (const std::string& arg : args) {
        std::string upper = upperAscii(arg);
        if (upper == "/A" || upper == "/B" || upper == "/V" || upper == "/Y" || upper == "/-Y") {
            plan.ascii |= upper == "/A";
            plan.binary |= upper == "/B";
            continue;
        }
        size_t start = 0;
        for (;;) {
            size_t plus = arg.find('+', start);
            std::string piece = arg.substr(start, plus - start);
            if (!piece.empty()) {
                if (plan.sources.empty() || joined)
                    plan.sources.push_back(piece);
                else if (plan.dest.empty())
                    plan.dest = piece;
                else
                    plan.tooMany = true;
                joined = false;
            }
            if (plus == std::string::npos) break;
            joined = true;
            start = plus + 1;
        }
    }
    return plan;
}

std::string copiedLine(int count) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%9d File(s) copied", count);
    return buf;
}

int copyCommand(Context& ctx) {
    CopyPlan plan = parseCopy(ctx.args);
    if (plan.sources.empty()) return failWith(ctx.out, kParameterMissing);
    if (plan.tooMany) return failWith(ctx.out, kTooManyParameters);
    std::vector<std::string> files;
    for (const std::string& source : plan.sources) {
        std::vector<std::string> found = expandFiles(ctx.dos, source);
        if (found.empty() && plan.sources.size() == 1)
            ctx.out.line(std::string(kFileNotFound) + " - " + upperAscii(source));
        files.insert(files.end(), found.begin(), found.end());
    }
    int copied = 0;
    bool toDir = plan.dest.empty() || isDosDirectory(ctx.dos, plan.dest) ||
                 plan.dest.back() == '\\' || plan.dest.back() == ':';
    bool join = plan.sources.size() > 1 || (files.size() > 1 && !toDir);
    try {
        if (join && !files.empty()) {
            // Joined files are text unless /B says otherwise; with no target the first
            // source receives the others.
            std::string target = plan.dest.empty() ? files[0]
                                 : toDir           ? joinDir(plan.dest, baseName(files[0]))
                                                   : plan.dest;
            std::vector<fs::path> hosts;
            for (const auto& f : files) hosts.push_back(ctx.dos.hostPath(f));
            int err = copyInto(ctx.dos.hostPath(target), hosts, !plan.binary);
            if (err)
                ctx.out.line(messageFor(err));
            else
                copied = 1;
        }
        for (size_t i = 0; !join && i < files.size(); ++i) {
            std::string target = toDir ? joinDir(plan.dest, baseName(files[i])) : plan.dest;
            fs::path source = ctx.dos.hostPath(files[i]), dest = ctx.dos.hostPath(target);
            if (source == dest) {
                ctx.out.line(kCopiedOntoItself);
                continue;
            }
            int err = copyInto(dest, {source}, plan.ascii);
            if (err)
                ctx.out.line(messageFor(err));
            else
                ++copied;
        }
    } catch (const DosError& e) {
        ctx.out.line(messageFor(e.code()));
    }
    ctx.out.line(copiedLine(copied));
    return copied > 0 ? kDone : kFailed;
}

// ---- The other internal commands ----

int delCommand(Context& ctx) {
    if (ctx.args.empty()) return failWith(ctx.out, kParameterMissing);
    int status = kDone;
    for (const std::string& pattern : ctx.args) {
        if (pattern[0] == '/') continue;  // /P: nothing is asked, stdin is no console
        std::vector<std::string> files = expandFiles(ctx.dos, pattern);
        if (files.empty()) {
            ctx.out.line(kFileNotFound);
            status = kFailed;
        }
        for (const std::string& file : files) {
            try {
                deleteFile(ctx.dos, file);
            } catch (const DosError& e) {
                ctx.out.line(messageFor(e.code()));
                status = kFailed;
            }
        }
    }
    return status;
}

int renCommand(Context& ctx) {
    if (ctx.args.size() < 2) return failWith(ctx.out, kParameterMissing);
    if (ctx.args.size() > 2) return failWith(ctx.out, kTooManyParameters);
    const std::string& newName = ctx.args[1];
    if (newName.find_first_of("\\/:") != std::string::npos)
        return failWith(ctx.out, "Invalid parameter");
    std::vector<std::string> files = expandFiles(ctx.dos, ctx.args[0]);
    if (files.empty()) return failWith(ctx.out, kRenameFailed);
    int status = kDone;
    for (const std::string& file : files) {
        std::string target =
            hasWildcards(newName) ? applyRenameTemplate(baseName(file), newName) : newName;
        try {
            renameFile(ctx.dos, file, dirPrefix(file) + target);
        } catch (const DosError&) {
            ctx.out.line(kRenameFailed);
            status = kFailed;
        }
    }
    return status;
}

int typeCommand(Context& ctx) {
    if (ctx.args.empty()) return failWith(ctx.out, kParameterMissing);
    try {
        UniqueFd in(openToRead(ctx.dos.hostPath(ctx.args[0])));
        if (in.get() < 0) return failWith(ctx.out, kFileNotFound);
        std::string buffer(kChunk, '\0');
        ssize_t n;
        while ((n = ::read(in.get(), buffer.data(), buffer.size())) > 0) {
            std::string_view chunk(buffer.data(), static_cast<size_t>(n));
            size_t mark = chunk.find(kEndOfText);
            ctx.out.write(chunk.substr(0, mark));
            if (mark != std::string_view::npos) break;
        }
        return kDone;
    } catch (const DosError& e) {
        return failWith(ctx.out, messageFor(e.code()));
    }
}

int echoCommand(Context& ctx) {
    if (ctx.args.empty()) {
        ctx.out.line("ECHO is on");
        return kDone;
    }
    std::string text;
    for (const auto& arg : ctx.args) text += (text.empty() ? "" : " ") + arg;
    ctx.out.line(text);
    return kDone;
}

std::string driveText(int drive) {
    return std::string(1, static_cast<char>('A' + drive)) + ":";
}

int cdCommand(Context& ctx) {
    const std::string arg = ctx.args.empty() ? "" : ctx.args[0];
    if (arg.empty() || (arg.size() == 2 && arg[1] == ':')) {
        unsigned char letter = arg.empty() ? 0 : static_cast<unsigned char>(arg[0]);
        if (letter && !std::isalpha(letter)) return failWith(ctx.out, "Invalid drive");
        int drive = letter ? std::toupper(letter) - 'A' : ctx.dos.currentDrive();
        ctx.out.line(driveText(drive) + "\\" + ctx.dos.currentDir(drive));
        return kDone;
    }
    if (ctx.dos.changeDir(arg)) return kDone;
    return failWith(ctx.out, kInvalidDirectory);
}

// VOLSET d:OLDNAME NEWNAME: renames the label of a drive that holds one.
int volsetCommand(Context& ctx) {
    if (ctx.args.size() != 2 || ctx.args[0].size() < 2 || ctx.args[0][1] != ':' ||
        !std::isalpha(static_cast<unsigned char>(ctx.args[0][0])))
        return failWith(ctx.out, "Usage: VOLSET d:OLDLABEL NEWLABEL");
    int drive = std::toupper(static_cast<unsigned char>(ctx.args[0][0])) - 'A';
    std::string oldName = ctx.args[0].substr(2), drivePart = driveText(drive);
    if (!ctx.dos.driveReady(drive))
        return failWith(ctx.out, "Drive " + drivePart + " is not ready");
    std::optional<std::string> label = ctx.dos.volumeLabel(drive);
    if (!label) return failWith(ctx.out, "Drive " + drivePart + " has no volume label");
    if (dosNameToLabel(oldName) != upperAscii(*label))  // a label stored in mixed case too
        return failWith(ctx.out, "Volume label of drive " + drivePart + " is " + *label + ", not " +
                                     upperAscii(oldName));
    if (ctx.dos.renameVolumeLabel(drive, oldName, ctx.args[1]) != 0)
        return failWith(ctx.out, "Invalid volume label " + upperAscii(ctx.args[1]));
    ctx.out.line("Volume label of drive " + drivePart + " is now " +
                 ctx.dos.volumeLabel(drive).value_or(""));
    return kDone;
}

using Internal = int (*)(Context&);

const std::map<std::string, Internal>& internalCommands() {
    static const std::map<std::string, Internal> commands{
        {"COPY", copyCommand},     {"DEL", delCommand},    {"ERASE", delCommand},
        {"REN", renCommand},       {"RENAME", renCommand}, {"TYPE", typeCommand},
        {"ECHO", echoCommand},     {"CD", cdCommand},      {"CHDIR", cdCommand},
        {"VOLSET", volsetCommand},
    };
    return commands;
}

// "CD.." and "ECHO." as DOS reads them: the command name ends at "." or "\".
void splitGluedName(std::vector<std::string>& words) {
    size_t cut = words[0].find_first_of(".\\");
    if (cut == 0 || cut == std::string::npos) return;
    std::string name = upperAscii(words[0].substr(0, cut));
    if (name != "CD" && name != "CHDIR" && name != "ECHO") return;
    std::string rest = words[0].substr(cut);
    if (name == "ECHO") rest.erase(0, 1);  // "ECHO." prints the rest, even an empty line
    words[0] = name;
    if (!rest.empty() || name == "ECHO") words.insert(words.begin() + 1, rest);
}

// ---- External programs ----

// An argument as the program gets it: an option stays as it is; a wildcard pattern becomes
// the files it matches; a DOS path (with drive or backslash, or naming an existing file)
// becomes a host path, relative when it lies in the current directory.
std::vector<std::string> hostArguments(Dos& dos, const std::string& arg, const fs::path& cwd) {
    auto hostForm = [&](const fs::path& host) {
        if (host == cwd) return std::string(".");
        if (host.parent_path() != cwd) return host.string();
        // A file name that starts with "-" would be taken for an option.
        std::string name = host.filename().string();
        return name[0] == '-' ? "./" + name : name;
    };
    if (arg.empty() || arg[0] == '-' || arg[0] == '/') return {arg};
    try {
        if (hasWildcards(arg)) {
            std::vector<std::string> out;
            for (const auto& file : expandFiles(dos, arg))
                out.push_back(hostForm(dos.hostPath(file)));
            if (out.empty()) out.push_back(arg);
            return out;
        }
        fs::path host = dos.hostPath(arg);
        struct stat st {};
        bool dosPath = arg.find_first_of("\\:") != std::string::npos;
        if (dosPath || lstat(host.c_str(), &st) == 0) return {hostForm(host)};
    } catch (const DosError&) {
        // Not a name DOS could hold: the argument is passed as it is.
    }
    return {arg};
}

std::optional<fs::path> programFor(Dos& dos, const std::string& name) {
    if (name.find_first_of("\\:") == std::string::npos) return findProgram(name);
    try {
        fs::path host = dos.hostPath(name);
        if (access(host.c_str(), X_OK) == 0) return host;
        return findProgram(host.string());
    } catch (const DosError&) {
        return std::nullopt;
    }
}

int runExternal(Machine& machine, const std::vector<std::string>& words, int inFd, int outFd) {
    Dos& dos = machine.dos();
    Output screen(machine, -1);
    std::optional<fs::path> program = programFor(dos, words[0]);
    if (!program) return failWith(screen, kBadCommand);
    fs::path cwd;
    try {
        cwd = dos.hostDir();
    } catch (const DosError& e) {
        return failWith(screen, messageFor(e.code()));
    }
    // The program's terminal is a plain teletype: no screen-control sequences.
    ChildProgram child{*program, {}, environmentWith({"LC_ALL=C", "TERM=dumb"}), cwd, inFd, outFd};
    for (size_t i = 1; i < words.size(); ++i) {
        std::vector<std::string> args = hostArguments(dos, words[i], cwd);
        child.args.insert(child.args.end(), args.begin(), args.end());
    }
    int status =
        runOnOwnTerminal(machine, child, [&](std::string_view bytes) { screen.write(bytes); });
    return status < 0 ? failWith(screen, kBadCommand) : status;
}

// The interactive shell: the user's $SHELL (else /bin/sh) in the terminal, in the
// current DOS directory, with the user's own environment. The suite ignores the terminal's
// interrupt keys meanwhile, which belong to the shell.
int runShell(Machine& machine) {
    const char* shellVar = std::getenv("SHELL");
    std::optional<fs::path> shell = findProgram(shellVar && *shellVar ? shellVar : "/bin/sh");
    if (!shell) shell = findProgram("/bin/sh");
    fs::path cwd;
    try {
        cwd = machine.dos().hostDir();
    } catch (const DosError&) {
        cwd = fs::current_path();
    }
    machine.console().suspend();
    struct sigaction ignore {
    }, oldInt{}, oldQuit{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGINT, &ignore, &oldInt);
    sigaction(SIGQUIT, &ignore, &oldQuit);
    pid_t pid = shell ? startChild({*shell, {}, environment(), cwd}) : -1;
    int status = pid < 0 ? 127 : waitChild(pid);
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGQUIT, &oldQuit, nullptr);
    machine.console().resume();
    return status;
}

// Opens the redirections of a command line; false (with the DOS message shown) when one
// cannot be opened.
bool openRedirections(Machine& machine, const CommandLine& cl, UniqueFd& in, UniqueFd& out) {
    Output screen(machine, -1);
    try {
        if (!cl.input.empty()) {
            in = UniqueFd(openToRead(machine.dos().hostPath(cl.input)));
            if (in.get() < 0) return screen.line(kFileNotFound), false;
        }
        if (!cl.output.empty()) {
            int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (cl.append ? O_APPEND : O_TRUNC);
            out = UniqueFd(::open(machine.dos().hostPath(cl.output).c_str(), flags, 0666));
            if (out.get() < 0) return screen.line(messageFor(dosErrorOf(errno))), false;
        }
    } catch (const DosError& e) {
        return screen.line(messageFor(e.code())), false;
    }
    return true;
}
}  // namespace

int runCommand(Machine& machine, const std::string& line) {
    machine.present();  // the screen stays in view while the command runs
    if (line.find_first_not_of(" \t\r\n") == std::string::npos) return runShell(machine);
    CommandLine cl = parseCommandLine(line);
    Output screen(machine, -1);
    if (!cl.valid) return failWith(screen, "Syntax error");
    UniqueFd in, out;
    if (!openRedirections(machine, cl, in, out)) return kFailed;
    if (cl.words.empty()) return kDone;
    splitGluedName(cl.words);
    auto internal = internalCommands().find(upperAscii(cl.words[0]));
    if (internal == internalCommands().end())
        return runExternal(machine, cl.words, in.get(), out.get());
    Output output(machine, out.get());
    Context ctx{machine, machine.dos(), output, {cl.words.begin() + 1, cl.words.end()}};
    return internal->second(ctx);
}

}  // namespace zebdex

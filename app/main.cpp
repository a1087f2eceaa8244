// zebdex: with no arguments, starts the suite with ZEBDEX, the main program, on the
// terminal; with arguments, shows its usage or version, or runs one of its commands.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/commands/command.h"
#include "core/archive_job.h"
#include "core/chain.h"
#include "core/file_set.h"
#include "core/machine/directory_lock.h"
#include "core/machine/dos_error.h"
#include "core/machine/machine.h"
#include "core/machine/terminal.h"
#include "core/work_files.h"

namespace zebdex {
namespace {

constexpr const char* kUsageEnd = R"(
Options:
  --help       show this text and exit
  --version    show the version and exit
  --data DIR   find, volumes, duplicates and export read the catalog files in DIR
               instead of the current directory (before or after the command's name)

Environment:
  ZEBDEX_DRIVES  the drive map, e.g. "A=/srv/floppy;D=/home/me/files:MYDISK" (a label
                 after the colon); a drive may be a FAT image, an ImageDisk, TeleDisk,
                 CopyQM or DSK/EDSK diskette image, a CD-ROM image, an archive, or a
                 changer of them ("A=/srv/disks/*"); default: C: is /, current where
                 zebdex starts
  ZEBDEX_LPT1    the printer: a file to append to, or |command (e.g. |lp);
                 default: LPT1.PRN in the current directory
  NO_COLOR       when set, the suite shows as on a monochrome screen
  TERM           the terminal type; it must show at least 80 x 25

Files, in the current directory:
  ZEBDEX.CFG     the configuration (menu option 8)
  FILCAT.DTA     the catalog, VOLIST the volumes read, SEARCH.PTR the catalog's index
  QUALIFY.DAT    names the catalog reader leaves out (written by the user)
  USER.DAT       comments typed in the viewer; USER.DTA the same, sorted
  LISTA.DTA      a master list of comments
  ERRORS.LOG     the failures the programs logged

See zebdex(1) for the keys.
)";

// Both lists of commands come from subcommands(), so a command added there shows up here without a
// change to this text.
std::string usage() {
    std::string text = "Usage: zebdex\n";
    for (const auto& c : subcommands())
        text += std::string("       zebdex ") + c.name + " " + c.arguments + "\n";
    text +=
        "       zebdex --help | --version\n\n"
        "ZEBDEX catalogs disks. Started with no arguments in a terminal of at least\n"
        "80 x 25, it opens its main menu and keeps its files in the current directory.\n";
    if (!subcommands().empty()) {
        text += "\nCommands:\n";
        for (const auto& c : subcommands())
            text += std::string("  ") + c.name + " " + c.arguments + "\n      " + c.summary +
                    "\n      e.g. " + c.example + "\n";
    }
    return text + kUsageEnd;
}

int printOut(const std::string& text) {
    std::fputs(text.c_str(), stdout);
    // stdout may hold the text back, so a full disk can show only at the flush; ferror catches a
    // write that failed before it. Without both tests a cut-off output would end with status 0.
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
    std::fputs("zebdex: cannot write the output\n", stderr);
    return 1;
}

// Status 2 marks a wrong call, apart from the 1 given when the work itself fails.
int usageError(const std::string& message) {
    std::fprintf(stderr, "zebdex: %s (zebdex --help shows the usage)\n", message.c_str());
    return 2;
}

// A marker of a job that the suite did not write, which was removed unread.
void sayRefused(const char* marker) {
    std::fprintf(stderr,
                 "zebdex: %s was not written by the suite; it was removed and nothing was "
                 "touched\n",
                 marker);
}

// Under the lock, before the screen opens: a restore of an archive a killed job left is
// undone first (it may have brought markers of its own), a set of catalog files is finished
// or undone, so is an archive being made, and what killed jobs left behind is removed.
void tidyDataDirectory(Dos& dos) {
    if (undoCutRestoreJob(dos)) sayRefused(kRestoreMarker);
    if (completeFileSet(dos))
        std::fprintf(stderr,
                     "zebdex: %s named files that are not the suite's own; it was removed and "
                     "nothing it named was touched\n",
                     kFileSetMarker);
    if (undoCutArchiveJob(dos)) sayRefused(kArchiveMarker);
    removeLeftWorkFiles(dos);
}

int runSuite() {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
        return usageError("needs a terminal: start it in a terminal window");
    // One copy at a time keeps the files of a data directory: a second one ends before it
    // draws anything.
    std::error_code ec;
    const std::filesystem::path here = std::filesystem::current_path(ec);
    auto lock = std::make_unique<DirectoryLock>(ec ? std::filesystem::path(".") : here);
    if (lock->state() == DirectoryLock::State::Busy) {
        const std::string holder =
            lock->holder() > 0 ? "process " + std::to_string(lock->holder()) : "another process";
        std::fprintf(stderr, "zebdex: %s is in use by another zebdex (%s)\n",
                     ec ? "this directory" : here.c_str(), holder.c_str());
        return 1;
    }
    try {
        auto dos = Dos::fromEnvironment();
        // Said before the screen takes the terminal: the suite starts all the same.
        for (const std::string& problem : dos->unreachableMappings())
            std::fprintf(stderr, "zebdex: ZEBDEX_DRIVES: %s\n", problem.c_str());
        tidyDataDirectory(*dos);
        auto printer = std::make_unique<Printer>(Printer::targetFromEnvironment());
        Machine machine(std::make_unique<TerminalConsole>(), std::move(dos), std::move(printer));
        machine.holdDataLock(std::move(lock));
        Launcher launcher(machine);
        registerSuite(launcher);
        return launcher.run("ZEBDEX");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zebdex: %s\n", e.what());
        return 1;
    }
}

int runCommandLine(int argc, char** argv) {
    if (argc < 2) return runSuite();
    // Leaves out the program's own name, so args[0] is the first argument typed; the test above
    // makes sure there is one.
    const Arguments args(argv + 1, argv + argc);
    const std::string& first = args[0];
    if (first == "--help" || first == "--version") {
        // Both options stand alone: "--help find" is a usage error, not help on one command.
        if (args.size() > 1) return usageError(first + " takes no arguments");
        return printOut(first == "--help" ? usage() : "zebdex " ZEBDEX_VERSION "\n");
    }
    if (const Subcommand* command = findSubcommand(first))
        return runSubcommand(*command, Arguments(args.begin() + 1, args.end()));
    // zebdex --data DIR COMMAND ...: the same as --data DIR among the command's arguments.
    if (first == "--data" && args.size() > 2)
        if (const Subcommand* command = findSubcommand(args[2]); command && command->readsData) {
            // "--data /srv/cat find x" has args[2] as the command, so rest starts as "x" and
            // becomes "--data /srv/cat x", just as if the option had followed the name. The size
            // test above makes sure that args[2] exists.
            Arguments rest(args.begin() + 3, args.end());
            rest.insert(rest.begin(), {"--data", args[1]});
            return runSubcommand(*command, rest);
        }
    // Also reached by --data with no command after it, or with one that does not read the catalog
    // files; the message then names --data.
    return usageError("unknown argument '" + first + "'");
}

}  // namespace
}  // namespace zebdex

int main(int argc, char** argv) {
    return zebdex::runCommandLine(argc, argv);
}

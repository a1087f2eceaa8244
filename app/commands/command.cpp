/*
 * Lists the shell commands and runs one of them. runSubcommand takes --data out of the arguments,
 * settles on a data directory, builds a machine around it with a console that shows nothing, and
 * calls the command's entry with the remaining words. The entry's status is returned unchanged; an
 * unusable directory or memory that runs out gives a message and 2.
 */
#include "app/commands/command.h"

#include <ctime>
#include <new>
#include <optional>
#include <system_error>

#include "app/commands/catalog_commands.h"
#include "app/commands/list_convert.h"
#include "core/machine/console.h"
#include "core/machine/printer.h"

namespace zebdex {

namespace {

// The console of a machine run from the shell: nothing to show, no keys to read.
class NoTerminal : public Console {
  public:
    void present(const Screen&) override {}
    // Returns an empty key at once instead of waiting, as no key can come.
    Key readKey(int) override { return {}; }
    void beep() override {}
    // The clock is the one real thing about this console. tm counts years from 1900 and months
    // from 0, so 124 and 0 become 2024 and 1.
    DateTime now() override {
        std::time_t t = std::time(nullptr);
        std::tm tm{};
        localtime_r(&t, &tm);
        return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
    }
    LockStates locks() override { return {}; }
    void pause(int) override {}
    void suspend() override {}
    void resume() override {}
};

// Writes straight to stderr, since it is also used before a context exists.
int commandFailure(const Subcommand& command, const std::string& problem) {
    std::fprintf(stderr, "zebdex %s: %s\n", command.name, problem.c_str());
    return 2;
}
}  // namespace

// The table is built at the first call and lives to the end of the process, so the pointers
// findSubcommand returns stay valid. The last value of an entry is readsData; convert-list leaves
// it false and so receives a --data word like any other.
const std::vector<Subcommand>& subcommands() {
    static const std::vector<Subcommand> commands = {
        {"convert-list", "INPUT OUTPUT",
         "writes a board's file list in the form the BBS compare (option 7) reads",
         "zebdex convert-list FILES.BBS BOARD.DAT", convertListMain},
        {"find",
         "[--name|--comment|--label] [--deleted] [--json] TEXT... | --inside [--json] WORD...",
         "lists the records whose name, comment or label holds every TEXT, case not counted;\n"
         "      with --inside the archive members whose path holds every WORD: label, archive,\n"
         "      path, size, date; status 0 when one was found, 1 when none, 2 on an error",
         "zebdex find --name demo.arc", findMain, true},
        {"volumes", "[--deleted] [--json]",
         "lists the volumes: label, free space, records, bytes of the exact sizes, sizes in K or M",
         "zebdex volumes --data ~/zebdata", volumesMain, true},
        {"duplicates", "[--deleted] [--empty] [--json]",
         "lists the files (name and size alike) on two or more volumes, largest first;\n"
         "      files of size 0 (directories among them) only with --empty",
         "zebdex duplicates --json | jq -r .name", duplicatesMain, true},
        {"export", "[--members] --csv|--json|--html [FILE]",
         "writes every record as CSV or JSON Lines: label, name, size, bytes, date, comment,\n"
         "      deleted; or, with --html, the catalog as one web page that searches itself;\n"
         "      with --members every archive member: label, archive, path, size, date, directory",
         "zebdex export --csv catalog.csv", exportMain, true},
    };
    return commands;
}

// Compares the whole name, case included; null when no command has it.
const Subcommand* findSubcommand(const std::string& name) {
    for (const auto& c : subcommands())
        if (name == c.name) return &c;
    return nullptr;
}

std::unique_ptr<Machine> machineWithoutTerminal(const std::filesystem::path& dataDir) {
    DriveMap drives;
    drives[kDriveC] = DriveMapping{dataDir, {}};
    return std::make_unique<Machine>(std::make_unique<NoTerminal>(),
                                     std::make_unique<Dos>(std::move(drives), kDriveC, dataDir),
                                     std::make_unique<Printer>(Printer::targetFromEnvironment()));
}

int runSubcommand(const Subcommand& command, const Arguments& args) {
    namespace fs = std::filesystem;
    Arguments rest;
    std::optional<fs::path> dataDir;
    for (size_t i = 0; i < args.size(); ++i) {
        // The "--" is passed on with all that follows, because the command's own parsing needs it:
        // "find -- --data" looks for the text "--data". A command that reads no data gets its
        // words untouched in the first round.
        if (!command.readsData || args[i] == "--") {
            rest.insert(rest.end(), args.begin() + static_cast<long>(i), args.end());
            break;
        }
        if (args[i] != "--data") {
            rest.push_back(args[i]);
        } else if (i + 1 == args.size()) {
            return commandFailure(command, "--data needs a directory");
        } else {
            // The directory's word is stepped over and does not reach the command; of several
            // --data the last one counts.
            dataDir = args[++i];
        }
    }
    std::error_code ec;
    // value_or asks for the current directory even when --data was given. absolute sets ec anew,
    // so a failure there does not refuse an absolute DIR.
    const fs::path dir = fs::absolute(dataDir.value_or(fs::current_path(ec)), ec);
    if (ec || !fs::is_directory(dir, ec))
        return commandFailure(
            command, "no data directory " + dir.string() + (ec ? ": " + ec.message() : ""));
    auto machine = machineWithoutTerminal(dir);
    CommandContext context{*machine};
    try {
        // The last catch for memory: writeOutput and duplicates tell of their own shortages, and
        // what they do not cover ends here.
        return command.run(rest, context);
    } catch (const std::bad_alloc&) {
        return commandFailure(command, "not enough memory");
    }
}

}  // namespace zebdex

#include "app/commands/command.h"

#include <ctime>
#include <system_error>

#include "app/commands/list_convert.h"
#include "core/machine/console.h"
#include "core/machine/printer.h"

namespace zebdex {

namespace {

// The console of a machine run from the shell: nothing to show, no keys to read.
class NoTerminal : public Console {
  public:
    void present(const Screen&) override {}
    Key readKey(int) override { return {}; }
    void beep() override {}
    DateTime now() override {
        std::time_t t = std::time(nullptr);
        std::tm tm{};
        localtime_r(&t, &tm);
        return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
    }
    BiosInfo bios() override { return {}; }
    LockStates locks() override { return {}; }
    void pause(int) override {}
    void suspend() override {}
    void resume() override {}
};

constexpr int kDriveC = 2;
}  // namespace

const std::vector<Subcommand>& subcommands() {
    static const std::vector<Subcommand> commands = {
        {"convert-list", "INPUT OUTPUT",
         "writes a board's file list in the form the BBS compare (option 7) reads",
         convertListMain},
    };
    return commands;
}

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
    std::error_code ec;
    std::filesystem::path dataDir = std::filesystem::current_path(ec);
    if (ec) {
        std::fprintf(stderr, "zebdex %s: cannot find the current directory: %s\n", command.name,
                     ec.message().c_str());
        return 2;
    }
    auto machine = machineWithoutTerminal(dataDir);
    CommandContext context{*machine};
    return command.run(args, context);
}

}  // namespace zebdex

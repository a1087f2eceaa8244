// A scripted machine for scenario tests: C: mapped to a fresh temporary directory (the
// current directory, at the root), keys from a script, the fixed clock of ScriptedConsole.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "core/chain.h"
#include "core/machine/dos.h"
#include "core/machine/machine.h"
#include "core/machine/printer.h"
#include "support/scripted_console.h"

namespace zebdex::testing {

class ScriptedMachine {
  public:
    // extraDrives: more drives, e.g. {{0, {"/tmp/x", {}}}} for A:. printerTarget: LPT1 (a
    // file or "|command"); LPT1.PRN in the directory when empty.
    explicit ScriptedMachine(std::string_view script = "", DriveMap extraDrives = {},
                             const std::string& printerTarget = "");
    ~ScriptedMachine();

    Machine& machine() { return *machine_; }
    ScriptedConsole& console() { return *console_; }
    Screen& screen() { return machine_->screen(); }
    // The host directory of C:\ (the current directory).
    const std::filesystem::path& dir() const { return dir_; }
    std::filesystem::path file(const std::string& name) const { return dir_ / name; }

    void keys(std::string_view script) { console_->addKeys(script); }
    // Runs the suite (or one program) from `first` with the given registry until it ends
    // or the script runs out. Returns true when it ended by itself.
    bool run(Launcher& launcher, const std::string& first);
    // The suite's exit status from the last run that ended by itself.
    int status() const { return status_; }

    // Host-file helpers for byte-for-byte comparisons.
    std::string read(const std::string& name) const;
    void write(const std::string& name, std::string_view bytes) const;
    bool exists(const std::string& name) const;

  private:
    std::filesystem::path dir_;
    ScriptedConsole* console_ = nullptr;
    std::unique_ptr<Machine> machine_;
    int status_ = 0;
};

// A unique empty temporary directory, removed with the object.
class TempDir {
  public:
    TempDir();
    explicit TempDir(const std::filesystem::path& parent);  // made in parent
    ~TempDir();
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

}  // namespace zebdex::testing

/*
 * Builds a machine around a new temporary directory, runs programs on it until they end or the
 * keys run out, and removes the directory afterwards. The machine owns the console; console_ only
 * points to it, so tests can add keys while the machine lives. The file helpers use the host
 * directory directly, without going through the Dos object.
 */
#include "support/scripted_machine.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>

#include "support/host_files.h"

namespace zebdex::testing {

namespace {
std::filesystem::path makeTempDir(
    const std::filesystem::path& parent = std::filesystem::temp_directory_path()) {
    std::string tmpl = (parent / "zebdex-test-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's, so tmpl then holds the real path.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    return tmpl;
}

// Tests may leave read-only directories behind; make them writable so they go.
void removeTree(const std::filesystem::path& dir) {
    // Errors go to ec because destructors call this, and an exception leaving one would end the
    // test program.
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // A directory gets its permissions before the increment opens it to go down into it.
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    }
    std::filesystem::remove_all(dir, ec);
}
}  // namespace

TempDir::TempDir() : path_(makeTempDir()) {}
TempDir::TempDir(const std::filesystem::path& parent) : path_(makeTempDir(parent)) {}
TempDir::~TempDir() {
    removeTree(path_);
}

ScriptedMachine::ScriptedMachine(std::string_view script, DriveMap extraDrives,
                                 const std::string& printerTarget)
    : dir_(makeTempDir()) {
    auto console = std::make_unique<ScriptedConsole>(script);
    console_ = console.get();
    DriveMap drives = std::move(extraDrives);
    // Index 2 is C:, as 0 is A:. This replaces a C: given in extraDrives.
    drives[2] = DriveMapping{dir_, {}};
    auto dos = std::make_unique<Dos>(drives, 2, dir_);
    auto printer = std::make_unique<Printer>(printerTarget.empty() ? (dir_ / "LPT1.PRN").string()
                                                                   : printerTarget);
    machine_ = std::make_unique<Machine>(std::move(console), std::move(dos), std::move(printer));
}

ScriptedMachine::~ScriptedMachine() {
    // Members are destroyed after this body, so without the reset the machine would outlive its
    // directory.
    machine_.reset();
    removeTree(dir_);
}

bool ScriptedMachine::run(Launcher& launcher, const std::string& first) {
    try {
        // When the script runs out, status_ keeps the value of an earlier run. Other exceptions
        // pass through to the test.
        status_ = launcher.run(first);
        return true;
    } catch (const ScriptEnded&) {
        return false;
    }
}

std::string ScriptedMachine::read(const std::string& name) const {
    return readHostFile(dir_ / name);
}

void ScriptedMachine::write(const std::string& name, std::string_view bytes) const {
    writeHostFile(dir_ / name, bytes);
}

bool ScriptedMachine::exists(const std::string& name) const {
    return std::filesystem::exists(dir_ / name);
}

}  // namespace zebdex::testing

// ZEBCOMP on the scripted machine: C: is the machine's temporary folder, ZEBDEX.CFG names
// GNU sort as the sort utility, and ZEBDEX and ZEBDEX01 are stand-ins that end the run and
// note that they were reached.
#pragma once

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/chain.h"
#include "core/library.h"
#include "hdcomp/zebcomp.h"
#include "support/scripted_machine.h"
#include "support/zebdex01_fixture.h"

namespace zebdex::testing {

// A NOBUP.DTA record: the padded name, two blanks and the directory, in 48 bytes.
inline std::string nobupRecord(const std::string& padded, const std::string& dir) {
    return padRight(padRight(padded, 12) + "  " + dir, 48);
}
inline const std::string kNobupEnd = padRight("END", 48);

class ZebcompRun {
  public:
    explicit ZebcompRun(const std::string& catalogFlag = "0", const SortSetup& sort = {},
                        const std::string& printer = "")
        : m_("", {}, printer), launcher_(m_.machine()) {
        launcher_.add("ZEBCOMP", Zebcomp::make);
        for (const char* name : {"ZEBDEX", "ZEBDEX01"})
            launcher_.add(name, [this, name](Machine& m, ChainState& c, Launcher& l) {
                reached.push_back(name);
                return std::make_unique<Arrival>(m, c, l);
            });
        launcher_.chain().colours = buildColourTable(3);
        writeConfig(m_, catalogFlag, "0", sort);
    }

    // Runs ZEBCOMP with the keys, typed after the start-up has flushed the keyboard: the
    // suite's exit status, or nothing when the script ran out while the program waited.
    std::optional<int> run(std::string_view script) {
        m_.keys("<IDLE>");
        m_.keys(script);
        try {
            return launcher_.run("ZEBCOMP");
        } catch (const ScriptEnded&) {
            return std::nullopt;
        }
    }

    // Files of one byte under C:, given by paths relative to its root; a path that ends in
    // "/" is a directory.
    void files(const std::vector<std::string>& paths) {
        for (const std::string& path : paths) {
            std::filesystem::path host = m_.dir() / path;
            std::filesystem::create_directories(host.parent_path());
            if (path.back() != '/') std::ofstream(host, std::ios::binary) << "x";
        }
    }
    // FILCAT.DTA with one record per padded name, on the given volume.
    void catalog(const std::vector<std::string>& names, const std::string& label = "DISK1") {
        std::string bytes;
        for (const std::string& name : names) bytes += catalogRecord(name, label);
        m_.write("FILCAT.DTA", bytes);
    }

    ScriptedMachine& m() { return m_; }
    Screen& screen() { return m_.screen(); }
    Launcher& launcher() { return launcher_; }
    int beeps() { return m_.console().beeps; }
    std::string text(int row, int col, int len) { return screen().text(row, col, len); }
    int attr(int row, int col) { return screen().at(row, col).attr; }

    std::vector<std::string> reached;

  private:
    struct Arrival : Program {
        using Program::Program;
        void run() override {}
    };
    ScriptedMachine m_;
    Launcher launcher_;
};

}  // namespace zebdex::testing

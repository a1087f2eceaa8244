// ZEBREAD on the scripted machine: C: is the machine's temporary folder, A: (and B:) are
// folders of their own, ZEBDEX is a stand-in that ends the run, and ZEBDEX.CFG names GNU
// sort as the sort utility.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "catread/zebread.h"
#include "core/chain.h"
#include "support/catalog_records.h"
#include "support/config_records.h"
#include "support/host_files.h"
#include "support/scripted_machine.h"

namespace zebdex::testing {

// A host file of the given size, last written on the given day.
inline void makeFile(const std::filesystem::path& path, size_t size, int year = 1990, int month = 1,
                     int day = 1) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << std::string(size, 'x');
    setWriteTime(path, year, month, day);
}

// The main program's stand-in: reaching it ends the run.
class MenuStandIn : public Program {
  public:
    using Program::Program;
    void run() override {}
};

class ZebreadRun {
  public:
    // Drive letters to map besides C: ("A", "B"); a letter left out stays unmapped. labelA
    // gives drive A: a volume label.
    explicit ZebreadRun(const std::string& floppies = "A", const std::string& catalogFlag = "0",
                        std::optional<std::string> labelA = {})
        : m_("", floppyDrives(floppies, std::move(labelA))), launcher_(m_.machine()) {
        setUp(catalogFlag);
    }
    // ZEBREAD with drives of the test's own besides C: (disk images, changers).
    explicit ZebreadRun(DriveMap drives) : m_("", std::move(drives)), launcher_(m_.machine()) {
        setUp("0");
    }

    // Runs ZEBREAD with the keys; true when it ended (back at ZEBDEX), false when the
    // script ran out while it waited for a key.
    bool run(std::string_view script) {
        m_.keys(script);
        return m_.run(launcher_, "ZEBREAD");
    }

    ScriptedMachine& m() { return m_; }
    Screen& screen() { return m_.screen(); }
    Launcher& launcher() { return launcher_; }
    int beeps() { return m_.console().beeps; }
    // The host folder of drive A: or B:.
    std::filesystem::path floppy(char drive = 'A') const {
        return drive == 'A' ? floppyA_.path() : floppyB_.path();
    }
    std::string screenText(int row, int col, int len) { return screen().text(row, col, len); }
    uint8_t attr(int row, int col) { return screen().at(row, col).attr; }
    // The catalog-unsorted flag as stored in ZEBDEX.CFG.
    std::string catalogFlag() { return m_.read("ZEBDEX.CFG").substr(20, 1); }

  private:
    void setUp(const std::string& catalogFlag) {
        launcher_.add("ZEBREAD", Zebread::make);
        launcher_.add("ZEBDEX", [](Machine& machine, ChainState& chain, Launcher& launcher) {
            return std::make_unique<MenuStandIn>(machine, chain, launcher);
        });
        launcher_.chain().colours = buildColourTable(3);
        m_.write("ZEBDEX.CFG", cfgFile(cfgRecord1("", "", catalogFlag), "", "",
                                       cfgRecord4({"", "", "CAT", "sort", "<", ">"})));
    }

    DriveMap floppyDrives(const std::string& letters, std::optional<std::string> labelA) {
        DriveMap drives;
        if (letters.find('A') != std::string::npos)
            drives[0] = DriveMapping{floppyA_.path(), std::move(labelA)};
        if (letters.find('B') != std::string::npos) drives[1] = DriveMapping{floppyB_.path(), {}};
        return drives;
    }

    TempDir floppyA_;
    TempDir floppyB_;
    ScriptedMachine m_;
    Launcher launcher_;
};

}  // namespace zebdex::testing

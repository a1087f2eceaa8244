// The whole suite from ZEBDEX on a scripted machine, with stand-ins for the sub-programs,
// for the scenario tests of the main menu and its own functions.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/chain.h"
#include "menu/options.h"
#include "menu/zebdex.h"
#include "support/config_records.h"
#include "support/scripted_machine.h"

namespace zebdex::testing {

inline const std::string kConfigured =
    cfgFile(cfgRecord1("12-01-1988", "10:11:12", "0", "0"), "C:\\BBSLISTS", "C:\\CATARC",
            cfgRecord4({"ARC A", "ARC X", "MYCAT", "SORT", "<", ">", "P3", "P4"}));

// Ten ENTERs: every field of the configuration menu accepted as it stands.
inline std::string acceptAllFields() {
    std::string keys;
    for (int i = 0; i < 10; ++i) keys += "<ENTER>";
    return keys;
}

// What a sub-program saw when it started.
struct Arrival {
    std::string program;
    ChainState chain;
};

// A stand-in for a sub-program: notes its arrival, then ends the suite or goes back.
class Recorder : public Program {
  public:
    Recorder(Machine& m, ChainState& c, Launcher& l, std::string name, std::vector<Arrival>& log,
             bool goBack)
        : Program(m, c, l), name_(std::move(name)), log_(log), goBack_(goBack) {}
    void run() override {
        log_.push_back({name_, chain_});
        if (goBack_) transferTo("ZEBDEX");
    }

  private:
    std::string name_;
    std::vector<Arrival>& log_;
    bool goBack_;
};

struct MenuSuite {
    explicit MenuSuite(std::string_view script = "") : sm(script), launcher(sm.machine()) {
        launcher.add("ZEBDEX", Zebdex::make);
        launcher.add("OPTIONS", Options::make);
    }
    void addRecorders(bool goBack = false) {
        for (const char* name : {"ZEBREAD", "ZEBDEX01", "ZEBLIST", "ZEBDEX02", "ZEBCOMP"})
            launcher.add(name, [this, name, goBack](Machine& m, ChainState& c, Launcher& l) {
                return std::make_unique<Recorder>(m, c, l, name, arrivals, goBack);
            });
    }
    // A directory that has been set up: configuration, volume list and both paths.
    void configure(const std::string& cfg = kConfigured) {
        sm.write(kConfigFileName, cfg);
        sm.write("VOLIST", "VOLUMES\r\n");
        std::filesystem::create_directory(sm.file("BBSLISTS"));
        std::filesystem::create_directory(sm.file("CATARC"));
    }
    bool run() { return sm.run(launcher, "ZEBDEX"); }
    Screen& screen() { return sm.screen(); }

    ScriptedMachine sm;
    Launcher launcher;
    std::vector<Arrival> arrivals;
};

// A text expected at its place in its colour-table entry.
struct Placed {
    int row, col;
    std::string text;
    int colour;  // colour-table entry
};

// The screen that says the sort set-up is wrong.
inline const Placed kSortProblem[] = {
    {5, 10, "  There is an existing problem with your sort set-up.  Please read", 14},
    {6, 10, "the documentation for the sort utility that you are attempting to", 14},
    {7, 10, "use and verify that your parameters are set correctly.", 14},
    {9, 10, "  Press any key to go to the configuration menu screen.", 15},
};

}  // namespace zebdex::testing

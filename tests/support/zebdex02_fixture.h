// ZEBDEX02 on the scripted machine: a launcher holding ZEBDEX02 beside stand-ins for ZEBDEX
// and ZEBSORT that end the run and say they were reached, the colour table built, and
// ZEBDEX.CFG written with the catalog-unsorted flag, the catalog name MYCAT and GNU sort.
#pragma once

#include <string>

#include "support/zebdex01_fixture.h"
#include "utils/zebdex02.h"

namespace zebdex::testing {

class Zebdex02Run {
  public:
    explicit Zebdex02Run(const std::string& actionCode, const std::string& catalogUnsorted = "0",
                         const SortSetup& sort = {})
        : launcher_(m_.machine()) {
        launcher_.add("ZEBDEX02", Zebdex02::make);
        for (const char* name : {"ZEBDEX", "ZEBSORT"})
            launcher_.add(name, [this, name](Machine& m, ChainState& c, Launcher& l) {
                reached_ = name;
                return std::make_unique<Suite::EndOfSuite>(m, c, l);
            });
        launcher_.chain().colours = buildColourTable(3);
        launcher_.chain().actionCode = actionCode;
        writeConfig(m_, catalogUnsorted, "0", sort);
    }

    // Runs ZEBDEX02 with the keys; true when it ended by itself (at ZEBDEX, ZEBSORT or by
    // ending the program), false when the script ran out while it waited for a key.
    bool run(std::string_view script) {
        m_.keys(script);
        return m_.run(launcher_, "ZEBDEX02");
    }

    ScriptedMachine& m() { return m_; }
    Launcher& launcher() { return launcher_; }
    Screen& screen() { return m_.screen(); }
    int beeps() { return m_.console().beeps; }
    // The stand-in that was started last ("ZEBDEX", "ZEBSORT"), empty when none was.
    const std::string& reached() const { return reached_; }

  private:
    ScriptedMachine m_;
    Launcher launcher_;
    std::string reached_;
};

}  // namespace zebdex::testing

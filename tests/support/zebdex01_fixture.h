// Shared setup of the ZEBDEX01 scenario tests: catalog records as bytes, ZEBDEX.CFG with
// its flags and sort command, a launcher holding ZEBDEX01 and ZEBSORT beside a ZEBDEX that
// only counts its starts, and stand-in sort utilities found on PATH.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/chain.h"
#include "core/config.h"
#include "core/library.h"
#include "sortcmt/zebdex01.h"
#include "support/catalog_records.h"
#include "support/scripted_machine.h"

namespace zebdex::testing {

inline std::string record(const std::string& bytes, long n) {
    return bytes.substr(static_cast<size_t>(n - 1) * 80, 80);
}
inline std::string commentOf(const std::string& catalog, long n) {
    return record(catalog, n).substr(38, 40);
}

// A USER.DTA record, and the end record that closes the list.
inline std::string userRecord(const std::string& name, const std::string& text) {
    return padRight(name, 12) + padRight(text, 40);
}
inline const std::string kEndRecord = padRight("END", 52);

struct SortSetup {
    std::string utility = "sort";
    std::string parm1 = "<";
    std::string parm2 = ">";
};

// Writes ZEBDEX.CFG with both flags and the sort command.
inline void writeConfig(ScriptedMachine& sm, const std::string& catalogUnsorted,
                        const std::string& userListUnsorted, const SortSetup& sort = {}) {
    Config config;
    config.catalogUnsorted = catalogUnsorted;
    config.userListUnsorted = userListUnsorted;
    config.catalogName = "MYCAT";
    config.sortUtility = sort.utility;
    config.sortParm1 = sort.parm1;
    config.sortParm2 = sort.parm2;
    std::string marker;
    for (int record = 1; record <= 4; ++record)
        configFile(sm.machine().dos(), config, kConfigWrite, record, marker);
}

// The catalog-unsorted (offset 20) and user-list-unsorted (offset 21) flags as stored.
inline char catalogFlag(const ScriptedMachine& sm) {
    return sm.read("ZEBDEX.CFG").at(20);
}
inline char userListFlag(const ScriptedMachine& sm) {
    return sm.read("ZEBDEX.CFG").at(21);
}

// ZEBDEX01 and ZEBSORT, with a ZEBDEX that ends the suite and counts how often it started.
struct Suite {
    explicit Suite(ScriptedMachine& sm, const std::string& actionCode = "")
        : launcher(sm.machine()) {
        launcher.add("ZEBDEX01", [](Machine& m, ChainState& c, Launcher& l) {
            return std::make_unique<Zebdex01>(m, c, l);
        });
        launcher.add("ZEBSORT", [](Machine& m, ChainState& c, Launcher& l) {
            return std::make_unique<Zebsort>(m, c, l);
        });
        launcher.add("ZEBDEX", [this](Machine& m, ChainState& c, Launcher& l) {
            ++zebdexStarts;
            return std::make_unique<EndOfSuite>(m, c, l);
        });
        launcher.chain().colours = buildColourTable(3);
        launcher.chain().actionCode = actionCode;
    }
    struct EndOfSuite : Program {
        using Program::Program;
        void run() override {}
    };
    Launcher launcher;
    int zebdexStarts = 0;
};

// Puts a directory of stand-in programs in front of PATH for the life of the object.
class FakePrograms {
  public:
    FakePrograms() : oldPath_(std::getenv("PATH") ? std::getenv("PATH") : "") {
        setenv("PATH", (dir_.path().string() + ":" + oldPath_).c_str(), 1);
    }
    ~FakePrograms() { setenv("PATH", oldPath_.c_str(), 1); }
    // A shell script named name with the given body.
    void add(const std::string& name, const std::string& body) {
        auto path = dir_.path() / name;
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }

  private:
    TempDir dir_;
    std::string oldPath_;
};

}  // namespace zebdex::testing

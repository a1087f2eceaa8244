// ZEBLIST on the scripted machine: a sorted catalog of fifteen records with its SEARCH.PTR,
// ZEBDEX.CFG with both flags, and ZEBDEX and ZEBDEX01 as stand-ins that end the run.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/catalog.h"
#include "core/chain.h"
#include "core/library.h"
#include "support/catalog_records.h"
#include "support/config_records.h"
#include "support/screen_expect.h"
#include "support/scripted_machine.h"
#include "viewer/zeblist.h"

namespace zebdex::testing {

// The record of a DOS name (padded as the reader pads it) with the spare bytes "@@", so a
// test sees that they travel unchanged.
inline std::string catRecord(const std::string& dosName, const std::string& comment = "",
                             const std::string& label = "DISK1", uint64_t size = 1234) {
    return catalogRecord({.name = paddedFileName(dosName),
                          .label = label,
                          .comment = comment,
                          .spare = "@@",
                          .size = sizeText(size)});
}

// The sample catalog, in name order (record n is entry n - 1).
inline std::vector<std::string> sampleRecords() {
    return {
        catRecord("ABCDEFGH.ARC"),                  // 1
        catRecord("ARCHIVE.TXT", "{~DEL~}"),        // 2, marked for deletion
        catRecord("CAT.COM", "MIAOW"),              // 3
        catRecord("DEMO.ARC", "A DEMO ARCHIVE"),    // 4
        catRecord("DEMO.TXT"),                      // 5
        catRecord("LABEL.TXT"),                     // 6
        catRecord("README", "FIRST LINE"),          // 7
        catRecord("SORT.EXE", "", "LABELS", 9999),  // 8
        catRecord("Z1.TXT"),                        // 9
        catRecord("Z2.TXT"),                        // 10
        catRecord("Z3.TXT"),                        // 11
        catRecord("Z4.TXT"),                        // 12
        catRecord("Z5.TXT", "LAST ONE"),            // 13
        catRecord("Z6.TXT"),                        // 14
        catRecord("Z7.TXT"),                        // 15
    };
}
inline const char kSampleIndex[] = "A, 1\r\nC, 3\r\nD, 4\r\nL, 6\r\nR, 7\r\nS, 8\r\nZ, 9\r\n";

// The list line of a record: name, size text and date text, a blank apart.
inline std::string listLine(const std::string& record) {
    return record.substr(0, 12) + " " + record.substr(12, 7) + " " + record.substr(19, 8);
}

constexpr int kEndAttr = 116;  // red on light grey

class ZeblistRun {
  public:
    // pacing: how often a search looks at the keyboard (tests that press ESC during a
    // search look at every check).
    explicit ZeblistRun(const std::string& catalogFlag = "0", const std::string& userFlag = "0",
                        CatalogScan::Pacing pacing = {})
        : launcher_(m_.machine()) {
        launcher_.add("ZEBLIST", [pacing](Machine& m, ChainState& c, Launcher& l) {
            return std::make_unique<Zeblist>(m, c, l, pacing);
        });
        for (const char* name : {"ZEBDEX", "ZEBDEX01", "OPTIONS"})
            launcher_.add(name, [](Machine& m, ChainState& c, Launcher& l) {
                return std::make_unique<StandIn>(m, c, l);
            });
        launcher_.chain().colours = tintedColours();
        m_.write("ZEBDEX.CFG", cfgFile(cfgRecord1("12-21-1988", "14:02:33", catalogFlag, userFlag),
                                       "", "", cfgRecord4({"", "", "CAT", "sort", "<", ">"})));
    }

    // Writes the sample catalog and its index.
    void sample() {
        writeCatalog(sampleRecords());
        m_.write("SEARCH.PTR", kSampleIndex);
    }
    void writeCatalog(const std::vector<std::string>& records) {
        std::string bytes;
        for (const std::string& r : records) bytes += r;
        m_.write("FILCAT.DTA", bytes);
    }
    std::string record(long n) { return m_.read("FILCAT.DTA").substr((n - 1) * 80, 80); }

    // Runs ZEBLIST with the keys; true when it ended (at a stand-in or back to DOS). The
    // keys come after a wait, so the start-up's flush of the keyboard leaves them.
    bool run(std::string_view script) {
        m_.keys("<WAIT>");
        m_.keys(script);
        return m_.run(launcher_, "ZEBLIST");
    }

    ScriptedMachine& m() { return m_; }
    Screen& screen() { return m_.screen(); }
    Launcher& launcher() { return launcher_; }
    int beeps() { return m_.console().beeps; }
    std::string text(int row, int col, int len) { return screen().text(row, col, len); }
    int attr(int row, int col) { return screen().at(row, col).attr; }
    // The list line on the top row of the list box.
    std::string top() { return text(2, 4, 29); }
    std::string status() { return text(16, 13, 12); }
    char userFlag() { return m_.read("ZEBDEX.CFG").at(21); }

  private:
    struct StandIn : Program {
        using Program::Program;
        void run() override {}
    };
    ScriptedMachine m_;
    Launcher launcher_;
};

// The keys from the search menu to the browse screen: mode, search text (Enter), update
// answer, start letter.
inline std::string searchKeys(char mode, const std::string& text, const std::string& update = "N",
                              const std::string& letter = " ") {
    return std::string(1, mode) + text + "<ENTER>" + update + (update.empty() ? "<ENTER>" : "") +
           letter;
}

}  // namespace zebdex::testing

// ZEBCOMP, the hard-disk compare behind main-menu option 5: the user types up to 22
// directories (or loads a saved list), and every file in them whose name is not in the
// catalog is listed in NOBUP.DTA, shown in a result window, and can be printed or written
// to NOBUP.DAT.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/catalog.h"
#include "core/catalog_files.h"
#include "core/chain.h"
#include "core/config.h"
#include "core/editor.h"
#include "core/file_panel.h"
#include "core/library.h"
#include "core/machine/dos_error.h"
#include "core/machine/random_file.h"
#include "core/machine/record_map.h"
#include "core/machine/text_file.h"

namespace zebdex {

constexpr int kNobupRecordLength = 48;  // of NOBUP.DTA (catalog_files.h)
constexpr int kMostDirectories = 22;

class Zebcomp : public Program {
  public:
    Zebcomp(Machine& machine, ChainState& chain, Launcher& launcher);

    void run() override;

    static std::unique_ptr<Program> make(Machine& machine, ChainState& chain, Launcher& launcher) {
        return std::make_unique<Zebcomp>(machine, chain, launcher);
    }

    // The attribute rule of the directory scan: plain directories (exactly 16) and volume
    // labels are skipped; every other entry, a directory with more bits among them, is a file.
    static bool listsEntry(int16_t attribute);

  private:
    // The points the program's routines go on from.
    enum class Entry {
        Start,         // start-up: the catalog-unsorted flag
        NotSorted,     // WHAT.SORTKEY
        EntryScreen,   // SORT.IS.OK: the list box
        TypeEntry,     // BEGINNING1: captions and the path field
        SaveQuestion,  // SAVE.CONFIG
        SaveMenu,      // SHOW.LISTS
        BuildList,     // BUILD.LIST, then the sort
        Compare,       // DO.HDSORT
        ResultWindow,  // DO.WINDOWS
        PrintMenu,     // PRINT.LIST
        Print,         // WELL.DOIT: the output from the first record
    };

    Entry step(Entry entry);
    Entry trap(const DosError& error);

    // zebcomp.cpp: start-up, entry screen, list files, help.
    Entry startUp();
    Entry notSortedNotice();
    Entry entryScreen();
    Entry typeEntry();
    void showEntryCaptions();
    void helpScreen();
    void loadList();
    void readListFile(const std::string& name);
    void holdMessage(const std::vector<std::string>& lines);
    Entry saveQuestion();
    Entry saveMenu();
    bool confirmOverwrite();
    void saveList(const std::string& name);
    void showListNames(const std::string& prompt);
    std::optional<std::string> chooseListFile();
    void clearMessageArea();
    void clearListBox();

    // compare.cpp: the file list, the sort, the merge, the result window and the output.
    Entry buildList();
    void scanDirectory(std::string& entry, TextFile& out);
    void scanEntries(int result, const std::string& entry, TextFile& out);
    void runSort();
    [[noreturn]] void sortFailed(int error);
    // NOBUP.DTA's records from the first on, written many at a time.
    class NobupWriter {
      public:
        explicit NobupWriter(RandomFile& file);
        // What is still gathered goes to the file, as a stream's buffer would at its close.
        ~NobupWriter();
        NobupWriter(const NobupWriter&) = delete;
        NobupWriter& operator=(const NobupWriter&) = delete;
        void add(std::string_view line);
        void flush();

      private:
        RandomFile& file_;
        std::string pending_;
        long count_ = 0;
        long next_ = 1;
    };

    Entry compare();
    void readLetterTable();
    bool nextDiskLine(TextFile& sorted);
    void compareLine(const RecordMap& records, NobupWriter& unmatched);
    void fetchCatalogRecord(const RecordMap& records);
    void showCatalogName();
    void jumpToLetter();
    Entry resultWindow();
    void drawResultScreen();
    void drawRecords(RandomFile& nobup, long first);
    Entry printMenu();
    Entry printRecords();

    // Both: keys, the file-existence test, names the trap reports.
    Key nextKey();
    Key glanceAtKeyboard();
    bool testExists(const std::string& name);
    void clearRect(int left, int top, int right, int bottom);
    void drawBox(int interiorWidth, int bottomRow);
    Dos& dos() { return machine_.dos(); }

    Library lib_;
    FieldEditor editor_;
    Config config_;

    // The directory list: entries 1 to 25 (index 0 unused), the entry being typed.
    std::array<std::string, 26> entries_;
    int entryIndex_ = 1;
    FilePanel panel_;  // the list box of the names the scan finds

    // The merge of the sorted hard-disk list with the catalog.
    struct LetterPair {
        unsigned char letter;
        long record;
    };
    std::vector<LetterPair> letters_;
    long catalogCount_ = 0;
    long catalogPos_ = 1;
    long releasedTo_ = 0;           // the catalog's records up to this one are handed back
    std::string_view catalogName_;  // in the mapped catalog
    bool catalogExhausted_ = false;
    std::string diskLine_;
    std::string diskName_;
    bool lineRead_ = false;
    int currentLetter_ = -1;  // -1: none yet
    int indexedLetter_ = -1;

    char printChoice_ = 'A';  // 'A' printer, 'B' NOBUP.DAT
    bool printing_ = false;   // a printer failure now waits for the printer
};

}  // namespace zebdex

// This folder is ZEBDEX02 and nothing else: print, delete volumes, board lists and archive
// lists, the utilities behind main-menu options 4, 6, 7 and 9. The action code picks the
// function, each in a file of its own:
//   print_catalog.cpp   "DO.ZEBPRINT": the catalog on the printer or as paginated list files
//   delete_volumes.cpp  "DO.ZEBDEL": whole volumes removed from the catalog, volume sort
//   bbs_compare.cpp     "DO.ZEBBBS": bulletin-board file lists compared with the catalog
//   archive_lists.cpp   any other code: the named catalogs archived and restored
// zebdex02.cpp holds the start and the pieces the functions share (library, field editor,
// configuration, colours).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/chain.h"
#include "core/config.h"
#include "core/editor.h"
#include "core/library.h"
#include "core/machine/dos_error.h"

namespace zebdex {

class ShiftedIndex;

class Zebdex02 : public Program {
  public:
    Zebdex02(Machine& machine, ChainState& chain, Launcher& launcher);

    void run() override;

    static std::unique_ptr<Program> make(Machine& machine, ChainState& chain, Launcher& launcher) {
        return std::make_unique<Zebdex02>(machine, chain, launcher);
    }

  private:
    Dos& dos() { return machine_.dos(); }

    // ---- print_catalog.cpp ----
    // Returns only to end the program (an unrecoverable error).
    void printCatalog();
    enum class PrintStep { Start, Warning, Menu, End };
    PrintStep printStep(PrintStep step);
    PrintStep printTrap(const DosError& error);
    PrintStep printStart();
    PrintStep unsortedWarning();
    PrintStep printMenu();
    void drawPrintMenu();
    void searchPrompt();
    void printerRun();
    bool selected(const std::string& record) const;
    void diskRun();

    std::string searchString_;  // the last selective print's string, offered again
    bool selective_ = false;    // the run prints only names holding the search string
    bool oddEven_ = false;      // the disk run splits odd and even pages

    // ---- delete_volumes.cpp ----
    [[noreturn]] void deleteVolumes();
    void readVolumeList();
    void drawVolumeScreen();
    void drawVolumeWindow();
    void drawSelections();
    long volumeCount() const { return static_cast<long>(volumes_.size()) - 1; }
    // Browses until F2, ALT/S or ESC; returns the exit key code.
    int16_t browseVolumes();
    void selectVolume();
    bool copyCatalog(bool withIndex, ShiftedIndex* shifted);
    void writeVolumeList();
    void deleteSelected();
    void sortVolumes();
    void showSortRefused(const std::string& why);

    std::vector<std::string> volumes_;     // VOLIST as read, entry 0 the heading
    std::vector<std::string> selections_;  // up to 30, each 16 characters
    long windowPosition_ = 0;              // the entry above the window's first row

    // ---- bbs_compare.cpp ----
    // Returns only to end the program (Q in the chooser).
    void compareBbsLists();
    enum class BbsStep { PathScreen, Chooser, Compare, Archive, End };
    BbsStep bbsStep(BbsStep step);
    BbsStep bbsTrap(const DosError& error);
    BbsStep bbsPathScreen();
    void drawBbsPathScreen();
    void bbsHelpWindow();
    BbsStep bbsChooser();
    void findBbsLists();
    void showNoLists();
    void drawBbsPage(int current);
    void drawBbsList(int n, bool current);
    BbsStep bbsCompare();
    [[noreturn]] void bbsArchive();

    std::string bbsPath_;                // the directory of the board's lists
    std::vector<std::string> bbsLists_;  // their names, in directory order
    std::string bbsList_;                // the list chosen

    // ---- archive_lists.cpp ----
    [[noreturn]] void archiveCatalogLists();
    enum class SlotStep { ListScreen, Command };
    SlotStep slotStep(SlotStep step);
    SlotStep loadSlotScreen();
    void drawSlotScreen();
    void showSlots();
    SlotStep slotCommand();
    SlotStep archiveCurrent();
    void reportNoArchive();
    SlotStep unarchiveSlot();
    void editSlotTexts();
    SlotStep deleteSlot();
    [[noreturn]] void refuseConfiguredName(const std::string& name);
    // The slot number typed at the prompt, 1 to 10; 0 after ESC.
    int askSlotNumber();
    [[noreturn]] void showFullList();
    void saveSlots();
    std::string archiveName(const std::string& name) const;

    struct Slot {
        std::string name;         // trailing blanks removed
        std::string volume;       // characters 9 to 19 of the line
        std::string description;  // characters 20 to 64
    };
    // Refuses (on the screen) a slot whose name, read from ZEBLIB.DAT, is no catalog name.
    bool slotNameRefused(const Slot& slot);
    std::vector<Slot> slots_;     // slots 1 to 10 as entries 0 to 9
    std::string currentCatalog_;  // the configured catalog name, upper case, trimmed

    // ---- shared ----
    // The next key typed (a wait that timed out is none).
    Key awaitKey();

    Library lib_;
    FieldEditor editor_;
    Config config_;
};

}  // namespace zebdex

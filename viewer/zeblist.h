// ZEBLIST, the catalog browser behind main-menu option 3: it pages through FILCAT.DTA
// twelve records at a time or searches it for a text in the names, the comments, both, or
// the volume labels, starting at a first letter found in SEARCH.PTR; it shows one record
// in full, prints it, and lets the user edit its comment (kept also in USER.DAT).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "core/catalog.h"
#include "core/chain.h"
#include "core/config.h"
#include "core/editor.h"
#include "core/library.h"
#include "core/machine/dos_error.h"
#include "core/member_index.h"
#include "viewer/catalog_search.h"

namespace zebdex {

class Zeblist : public Program {
  public:
    Zeblist(Machine& machine, ChainState& chain, Launcher& launcher,
            CatalogScan::Pacing pacing = {});

    void run() override;

    static std::unique_ptr<Program> make(Machine& machine, ChainState& chain, Launcher& launcher) {
        return std::make_unique<Zeblist>(machine, chain, launcher);
    }

    // The places the unrecoverable-error report names after "AT LINE": the routine that
    // was running when the failure came.
    enum Location : int {
        kStartUp = 100,
        kReadSortFlag = 200,
        kSortNotice = 300,
        kSearchMenu = 400,
        kPromptFields = 500,
        kOpenCatalog = 600,
        kFirstLetter = 700,
        kReadRecord = 800,
        kSearchRecords = 900,
        kShowDetails = 1000,
        kKeyLoop = 1100,
        kPrintRecord = 1200,
        kEditComment = 1300,
        kWriteRecord = 1400,
        kWriteUserList = 1500,
        kWriteUserFlag = 1600,
        kCloseCatalog = 1700,
    };

  private:
    // The points the program goes on from.
    enum class Entry {
        Start,         // start-up, configuration check, not-sorted check
        SortNotice,    // the catalog has not been sorted
        SearchMenu,    // the search menu and its key
        PromptFields,  // search text, update comments, start letter
        Browse,        // the browse screen, then the first-letter lookup
        BoundsCheck,   // the current record checked, read, listed and tested
        KeyLoop,       // the browse keys
        Details,       // the shown record in full
        CommentEdit,   // the comment field of the shown record
    };

    Entry step(Entry entry);
    Entry trap(const DosError& error);

    // zeblist.cpp: start-up, the search menu and its fields, the browse screen.
    Entry startUp();
    Entry sortNotice();
    void drawNoticeFrame(int colourNumber);
    Entry searchMenu();
    Entry promptFields();
    Entry browse();
    long firstLetterLookup();
    Entry currentRecordAgain();
    void readCurrentRecord();
    Entry boundsCheck();
    void showEndMessage(int code);
    void drawList();
    Entry searchTest();
    Entry scanOn();
    bool escapePressed();
    Entry showDetails();
    Entry keyLoop();
    Entry askStartLetter();
    void toggleUpdating();
    bool updating() const { return updateFlag_ == "Y" || updateFlag_ == "y"; }
    static std::string printLineOf(const std::string& record);
    void printRecord();
    void helpScreen(int which);
    std::optional<size_t> archiveOf(const std::string& record);
    void showMembers();
    void closeCatalog();

    // comments.cpp: the comment field and its save.
    Entry editComment();
    std::string typedComment(const std::string& oldComment);
    void saveComment(const std::string& comment, bool deletion, long next);
    void offerUserList(const std::string& name, const std::string& comment);
    void setUserListFlag();

    Library lib_;
    FieldEditor editor_;
    Config config_;
    CatalogScan::Pacing pacing_;
    Location location_ = kStartUp;

    int mode_ = kSearchName;
    std::string searchText_;
    std::string updateFlag_ = "N";
    std::string startLetter_ = " ";
    bool showAll_ = false;
    std::string userFlag_;  // the user-list-unsorted flag as last read or written

    std::optional<Catalog> catalog_;  // open while a browse screen is up
    std::optional<RecordMatcher> matcher_;
    long count_ = 0;
    long current_ = 0;
    int direction_ = 1;
    bool searching_ = false;
    std::string record_;     // the current record as read (80 bytes)
    long recordNumber_ = 0;  // the number of the record in record_; 0: none read yet
    long lastTested_ = 0;    // the record the search test or a scan looked at last; 0: none
    std::string printLine_;  // what ALT/P prints
    // The member index, mapped at the first detail shown, and where each archive's line
    // stands in it; the archive line of the file shown last, when it has members.
    std::optional<MemberIndexView> members_;
    std::unordered_map<std::string, size_t> archiveLines_;
    std::optional<size_t> shownArchive_;
    std::string shownName_;
};

}  // namespace zebdex

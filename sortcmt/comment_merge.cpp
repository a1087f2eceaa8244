// The comment merges: the sorted catalog and a sorted list of names with comments (the
// master list LISTA.DTA or the user's list USER.DTA) are walked side by side, and every
// catalog record without a comment gets the comment of the list entry with its name.
// The catalog is read a block at a time; records are written back one at a time, so
// whatever was added before an ESC, a Q or a failure stays in the catalog.
#include "core/catalog.h"
#include "core/catalog_blocks.h"
#include "core/end_record.h"
#include "core/errtrap.h"
#include "core/machine/machine.h"
#include "core/machine/random_file.h"
#include "core/machine/text_file.h"
#include "core/machine/whole_files.h"
#include "core/number_text.h"
#include "sortcmt/zebdex01.h"

namespace zebdex {

namespace {

const char* const kUserListNotice[] = {
    "Your user created listing of files has not been sorted.  This option will",
    "not work properly without a sorted list.  Press F9 to sort your user  ",
    "list now, or ESC to abort.",
};
const char* const kCatalogNotice[] = {
    "Your online catalog listing of files has not been sorted.  This option",
    "will not work properly without a sorted list.  Press F9 to sort your ",
    "catalog list now, or ESC to abort.",
};

std::string boxLine(const char* inner) {
    return "\xBA" + std::string(inner) + "\xBA";
}

}  // namespace

void Zebdex01::addComments(CommentList list) {
    try {
        checkListsSorted(list);
        machine_.screen().clear();
        machine_.screen().locate(4, 1);
        machine_.print(std::string(42, ' ') + "FILE COMPARE UTILITY:");
        machine_.screen().locate(8, 1);
        std::string name = list == CommentList::Master ? kMasterListFile : kUserListFile;
        lib_.fileExists(name, existence_);
        lastName_ = name;
        if (existence_ == kFalse) reportMissingList(list);
        mergeComments(list);
    } catch (const DosError& error) {
        reportMergeFailure(error.code(), error.name());
    }
    machine_.beep(3);
    transferTo("ZEBDEX");
}

// Returns once the lists are sorted. F9 at the user-list notice sorts USER.DAT and checks
// again; F9 at the catalog notice hands over to ZEBSORT; ESC goes back to ZEBDEX.
void Zebdex01::checkListsSorted(CommentList list) {
    for (;;) {
        configFile(machine_.dos(), config_, kConfigRead, 1, marker_);
        const char* const* notice = nullptr;
        if (list == CommentList::User && config_.userListUnsorted != "0")
            notice = kUserListNotice;
        else if (config_.catalogUnsorted != "0")
            notice = kCatalogNotice;
        else
            return;
        machine_.screen().clear();
        for (int i = 0; i < 3; ++i) lib_.printAt(notice[i], 4 + i, 5, colour(14));
        waitForSortOrEscape();
        if (notice == kCatalogNotice) transferTo("ZEBSORT");
        sortUserList();
    }
}

// Waits for F9 (returns) or ESC (back to ZEBDEX); any other key beeps.
void Zebdex01::waitForSortOrEscape() {
    for (;;) {
        Key key = machine_.waitKey();
        if (key == Key(1, kEsc)) transferTo("ZEBDEX");
        if (extendedCode(key) == keycode::kF9) return;
        machine_.beep();
    }
}

void Zebdex01::reportMissingList(CommentList list) {
    const bool master = list == CommentList::Master;
    const std::string rows[] = {
        "\xC9" + std::string(59, '\xCD') + "\xBB",
        boxLine(master ? "   The file LISTA.DTA (master file containing comments)    "
                       : "   The file USER.DTA (user created file of comments)       "),
        boxLine(" is either not in this directory, not pathed to, or re-    "),
        boxLine(master ? " named.  Cannot add comments until LISTA.DTA is available. "
                       : " named.  Cannot add comments until USER.DTA is available.  "),
        boxLine(std::string(59, ' ').c_str()),
        boxLine(std::string(59, ' ').c_str()),
        boxLine("              Press any key to continue:                   "),
        "\xC8" + std::string(59, '\xCD') + "\xBC",
    };
    machine_.screen().clear();
    for (int i = 0; i < 8; ++i) lib_.printAt(rows[i], 5 + i, 12, colour(15));
    machine_.waitKey();
    transferTo("ZEBDEX");
}

void Zebdex01::showMergeScreen(CommentList list) {
    const bool master = list == CommentList::Master;
    const PlacedText labels[] = {
        {2, 1, 15, "FROM YOUR CATALOG:     "},
        {4, 1, 14, "NAME OF FILE: ==>      "},
        {5, 1, 14, "RECORD NUMBER: ==>     "},
        {9, 1, 15, master ? "FROM LISTA.DTA:        " : "FROM USER.DTA:        "},
        {11, 1, 14, "NAME OF FILE: ==>      "},
        {12, 1, 14, "FILE COMMENT: ==>  "},
        {13, 1, 14, "RECORD NUMBER: ==>     "},
        {18, 1, 15, "ADDED TO YOUR CATALOG:"},
        {20, 1, 14, "   FOUND FILE: ==>  "},
        {21, 1, 14, "ADDED COMMENT: ==>     "},
    };
    machine_.screen().clear();
    lib_.printTexts(labels, chain_.colours);
    if (master) lib_.printAt("Press the ESC key to stop at any time...", 24, 25, colour(4));
}

void Zebdex01::mergeComments(CommentList list) {
    Dos& dos = machine_.dos();
    const bool master = list == CommentList::Master;
    TextFile lista;
    RandomFile users;
    if (master)
        lista = TextFile(dos, kMasterListFile, TextFile::Mode::Input);
    else
        users = RandomFile(dos, kUserListFile, kUserRecordLength);
    Catalog catalog(dos);
    CatalogBlocks records(catalog.file());
    showMergeScreen(list);

    long n = catalog.count();
    long u = 0;
    const long userEntries = master ? 0 : entriesBeforeEnd(users, kEntryNameWidth);
    ListEntry entry;
    bool haveEntry = false;  // before the first read the list name is lower than any name
    auto next = [&] {
        haveEntry =
            master ? nextMasterEntry(lista, entry) : nextUserEntry(users, userEntries, u, entry);
        return haveEntry;
    };
    if (!master && !next()) return;
    // A record the file no longer holds (another program cut it short) reads as zeros.
    const std::string noRecord(kCatalogRecordLength, '\0');
    for (long r = 1; r <= n; ++r) {
        std::string_view record;
        if (!records.next(record)) record = noRecord;
        Key key = machine_.pollKey();
        if (master ? key == Key(1, kEsc) : (key == "Q" || key == "q")) return;
        const std::string_view name = kNameField.view(record);
        lib_.printAt(std::string(name), 4, 22, colour(4));
        lib_.printAt(numberText(r), 5, 22, colour(4));
        while (!haveEntry || std::string_view(entry.name) < name)
            if (!next()) return;
        if (entry.name != name) continue;
        applyComment(list, catalog, r, record, entry);
        if (!next()) return;
    }
}

// The next valid line of LISTA.DTA; a line that is damaged, or too short to hold a name
// once expanded, is reported with "DAMAGED" and skipped. False at the end of the list.
bool Zebdex01::nextMasterEntry(TextFile& lista, ListEntry& entry) {
    for (;;) {
        if (lista.eof()) return false;
        std::string packed = lista.lineInput();
        const std::optional<size_t> length = packedLength(packed);
        if (!length || *length < kEntryNameWidth) {
            machine_.screen().locate(15, 70);
            machine_.print("DAMAGED");
            continue;
        }
        const std::string text = unpackText(packed);
        entry.name = text.substr(0, kEntryNameWidth);
        entry.comment = text.substr(kEntryNameWidth);
        lib_.printAt(entry.name, 11, 22, colour(9));
        lib_.printAt(padRight(entry.comment, kEntryCommentWidth), 12, 22, colour(9));
        return true;
    }
}

// The next record of USER.DTA, of its entries before the end record: the last record the
// user-list sort wrote, so an entry for a file named END before it is merged like any other.
bool Zebdex01::nextUserEntry(RandomFile& users, long entries, long& u, ListEntry& entry) {
    ++u;
    if (u > entries) return false;
    std::string bytes = users.get(u);
    entry.name = bytes.substr(0, kEntryNameWidth);
    entry.comment = bytes.substr(kEntryNameWidth, kEntryCommentWidth);
    lib_.printAt(entry.name, 11, 22, colour(9));
    lib_.printAt(entry.comment, 12, 22, colour(9));
    lib_.printAt(numberText(u), 13, 22, colour(9));
    return true;
}

// A record that already has a comment (or the deletion mark) keeps it.
void Zebdex01::applyComment(CommentList list, Catalog& catalog, long r, std::string_view bytes,
                            const ListEntry& entry) {
    CatalogRecord record = CatalogRecord::fromBytes(std::string(bytes));
    if (record.hasComment()) return;
    std::string comment = padRight(entry.comment, kEntryCommentWidth);
    lib_.printAt(padRight(record.name, kEntryNameWidth), 20, 22, colour(10));
    if (list == CommentList::Master) lib_.printAt(std::string(40, ' '), 21, 22, colour(10));
    lib_.printAt(comment, 21, 22, colour(10));
    record.comment = comment;
    catalog.file().putNow(r, record.toBytes());
}

// A file operation failed during a merge: logged where the log can be written, explained,
// and back to ZEBDEX. The records written so far are already in the catalog.
void Zebdex01::reportMergeFailure(int error, const std::string& name) {
    appendErrorLog(machine_, TrapReport{"", marker_, existence_, lastName_, error});
    reportFileFailure("  A file could not be read or written while adding comments:", error, name,
                      "The comments added before this point are kept in your catalog.");
}

// A job's file that could not be read or written, named with its error and what the job
// kept; back to ZEBDEX on a key.
void Zebdex01::reportFileFailure(const char* what, int error, const std::string& name,
                                 const char* kept) {
    machine_.screen().clear();
    lib_.printAt(what, 5, 10, colour(15));
    lib_.printAt(name + ", ERROR >" + numberText(error), 6, 10, colour(15));
    lib_.printAt(kept, 8, 10, colour(14));
    lib_.printAt("Press any key to return to main menu.", 10, 10, colour(15));
    machine_.waitKey();
    transferTo("ZEBDEX");
}

}  // namespace zebdex

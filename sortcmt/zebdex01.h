// ZEBDEX01: sorts the catalog and writes its first-letter index, merges comments from the
// master list LISTA.DTA or the user's list USER.DTA into the catalog, and sorts the user's
// comment list USER.DAT into USER.DTA. The action code chooses the function.
#pragma once

#include <string>

#include "core/catalog_files.h"
#include "core/chain.h"
#include "core/config.h"
#include "core/library.h"

namespace zebdex {

class Catalog;
struct CatalogRecord;
class TextFile;
class RandomFile;
class SortOutput;  // sortcmt/sorted_catalog.h
class FileSet;

// The entries of both comment lists: a padded file name and a comment.
constexpr int kEntryNameWidth = 12;
constexpr int kEntryCommentWidth = 40;
constexpr int kUserRecordLength = kEntryNameWidth + kEntryCommentWidth;
// What a sort utility's output is failed with when it has a line that is not one of its
// input's: a line naming no record of the catalog, or one line too many.
constexpr int kBadRecordNumber = 63;

class Zebdex01 : public Program {
  public:
    // The largest catalog the catalog sort gathers straight from the mapped catalog, a
    // chunk of records at a time; a larger one is built region by region, in passes that
    // cost less than the gather's, which grows faster than the catalog. Tests set it lower
    // to build small catalogs by regions.
    static constexpr long kMappedGatherMost = 1L << 21;

    using Program::Program;
    void run() override;
    void setMappedGatherMost(long records) { mappedGatherMost_ = records; }

  protected:
    // The catalog sort; always ends by a transfer of control to ZEBDEX.
    [[noreturn]] void sortCatalog();

  private:
    enum class CommentList { Master, User };
    struct ListEntry {
        std::string name;  // 12, padded file name
        std::string comment;
    };

    // Catalog sort.
    long writeSortInput();  // returns the number of lines written
    void runSortUtility(const std::string& input, const std::string& output);
    void buildSortedCatalog(long lines, SortOutput& output);
    void replaceCatalog(FileSet& newCatalog);
    void setCatalogFlag(const char* flag);  // "0" sorted, "1" not
    void showSortNotice();
    // Logs the failure, explains it, asks ZEBDEX for its configuration menu and goes there.
    [[noreturn]] void sortFailed(int error);
    // Logs a failure that is not the utility's, names its file and goes back to ZEBDEX.
    [[noreturn]] void sortFileFailed(const DosError& error);

    // Comment merge.
    [[noreturn]] void addComments(CommentList list);
    void checkListsSorted(CommentList list);
    void waitForSortOrEscape();
    [[noreturn]] void reportMissingList(CommentList list);
    void showMergeScreen(CommentList list);
    void mergeComments(CommentList list);
    bool nextMasterEntry(TextFile& lista, ListEntry& entry);
    bool nextUserEntry(RandomFile& users, long entries, long& u, ListEntry& entry);
    void applyComment(CommentList list, Catalog& catalog, long r, std::string_view record,
                      const ListEntry& entry);
    [[noreturn]] void reportMergeFailure(int error, const std::string& name);
    [[noreturn]] void reportFileFailure(const char* what, int error, const std::string& name,
                                        const char* kept);

    // User list sort.
    void sortUserList();
    int sortedUserListError();
    void rebuildUserList();

    Library lib_{machine_};
    Config config_;
    long mappedGatherMost_ = kMappedGatherMost;
};

// ZEBSORT: the catalog sort on its own, whatever the action code; back to ZEBDEX after it.
class Zebsort : public Zebdex01 {
  public:
    using Zebdex01::Zebdex01;
    void run() override;
};

}  // namespace zebdex

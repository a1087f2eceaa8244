#include "sortcmt/zebdex01.h"

#include "core/machine/machine.h"

namespace zebdex {

const char kSortInputFile[] = "FILSORT";
const char kSortOutputFile[] = "FILSORT1";
const char kNewCatalogFile[] = "FILCAT1.DTA";
const char kIndexFile[] = "SEARCH.PTR";
const char kNewIndexFile[] = "SEARCH1.PTR";
const char kMasterListFile[] = "LISTA.DTA";
const char kUserListFile[] = "USER.DTA";
const char kUserTextFile[] = "USER.DAT";
const char kUserSortedFile[] = "USER1.DAT";
const char kNewUserListFile[] = "USER1.DTA";

void Zebdex01::run() {
    machine_.screen().setTextColor(14, 0);
    machine_.screen().clear();
    if (chain_.actionCode == "ADD.COMMENTS") addComments(CommentList::Master);
    if (chain_.actionCode == "USER.COMMENTS") addComments(CommentList::User);
    sortCatalog();
}

void Zebsort::run() {
    machine_.screen().setTextColor(14, 0);
    machine_.screen().clear();
    sortCatalog();
}

}  // namespace zebdex

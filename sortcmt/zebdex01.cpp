/*
 * Clears the screen, then lets the action code pick a comment merge that never returns, or goes on
 * to the catalog sort, Zebsort's only path.
 */
#include "sortcmt/zebdex01.h"

#include "core/machine/machine.h"

namespace zebdex {

void Zebdex01::run() {
    machine_.screen().setTextColor(14, 0);
    machine_.screen().clear();
    if (chain_.actionCode == chaincode::kMasterComments) addComments(CommentList::Master);
    if (chain_.actionCode == chaincode::kUserComments) addComments(CommentList::User);
    sortCatalog();
}

void Zebsort::run() {
    machine_.screen().setTextColor(14, 0);
    machine_.screen().clear();
    sortCatalog();
}

}  // namespace zebdex

// The user-list sort: USER.DAT through the configured sort utility, then USER.DTA rebuilt
// from it (one 52-byte record per line and the end record). USER.DAT is replaced only by a
// sorted copy holding all of its lines, and USER.DTA only by a complete new list.
#include "core/errtrap.h"
#include "core/machine/machine.h"
#include "core/machine/random_file.h"
#include "core/machine/text_file.h"
#include "core/machine/whole_files.h"
#include "core/number_text.h"
#include "core/work_files.h"
#include "sortcmt/zebdex01.h"

namespace zebdex {

// Every way out, a failed sort included, removes the work files USER1.DAT and USER1.DTA
// (both are gone already when the sort succeeds).
void Zebdex01::sortUserList() {
    WorkFiles work(machine_.dos(), {kUserSortedFile, kNewUserListFile});
    Screen& screen = machine_.screen();
    screen.clear();
    lib_.fileExists(kUserTextFile, existence_);
    lastName_ = kUserTextFile;
    if (existence_ == kFalse) {
        lib_.printAt("You have not created a user list yet.", 5, 20, colour(14));
        lib_.printAt("Press any key to return to main menu.", 8, 20, colour(14));
        machine_.waitKey();
        transferTo("ZEBDEX");
    }
    lib_.printAt("SORTING.......", 2, 35, colour(4));
    configFile(machine_.dos(), config_, kConfigRead, 4, marker_);
    screen.locate(1, 1);
    machine_.print(sortCommand(config_, kUserTextFile, kUserSortedFile) + "\r\n");
    runSortUtility(kUserTextFile, kUserSortedFile);
    if (int error = sortedUserListError()) sortFailed(error);
    replaceFile(machine_.dos(), kUserSortedFile, kUserTextFile);
    screen.clear();

    rebuildUserList();
    configFile(machine_.dos(), config_, kConfigRead, 1, marker_);
    config_.userListUnsorted = "0";
    configFile(machine_.dos(), config_, kConfigWrite, 1, marker_);
}

// 0 when the sort utility left USER1.DAT with as many lines as USER.DAT; otherwise the
// error the catalog sort reports for such an output: 53 missing, 62 short, 63 long.
int Zebdex01::sortedUserListError() {
    lib_.fileExists(kUserSortedFile, existence_);
    lastName_ = kUserSortedFile;
    return sortOutputError(machine_.dos(), kUserTextFile, kUserSortedFile);
}

// USER.DTA from the sorted USER.DAT, written under a work name and put in place when the
// end record is written; nothing of an earlier, longer list remains behind it.
void Zebdex01::rebuildUserList() {
    Dos& dos = machine_.dos();
    TextFile in(dos, kUserTextFile, TextFile::Mode::Input);
    deleteIfExists(dos, kNewUserListFile);
    RandomFile out(dos, kNewUserListFile, kUserRecordLength);
    machine_.screen().clear();
    lib_.printAt("NAME OF FILE: ==>      ", 1, 1, colour(4));
    lib_.printAt("COMMENTS ON FILE: ==>  ", 2, 1, colour(4));
    lib_.printAt("RECORD NUMBER: ==>     ", 3, 1, colour(4));
    long k = 1;
    for (; !in.eof(); ++k) {
        std::string line = in.lineInput();
        std::string name = padRight(line.substr(0, kEntryNameWidth), kEntryNameWidth);
        std::string comment = padRight(line.size() > 13 ? line.substr(13, kEntryCommentWidth) : "",
                                       kEntryCommentWidth);
        lib_.printAt(name, 1, 25, colour(15));
        lib_.printAt(comment, 2, 25, colour(15));
        lib_.printAt(numberText(k), 3, 25, colour(15));
        out.put(k, name + comment);
    }
    out.put(k, padRight("END", kUserRecordLength));
    in.close();
    out.close();
    replaceFile(dos, kNewUserListFile, kUserListFile);
}

}  // namespace zebdex

// The comment field of the shown record: a changed comment is written back into FILCAT.DTA
// at once and, if the user agrees, appended to USER.DAT; ALT/D marks the record for
// deletion; the browse keys save and move on.
#include "core/machine/keys.h"
#include "core/machine/machine.h"
#include "core/machine/text_file.h"
#include "viewer/zeblist.h"

namespace zebdex {

namespace {
// The keys whose ending of the field saves the comment typed.
bool savesTyped(int16_t lastKey) {
    switch (lastKey) {
        case keycode::kAltH:
        case keycode::kAltP:
        case kEsc:
        case keycode::kAltD:
        case keycode::kF9:
            return false;
        default:
            return true;
    }
}
}  // namespace

Zeblist::Entry Zeblist::editComment() {
    location_ = kEditComment;
    lib_.printAt("Press <ESC> to exit.", 19, 5, colour(15));
    const std::string oldComment = kCommentField.text(record_);
    printLine_ = printLineOf(record_);
    const std::string comment = typedComment(oldComment);
    switch (editor_.lastKey) {
        case keycode::kAltH:
            helpScreen(2);
            return Entry::CommentEdit;
        case keycode::kAltP:
            printRecord();
            return Entry::CommentEdit;
        case kEsc:
            closeCatalog();
            machine_.screen().clear();
            transferTo("ZEBDEX");
        case keycode::kAltD:
            saveComment(kDeletionMark, true, current_);
            break;
        case keycode::kUp:
            saveComment(comment, false, current_ - 1);
            break;
        case keycode::kDown:
            saveComment(comment, false, current_ + 1);
            break;
        case keycode::kPgUp:
            saveComment(comment, false, current_ - 12);
            break;
        case keycode::kPgDn:
            saveComment(comment, false, current_ + 12);
            break;
        case keycode::kF9:
            toggleUpdating();
            break;
        default:
            saveComment(comment, false, current_);
            break;
    }
    return Entry::BoundsCheck;
}

// The comment field. A typed comment that begins with the deletion mark would mark the
// record, and through USER.DAT the records of other catalogs: it is refused, with the
// reason on the prompt line, and the field opens again on what was typed. ALT/D marks a
// record; a marked record's comment saved as it stands keeps its mark.
std::string Zeblist::typedComment(const std::string& oldComment) {
    std::string typed = oldComment;
    bool refused = false;
    for (;;) {
        typed = editor_.edit(24, 5, kCommentLength, typed);
        if (!savesTyped(editor_.lastKey) || !typed.starts_with(kDeletionMark) ||
            padRight(typed, kCommentLength) == oldComment)
            break;
        machine_.beep(2);
        lib_.printAt("A comment may not begin with {~DEL~}: ALT/D marks a record.", 25, 5,
                     colour(4));
        refused = true;
    }
    if (refused) lib_.printAt(std::string(60, ' '), 25, 5, colour(14));
    return typed;
}

void Zeblist::saveComment(const std::string& comment, bool deletion, long next) {
    location_ = kWriteRecord;
    const std::string padded = padRight(comment, kCommentLength);
    const std::string entry = kReaderUnitField.text(record_);
    catalog_->file().put(current_, entry + padded + kSpareField.text(record_));
    catalog_->file().flush();
    if (padded != kCommentField.view(record_) && !deletion)
        offerUserList(kNameField.text(entry), padded);
    lib_.printAt(std::string(60, ' '), 25, 5, colour(14));
    setUserListFlag();
    current_ = next;
}

// Asks whether the new comment goes into USER.DAT as well; only Y, y, N and n answer.
void Zeblist::offerUserList(const std::string& name, const std::string& comment) {
    lib_.printAt("Add to your USER.DTA listing (keeps it for later use). (Y/N)", 25, 5, colour(14));
    for (;;) {
        const Key key = machine_.waitKey();
        if (key == "N" || key == "n") return;
        if (key == "Y" || key == "y") break;
    }
    location_ = kWriteUserList;
    // Written as a whole new USER.DAT, so that a kill leaves the old one or the new one.
    appendAsReplacement(machine_.dos(), kUserTextFile, name + " " + comment + "\r\n");
}

// The user list is unsorted once a comment was saved; record 1 is written once per run.
void Zeblist::setUserListFlag() {
    if (userFlag_ == "1") return;
    location_ = kWriteUserFlag;
    configFile(machine_.dos(), config_, kConfigRead, 1, marker_);
    config_.userListUnsorted = "1";
    configFile(machine_.dos(), config_, kConfigWrite, 1, marker_);
    userFlag_ = "1";
}

}  // namespace zebdex

/*
 * Edits one field on the screen key by key, with or without a mask that fixes some cells and types
 * the others. FieldEditor holds the request and the answer; each edit builds an EditSession, which
 * copies the request, reads keys until one ends the edit and writes the result and the key codes
 * back. The key handlers change text and cursor and return a Next, which tells the loop in run how
 * much to repaint. Mask, initial text and keysOnly serve one edit and are cleared by it, so they
 * must be set again before each edit that needs them.
 */
#include "core/editor.h"

#include <algorithm>
#include <string_view>

#include "core/machine/keys.h"

namespace zebdex {

namespace {

constexpr int kFieldAttr = 112;  // black on light grey while editing
constexpr int kDoneAttr = 15;    // bright white on black afterwards
constexpr int kNormalForeground = 15;
constexpr int kNormalBackground = 0;
constexpr std::string_view kNumericChars = " .0123456789-+";

enum InputType { kAny = 0, kNumeric = 1, kUpper = 2 };

struct CursorShape {
    int first, last;
};

// These keys are reported in exitKey. Another extended key can end the edit too, but then exitKey
// stays 0 and only lastKey tells which it was.
bool isExitKey(int code, bool zeblistKeys) {
    using namespace keycode;
    switch (code) {
        case kEsc:
        case kPgUp:
        case kPgDn:
        case kUp:
        case kDown:
        case kF9:
        case kF10:
        case kF1:
        case kF2:
        case kF3:
        case kF5:
        case kF7:
        case kAltS:
        case kAltH:
            return true;
        case kAltP:
        case kAltD:
            return zeblistKeys;
        default:
            return false;
    }
}

// Tests and converts one typed character for an input type; false when it is refused.
bool acceptChar(int type, char& c) {
    const unsigned char u = static_cast<unsigned char>(c);
    switch (type) {
        case kNumeric:
            // Each character is tested by itself, so "1-.2" passes; the form of the number is left
            // to whoever uses the result.
            return kNumericChars.find(c) != std::string_view::npos;
        case kUpper:
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            return true;
        default:
            return u >= 32 && u <= 126;
    }
}

// One call of the editor: the working text, the cursor, the significant length and the
// insert mode of the field being edited.
class EditSession {
  public:
    EditSession(FieldEditor& request, Library& lib, const std::function<void()>& altX,
                bool zeblistKeys, bool colourDisplay)
        : req_(request),
          lib_(lib),
          screen_(lib.machine().screen()),
          altX_(altX),
          zeblistKeys_(zeblistKeys),
          normalShape_(colourDisplay ? CursorShape{7, 7} : CursorShape{13, 13}),
          insertShape_(colourDisplay ? CursorShape{4, 7} : CursorShape{11, 13}) {}

    void run();

  private:
    // Each value enters the switch in run at its own case and falls through: Redraw also positions
    // the cursor and reads a key, Exit also finishes.
    enum class Next { ReadKey, Position, Redraw, Exit, Finish };

    bool masked() const { return !mask_.empty(); }
    // Positions count from 1. Cells past the end of a short mask act as '_', which takes any
    // printable character.
    char maskAt(int pos) const {
        return pos >= 1 && pos <= static_cast<int>(mask_.size()) ? mask_[pos - 1] : '_';
    }
    // A mask character other than U, # and _ stands for itself: in "##/##" cell 3 is a literal.
    bool literalAt(int pos) const {
        const char m = maskAt(pos);
        return m != 'U' && m != '#' && m != '_';
    }
    // With a mask the cell decides, and the type given with the field length is not used.
    int typeAt(int pos) const {
        if (!masked()) return type_;
        switch (maskAt(pos)) {
            case 'U':
                return kUpper;
            case '#':
                return kNumeric;
            default:
                return kAny;
        }
    }
    // pos must lie between 1 and cells_; it is not checked.
    char& at(int pos) { return text_[pos - 1]; }

    void setShape(CursorShape shape);
    void skipToEditable();
    void redraw();
    void position();
    void deleteAtCursor();
    Next oneByteKey(char c);
    Next storeChar(char c);
    Next extendedKey(int code);
    Next wordRight();
    Next wordLeft();
    void exitKeyStep(int code);
    void finish();

    FieldEditor& req_;
    Library& lib_;
    Screen& screen_;
    const std::function<void()>& altX_;
    bool zeblistKeys_;
    CursorShape normalShape_;
    CursorShape insertShape_;

    int row_ = 1, col_ = 1;
    int type_ = kAny;
    int cells_ = 1;
    std::string mask_;
    std::string text_;
    // Counts from 1. A handler may leave it at cells_ + 1; position() brings it back before the
    // next key is read.
    int cur_ = 1;
    // How many characters of text_ count and go into the result. The cells behind them are
    // padding.
    int sig_ = 1;
    bool insert_ = false;
};

void EditSession::setShape(CursorShape shape) {
    screen_.setCursorShape(shape.first, shape.last);
}

// With a mask, a cursor on the first cell moves on to the first editable one.
void EditSession::skipToEditable() {
    // The search stops on the last cell even when that is a literal, so cur_ stays inside the
    // field.
    if (!masked() || cur_ != 1) return;
    while (cur_ < cells_ && literalAt(cur_)) ++cur_;
}

// Deletes the character under the cursor; the rest moves left and a blank comes in.
void EditSession::deleteAtCursor() {
    // Erasing and appending together keep text_ at cells_ characters, which at() relies on.
    // Shortening sig_ is left to the caller.
    text_.erase(static_cast<size_t>(cur_ - 1), 1);
    text_ += ' ';
}

void EditSession::redraw() {
    lib_.printAt(text_, row_, col_, kFieldAttr);
}

void EditSession::position() {
    if (cur_ > cells_) cur_ = cells_;
    screen_.locate(row_, col_ + cur_ - 1);
    screen_.showCursor(true);
}

void EditSession::run() {
    req_.exitKey = 0;
    req_.lastKey = 0;
    cur_ = 1;
    insert_ = false;
    setShape(normalShape_);
    screen_.setTextColor(0, 15);
    // The field begins where the caller left the cursor, so the cursor must be placed before
    // edit() is called.
    row_ = screen_.cursor().row;
    col_ = screen_.cursor().col;
    // Field lengths below one cell would leave nothing to edit.
    cells_ = std::max(req_.fieldLength % 100, 1);
    // The hundreds hold the type and the rest the width: 212 is a kUpper field of 12 cells.
    type_ = req_.fieldLength / 100;
    mask_ = req_.mask;
    text_ = padRight(req_.initialText, static_cast<size_t>(cells_));
    req_.initialText.clear();
    // sig_ stops at 1 here, so a blank field left at once with Enter gives a result of one blank,
    // not an empty string.
    sig_ = cells_;
    while (sig_ > 1 && at(sig_) == ' ') --sig_;
    skipToEditable();

    Next next = Next::Redraw;
    int code = 0;
    for (;;) {
        switch (next) {
            case Next::Redraw:
                redraw();
                [[fallthrough]];
            case Next::Position:
                position();
                [[fallthrough]];
            case Next::ReadKey: {
                const Key key = lib_.machine().waitKey(-1);
                if (key.empty()) {
                    next = Next::ReadKey;
                } else if (key.size() == 1 && key[0] == kEsc) {
                    code = req_.lastKey = kEsc;
                    next = Next::Exit;
                } else if (isExtended(key)) {
                    code = req_.lastKey = static_cast<int16_t>(extendedCode(key));
                    // A field that only shows a value reports every extended key.
                    next = req_.keysOnly ? Next::Exit : extendedKey(code);
                } else if (req_.keysOnly) {
                    // With keysOnly, one-byte keys other than Esc are ignored, Enter among them;
                    // only Esc or an extended key ends the edit.
                    next = Next::ReadKey;
                } else {
                    next = oneByteKey(key[0]);
                }
                break;
            }
            case Next::Exit:
                exitKeyStep(code);
                [[fallthrough]];
            case Next::Finish:
                finish();
                return;
        }
    }
}

EditSession::Next EditSession::oneByteKey(char c) {
    if (c == kEnter) return Next::Finish;
    if (c == kBackspace && cur_ > 1) {
        --cur_;
        // A plain field closes the gap, but masked cells must keep their places, so there the cell
        // is only blanked. With mask "##/##" and text "12/", Backspace in cell 4 steps over the
        // literal in cell 3 and blanks cell 2.
        if (!masked()) {
            deleteAtCursor();
            --sig_;
            return Next::Redraw;
        }
        while (cur_ > 1 && literalAt(cur_)) --cur_;
        // When only literals lie to the left, the cursor has reached cell 1 and goes forward again
        // to the first editable cell.
        if (!literalAt(cur_))
            at(cur_) = ' ';
        else
            skipToEditable();
        return Next::Redraw;
    }
    // acceptChar may change c to upper case, so it must run before the character is stored.
    if (!acceptChar(typeAt(cur_), c)) return Next::ReadKey;
    return storeChar(c);
}

EditSession::Next EditSession::storeChar(char c) {
    if (insert_) {
        // A full field refuses the character. Otherwise the last cell lies behind the text, and
        // pop_back can drop it to keep the length at cells_.
        if (sig_ == cells_) return Next::Position;
        text_.insert(static_cast<size_t>(cur_ - 1), 1, c);
        text_.pop_back();
        ++cur_;
        ++sig_;
        return Next::Redraw;
    }
    // Typing in cell 1 of a masked field starts a new entry: the other editable cells are blanked
    // and the literals stay.
    if (masked() && cur_ == 1) {
        for (int pos = 2; pos <= cells_; ++pos)
            if (!literalAt(pos)) at(pos) = ' ';
    }
    at(cur_) = c;
    // A field of one cell ends with its first accepted character, without Enter.
    if (cells_ == 1) {
        sig_ = 1;
        return Next::Finish;
    }
    // Moves on one cell; literal cells of a mask are filled in on the way.
    auto advance = [this] {
        ++cur_;
        sig_ = std::max(sig_, cur_ - 1);
        if (cur_ > cells_) cur_ = cells_;
    };
    advance();
    // With mask "##/##", typing 1 and 2 brings the cursor to cell 3, where "/" is filled in; the
    // cursor then stands in cell 4 and sig_ is 3.
    while (masked() && literalAt(cur_)) {
        at(cur_) = maskAt(cur_);
        const int before = cur_;
        advance();
        if (cur_ == before) break;  // a mask that ends in a literal
    }
    return Next::Redraw;
}

EditSession::Next EditSession::extendedKey(int code) {
    using namespace keycode;
    if (code == kIns && !masked()) {
        insert_ = !insert_;
        setShape(insert_ ? insertShape_ : normalShape_);
        if (insert_) screen_.showCursor(true);
        return Next::ReadKey;
    }
    if (code == kRight) {
        // Right stops on the last significant character; End can go one cell further, to where
        // text is added.
        if (sig_ > cur_) ++cur_;
        return Next::Position;
    }
    if (code == kLeft) {
        if (cur_ > 1) --cur_;
        return Next::Position;
    }
    if (code == kDel && !masked()) {
        // Deleting behind the text removes only padding, so sig_ then stays.
        if (cur_ <= sig_) --sig_;
        deleteAtCursor();
        return Next::Redraw;
    }
    // The keys handled above leave insert mode on; any extended key that gets this far turns it
    // off.
    if (insert_) {
        insert_ = false;
        setShape(normalShape_);
    }
    switch (code) {
        case kHome:
            cur_ = 1;
            skipToEditable();
            return Next::Redraw;
        case kEnd:
            cur_ = sig_ + 1;
            return Next::Position;
        case kCtrlEnd:
            std::fill(text_.begin() + (cur_ - 1), text_.end(), ' ');
            sig_ = cur_ - 1;
            return Next::Redraw;
        case kCtrlRight:
            return wordRight();
        case kCtrlLeft:
            return wordLeft();
        default:
            // A key with no editing function ends the edit, and exitKeyStep then decides whether
            // exitKey reports it.
            return Next::Exit;
    }
}

// Stops on the first character of the next word, just after the text, or on the last cell.
EditSession::Next EditSession::wordRight() {
    if (cur_ > sig_) return Next::ReadKey;
    // In "AB CD" from cell 1 the cursor passes 2 and 3 and stops on 4, where a blank lies before a
    // non-blank. The next call goes to 6, just after the text.
    ++cur_;
    while (cur_ <= sig_ && cur_ < cells_ && (at(cur_ - 1) != ' ' || at(cur_) == ' ')) ++cur_;
    return Next::Position;
}

// Stops on the first character of the previous word, or at the start of the field.
EditSession::Next EditSession::wordLeft() {
    if (cur_ <= 2) {
        cur_ = 1;
    } else {
        --cur_;
        while (cur_ > 2 && (at(cur_ - 1) != ' ' || at(cur_) == ' ')) --cur_;
        // The loop stops at cell 2 without looking at cell 1, so this step finishes the move: in
        // "AB CD" from cell 4 it goes to 3, 2 and then 1.
        if (cur_ == 2 && at(cur_) != ' ') cur_ = 1;
    }
    skipToEditable();
    return Next::Redraw;
}

void EditSession::exitKeyStep(int code) {
    if (isExitKey(code, zeblistKeys_)) {
        req_.exitKey = static_cast<int16_t>(code);
    } else if (code == keycode::kAltX) {
        // The colours are set before the call because finish() is not reached when altX_ leaves by
        // transferring control.
        screen_.setTextColor(7, 0);
        if (altX_) altX_();  // hands control to OPTIONS and does not come back
    }
}

void EditSession::finish() {
    screen_.showCursor(false);
    setShape(normalShape_);
    insert_ = false;
    req_.mask.clear();
    screen_.setTextColor(kNormalForeground, kNormalBackground);
    lib_.printAt(text_, row_, col_, kDoneAttr);
    // sig_ is 0 after Ctrl-End in cell 1, and the result is then empty.
    req_.result = text_.substr(0, static_cast<size_t>(std::max(sig_, 0)));
    req_.keysOnly = false;
}

}  // namespace

// Both 0x30 bits set in the BIOS equipment word mean a monochrome display. This is read once,
// here, and picks the cursor shapes of every later edit.
FieldEditor::FieldEditor(Library& library, std::function<void()> altX, bool zeblistKeys)
    : lib_(library),
      altX_(std::move(altX)),
      zeblistKeys_(zeblistKeys),
      colourDisplay_((library.machine().bios().equipment & 0x30) != 0x30) {}

void FieldEditor::edit() {
    EditSession session(*this, lib_, altX_, zeblistKeys_, colourDisplay_);
    session.run();
}

// The reference returned is to result, which the next edit overwrites, so copy it to keep it. A
// mask or keysOnly must be set before the call.
const std::string& FieldEditor::edit(int row, int col, int16_t length, const std::string& initial) {
    lib_.machine().screen().locate(row, col);
    fieldLength = length;
    initialText = initial;
    edit();
    return result;
}

}  // namespace zebdex

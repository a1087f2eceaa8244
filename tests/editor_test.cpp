/*
 * Drives a field editor through scripted keystrokes and checks the text it returns, the key codes
 * it reports and what it leaves on the screen. Each test builds a rig, which wires a console,
 * machine, library and editor together, then calls edit, which pulls keys from the script until
 * one of them ends the field. The console records a snapshot of the screen at each key read, so
 * tests can assert on the state during an edit as well as after it. One table of cases covers
 * editing, masks and exit keys, and the separate tests handle what needs another setup or more
 * than one call.
 */
#include "core/editor.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "support/scripted_machine.h"

namespace zebdex {
namespace {

// Cell where most tests place their field. The probe samples the attribute at exactly this
// position, so a field edited elsewhere doesn't show up in Seen::fieldAttr.
constexpr int kRow = 5;
constexpr int kCol = 10;

// What the screen showed each time the editor waited for a key.
struct Seen {
    // Copied by value, so later cursor moves don't alter snapshots already taken.
    Cursor cursor;
    uint8_t textAttr;
    uint8_t fieldAttr;  // attribute of the field's first cell
};

// A scripted console that notes the screen whenever a key is read.
class ProbeConsole : public ScriptedConsole {
  public:
    using ScriptedConsole::ScriptedConsole;
    // Stays null until the rig has built the machine that owns the screen; reads before that are
    // passed on without a snapshot.
    const Screen* screen = nullptr;
    std::vector<Seen> seen;

    // The snapshot is taken before the key is handed over, so seen[i] shows the effect of the keys
    // before index i and not of key i itself. The first entry is therefore the field as it was
    // drawn before any input.
    Key readKey(int timeoutMs) override {
        if (screen)
            seen.push_back({screen->cursor(), screen->textAttr(), screen->at(kRow, kCol).attr});
        return ScriptedConsole::readKey(timeoutMs);
    }
};

// Thrown by the rig's Alt-X callback, so that a test can tell that control left the editor that
// way and not by a normal return.
struct AltXCalled {};

// Owns everything one edit needs. Members are destroyed in reverse order, so the editor goes
// before the library and machine it works with, and the directory goes last. The callback captures
// this, so a rig has to stay at the address where it was built.
class EditorRig {
  public:
    explicit EditorRig(const std::string& script, uint16_t equipment = 0x20,
                       bool zeblistKeys = false) {
        // Ownership moves into the machine below, so the equipment word is set and the raw probe
        // pointer taken while the console is still held here.
        auto console = std::make_unique<ProbeConsole>(script);
        console->biosInfo.equipment = equipment;
        probe = console.get();
        machine = std::make_unique<Machine>(
            std::move(console),
            std::make_unique<Dos>(DriveMap{{2, {dir.path(), {}}}}, 2, dir.path()),
            std::make_unique<Printer>((dir.path() / "LPT1.PRN").string()));
        probe->screen = &machine->screen();
        lib = std::make_unique<Library>(*machine);
        // The colour has to be saved before the throw, because the exception unwinds straight out
        // of edit.
        editor = std::make_unique<FieldEditor>(
            *lib,
            [this] {
                altXTextAttr = machine->screen().textAttr();
                throw AltXCalled{};
            },
            zeblistKeys);
        // Done last, so that anything drawn during construction is overwritten. With a dot in
        // every cell, a write outside the field is visible, and blanks drawn by the editor differ
        // from untouched cells.
        Screen::Memory filled;
        filled.fill(Cell{'.', 0x07});
        machine->screen().load(filled);
    }

    Screen& screen() { return machine->screen(); }

    testing::TempDir dir;
    ProbeConsole* probe = nullptr;
    std::unique_ptr<Machine> machine;
    std::unique_ptr<Library> lib;
    std::unique_ptr<FieldEditor> editor;
    // Remains -1 if the callback never ran, which can't be confused with the colour 7 the test
    // expects.
    int altXTextAttr = -1;
};

// The table fills these members by position, so their order matters and a new member belongs at
// the end with a default value.
struct EditCase {
    const char* name;
    // Width and input type in one number: the last two digits are the number of cells and the
    // hundreds select which characters are accepted. 140 is a numeric field of 40 cells, 212 an
    // upper-case field of 12, and 10 a field of 10 that takes any text.
    int16_t length;
    std::string initial;
    std::string script;
    // A blank field left untouched gives a single blank, while a field emptied by editing gives an
    // empty string.
    std::string result;
    // 0 covers a normal end with Enter, a one-cell field that ends by itself, and extended keys
    // without an exit code of their own, such as F4.
    int16_t exitKey;
    // Ordinary characters, Backspace and Enter leave this value alone, so an earlier cursor key
    // survives: Left, A, B, Enter still reports 75. It is 0 if no such key was pressed.
    int16_t lastKey;
    std::string mask = "";
    bool keysOnly = false;
    std::string shown = "";  // the field's cells afterwards when not the padded result
};

// GoogleTest finds this by argument-dependent lookup and uses it to describe the parameter, so it
// has to stay in the namespace of EditCase.
void PrintTo(const EditCase& c, std::ostream* os) {
    *os << c.name << " " << c.script;
}

class FieldEditorTest : public ::testing::TestWithParam<EditCase> {};

TEST_P(FieldEditorTest, ResultKeysAndField) {
    const EditCase& c = GetParam();
    EditorRig rig(c.script);
    FieldEditor& ed = *rig.editor;
    // Mask and keys-only mode are requests for the next edit only, so they are set before the call
    // and checked to be cleared after it.
    ed.mask = c.mask;
    ed.keysOnly = c.keysOnly;
    ed.edit(kRow, kCol, c.length, c.initial);

    EXPECT_EQ(ed.result, c.result);
    EXPECT_EQ(ed.exitKey, c.exitKey);
    EXPECT_EQ(ed.lastKey, c.lastKey);
    EXPECT_EQ(rig.probe->keysLeft(), 0u);  // the edit ended on the last key, not before

    // The field is drawn in bright white; the cell after it is untouched.
    const int cells = c.length % 100;
    // The result can be shorter than the field, but the whole width is drawn. "AB" in a field of
    // 10 has to appear as AB followed by eight blanks.
    const std::string shown = c.shown.empty() ? padRight(c.result, cells) : c.shown;
    EXPECT_EQ(rig.screen().text(kRow, kCol, cells), shown);
    for (int i = 0; i < cells; ++i) EXPECT_EQ(rig.screen().at(kRow, kCol + i).attr, 15) << i;
    // The extra parentheses keep the comma inside the braces from being read as a macro argument
    // separator.
    EXPECT_EQ(rig.screen().at(kRow, kCol + cells), (Cell{'.', 0x07}));

    // While editing: field colour, reverse-video field, visible cursor inside the field.
    ASSERT_FALSE(rig.probe->seen.empty());
    for (const Seen& s : rig.probe->seen) {
        EXPECT_EQ(s.textAttr, 112);
        EXPECT_EQ(s.fieldAttr, 112);
        EXPECT_TRUE(s.cursor.visible);
        EXPECT_EQ(s.cursor.row, kRow);
        EXPECT_GE(s.cursor.col, kCol);
        // Strictly less: even when the field is full, the cursor waits on the last cell and not
        // behind it.
        EXPECT_LT(s.cursor.col, kCol + cells);
    }
    // Afterwards: normal colour, hidden cursor with the normal shape; one-call requests gone.
    EXPECT_EQ(rig.screen().textAttr(), 15);
    EXPECT_FALSE(rig.screen().cursor().visible);
    EXPECT_EQ(rig.screen().cursor().firstLine, 7);
    EXPECT_EQ(rig.screen().cursor().lastLine, 7);
    EXPECT_TRUE(ed.mask.empty());
    EXPECT_FALSE(ed.keysOnly);
    EXPECT_TRUE(ed.initialText.empty());
}

// Some results need tracing. In OvertypePastTheLastCellReplacesIt, C, D and E all land in the
// third cell, leaving ABE. In MaskBackspaceSkipsLiterals, 123 shows as 12/3; the first Backspace
// removes the 3, the second passes over the slash and removes the 2, and 9 takes its place.
// CtrlRightStopsOnTheLastCell has no room after the text, so X replaces the E. A script must end
// with the key that ends the edit, since leftover keys fail the case.
const EditCase kEditCases[] = {
    // Blank fields, emptying and the one-cell field.
    {"UntouchedBlankFieldGivesOneBlank", 10, "", "<ENTER>", " ", 0, 0},
    {"InitialTextKept", 10, "ABC", "<ENTER>", "ABC", 0, 0},
    {"CtrlEndAtStartEmpties", 10, "ABC", "<CTRL-END><ENTER>", "", 0, 117},
    {"CtrlEndCutsAtCursor", 10, "ABCDEF", "<RIGHT><RIGHT><CTRL-END><ENTER>", "AB", 0, 117},
    {"DelOfTheOnlyCharEmpties", 10, "A", "<DEL><ENTER>", "", 0, 83},
    {"BackspaceOfTheOnlyCharEmpties", 10, "", "A<BS><ENTER>", "", 0, 0},
    {"BackspaceClosesTheGap", 10, "", "ABC<LEFT><BS><ENTER>", "AC", 0, 75},
    {"OneCellFieldEndsOnTheFirstChar", 1, "Q", "x", "x", 0, 0},
    {"OneCellFieldIgnoresRefusedKeys", 101, "", "a<TAB>7", "7", 0, 0},
    // Overtype and insert.
    {"OvertypePastTheLastCellReplacesIt", 3, "", "ABCDE<ENTER>", "ABE", 0, 0},
    {"OvertypeInTheMiddle", 10, "ABCD", "<RIGHT>xy<ENTER>", "AxyD", 0, 77},
    {"InsertIntoFullFieldIgnored", 3, "ABC", "<INS>XY<ENTER>", "ABC", 0, 82},
    {"InsertShiftsRight", 5, "ABD", "<RIGHT><RIGHT><INS>C<ENTER>", "ABCD", 0, 82},
    {"InsertFillsThenStops", 4, "AB", "<INS>xyz<ENTER>", "xyAB", 0, 82},
    {"HomeSwitchesInsertOff", 10, "AB", "<INS><HOME>X<ENTER>", "XB", 0, 71},
    // Cursor movement.
    {"RightStopsAtTheLastSignificantChar", 10, "AB", "<RIGHT><RIGHT><RIGHT>X<ENTER>", "AX", 0, 77},
    {"EndGoesJustAfterTheText", 10, "AB", "<END>X<ENTER>", "ABX", 0, 79},
    {"EndOfAFullFieldStaysOnTheLastCell", 3, "ABC", "<END>X<ENTER>", "ABX", 0, 79},
    {"LeftStopsAtTheFirstCell", 10, "AB", "<LEFT><LEFT>X<ENTER>", "XB", 0, 75},
    {"DelJustAfterTheTextChangesNothing", 10, "", "ABC<DEL><ENTER>", "ABC", 0, 83},
    {"DelInsideShiftsLeft", 10, "ABCD", "<RIGHT><DEL><ENTER>", "ACD", 0, 83},
    {"CtrlRightToNextWord", 20, "ONE TWO THREE", "<CTRL-RIGHT>X<ENTER>", "ONE XWO THREE", 0, 116},
    {"CtrlRightTwice", 20, "ONE TWO THREE", "<CTRL-RIGHT><CTRL-RIGHT>X<ENTER>", "ONE TWO XHREE", 0,
     116},
    {"CtrlRightFromLastWordGoesAfterText", 20, "ONE TWO THREE",
     "<CTRL-RIGHT><CTRL-RIGHT><CTRL-RIGHT>X<ENTER>", "ONE TWO THREEX", 0, 116},
    {"CtrlRightAfterTextDoesNothing", 20, "ONE", "<END><CTRL-RIGHT>X<ENTER>", "ONEX", 0, 116},
    {"CtrlRightOverDoubleBlanks", 10, "A  B", "<CTRL-RIGHT>X<ENTER>", "A  X", 0, 116},
    {"CtrlRightStopsOnTheLastCell", 5, "ABCDE", "<CTRL-RIGHT>X<ENTER>", "ABCDX", 0, 116},
    {"CtrlLeftToWordStart", 20, "ONE TWO THREE", "<END><CTRL-LEFT>X<ENTER>", "ONE TWO XHREE", 0,
     115},
    {"CtrlLeftTwice", 20, "ONE TWO THREE", "<END><CTRL-LEFT><CTRL-LEFT>X<ENTER>", "ONE XWO THREE",
     0, 115},
    {"CtrlLeftToTheStart", 20, "ONE TWO THREE", "<END><CTRL-LEFT><CTRL-LEFT><CTRL-LEFT>X<ENTER>",
     "XNE TWO THREE", 0, 115},
    {"CtrlLeftOnSecondCellGoesToFirst", 10, "AB CD", "<RIGHT><CTRL-LEFT>X<ENTER>", "XB CD", 0, 115},
    {"CtrlLeftNearTheStartGoesToTheFirstCell", 10, " B CD", "<END><CTRL-LEFT><CTRL-LEFT>X<ENTER>",
     "XB CD", 0, 115},
    // Input types.
    {"NumericType", 140, "", "12a.5-x+ <ENTER>", "12.5-+ ", 0, 0},
    {"UpperCaseType", 212, "", "abc1-z{<ENTER>", "ABC1-Z{", 0, 0},
    {"AnyTypeIgnoresControlKeys", 10, "", "A<TAB>B\x01<ENTER>", "AB", 0, 0},
    {"OtherTypesActAsAny", 310, "", "ab<TAB>!<ENTER>", "ab!", 0, 0},
    {"LongInitialTextIsCut", 3, "ABCDEF", "<ENTER>", "ABC", 0, 0},
    {"LongInitialTextCutBeforeEditing", 4, "ABCDEF", "<END>X<ENTER>", "ABCX", 0, 79},
    // Masks.
    {"MaskFillsLiterals", 8, "", "123188<ENTER>", "12/31/88", 0, 0, "##/##/##"},
    {"MaskRefusesByCellType", 8, "", "1a23b188<ENTER>", "12/31/88", 0, 0, "##/##/##"},
    {"MaskUpperAndNumericCells", 5, "", "ab12<ENTER>", "AB-12", 0, 0, "UU-##"},
    {"MaskFirstKeyBlanksEditableCells", 8, "12/31/88", "0<ENTER>", "0 /  /  ", 0, 0, "##/##/##"},
    {"MaskBackspaceSkipsLiterals", 8, "", "123<BS><BS>9<ENTER>", "19/ ", 0, 0, "##/##/##"},
    {"MaskStartsOnFirstEditableCell", 4, "", "12<ENTER>", " 12", 0, 0, "$###"},
    {"MaskHomeSkipsLeadingLiteral", 4, "$123", "<HOME>9<ENTER>", "$923", 0, 71, "$###"},
    {"MaskInsIsAnExitKey", 8, "", "12<INS>", "12/", 0, 82, "##/##/##"},
    {"MaskDelIsAnExitKey", 8, "12/31/88", "<DEL>", "12/31/88", 0, 83, "##/##/##"},
    // Keys-only mode.
    {"KeysOnlyIgnoresOneByteKeys", 16, "VOL1", "<ENTER>x<BS><PGDN>", "VOL1", 81, 81, "", true},
    {"KeysOnlyEndsOnEsc", 16, "VOL1", "<ESC>", "VOL1", 27, 27, "", true},
    {"KeysOnlyEndsOnArrows", 16, "VOL1", "<RIGHT>", "VOL1", 0, 77, "", true},
    {"KeysOnlyDoesNotEdit", 16, "VOL1", "<DEL>", "VOL1", 0, 83, "", true},
    // Exit keys and the keys that end with code 0.
    {"Esc", 10, "", "AB<ESC>", "AB", 27, 27},
    {"PgUp", 10, "", "AB<PGUP>", "AB", 73, 73},
    {"PgDn", 10, "", "AB<PGDN>", "AB", 81, 81},
    {"Up", 10, "", "AB<UP>", "AB", 72, 72},
    {"Down", 10, "", "AB<DOWN>", "AB", 80, 80},
    {"F1", 10, "", "AB<F1>", "AB", 59, 59},
    {"F2", 10, "", "AB<F2>", "AB", 60, 60},
    {"F3", 10, "", "AB<F3>", "AB", 61, 61},
    {"F5", 10, "", "AB<F5>", "AB", 63, 63},
    {"F7", 10, "", "AB<F7>", "AB", 65, 65},
    {"F9", 10, "", "AB<F9>", "AB", 67, 67},
    {"F10", 10, "", "AB<F10>", "AB", 68, 68},
    {"AltS", 10, "", "AB<ALT-S>", "AB", 31, 31},
    {"AltH", 10, "", "AB<ALT-H>", "AB", 35, 35},
    {"F4EndsWithZero", 10, "", "AB<F4>", "AB", 0, 62},
    {"F6EndsWithZero", 10, "", "AB<F6>", "AB", 0, 64},
    {"F8EndsWithZero", 10, "", "AB<F8>", "AB", 0, 66},
    {"ShiftTabEndsWithZero", 10, "", "AB<SHIFT-TAB>", "AB", 0, 15},
    {"AltQEndsWithZero", 10, "", "AB<ALT-Q>", "AB", 0, 16},
    {"AltPOutsideZeblistEndsWithZero", 10, "", "AB<ALT-P>", "AB", 0, 25},
    {"AltDOutsideZeblistEndsWithZero", 10, "", "AB<ALT-D>", "AB", 0, 32},
    {"EscKeepsTheEditedText", 10, "OLD", "<CTRL-END>NEW<ESC>", "NEW", 27, 27},
    {"LastKeyIsTheLastExtendedKey", 10, "", "<LEFT>AB<ENTER>", "AB", 0, 75},
};

// The case name becomes part of the test name, so it has to be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Editor, FieldEditorTest, ::testing::ValuesIn(kEditCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FieldEditorKeys, ZeblistHasAltPAndAltDAsExitKeys) {
    struct Case {
        std::string key;
        int16_t exitKey;
    } cases[] = {{"<ALT-P>", 25}, {"<ALT-D>", 32}, {"<F4>", 0}};
    // F4 is the control: it ends the field with 0 even when the extra keys are enabled.
    for (auto& c : cases) {
        EditorRig rig(c.key, 0x20, true);
        rig.editor->edit(kRow, kCol, 10, "X");
        EXPECT_EQ(rig.editor->exitKey, c.exitKey) << c.key;
    }
}

TEST(FieldEditorKeys, AltXSetsColourSevenAndHandsOverControl) {
    EditorRig rig("AB<ALT-X>");
    EXPECT_THROW(rig.editor->edit(kRow, kCol, 10, ""), AltXCalled);
    EXPECT_EQ(rig.altXTextAttr, 0x07);
}

TEST(FieldEditorKeys, TheRequestIsUsedByTheFieldAtTheCursor) {
    EditorRig rig("<ENTER>");
    // edit without arguments takes its position from the screen cursor and its width and text from
    // the editor's members.
    rig.screen().locate(12, 30);
    rig.editor->fieldLength = 4;
    rig.editor->initialText = "ABCDEFG";
    rig.editor->edit();
    EXPECT_EQ(rig.editor->result, "ABCD");
    // Five cells are read for a field of four; the dot shows that the cut text didn't run over the
    // end.
    EXPECT_EQ(rig.screen().text(12, 30, 5), "ABCD.");
}

// Cursor shapes by display kind: normal and insert, as seen while waiting for keys.
TEST(FieldEditorCursor, ShapesFollowTheDisplayKindAndInsertMode) {
    struct Case {
        uint16_t equipment;
        int normalFirst, normalLast, insertFirst, insertLast;
    } cases[] = {{0x20, 7, 7, 4, 7}, {0x10, 7, 7, 4, 7}, {0x30, 13, 13, 11, 13}};
    for (auto& c : cases) {
        EditorRig rig("<INS>A<INS><ENTER>", c.equipment);
        rig.editor->edit(kRow, kCol, 10, "");
        const auto& seen = rig.probe->seen;
        // Four keys mean four snapshots. This must be an ASSERT, because the indexing below would
        // otherwise read past the end of a shorter vector.
        ASSERT_EQ(seen.size(), 4u);
        EXPECT_EQ(seen[0].cursor.firstLine, c.normalFirst);
        EXPECT_EQ(seen[0].cursor.lastLine, c.normalLast);
        // Snapshots 1 and 2 lie between the two Ins keys: typing A doesn't leave insert mode, and
        // the second Ins does.
        for (int i : {1, 2}) {
            EXPECT_EQ(seen[i].cursor.firstLine, c.insertFirst) << i;
            EXPECT_EQ(seen[i].cursor.lastLine, c.insertLast) << i;
        }
        EXPECT_EQ(seen[3].cursor.firstLine, c.normalFirst);
        EXPECT_EQ(rig.screen().cursor().firstLine, c.normalFirst);
        EXPECT_EQ(rig.screen().cursor().lastLine, c.normalLast);
        EXPECT_FALSE(rig.screen().cursor().visible);
        EXPECT_EQ(rig.editor->colourDisplay(), c.equipment != 0x30);
    }
}

TEST(FieldEditorCursor, InsertModeEndsWithTheCall) {
    EditorRig rig("<INS><ENTER>X<ENTER>");
    rig.editor->edit(kRow, kCol, 3, "ABC");
    rig.editor->edit(kRow, kCol, 3, "ABC");
    // If insert mode had carried over, the full field would have ignored X and the result would be
    // ABC.
    EXPECT_EQ(rig.editor->result, "XBC");  // overtype again in the second call
    EXPECT_EQ(rig.probe->seen.back().cursor.firstLine, 7);
}

// The cursor column while typing: it never leaves the field.
TEST(FieldEditorCursor, CursorColumnsWhileTyping) {
    EditorRig rig("AB<END><HOME><RIGHT>CD<ENTER>");
    rig.editor->edit(kRow, kCol, 3, "");
    std::vector<int> cols;
    for (const Seen& s : rig.probe->seen) cols.push_back(s.cursor.col - kCol + 1);
    // One column per key read, counted from 1. A and B move the cursor to 3, End keeps it there,
    // Home returns to 1 and Right goes to 2. C then overwrites B and moves to 3, where D fills the
    // last cell without moving further.
    EXPECT_EQ(cols, (std::vector<int>{1, 2, 3, 3, 1, 2, 3, 3}));
    EXPECT_EQ(rig.editor->result, "ACD");
}

}  // namespace
}  // namespace zebdex

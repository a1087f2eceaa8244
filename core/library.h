// The service library every program links: text output straight into screen memory,
// framed windows, screen save and restore, keyboard and BIOS queries, string routines,
// space-packed text, and thin wrappers around the DOS drive, directory and search
// services. Results come back as values; only the file-existence test writes the state the
// programs' error traps report, with the truth values TRUE = -1 and FALSE = 0.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/chain.h"
#include "core/machine/dos.h"
#include "core/machine/machine.h"
#include "core/machine/screen.h"

namespace zebdex {

// The truth values of the file-existence state the error traps report.
constexpr int16_t kTrue = -1;
constexpr int16_t kFalse = 0;

using ScreenBuffer = Screen::Memory;

// A text of a screen: where it stands and its colour number.
struct PlacedText {
    int row, col, colour;
    const char* text;
};

// ---- Strings (no machine needed) ----

// Replaces a-z by A-Z in place; every other byte is left alone.
void upperCase(std::string& text);
// The text without codes 0-32 at its end (mode bit 2) and/or its start (mode bit 1).
std::string trimmed(std::string_view text, int mode = 3);
// The text without any occurrence of ch.
std::string removeChar(std::string_view text, char ch);
// Where a field of a text begins (from 0) and how many characters it has.
struct TextField {
    size_t offset = 0;
    size_t length = 0;
};
// The n-th field (from 1) of a text separated by delimiter; past the last field, an empty
// field at the text's end.
TextField nthField(std::string_view text, char delimiter, int n);
// The source without its leading blanks, blank-padded or cut to width.
std::string fitText(std::string_view source, size_t width);
std::string padRight(std::string text, size_t width);  // blank-padded or cut to width
// The attribute of a colour on a background: a foreground of 16 and above blinks.
int makeAttr(int foreground, int background);
// The English name of month 1-12; empty for any other number.
std::string_view monthName(int month);

// Space-packed text: the expanded length (none when damaged, or longer than a string of
// 32767 characters), the expansion, and the packing rule.
std::optional<size_t> packedLength(std::string_view packed);
std::string unpackText(std::string_view packed);
std::string packText(std::string_view plain);

// ---- Screen, keyboard, machine and DOS services of one program ----

// The lock keys: Insert as the suite keeps it, the others as the keyboard has them.
struct LockKeys {
    bool insert = false, caps = false, num = false, scroll = false;
};

// What the BIOS equipment word and memory size report: the counts as the word holds them
// (2, 3 and 1 bits wide).
struct Equipment {
    int memoryKb = 0, parallelPorts = 0, serialPorts = 0, gamePorts = 0;
};

struct DosVersion {
    int major = 0, minor = 0;
};

struct DosDate {
    int month = 0, day = 0, year = 0;
};

class Library {
  public:
    explicit Library(Machine& machine) : machine_(machine) {}

    void printAt(const std::string& text, int row, int col, int colour, int page = 0);
    // Each text at its place, in the attribute its colour number has in the table.
    void printTexts(std::span<const PlacedText> texts, const ColourTable& colours);
    void window(int left, int top, int right, int bottom, const std::string& title, int style,
                int options, int foreground, int background, int page = 0);
    void scrollWindow(int left, int top, int right, int bottom, int lines);
    void saveScreen(ScreenBuffer& buffer);
    void restoreScreen(const ScreenBuffer& buffer);

    void flushKeys();
    LockKeys lockKeys();
    Equipment equipment();
    bool colourVideo();  // false on the monochrome adapter (video mode 7)

    // Drives, directories and files. A drive is named by the first character of its text
    // ("A", "a:"; nothing, or "@", names the current drive).
    // The file-existence test of the error traps: existence is set to kTrue when the file
    // is there, kFalse when not.
    void fileExists(std::string_view name, int16_t& existence);
    // The drive's free space, with the free bytes the factors cannot hold; empty when the
    // drive is not ready.
    std::optional<FreeSpace> driveFreeSpace(std::string_view drive);
    DosVersion dosVersion();
    char currentDrive();  // its letter
    // The current directory of the current drive without its leading backslash, as DOS's
    // 64-byte area holds it: at most 63 characters.
    std::string currentDir();
    void selectDrive(std::string_view drive);
    bool changeDir(std::string_view path);  // true when done
    bool createDir(std::string_view path);  // true when made
    bool dirExists(std::string_view path);
    // 0 when an entry was found, otherwise the DOS error (18: no more files; -1: no pattern).
    int findFirst(std::string_view pattern, int attrMask);
    int findNext();
    int entryAttr();
    std::string entryName();  // at most 12 characters
    uint32_t entrySize();     // as DOS: at most 4 GB - 1
    uint64_t entryBytes();    // the host file's whole size
    DosDate entryDate();
    // The DOS create-file service for the volume-label write: a normal file is made empty,
    // a name with the volume attribute becomes the drive's label. 0 when made, otherwise
    // the DOS error (3: path not found, 5: access denied). A file made is complete: there
    // is nothing to close.
    int createFile(std::string_view name, int attribute);

    Machine& machine() { return machine_; }

  private:
    Machine& machine_;
    SearchState search_;
};

// The whole screen and the cursor, saved when made and put back when the scope ends: a help
// window or a notice drawn over the screen leaves nothing behind. A scope left by a failure
// or a transfer of control keeps the screen as it then is, as the next program or the error
// report finds it.
class SavedScreen {
  public:
    explicit SavedScreen(Library& lib);
    ~SavedScreen();
    SavedScreen(const SavedScreen&) = delete;
    SavedScreen& operator=(const SavedScreen&) = delete;

  private:
    Library& lib_;
    ScreenBuffer screen_;
    Cursor cursor_;
    int unwinding_;  // exceptions in flight when saved
};

}  // namespace zebdex

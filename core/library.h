// The service library every program links: text output straight into screen memory,
// framed windows, screen save and restore, keyboard and BIOS queries, in-place string
// routines, space-packed text, and thin wrappers around the DOS drive, directory and
// search services. Results come back through reference arguments, as the callers expect;
// truth values are TRUE = -1 and FALSE = 0.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "core/chain.h"
#include "core/machine/dos.h"
#include "core/machine/machine.h"
#include "core/machine/screen.h"

namespace zebdex {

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
// Removes codes 0-32 from the end (mode bit 2) and/or start (mode bit 1) in the text's own
// storage; length = characters that remain. The caller keeps that many from the left.
void trim(std::string& text, int16_t mode, int16_t& length);
// Deletes every occurrence of the first character of ch, in place; length = what remains.
void removeChar(std::string& text, const std::string& ch, int16_t& length);
// The n-th field of a text separated by the first character of delimiter.
void nthField(const std::string& text, const std::string& delimiter, int16_t n, int16_t& start,
              int16_t& length);
// Blanks the destination and copies the source without leading blanks into it, cut.
void fitText(const std::string& source, std::string& destination);
void makeAttr(int16_t foreground, int16_t background, int16_t& attribute);
// The English month name written into name (at least 9 characters long).
void monthName(std::string& name, int16_t& length, int16_t month);

// Space-packed text: the expanded length (-1 when damaged), the expansion into a buffer
// of exactly that length, and the packing rule.
void packedLength(const std::string& packed, int16_t& length);
void unpackText(const std::string& packed, std::string& buffer);
std::string packText(const std::string& plain);

// Convenience forms used all over the programs.
std::string trimmed(std::string text, int mode = 3);
std::string padRight(std::string text, size_t width);  // blank-padded or cut to width

// ---- Screen, keyboard, machine and DOS services of one program ----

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
    void lockKeys(int16_t& insert, int16_t& caps, int16_t& num, int16_t& scroll);
    void equipment(int16_t& memory, int16_t& parallel, int16_t& serial, int16_t& game);
    void videoMode(int16_t& colour);

    // Drives, directories and files. Paths may carry a trailing NUL, as the callers pass
    // them; it is dropped.
    void fileExists(const std::string& name, int16_t& result);
    void freeSpace(const std::string& drive, int16_t& sectorsPerCluster, int16_t& freeClusters,
                   int16_t& bytesPerSector);
    // The same as one value, with the free bytes the factors cannot hold; empty when the
    // drive is not ready.
    std::optional<FreeSpace> driveFreeSpace(const std::string& drive);
    void dosVersion(int16_t& major, int16_t& minor);
    void currentDrive(std::string& text);
    void currentDir(std::string& buffer, int16_t& length);
    void selectDrive(const std::string& drive);
    void changeDir(const std::string& path, int16_t& error);
    void createDir(const std::string& path, int16_t& error);
    void dirExists(const std::string& path, int16_t& result);
    void findFirst(const std::string& pattern, int16_t attrMask, int16_t& result);
    void findNext(int16_t& result);
    void entryAttr(int16_t& attribute);
    void entryName(std::string& buffer, int16_t& length);
    void entrySize(int16_t& low, int16_t& high);  // as DOS: at most 4 GB - 1
    void entryBytes(uint64_t& bytes);             // the host file's whole size
    void entryDate(int16_t& month, int16_t& day, int16_t& year);
    // DOS file-handle services for the volume-label write.
    void createFile(const std::string& name, int16_t attribute, int16_t& handle, int16_t& error);
    void closeFile(int16_t handle);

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

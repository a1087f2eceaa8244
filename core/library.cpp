/*
 * Gives the programs their common services: string and packing functions that need no machine, and
 * Library's calls for screen, keyboard, drives and files, which go through its Machine. File
 * searches share one state: findFirst fills search_, findNext moves it on and the entry calls read
 * what it holds, so a new findFirst takes the place of a search still under way. SavedScreen keeps
 * the cells and the cursor for the length of a scope and puts both back at its end.
 */
#include "core/library.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <exception>
#include <iterator>

#include "core/machine/dos_error.h"
#include "core/machine/text_file.h"
#include "core/machine/whole_files.h"

namespace zebdex {

namespace {

// Control codes count as blank along with the space. The unsigned cast keeps codes from 128 up out
// of the test where char is signed and they would be negative.
bool isBlankCode(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

// The drive number DOS derives from a drive letter: its code AND 31 (A = 1, 0 = current).
int driveNumber(std::string_view letter) {
    // The mask makes case irrelevant: "C" (67) and "c" (99) both give 3.
    return letter.empty() ? 0 : static_cast<unsigned char>(letter[0]) & 31;
}

// monthName ends a name at the next capital letter, so the X is there to end December.
constexpr char kMonthNames[] =
    "JanuaryFebruaryMarchAprilMayJuneJulyAugustSeptemberOctoberNovemberDecemberX";

// Packed bytes below 128 are plain characters and those above it a character plus one blank. 128
// itself announces a run whose length, plus 128, is in the next byte; that byte holds at most 255,
// hence the longest run of 127.
constexpr uint8_t kRunMark = 128;
constexpr int kLongestRun = 127;
// The longest text a string of the programs holds.
constexpr size_t kLongestString = 32767;

// Only page 0 of the screen memory is shown. The colour adapter keeps other pages
// elsewhere in its memory; the monochrome adapter has one page and ignores the number.
bool writesPageZero(Machine& machine, int page) {
    return page == 0 || (machine.bios().equipment & 0x30) == 0x30;
}

struct FrameStyle {
    uint8_t topLeft, horizontal, topRight, vertical, bottomLeft, bottomRight;
};

// Box-drawing codes of code page 437, indexed by window's style: blank, single, double, double
// sides with single horizontals, single sides with double horizontals.
constexpr std::array<FrameStyle, 5> kFrames{{
    {' ', ' ', ' ', ' ', ' ', ' '},
    {218, 196, 191, 179, 192, 217},
    {201, 205, 187, 186, 200, 188},
    {214, 196, 183, 186, 211, 189},
    {213, 205, 184, 179, 212, 190},
}};

// DOS error numbers of the create-file service for the failures the file layer raises.
int createErrorOf(const DosError& error) {
    switch (error.code()) {
        case doserr::kPathNotFound:
        case doserr::kBadFileName:
            return 3;  // path not found
        default:
            return 5;  // access denied
    }
}

}  // namespace

// ---- Strings ----

void upperCase(std::string& text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

// Bit 2 of mode trims the right end and bit 1 the left, so 3 trims both and 0 returns the text
// unchanged.
std::string trimmed(std::string_view text, int mode) {
    if (mode & 2) {
        while (!text.empty() && isBlankCode(text.back())) text.remove_suffix(1);
    }
    if (mode & 1) {
        while (!text.empty() && isBlankCode(text.front())) text.remove_prefix(1);
    }
    return std::string(text);
}

std::string removeChar(std::string_view text, char ch) {
    std::string kept;
    std::remove_copy(text.begin(), text.end(), std::back_inserter(kept), ch);
    return kept;
}

// Fields count from 1, and the result is a start and a length within text. In "a,b,c" field 2 is
// {2, 1}; a field that does not exist, such as 4, gives {5, 0}, an empty piece at the end.
TextField nthField(std::string_view text, char delimiter, int n) {
    size_t fieldStart = 0;
    for (int k = 1; k <= n; ++k) {
        const size_t end = text.find(delimiter, fieldStart);
        if (k == n)
            return {fieldStart, (end == std::string_view::npos ? text.size() : end) - fieldStart};
        if (end == std::string_view::npos) break;
        fieldStart = end + 1;
    }
    return {text.size(), 0};
}

std::string fitText(std::string_view source, size_t width) {
    // An all-blank source finds no such character and gets npos; the minimum turns that into the
    // whole length, so the result is width blanks.
    source.remove_prefix(std::min(source.find_first_not_of(' '), source.size()));
    return padRight(std::string(source), width);
}

// Foreground 16 is the blink flag, moved up to bit 7 of the attribute. Foreground 30 on background
// 1 gives 16 + 128 + 14 = 158.
int makeAttr(int foreground, int background) {
    return (background & 7) * 16 + (foreground & 16) * 8 + (foreground & 15);
}

std::string_view monthName(int month) {
    if (month < 1 || month > 12) return {};
    std::string_view names(kMonthNames);
    size_t begin = 0;
    int seen = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        if (!std::isupper(static_cast<unsigned char>(names[i]))) continue;
        // seen counts the capitals already passed and begin is the place of the last one. For
        // month 1 the F at index 7 ends the name, giving the 7 letters from index 0.
        if (seen == month) return names.substr(begin, i - begin);
        begin = i;
        ++seen;
    }
    return {};
}

// Counts what unpackText would produce without building it, and so must read each byte the same
// way. Unlike unpackText, which drops a run mark with no count byte after it, this reports such a
// text as damaged.
std::optional<size_t> packedLength(std::string_view packed) {
    size_t total = 0;
    for (size_t i = 0; i < packed.size(); ++i) {
        uint8_t b = static_cast<uint8_t>(packed[i]);
        if (b < kRunMark) {
            total += 1;
        } else if (b > kRunMark) {
            total += 2;
        } else {
            if (i + 1 == packed.size()) return std::nullopt;
            // The subtraction wraps within 8 bits, so a count byte below 128 also gives a length:
            // 5 counts as 133 blanks. unpackText has the same cast, which keeps the two in step.
            total += static_cast<uint8_t>(static_cast<uint8_t>(packed[++i]) - kRunMark);
        }
    }
    // A text that no string can hold counts as damaged too.
    if (total > kLongestString) return std::nullopt;
    return total;
}

std::string unpackText(std::string_view packed) {
    std::string plain;
    for (size_t i = 0; i < packed.size(); ++i) {
        uint8_t b = static_cast<uint8_t>(packed[i]);
        if (b < kRunMark) {
            plain += static_cast<char>(b);
        } else if (b > kRunMark) {
            plain += static_cast<char>(b - kRunMark);
            plain += ' ';
        } else if (i + 1 < packed.size()) {
            plain.append(static_cast<uint8_t>(static_cast<uint8_t>(packed[++i]) - kRunMark), ' ');
        }
    }
    return plain;
}

// Replaces blanks by shorter codes that unpackText reads back. "A  B C" becomes 65, 160, 194, 67:
// A, two blanks, B with its blank, C.
std::string packText(std::string_view plain) {
    std::string packed;
    size_t i = 0;
    while (i < plain.size()) {
        if (plain[i] != ' ') {
            // Packed texts carry 7-bit characters only.
            char c = static_cast<unsigned char>(plain[i]) < kRunMark ? plain[i] : '?';
            ++i;
            // Only a lone blank is folded into the character before it. A longer run is left whole
            // for the branch below, which codes it by its length.
            bool singleBlank = i < plain.size() && plain[i] == ' ' &&
                               (i + 1 == plain.size() || plain[i + 1] != ' ');
            if (singleBlank) {
                packed += static_cast<char>(static_cast<uint8_t>(c) + kRunMark);
                ++i;
            } else {
                packed += c;
            }
            continue;
        }
        size_t run = 0;
        while (i + run < plain.size() && plain[i + run] == ' ') ++run;
        i += run;
        while (run > 0) {
            // A run of 300 blanks goes out as parts of 127, 127 and 46. A part of one or two fits
            // in one byte, a blank or a blank with the mark added; a longer part takes two bytes.
            size_t part = std::min<size_t>(run, kLongestRun);
            if (part == 1) {
                packed += ' ';
            } else if (part == 2) {
                packed += static_cast<char>(' ' + kRunMark);
            } else {
                packed += static_cast<char>(kRunMark);
                packed += static_cast<char>(kRunMark + part);
            }
            run -= part;
        }
    }
    return packed;
}

// Text longer than width is cut to it, so the result has exactly width characters.
std::string padRight(std::string text, size_t width) {
    text.resize(width, ' ');
    return text;
}

// ---- Screen ----
// Cells are stored with Screen::put: a terminal has no display retrace, so the colour
// adapter's wait for the retrace before each cell is not needed.

void Library::printAt(const std::string& text, int row, int col, int colour, int page) {
    if (text.empty() || !writesPageZero(machine_, page)) return;
    // Reading order through the linear screen memory: past the last column the text goes
    // on at column 1 of the next row; nothing is written after the last cell.
    machine_.screen().putText(row, col, text, static_cast<uint8_t>(colour & 0xFF));
}

void Library::printTexts(std::span<const PlacedText> texts, const ColourTable& colours) {
    for (const PlacedText& t : texts) printAt(t.text, t.row, t.col, tableColour(colours, t.colour));
}

// left, top, right and bottom bound the interior; the frame lies one cell outside them. The shadow
// falls two columns to the left and one row down.
void Library::window(int left, int top, int right, int bottom, const std::string& title, int style,
                     int options, int foreground, int background, int page) {
    if (!writesPageZero(machine_, page)) return;
    Screen& screen = machine_.screen();
    const uint8_t attr = static_cast<uint8_t>(makeAttr(foreground, background));
    // The attribute leaves out the background bits, so the shadow is black whatever the window's
    // background.
    const Cell shadow{' ', static_cast<uint8_t>(foreground & 15)};
    const FrameStyle& frame = kFrames[std::clamp(style, 0, 4)];
    // With right below left the width is 0, and each line is just its two end characters.
    const int width = std::max(right - left + 1, 0);  // interior
    const bool withShadow = options >= 2;

    auto line = [&](uint8_t leftEnd, uint8_t fill, uint8_t rightEnd) {
        std::string s(static_cast<size_t>(width) + 2, static_cast<char>(fill));
        s.front() = static_cast<char>(leftEnd);
        s.back() = static_cast<char>(rightEnd);
        return s;
    };
    auto drawLine = [&](int row, const std::string& cells) {
        for (size_t i = 0; i < cells.size(); ++i)
            screen.put(row, left - 1 + static_cast<int>(i),
                       Cell{static_cast<uint8_t>(cells[i]), attr});
    };
    // Shadow cells off the screen (left of column 1, below row 25) are not drawn.
    auto drawShadow = [&](int row, int col, int count) {
        for (int c = col; c < col + count; ++c)
            if (c >= 1 && row <= Screen::kRows) screen.put(row, c, shadow);
    };

    std::string topLine = line(frame.topLeft, frame.horizontal, frame.topRight);
    // The title needs its two brackets and at least one more cell of the top line: a width of 20
    // takes up to 17 characters. A longer title is left out, not cut.
    if (!title.empty() && static_cast<int>(title.size()) + 2 < width)
        topLine.replace(1, title.size() + 2, "[" + title + "]");
    drawLine(top - 1, topLine);
    const std::string middle = line(frame.vertical, ' ', frame.vertical);
    for (int row = top; row <= bottom; ++row) {
        if (withShadow) drawShadow(row, left - 3, 2);
        drawLine(row, middle);
    }
    if (withShadow) drawShadow(bottom + 1, left - 3, 2);
    drawLine(bottom + 1, line(frame.bottomLeft, frame.horizontal, frame.bottomRight));
    // The lowest shadow row starts two columns left of the frame and is as wide as the frame, so
    // it ends two columns short of the right edge.
    if (withShadow) drawShadow(bottom + 2, left - 3, width + 2);
}

// Leaves the cursor at the window's top left cell. That cell's attribute is read before the scroll
// and colours the rows that come free.
void Library::scrollWindow(int left, int top, int right, int bottom, int lines) {
    Screen& screen = machine_.screen();
    screen.locate(top, left);
    const uint8_t attr = screen.at(top, left).attr;
    screen.scrollUp(left, top, right, bottom, lines, attr);
}

void Library::saveScreen(ScreenBuffer& buffer) {
    buffer = machine_.screen().memory();
}

void Library::restoreScreen(const ScreenBuffer& buffer) {
    machine_.screen().load(buffer);
}

// The count of exceptions in flight is noted here so that the destructor can tell whether a new
// one is ending the scope.
SavedScreen::SavedScreen(Library& lib)
    : lib_(lib), cursor_(lib.machine().screen().cursor()), unwinding_(std::uncaught_exceptions()) {
    lib_.saveScreen(screen_);
}

SavedScreen::~SavedScreen() {
    // When an exception ends the scope, the screen stays as the failing code left it. Comparing
    // with the count at construction, not with zero, still restores for an object made and ended
    // during another exception's unwinding.
    if (std::uncaught_exceptions() > unwinding_) return;
    lib_.restoreScreen(screen_);
    lib_.machine().screen().setCursor(cursor_);
}

// ---- Keyboard and machine ----

void Library::flushKeys() {
    machine_.flushKeys();
}

LockKeys Library::lockKeys() {
    const LockStates locks = machine_.locks();
    return {machine_.insertLock(), locks.caps, locks.num, locks.scroll};
}

Equipment Library::equipment() {
    const BiosInfo bios = machine_.bios();
    return {static_cast<int16_t>(bios.memoryKb), bios.parallelPorts & 3, bios.serialPorts & 7,
            bios.gamePorts != 0 ? 1 : 0};
}

bool Library::colourVideo() {
    // BIOS video mode 7 is the monochrome text mode.
    return machine_.bios().videoMode != 7;
}

// ---- Drives, directories and files ----

void Library::fileExists(std::string_view name, int16_t& existence) {
    // The qualifier picks the free function; the bare name would find this member instead.
    existence = zebdex::fileExists(machine_.dos(), std::string(name)) ? kTrue : kFalse;
}

std::optional<FreeSpace> Library::driveFreeSpace(std::string_view drive) {
    return machine_.dos().freeSpace(driveNumber(drive));
}

DosVersion Library::dosVersion() {
    const Dos& dos = machine_.dos();
    // DOS before version 2 answers the version call with major number 0, which is reported as 1.0.
    if (dos.versionMajor() == 0) return {1, 0};
    return {dos.versionMajor(), dos.versionMinor()};
}

char Library::currentDrive() {
    return static_cast<char>('A' + machine_.dos().currentDrive());
}

std::string Library::currentDir() {
    constexpr size_t kPathArea = 64;  // with the NUL that ends the path
    return machine_.dos().currentDir().substr(0, kPathArea - 1);
}

void Library::selectDrive(std::string_view drive) {
    // An empty string gives -1 here, so the current drive stays selected, as it does for numbers
    // past Z.
    const int number = driveNumber(drive) - 1;
    if (number >= 0 && number < 26) machine_.dos().selectDrive(number);
}

bool Library::changeDir(std::string_view path) {
    return machine_.dos().changeDir(std::string(path));
}

bool Library::createDir(std::string_view path) {
    return machine_.dos().makeDir(std::string(path));
}

// Tests a directory by changing into it, then puts back the directory and the drive that were
// current.
bool Library::dirExists(std::string_view pathArg) {
    Dos& dos = machine_.dos();
    std::string path(pathArg);
    const int savedDrive = dos.currentDrive();
    if (path.size() >= 2 && path[1] == ':') {
        selectDrive(path.substr(0, 1));
        path.erase(0, 2);
    }
    bool found = false;
    try {
        // Read after the drive is selected, because DOS keeps a current directory for each drive
        // and it is this drive's that the test changes. The backslash added below makes the way
        // back start at the root.
        const std::string savedDir = dos.currentDir();
        found = dos.changeDir(path);
        dos.changeDir("\\" + savedDir);
    } catch (const DosError&) {
        // A drive that cannot be read has no such directory.
        found = false;
    }
    // Outside the try block, so that the caller's drive comes back after a failed read too.
    dos.selectDrive(savedDrive);
    return found;
}

int Library::findFirst(std::string_view pattern, int attrMask) {
    // An empty pattern starts no search and leaves search_ as it was.
    if (pattern.empty()) return -1;
    return machine_.dos().findFirst(std::string(pattern), attrMask, search_);
}

int Library::findNext() {
    return machine_.dos().findNext(search_);
}

int Library::entryAttr() {
    return search_.current.attr;
}

std::string Library::entryName() {
    // Eight characters of name, the dot and three of extension.
    constexpr size_t kNameCells = 12;
    return search_.current.name.substr(0, kNameCells);
}

uint32_t Library::entrySize() {
    return search_.current.size;
}

// A drive whose entries carry only the DOS size (no file of 4 GB there) gives that.
uint64_t Library::entryBytes() {
    return std::max<uint64_t>(search_.current.hostSize, search_.current.size);
}

DosDate Library::entryDate() {
    const uint16_t date = search_.current.date;
    // DOS packs the day in the low 5 bits, the month in the next 4 and the years since 1980 above
    // them; the result is in the order month, day, year. A value of 33 gives {1, 1, 1980}.
    return {(date >> 5) & 15, date & 31, (date >> 9) + 1980};
}

int Library::createFile(std::string_view nameArg, int attribute) {
    Dos& dos = machine_.dos();
    std::string name(nameArg);
    // A volume label is made by a service of its own, which takes the drive as a number from 0 and
    // the name without its drive prefix. Any other attribute leads to the ordinary file below.
    if (attribute == dosattr::kVolume) {
        int drive = dos.currentDrive();
        if (name.size() >= 2 && name[1] == ':') {
            drive = driveNumber(name) - 1;
            name.erase(0, 2);
        }
        return dos.createVolumeLabel(drive, name);
    }
    try {
        // Opening for output and closing at once creates the file with nothing written to it.
        TextFile file(dos, name, TextFile::Mode::Output);
        file.close();
        return 0;
    } catch (const DosError& failure) {
        // Passed on as an exception so that it reaches the caller's error handling; the other
        // failures become a returned error number.
        if (failure.code() == doserr::kDiskNotReady) throw;  // a critical error
        return createErrorOf(failure);
    }
}

}  // namespace zebdex

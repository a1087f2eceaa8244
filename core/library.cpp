#include "core/library.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <exception>

#include "core/machine/dos_error.h"
#include "core/machine/text_file.h"
#include "core/machine/whole_files.h"

namespace zebdex {

namespace {

bool isBlankCode(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

// A NUL-terminated path as the callers pass it, without its terminator.
std::string withoutNul(const std::string& path) {
    size_t end = path.find_last_not_of('\0');
    return end == std::string::npos ? std::string() : path.substr(0, end + 1);
}

// The drive number DOS derives from a drive letter: its code AND 31 (A = 1, 0 = current).
int driveNumber(const std::string& letter) {
    return letter.empty() ? 0 : static_cast<unsigned char>(letter[0]) & 31;
}

uint8_t attributeOf(int foreground, int background) {
    return static_cast<uint8_t>((background & 7) * 16 + (foreground & 16) * 8 + (foreground & 15));
}

// Writes text into the caller's storage from its first character; never makes it longer.
// Returns the number of characters written.
int16_t writeInto(std::string& storage, std::string_view text) {
    size_t n = std::min(storage.size(), text.size());
    std::copy_n(text.begin(), n, storage.begin());
    return static_cast<int16_t>(n);
}

constexpr char kMonthNames[] =
    "JanuaryFebruaryMarchAprilMayJuneJulyAugustSeptemberOctoberNovemberDecemberX";

constexpr uint8_t kRunMark = 128;
constexpr int kLongestRun = 127;

// Only page 0 of the screen memory is shown. The colour adapter keeps other pages
// elsewhere in its memory; the monochrome adapter has one page and ignores the number.
bool writesPageZero(Machine& machine, int page) {
    return page == 0 || (machine.bios().equipment & 0x30) == 0x30;
}

struct FrameStyle {
    uint8_t topLeft, horizontal, topRight, vertical, bottomLeft, bottomRight;
};

constexpr std::array<FrameStyle, 5> kFrames{{
    {' ', ' ', ' ', ' ', ' ', ' '},
    {218, 196, 191, 179, 192, 217},
    {201, 205, 187, 186, 200, 188},
    {214, 196, 183, 186, 211, 189},
    {213, 205, 184, 179, 212, 190},
}};

// DOS error numbers of the create-file service for the failures the file layer raises.
int16_t createErrorOf(const DosError& error) {
    switch (error.code()) {
        case doserr::kPathNotFound:
        case doserr::kBadFileName:
            return 3;  // path not found
        default:
            return 5;  // access denied
    }
}

// The handle the create-file service hands out: the first one after the five DOS keeps.
constexpr int16_t kFirstFreeHandle = 5;

}  // namespace

// ---- Strings ----

void upperCase(std::string& text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

void trim(std::string& text, int16_t mode, int16_t& length) {
    size_t len = text.size();
    if (mode & 2) {
        while (len > 0 && isBlankCode(text[len - 1])) --len;
    }
    if ((mode & 1) && len > 0) {
        size_t first = 0;
        while (first < len && isBlankCode(text[first])) ++first;
        if (first > 0) {
            std::copy(text.begin() + first, text.begin() + len, text.begin());
            len -= first;
        }
    }
    length = static_cast<int16_t>(len);
}

void removeChar(std::string& text, const std::string& ch, int16_t& length) {
    if (ch.empty()) {
        length = static_cast<int16_t>(text.size());
        return;
    }
    auto end = std::remove(text.begin(), text.end(), ch[0]);
    length = static_cast<int16_t>(end - text.begin());
}

void nthField(const std::string& text, const std::string& delimiter, int16_t n, int16_t& start,
              int16_t& length) {
    if (delimiter.empty()) {
        length = -1;
        return;
    }
    size_t fieldStart = 0;
    for (int k = 1; k <= n; ++k) {
        const size_t end = text.find(delimiter[0], fieldStart);
        if (k == n) {
            start = static_cast<int16_t>(fieldStart + 1);
            length =
                static_cast<int16_t>((end == std::string::npos ? text.size() : end) - fieldStart);
            return;
        }
        if (end == std::string::npos) break;
        fieldStart = end + 1;
    }
    start = static_cast<int16_t>(text.size() + 1);
    length = 0;
}

void fitText(const std::string& source, std::string& destination) {
    std::fill(destination.begin(), destination.end(), ' ');
    size_t first = source.find_first_not_of(' ');
    if (first != std::string::npos) writeInto(destination, source.substr(first));
}

void makeAttr(int16_t foreground, int16_t background, int16_t& attribute) {
    attribute = attributeOf(foreground, background);
}

void monthName(std::string& name, int16_t& length, int16_t month) {
    length = 0;
    if (month < 1 || month > 12) return;
    std::string_view names(kMonthNames);
    size_t begin = 0;
    int seen = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        if (!std::isupper(static_cast<unsigned char>(names[i]))) continue;
        if (seen == month) {
            length = writeInto(name, names.substr(begin, i - begin));
            return;
        }
        begin = i;
        ++seen;
    }
}

void packedLength(const std::string& packed, int16_t& length) {
    long total = 0;
    for (size_t i = 0; i < packed.size(); ++i) {
        uint8_t b = static_cast<uint8_t>(packed[i]);
        if (b < kRunMark) {
            total += 1;
        } else if (b > kRunMark) {
            total += 2;
        } else {
            if (i + 1 == packed.size()) {
                length = -1;
                return;
            }
            total += static_cast<uint8_t>(static_cast<uint8_t>(packed[++i]) - kRunMark);
        }
    }
    // A text that no string can hold counts as damaged too.
    length = total > 32767 ? int16_t{-1} : static_cast<int16_t>(total);
}

void unpackText(const std::string& packed, std::string& buffer) {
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
        if (plain.size() >= buffer.size()) break;
    }
    writeInto(buffer, plain);
}

std::string packText(const std::string& plain) {
    std::string packed;
    size_t i = 0;
    while (i < plain.size()) {
        if (plain[i] != ' ') {
            // Packed texts carry 7-bit characters only.
            char c = static_cast<unsigned char>(plain[i]) < kRunMark ? plain[i] : '?';
            ++i;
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

std::string trimmed(std::string text, int mode) {
    int16_t length = 0;
    trim(text, static_cast<int16_t>(mode), length);
    text.resize(static_cast<size_t>(length));
    return text;
}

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

void Library::window(int left, int top, int right, int bottom, const std::string& title, int style,
                     int options, int foreground, int background, int page) {
    if (!writesPageZero(machine_, page)) return;
    Screen& screen = machine_.screen();
    const uint8_t attr = attributeOf(foreground, background);
    const Cell shadow{' ', static_cast<uint8_t>(foreground & 15)};
    const FrameStyle& frame = kFrames[std::clamp(style, 0, 4)];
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
    if (withShadow) drawShadow(bottom + 2, left - 3, width + 2);
}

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

SavedScreen::SavedScreen(Library& lib)
    : lib_(lib), cursor_(lib.machine().screen().cursor()), unwinding_(std::uncaught_exceptions()) {
    lib_.saveScreen(screen_);
}

SavedScreen::~SavedScreen() {
    if (std::uncaught_exceptions() > unwinding_) return;
    lib_.restoreScreen(screen_);
    lib_.machine().screen().setCursor(cursor_);
}

// ---- Keyboard and machine ----

void Library::flushKeys() {
    machine_.flushKeys();
}

void Library::lockKeys(int16_t& insert, int16_t& caps, int16_t& num, int16_t& scroll) {
    const LockStates locks = machine_.locks();
    auto flag = [](bool on) { return on ? kTrue : kFalse; };
    insert = flag(machine_.insertLock());
    caps = flag(locks.caps);
    num = flag(locks.num);
    scroll = flag(locks.scroll);
}

void Library::equipment(int16_t& memory, int16_t& parallel, int16_t& serial, int16_t& game) {
    const BiosInfo bios = machine_.bios();
    // The counts as the equipment word holds them: 2 bits, 3 bits and 1 bit wide.
    memory = static_cast<int16_t>(bios.memoryKb);
    parallel = static_cast<int16_t>(bios.parallelPorts & 3);
    serial = static_cast<int16_t>(bios.serialPorts & 7);
    game = static_cast<int16_t>(bios.gamePorts != 0 ? 1 : 0);
}

void Library::videoMode(int16_t& colour) {
    colour = machine_.bios().videoMode == 7 ? kFalse : kTrue;
}

// ---- Drives, directories and files ----

void Library::fileExists(const std::string& name, int16_t& result) {
    result = zebdex::fileExists(machine_.dos(), withoutNul(name)) ? kTrue : kFalse;
}

std::optional<FreeSpace> Library::driveFreeSpace(const std::string& drive) {
    return machine_.dos().freeSpace(driveNumber(drive));
}

void Library::freeSpace(const std::string& drive, int16_t& sectorsPerCluster, int16_t& freeClusters,
                        int16_t& bytesPerSector) {
    const std::optional<FreeSpace> space = driveFreeSpace(drive);
    if (!space) {
        sectorsPerCluster = -1;
        return;
    }
    sectorsPerCluster = static_cast<int16_t>(space->sectorsPerCluster);
    freeClusters = static_cast<int16_t>(space->freeClusters);
    bytesPerSector = static_cast<int16_t>(space->bytesPerSector);
}

void Library::dosVersion(int16_t& major, int16_t& minor) {
    const Dos& dos = machine_.dos();
    major = static_cast<int16_t>(dos.versionMajor());
    minor = static_cast<int16_t>(dos.versionMinor());
    if (major == 0) {
        major = 1;
        minor = 0;
    }
}

void Library::currentDrive(std::string& text) {
    if (!text.empty()) text[0] = static_cast<char>('A' + machine_.dos().currentDrive());
}

void Library::currentDir(std::string& buffer, int16_t& length) {
    constexpr size_t kPathArea = 64;
    std::string path = machine_.dos().currentDir();
    path += '\0';
    writeInto(buffer, path);
    const size_t area = std::min(buffer.size(), kPathArea);
    const size_t nul = buffer.find('\0');
    length = static_cast<int16_t>(nul < area ? nul : std::min(area, kPathArea - 1));
}

void Library::selectDrive(const std::string& drive) {
    const int number = driveNumber(drive) - 1;
    if (number >= 0 && number < 26) machine_.dos().selectDrive(number);
}

void Library::changeDir(const std::string& path, int16_t& error) {
    error = machine_.dos().changeDir(withoutNul(path)) ? 0 : 1;
}

void Library::createDir(const std::string& path, int16_t& error) {
    error = machine_.dos().makeDir(withoutNul(path)) ? 0 : 1;
}

void Library::dirExists(const std::string& pathArg, int16_t& result) {
    Dos& dos = machine_.dos();
    std::string path = withoutNul(pathArg);
    const int savedDrive = dos.currentDrive();
    if (path.size() >= 2 && path[1] == ':') {
        selectDrive(path.substr(0, 1));
        path.erase(0, 2);
    }
    bool found = false;
    try {
        const std::string savedDir = dos.currentDir();
        found = dos.changeDir(path);
        dos.changeDir("\\" + savedDir);
    } catch (const DosError&) {
        // A drive that cannot be read has no such directory.
        found = false;
    }
    dos.selectDrive(savedDrive);
    result = found ? kTrue : kFalse;
}

void Library::findFirst(const std::string& patternArg, int16_t attrMask, int16_t& result) {
    const std::string pattern = withoutNul(patternArg);
    if (pattern.empty()) {
        result = -1;
        return;
    }
    result = static_cast<int16_t>(machine_.dos().findFirst(pattern, attrMask, search_));
}

void Library::findNext(int16_t& result) {
    result = static_cast<int16_t>(machine_.dos().findNext(search_));
}

void Library::entryAttr(int16_t& attribute) {
    attribute = search_.current.attr;
}

void Library::entryName(std::string& buffer, int16_t& length) {
    constexpr size_t kNameCells = 12;
    if (buffer.size() < kNameCells) {
        length = -1;
        return;
    }
    length = writeInto(buffer, std::string_view(search_.current.name).substr(0, kNameCells));
}

void Library::entrySize(int16_t& low, int16_t& high) {
    low = static_cast<int16_t>(search_.current.size & 0xFFFF);
    high = static_cast<int16_t>(search_.current.size >> 16);
}

// A drive whose entries carry only the DOS size (no file of 4 GB there) gives that.
void Library::entryBytes(uint64_t& bytes) {
    bytes = std::max<uint64_t>(search_.current.hostSize, search_.current.size);
}

void Library::entryDate(int16_t& month, int16_t& day, int16_t& year) {
    const uint16_t date = search_.current.date;
    day = static_cast<int16_t>(date & 31);
    month = static_cast<int16_t>((date >> 5) & 15);
    year = static_cast<int16_t>((date >> 9) + 1980);
}

void Library::createFile(const std::string& nameArg, int16_t attribute, int16_t& handle,
                         int16_t& error) {
    Dos& dos = machine_.dos();
    std::string name = withoutNul(nameArg);
    handle = 0;
    if (attribute == dosattr::kVolume) {
        int drive = dos.currentDrive();
        if (name.size() >= 2 && name[1] == ':') {
            drive = driveNumber(name) - 1;
            name.erase(0, 2);
        }
        error = static_cast<int16_t>(dos.createVolumeLabel(drive, name));
    } else {
        try {
            TextFile file(dos, name, TextFile::Mode::Output);
            file.close();
            error = 0;
        } catch (const DosError& failure) {
            if (failure.code() == doserr::kDiskNotReady) throw;  // a critical error
            error = createErrorOf(failure);
        }
    }
    if (error == 0) handle = kFirstFreeHandle;
}

// The file behind a handle is complete once created: nothing is left to close.
void Library::closeFile(int16_t) {}

}  // namespace zebdex

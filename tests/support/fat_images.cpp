/*
 * Builds FAT images by running mkfs.fat and mtools through the shell, and turns mdir's text into a
 * Listing to compare with. The image builders first write their source files to a folder beside
 * the image, then format the image and copy the files in, giving an empty path when one of those
 * tools fails. Bytes are patched directly for the partition table and for raw directory names. The
 * changer folder is made of copies of one such image, relabelled with mlabel.
 */
#include "support/fat_images.h"

#include <sys/stat.h>
#include <utime.h>

#include <array>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>

#include "support/host_files.h"

namespace zebdex::testing {

namespace fs = std::filesystem;

namespace {
// The exit status is dropped, so a command that fails simply gives whatever it printed, often an
// empty string.
std::string capture(const std::string& command) {
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return out;
    std::array<char, 4096> buffer{};
    while (size_t n = fread(buffer.data(), 1, buffer.size(), pipe.get()))
        out.append(buffer.data(), n);
    return out;
}

std::string trim(std::string text) {
    // For text of blanks alone, npos makes this erase everything, and the next line then erases
    // from 0, which is valid on an empty string.
    text.erase(0, text.find_first_not_of(' '));
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A partition table whose first entry is a FAT16 partition from offsetSectors to the end.
void writePartitionTable(const fs::path& image, int offsetSectors, int kib) {
    // Opening for both reading and writing keeps the image's contents; output alone would truncate
    // it.
    std::fstream f(image, std::ios::in | std::ios::out | std::ios::binary);
    unsigned char entry[16] = {};
    entry[4] = 0x06;
    uint32_t start = static_cast<uint32_t>(offsetSectors);
    // A KiB is two sectors of 512 bytes: 20480 KiB with the partition at sector 64 leaves 40960 -
    // 64 = 40896 sectors.
    uint32_t count = static_cast<uint32_t>(kib * 2 - offsetSectors);
    for (int i = 0; i < 4; ++i) {
        // Both numbers are stored low byte first, so a start of 64 becomes 40 00 00 00 in hex.
        entry[8 + i] = static_cast<unsigned char>(start >> (8 * i));
        entry[12 + i] = static_cast<unsigned char>(count >> (8 * i));
    }
    // The partition table starts at byte 446 of the first sector, and the signature 55 AA closes
    // that sector at 510.
    f.seekp(446);
    f.write(reinterpret_cast<const char*>(entry), sizeof entry);
    f.seekp(510);
    f.write("\x55\xAA", 2);
}
}  // namespace

// The path must not contain a single quote itself, as that would end the quoting early.
std::string quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

// The variables in front apply to a single command, so each tool needs a call of its own. MTOOLSRC
// keeps the user's own mtools settings out.
bool runTool(const std::string& command) {
    return std::system(("MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null " + command + " >/dev/null 2>&1")
                           .c_str()) == 0;
}

std::string mtoolsImage(const fs::path& image, int offsetSectors) {
    // mtools takes the offset in bytes: sector 64 becomes "@@32768".
    return offsetSectors ? image.string() + "@@" + std::to_string(offsetSectors * 512)
                         : image.string();
}

void setLocalTime(const fs::path& file, int year, int month, int day, int hour, int minute,
                  int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // Lets mktime work out whether daylight saving time holds on that date, so the hour stays the
    // local one asked for.
    tm.tm_isdst = -1;
    utimbuf times{std::mktime(&tm), std::mktime(&tm)};
    utime(file.c_str(), &times);
}

Listing mdirListing(const std::string& image, const std::string& dir) {
    Listing l;
    // LC_ALL=C keeps the wording that the parser below matches on, and -a brings hidden files such
    // as HID.SYS into the list.
    std::istringstream out(capture("MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null LC_ALL=C mdir -a -i '" +
                                   image + "' '" + dir + "' 2>/dev/null"));
    std::string line;
    bool inList = false;
    while (std::getline(out, line)) {
        if (line.rfind(" Volume in drive : is ", 0) == 0) {
            // The matched prefix is 22 characters long. Without such a line the label stays unset,
            // which differs from an empty one.
            l.label = trim(line.substr(22));
        } else if (line.rfind("Directory for ", 0) == 0) {
            inList = true;
        } else if (line.find("bytes free") != std::string::npos) {
            // mdir splits the number into groups with blanks, so the digits are joined: "1 213
            // 952" gives 1213952.
            std::string digits;
            for (char c : line)
                if (std::isdigit(static_cast<unsigned char>(c))) digits += c;
            l.freeBytes = std::stoull(digits);
        } else if (inList && line.size() > 12 && line[0] != ' ') {
            // Name and extension stand in fixed columns, 0 to 7 and 9 to 11. README.TXT of the
            // test image is stored under that key as "17 2001-02-03 15:04"; a long name after the
            // time is ignored.
            std::string base = upper(trim(line.substr(0, 8))), ext = upper(trim(line.substr(9, 3)));
            std::istringstream rest(line.substr(12));
            std::string size, date, time;
            rest >> size >> date >> time;
            if (time.size() == 4) time = "0" + time;  // mdir writes the hour without a zero
            l.entries[ext.empty() ? base : base + "." + ext] = size + " " + date + " " + time;
        }
    }
    return l;
}

fs::path makeFatImage(const fs::path& dir, const std::string& name, int kib,
                      const std::string& mkfsOptions, bool noLabel, int offsetSectors) {
    fs::path image = dir / name;
    fs::path files = dir / (name + ".files");
    fs::create_directories(files);
    writeFile(files / "README.TXT", "hello, diskette\r\n");
    // Must come before the copy, because mcopy -m carries the host file's time into the image.
    setLocalTime(files / "README.TXT", 2001, 2, 3, 15, 4);
    writeFile(files / "EMPTY.DAT", "");
    writeFile(files / "Long File Name.txt", std::string(3000, 'L'));
    writeFile(files / "HID.SYS", "hidden");
    writeFile(files / "INNER.DAT", std::string(70000, 'i'));
    writeFile(files / "LAST.TXT", "last");

    std::string label = noLabel ? "" : " -n LABEL1";
    std::string offset = offsetSectors ? " --offset=" + std::to_string(offsetSectors) : "";
    // truncate creates the file that mkfs.fat then formats. With an offset the size is passed too,
    // less the sectors in front: 20480 KiB and 64 sectors give 20448.
    bool made = runTool("truncate -s " + std::to_string(kib) + "K " + quoted(image)) &&
                runTool("mkfs.fat" + label + offset + " " + mkfsOptions + " " + quoted(image) +
                        (offsetSectors ? " " + std::to_string(kib - offsetSectors / 2) : ""));
    if (!made) return {};
    if (offsetSectors) writePartitionTable(image, offsetSectors, kib);
    std::string i = "-i '" + mtoolsImage(image, offsetSectors) + "' ";
    std::string f = files.string() + "/";
    // The order matters: GONE.TXT must be copied before it can be deleted, leaving a deleted entry
    // in the root, and SUB and DEEP must exist before files go into them. The chain stops at the
    // first failure.
    made = runTool("mcopy -m " + i + "'" + f + "README.TXT' '" + f + "EMPTY.DAT' '" + f +
                   "Long File Name.txt' '" + f + "HID.SYS' ::") &&
           runTool("mcopy -m " + i + "'" + f + "README.TXT' ::GONE.TXT") &&
           runTool("mdel " + i + "::GONE.TXT") && runTool("mattrib " + i + "+h +s ::HID.SYS") &&
           runTool("mmd " + i + "::SUB ::SUB/DEEP") &&
           runTool("mcopy -m " + i + "'" + f + "INNER.DAT' ::SUB/") &&
           runTool("mcopy -m " + i + "'" + f + "LAST.TXT' ::SUB/DEEP/");
    return made ? image : fs::path{};
}

fs::path makeDatedFatImage(const fs::path& dir, const std::string& name, const std::string& label,
                           const std::map<std::string, std::string>& files, int year, int month,
                           int day) {
    const fs::path image = dir / name;
    const fs::path source = dir / (name + ".files");
    fs::create_directories(source);
    if (!runTool("truncate -s 360K " + quoted(image)) ||
        !runTool("mkfs.fat -n " + label + " " + quoted(image)))
        return {};
    // The map is ordered by name, so the files are copied into the root in that order.
    for (const auto& [file, bytes] : files) {
        writeFile(source / file, bytes);
        setWriteTime(source / file, year, month, day);
        if (!runTool("mcopy -m -i " + quoted(image) + " " + quoted(source / file) + " ::"))
            return {};
    }
    return image;
}

bool renameRootEntry(const fs::path& image, const std::string& entry, const std::string& raw) {
    std::fstream f(image, std::ios::in | std::ios::out | std::ios::binary);
    unsigned char boot[512] = {};
    if (!f.read(reinterpret_cast<char*>(boot), sizeof boot) || entry.size() != 11 ||
        raw.size() != 11)
        return false;
    // Joins two bytes, low one first: 00 02 in hex gives 512.
    auto word = [&](int at) { return boot[at] | boot[at + 1] << 8; };
    const long bytesPerSector = word(11), reserved = word(14), fats = boot[16];
    const long rootEntries = word(17), sectorsPerFat = word(22);
    // On FAT12 and FAT16 the root directory follows the reserved sectors and the FATs: 1 reserved
    // sector and two FATs of 2 sectors put it at (1 + 2 * 2) * 512 = 2560.
    const long root = (reserved + fats * sectorsPerFat) * bytesPerSector;
    for (long n = 0; n < rootEntries; ++n) {
        char name[11];
        f.seekg(root + n * 32);
        if (!f.read(name, sizeof name)) return false;
        if (std::string(name, sizeof name) != entry) continue;
        // The read moved the position past the name, and a file stream needs a seek between
        // reading and writing. The entry's other 21 bytes stay as they were.
        f.seekp(root + n * 32);
        return static_cast<bool>(f.write(raw.data(), 11));
    }
    return false;
}

fs::path makeChangerFolder(const fs::path& dir) {
    fs::path made = makeFatImage(dir, "base.img", 360, "");
    fs::path folder = dir / "floppies";
    fs::create_directories(folder);
    for (int n = 1; n <= 3; ++n) {
        fs::path image = folder / ("disk" + std::to_string(n) + ".img");
        // copy_file throws when the target exists, so dir must not already hold these images.
        fs::copy_file(made, image);
        if (!runTool("mlabel -i " + quoted(image) + " ::DISK" + std::to_string(n))) return {};
    }
    // This copy keeps the label LABEL1, and its extension leaves it out of a *.img pattern.
    fs::copy_file(made, folder / "other.dsk");
    return folder;
}

}  // namespace zebdex::testing

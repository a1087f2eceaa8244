/*
 * One table maps each setting to its record, offset and width, and both reading and writing walk
 * it, so the two directions share one layout. Each configFile call opens the file, moves a single
 * record and closes it, so a full load or save takes four calls. The other functions serve the
 * sort and archive commands: they build the command line, check a catalog name and judge a sort by
 * its line count.
 */
#include "core/config.h"

#include <algorithm>
#include <string_view>

#include "core/library.h"
#include "core/machine/dosname.h"
#include "core/machine/random_file.h"
#include "core/machine/text_file.h"
#include "core/machine/whole_files.h"

namespace zebdex {

const char kConfigFileName[] = "ZEBDEX.CFG";

namespace {

// One field of a record: its offset, width, the value it holds, and whether it is a flag
// (read as stored) or text (trimmed of codes 0-32 at both ends when read).
struct ConfigField {
    int record;
    int offset;
    int width;
    std::string Config::*value;
    bool flag;
};

constexpr ConfigField kFields[] = {
    {1, 0, 12, &Config::archiveDate, false},    {1, 12, 8, &Config::archiveTime, false},
    {1, 20, 1, &Config::catalogUnsorted, true}, {1, 21, 1, &Config::userListUnsorted, true},
    {2, 0, 64, &Config::bbsPath, false},        {3, 0, 64, &Config::archivePath, false},
    {4, 0, 16, &Config::archiver, false},       {4, 16, 16, &Config::unarchiver, false},
    {4, 32, 8, &Config::catalogName, false},    {4, 40, 8, &Config::sortUtility, false},
    {4, 48, 4, &Config::sortParm1, false},      {4, 52, 4, &Config::sortParm2, false},
    {4, 56, 4, &Config::sortParm3, false},      {4, 60, 4, &Config::sortParm4, false},
};

void readRecord(std::string bytes, Config& config, int record) {
    // Filling up to 64 bytes keeps every substr below in range. In a short record the added NULs
    // are trimmed from text, but a missing flag comes back as a NUL, not as "0".
    bytes.resize(kConfigRecordLength, '\0');
    for (const ConfigField& f : kFields) {
        if (f.record != record) continue;
        std::string text = bytes.substr(f.offset, f.width);
        config.*f.value = f.flag ? text : trimmed(text);
    }
}

std::string recordBytes(const Config& config, int record) {
    // Bytes no field covers are blanks.
    std::string bytes(kConfigRecordLength, ' ');
    for (const ConfigField& f : kFields) {
        if (f.record == record)
            bytes.replace(f.offset, f.width, padRight(config.*f.value, f.width));
    }
    return bytes;
}

}  // namespace

void configFile(Dos& dos, Config& config, int operation, int record, std::string& marker) {
    // Set ahead of the step it names, so a DosError from opening leaves CONFIG.FILE for the trap
    // to report.
    marker = "CONFIG.FILE";
    RandomFile file(dos, kConfigFileName, kConfigRecordLength);
    bool known = record >= 1 && record <= 4;
    if (operation == kConfigRead) {
        marker = "CONFIG.READ";
        if (known) readRecord(file.get(record), config, record);
    } else {
        marker = "CONFIG.WRITE";
        if (known) file.put(record, recordBytes(config, record));
    }
    file.close();
}

namespace {
long countLines(Dos& dos, const std::string& name) {
    TextFile file(dos, name, TextFile::Mode::Input);
    long lines = 0;
    for (std::string_view run; file.nextLines(run);) {
        size_t pos = 0;
        for (std::string_view line; nextLineIn(run, pos, line);) ++lines;
    }
    return lines;
}
}  // namespace

int sortOutputError(Dos& dos, const std::string& input, const std::string& output) {
    constexpr int kTooLong = 63;
    if (!fileExists(dos, output)) return doserr::kFileNotFound;
    const long sorted = countLines(dos, output), unsorted = countLines(dos, input);
    if (sorted < unsorted) return doserr::kInputPastEnd;
    // Only counts are compared: for 10 lines in, 9 out gives 62, 11 gives 63 and 10 gives 0,
    // whatever their order.
    return sorted > unsorted ? kTooLong : 0;
}

bool isCatalogName(const std::string& name) {
    const size_t end = name.find_last_not_of(' ');
    // An empty or all-blank name has no last non-blank and is refused; "ABC  " is checked as ABC.
    return end != std::string::npos &&
           std::all_of(name.begin(), name.begin() + end + 1, isDosNameChar);
}

std::string sortCommand(const Config& config, const std::string& input, const std::string& output) {
    return config.sortUtility + " " + config.sortParm1 + " " + input + " " + config.sortParm2 +
           " " + output;
}

}  // namespace zebdex

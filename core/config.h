// ZEBDEX.CFG: four records of 64 bytes, read and written one record at a time.
#pragma once

#include <cstdint>
#include <string>

#include "core/machine/dos.h"

namespace zebdex {

struct Config {
    // record 1
    std::string archiveDate;       // 12
    std::string archiveTime;       // 8
    std::string catalogUnsorted;   // 1, "0"/"1", read unchanged
    std::string userListUnsorted;  // 1, read unchanged
    // record 2 and 3
    std::string bbsPath;      // 64
    std::string archivePath;  // 64
    // record 4
    std::string archiver;     // 16
    std::string unarchiver;   // 16
    std::string catalogName;  // 8
    std::string sortUtility;  // 8
    std::string sortParm1;    // 4
    std::string sortParm2;    // 4
    std::string sortParm3;    // 4
    std::string sortParm4;    // 4
};

constexpr int kConfigRead = 0;
constexpr int kConfigWrite = 1;
constexpr int kConfigRecordLength = 64;
extern const char kConfigFileName[];  // "ZEBDEX.CFG"

// CONFIG.FILE: opens ZEBDEX.CFG (creating it), reads or writes one record (1-4; any other
// number does nothing) and closes it. Sets the routine marker to CONFIG.FILE, then
// CONFIG.READ or CONFIG.WRITE. File failures are raised as DosError.
void configFile(Dos& dos, Config& config, int operation, int record, std::string& marker);

// The catalog name names the archive NAME.ARC and goes into the archiver's command line, so
// it must be a DOS file name without its extension: a blank would split the command, a
// wildcard would make it name other catalogs' archives, and a redirection or a path would
// reach other files. Trailing blanks do not count. Names typed and names read back from a
// file (ZEBDEX.CFG, ZEBLIB.DAT) are held to it alike.
bool isCatalogName(const std::string& name);

// The sort command line: utility, parameter 1, input, parameter 2, output, one blank apart.
std::string sortCommand(const Config& config, const std::string& input, const std::string& output);

// How the sort utility's output compares with its input: 0 when it holds as many lines,
// 53 when it is missing (the utility did not run), 62 when it is short, 63 when long.
int sortOutputError(Dos& dos, const std::string& input, const std::string& output);

}  // namespace zebdex

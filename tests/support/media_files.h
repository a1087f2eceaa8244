// Discs and archives made by the real tools of Debian (genisoimage, xorriso, zip, 7z, tar,
// lha, gcab) from one tree of files, what their own listing tools (isoinfo, unzip -Z, 7z l,
// tar tv) say of them, and the same listing read through a drive. Dates and times are local:
// the tests using these run in UTC (utcForTheTest) so that no listing depends on the zone.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/machine/dos.h"

namespace zebdex::testing {

// Sets TZ=UTC for this test process and the tools it runs.
void utcForTheTest();

// A tree of files in dir/name: README.TXT, HIDDEN.TXT, NOEXT, mixed.txt, "Long File
// Name.txt", SUB/INNER.DAT (7000 bytes), SUB/DEEP/LAST.TXT, every one dated 2001-02-03
// 15:04:06 local time.
std::filesystem::path makeMediaFiles(const std::filesystem::path& dir, const std::string& name);

// One entry as a listing tool shows it: its path from the root ("/" between names).
struct ListedMember {
    std::string path;
    bool directory = false;
    bool hidden = false;
    uint64_t size = 0;
    std::string date;  // YYYY-MM-DD
    std::string time;  // HH:MM:SS, empty where the tool shows none
};

std::vector<ListedMember> isoinfoListing(const std::filesystem::path& image);
std::string isoinfoVolumeId(const std::filesystem::path& image);
std::vector<ListedMember> zipinfoListing(const std::filesystem::path& archive);
std::vector<ListedMember> sevenZipListing(const std::filesystem::path& archive);
std::vector<ListedMember> tarListing(const std::filesystem::path& archive);

// DOS path ("SUB\INNER.DAT") -> "size date time" ("<DIR>" for a directory; the time left out
// when withTime is false); attribute "H" appended for a hidden entry.
using TreeListing = std::map<std::string, std::string>;
// A tool's listing in those terms: each directory's names given DOS names by the suite's
// rule, the directories implied by paths included.
TreeListing dosTreeOf(const std::vector<ListedMember>& members, bool withTime);
// All of a drive read through DOS (drive 0 = A), every directory, with every attribute.
TreeListing driveTree(Dos& dos, int drive, bool withTime);

// Runs a shell command line in dir; true when it exits with 0.
bool runIn(const std::filesystem::path& dir, const std::string& command);

}  // namespace zebdex::testing

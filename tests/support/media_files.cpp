/*
 * Builds a small dated file tree, turns the printed listings of isoinfo, unzip, 7z and tar into
 * ListedMember records, and brings both those records and a drive read through DOS into one
 * comparable map. A tool's output is split into lines, matched by a row pattern or by line
 * prefixes, and then dosTreeOf gives the members DOS paths and text values. driveTree reaches the
 * same kind of map by searching the drive with walk. The two sides format sizes, dates and flags
 * separately, so a change to the text on one side needs the same change on the other.
 */
#include "support/media_files.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <regex>
#include <set>
#include <sstream>

#include "core/machine/dosname.h"
#include "support/fat_images.h"
#include "support/host_files.h"
#include "support/run_program.h"

namespace zebdex::testing {

namespace fs = std::filesystem;

namespace {
constexpr int kEverything = 0x37;  // every attribute but the label's

std::string twoDigits(int n) {
    return (n < 10 ? "0" : "") + std::to_string(n);
}

// Finds the name's offset in the packed string and divides by three: "Feb" is at 3, so 3 / 3 + 1
// gives "02". The name must be one of these twelve spellings, since a failed find is not checked.
std::string monthNumber(const std::string& name) {
    static const std::string months = "JanFebMarAprMayJunJulAugSepOctNovDec";
    return twoDigits(static_cast<int>(months.find(name) / 3) + 1);
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The exit status and the error output are dropped, so a tool that fails shows up as missing
// entries in the listing, not as an error here.
std::string output(const std::vector<std::string>& argv) {
    return runProgram(argv).out;
}

// Adds one directory to out, then calls itself for its subdirectories. dir is either empty or ends
// in a backslash, and the drive is passed apart from it so that the keys of out carry no drive
// letter.
void walk(Dos& dos, const std::string& drive, const std::string& dir, bool withTime,
          TreeListing& out) {
    SearchState s;
    std::vector<std::string> subs;
    for (int r = dos.findFirst(drive + dir + "*.*", kEverything, s); r == 0; r = dos.findNext(s)) {
        // e refers into the search state, which findNext is given again, so whatever is needed
        // after this round is copied out.
        const DirEntry& e = s.current;
        if (e.name == "." || e.name == "..") continue;
        std::string value;
        if (e.attr & dosattr::kDirectory) {
            value = "<DIR>";
            subs.push_back(e.name);
        } else {
            // A non-zero hostSize wins over size. The date packs the year from 1980 in the top
            // seven bits, then four bits of month and five of day: 0x2A43 gives 21, 2 and 3, hence
            // 2001-02-03.
            value = std::to_string(e.hostSize ? e.hostSize : e.size) + " " +
                    std::to_string((e.date >> 9) + 1980) + "-" + twoDigits((e.date >> 5) & 15) +
                    "-" + twoDigits(e.date & 31);
            // Seconds are kept in units of two: 0x7883 gives hour 15, minute 4 and 3 * 2 = 6
            // seconds, hence 15:04:06. Odd seconds cannot come back from here.
            if (withTime)
                value += " " + twoDigits(e.time >> 11) + ":" + twoDigits((e.time >> 5) & 63) + ":" +
                         twoDigits((e.time & 31) * 2);
        }
        if (e.attr & dosattr::kHidden) value += " H";
        out[dir + e.name] = value;
    }
    // Descending waits until this directory's search has run to its end, so searches of two levels
    // never overlap.
    for (const std::string& sub : subs) walk(dos, drive, dir + sub + "\\", withTime, out);
}
}  // namespace

// The environment carries the zone to the tools started later, while tzset makes the C library of
// this process take it up at once.
void utcForTheTest() {
    setenv("TZ", "UTC", 1);
    tzset();
}

// The && keeps the command from running in the wrong directory when the cd fails.
bool runIn(const fs::path& dir, const std::string& command) {
    return runTool("cd " + quoted(dir) + " && " + command);
}

fs::path makeMediaFiles(const fs::path& dir, const std::string& name) {
    fs::path root = dir / name;
    fs::create_directories(root / "SUB" / "DEEP");
    const std::pair<const char*, std::string> files[] = {
        {"README.TXT", "hello, medium\r\n"},
        {"HIDDEN.TXT", "hidden\r\n"},
        {"NOEXT", "no extension"},
        {"mixed.txt", "lower case"},
        {"Long File Name.txt", std::string(3000, 'L')},
        {"SUB/INNER.DAT", std::string(7000, 'i')},
        {"SUB/DEEP/LAST.TXT", "last"},
    };
    for (const auto& [path, bytes] : files) {
        writeHostFile(root / path, bytes);
        setLocalTime(root / path, 2001, 2, 3, 15, 4, 6);
    }
    // Directories are dated after all files are written, because creating an entry in a directory
    // renews its modification time.
    for (const char* sub : {"SUB/DEEP", "SUB"}) setLocalTime(root / sub, 2001, 2, 3, 15, 4, 6);
    return root;
}

// Follows isoinfo's output as a sequence: a heading sets the directory, and the rows after it
// belong there until the next heading. The time stays empty, so these members suit dosTreeOf with
// withTime false.
std::vector<ListedMember> isoinfoListing(const fs::path& image) {
    // d---------   0    0    0            2048 Feb  3 2001 [     23 02]  SUB
    static const std::regex row(
        R"(^([d-])\S*\s+\d+\s+\d+\s+\d+\s+(\d+)\s+(\w{3})\s+(\d+)\s+(\d{4})\s+\[\s*\d+\s+([0-9A-Fa-f]+)\]?\s+(.*?)\s*$)");
    std::vector<ListedMember> out;
    std::string dir;
    for (const std::string& line : lines(output({"isoinfo", "-l", "-i", image.string()}))) {
        if (line.rfind("Directory listing of /", 0) == 0) {
            // The 22 characters dropped include the leading slash, so the root becomes "" and
            // "/SUB/" becomes "SUB/", ready to be put before a name.
            dir = line.substr(22);
            continue;
        }
        std::smatch m;
        if (!std::regex_match(line, m, row)) continue;
        std::string name = m[7];
        if (name == "." || name == "..") continue;
        // "NOEXT.;1" becomes "NOEXT." here and "NOEXT" on the next line; a name without ";" is
        // kept whole, as find then returns npos.
        name = name.substr(0, name.find(';'));  // the version dropped, then a trailing dot
        if (!name.empty() && name.back() == '.') name.pop_back();
        ListedMember e;
        e.path = dir + name;
        // isoinfo prints flags with the top bit (more extents follow) as a sign-extended
        // byte, cut off: only two digits are the flags themselves.
        std::string flags = m[6];
        e.directory = m[1] == "d";
        // The lowest flag bit marks a hidden entry: "02" is a plain directory, "03" a hidden one.
        // The size test comes first so that a cut-off value is never converted.
        e.hidden = flags.size() == 2 && (std::stoul(flags, nullptr, 16) & 1);
        e.size = std::stoull(m[2]);
        e.date = m[5].str() + "-" + monthNumber(m[3]) + "-" + twoDigits(std::stoi(m[4]));
        // The records of a file of several extents are one file of their summed size.
        if (!out.empty() && out.back().path == e.path)
            out.back().size += e.size;
        else
            out.push_back(e);
    }
    return out;
}

// Returns what follows the label on the first matching line, or an empty string when no line has
// it.
std::string isoinfoVolumeId(const fs::path& image) {
    for (const std::string& line : lines(output({"isoinfo", "-d", "-i", image.string()})))
        if (line.rfind("Volume id: ", 0) == 0) return line.substr(11);
    return {};
}

std::vector<ListedMember> zipinfoListing(const fs::path& archive) {
    // -rw-r--r--  3.0 unx       15 tx stor 20010203.150406 SUB/INNER.DAT
    static const std::regex row(
        R"(^([d-])\S+\s+\S+\s+\S+\s+(\d+)\s+\S+\s+\S+\s+(\d{4})(\d\d)(\d\d)\.(\d\d)(\d\d)(\d\d)\s(.*)$)");
    std::vector<ListedMember> out;
    for (const std::string& line : lines(output({"unzip", "-Z", "-T", archive.string()}))) {
        std::smatch m;
        // The header and total lines do not fit the pattern and fall out here.
        if (!std::regex_match(line, m, row)) continue;
        ListedMember e;
        e.path = m[9];
        e.directory = m[1] == "d";
        // Directory names end in "/" in the archive; without it the path equals the one dosTreeOf
        // builds from its parts.
        if (e.directory && !e.path.empty() && e.path.back() == '/') e.path.pop_back();
        e.size = std::stoull(m[2]);
        e.date = m[3].str() + "-" + m[4].str() + "-" + m[5].str();
        e.time = m[6].str() + ":" + m[7].str() + ":" + m[8].str();
        out.push_back(e);
    }
    return out;
}

// Gathers an entry over several lines: "Path = " opens one and hands over the one before it, and
// the other prefixes fill in the open one.
std::vector<ListedMember> sevenZipListing(const fs::path& archive) {
    std::vector<ListedMember> out;
    std::optional<ListedMember> e;
    bool started = false;  // past the archive's own block
    for (const std::string& line : lines(output({"7z", "l", "-slt", archive.string()}))) {
        // The archive's own block also has a "Path = " line, which would count as a member if
        // reading began before the dashes.
        if (line == "----------") started = true;
        if (!started) continue;
        if (line.rfind("Path = ", 0) == 0) {
            if (e) out.push_back(*e);
            e = ListedMember{};
            e->path = line.substr(7);
        } else if (e && line.rfind("Size = ", 0) == 0) {
            e->size = std::stoull(line.substr(7));
        } else if (e && line.rfind("Modified = ", 0) == 0 && line.size() >= 30) {
            // The date takes positions 11 to 20 and the time 22 to 29, hence the minimum of 30; an
            // empty date is passed over and fractions of a second are cut off.
            e->date = line.substr(11, 10);
            e->time = line.substr(22, 8);
        } else if (e && line.rfind("Folder = +", 0) == 0) {
            e->directory = true;
        } else if (e && line.rfind("Attributes = ", 0) == 0) {
            e->directory = e->directory || line.substr(13, 1) == "D";
        }
    }
    // No further "Path = " line follows the last entry, so it is handed over here.
    if (e) out.push_back(*e);
    return out;
}

std::vector<ListedMember> tarListing(const fs::path& archive) {
    // -rw-r--r-- root/root      7000 2001-02-03 15:04:06 SUB/INNER.DAT
    static const std::regex row(
        R"(^([d-])\S+\s+\S+\s+(\d+)\s+(\d{4}-\d\d-\d\d)\s+(\d\d:\d\d:\d\d)\s(.*)$)");
    std::vector<ListedMember> out;
    for (const std::string& line : lines(output({"tar", "tvf", archive.string(), "--full-time"}))) {
        std::smatch m;
        if (!std::regex_match(line, m, row)) continue;
        ListedMember e;
        e.path = m[5];
        if (e.path.rfind("./", 0) == 0) e.path = e.path.substr(2);
        e.directory = m[1] == "d";
        if (!e.path.empty() && e.path.back() == '/') e.path.pop_back();
        e.size = std::stoull(m[2]);
        e.date = m[3];
        e.time = m[4];
        // The root's own entry, "./" or ".", is dropped. An empty directory path would make
        // dosTreeOf list the root inside itself without end.
        if (!e.path.empty() && e.path != ".") out.push_back(e);
    }
    return out;
}

TreeListing dosTreeOf(const std::vector<ListedMember>& members, bool withTime) {
    // Each directory's names, then their DOS names by the suite's rule.
    std::map<std::string, std::set<std::string>> names;  // host directory -> names
    std::map<std::string, const ListedMember*> byPath;
    for (const ListedMember& m : members) {
        // The pointers lead into the caller's vector, which outlives them; of two members with one
        // path, the later counts.
        byPath[m.path] = &m;
        std::string path = m.path;
        // Enters each part of the path under its parent: "SUB/DEEP/LAST.TXT" puts LAST.TXT under
        // "SUB/DEEP", DEEP under "SUB" and, after the loop, SUB under "". The sets drop the
        // repeats that siblings cause.
        for (size_t slash = path.rfind('/'); slash != std::string::npos; slash = path.rfind('/')) {
            names[path.substr(0, slash)].insert(path.substr(slash + 1));
            path = path.substr(0, slash);
        }
        names[""].insert(path);
    }
    TreeListing out;
    std::function<void(const std::string&, const std::string&)> list = [&](const std::string& host,
                                                                           const std::string& dos) {
        std::vector<std::string> hostNames(names[host].begin(), names[host].end());
        // A whole directory is converted in one call, and the result at i must belong to
        // hostNames[i].
        std::vector<std::string> dosNames = dosNamesFor(hostNames);
        for (size_t i = 0; i < hostNames.size(); ++i) {
            std::string hostPath = host.empty() ? hostNames[i] : host + "/" + hostNames[i];
            std::string dosPath = dos + dosNames[i];
            auto m = byPath.find(hostPath);
            // A path that no member has came from the parts of a longer one, so it must be a
            // directory.
            bool directory = m == byPath.end() || m->second->directory;
            std::string value;
            if (directory) {
                value = "<DIR>";
                list(hostPath, dosPath + "\\");
            } else {
                value = std::to_string(m->second->size) + " " + m->second->date;
                if (withTime) value += " " + m->second->time;
            }
            if (m != byPath.end() && m->second->hidden) value += " H";
            out[dosPath] = value;
        }
    };
    list("", "");
    return out;
}

TreeListing driveTree(Dos& dos, int drive, bool withTime) {
    TreeListing out;
    // Drive 2 gives "C:\".
    walk(dos, std::string(1, static_cast<char>('A' + drive)) + ":\\", "", withTime, out);
    return out;
}

}  // namespace zebdex::testing

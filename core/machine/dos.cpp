/*
 * Resolves DOS paths to a mounted drive, a directory on it and a last name, then leaves the actual
 * work to that drive object. The constructor mounts one drive object per mapping and settles the
 * current drive and directory. Services such as hostPath and openFile then go through
 * Impl::locate, which splits the text with parsePath, checks that the drive is ready and lets
 * Impl::walk step through the directories. The current drive and the directory per drive are the
 * state they share. Failures come back as DosError, as false or as a DOS result number, depending
 * on the service.
 */
#include "core/machine/dos.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "core/machine/dos_error.h"
#include "core/machine/dosname.h"
#include "core/machine/drives/host_drive.h"
#include "core/machine/drives/medium_drive.h"

namespace fs = std::filesystem;

namespace zebdex {

namespace {
constexpr int kDrives = 26;
// Compared with what currentDir returns, so the drive letter and the leading backslash do not
// count.
constexpr size_t kLongestDir = 63;  // characters of a DOS current directory
// Results of the directory search.
constexpr int kFound = 0;
constexpr int kNoFile = 2;
constexpr int kNoPath = 3;
// What findNext returns at the end of a search; findFirst turns it into kNoFile when not even one
// entry matched.
constexpr int kNoMoreFiles = 18;
// Results of the label services.
constexpr int kAccessDenied = 5;
constexpr int kInvalidData = 13;
constexpr int kNotReady = 21;

// Drive 2 gives "C:". There is no range check, so the caller passes 0 to 25.
std::string driveName(int drive) {
    return std::string(1, static_cast<char>('A' + drive)) + ":";
}

// A DOS path taken apart: drive, whether it starts at the root, its components.
struct ParsedPath {
    int drive = -1;  // -1: the current drive
    bool absolute = false;
    std::vector<std::string> parts;
    bool trailingSeparator = false;
};

bool isSeparator(char c) {
    return c == '\\' || c == '/';
}

// Splits the text without looking at any drive. Trailing NUL bytes go first, and doubled
// separators leave no empty part: "d:\A\\B\" gives drive 3, absolute, the parts A and B, and a
// trailing separator. "D:X" is relative to the current directory of D:.
ParsedPath parsePath(std::string_view text) {
    while (!text.empty() && text.back() == '\0') text.remove_suffix(1);
    ParsedPath p;
    // The cast matters because isalpha and toupper are undefined for negative char values, which
    // bytes above 0x7F can be.
    if (text.size() >= 2 && text[1] == ':' && std::isalpha(static_cast<unsigned char>(text[0]))) {
        p.drive = std::toupper(static_cast<unsigned char>(text[0])) - 'A';
        text.remove_prefix(2);
    }
    p.absolute = !text.empty() && isSeparator(text[0]);
    p.trailingSeparator = !text.empty() && isSeparator(text.back());
    std::string part;
    for (char c : text) {
        if (isSeparator(c)) {
            if (!part.empty()) p.parts.push_back(std::move(part));
            // A moved-from string has an unspecified value, so it is cleared before the next part
            // is collected.
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) p.parts.push_back(std::move(part));
    return p;
}

bool isValidLabel(const std::string& label) {
    return !label.empty() && label.size() <= 11 &&
           std::all_of(label.begin(), label.end(), isLabelChar);
}

// A pattern is a changer, a regular file a medium (a disk image, a disc, an archive),
// anything else a host directory.
std::unique_ptr<Drive> makeDrive(const DriveMapping& m) {
    // Tested before stat, since a pattern stands for a set of images and need not be the name of a
    // file.
    if (MediaChanger::isPattern(m.host)) return std::make_unique<MediaChanger>(m.host);
    struct stat st {};
    // stat follows symbolic links, so a link to a disk image counts as a medium too.
    if (stat(m.host.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        return std::make_unique<MediumDrive>(m.host);
    // A path that stat cannot reach also ends here, so a mapping gets its drive object even when
    // its host path is missing. The label of the map is used for this kind of drive only.
    return std::make_unique<HostDrive>(m.host, m.label);
}
}  // namespace

// The drives and what they share. drives and mounted are filled together and hold the same
// letters. current may be a letter that is not mapped, because selectDrive checks only the range.
// A drive without an entry in dirs is at its root.
struct Dos::Impl {
    DriveMap drives;
    std::map<int, std::unique_ptr<Drive>> mounted;
    int current = kDriveC;
    std::map<int, DirPath> dirs;  // the drive's own names from its root

    // Gives nullptr both for an unmapped drive and for one that is not ready; the pointer stays
    // owned by mounted.
    Drive* ready(int drive) const {
        auto it = mounted.find(drive);
        return it != mounted.end() && it->second->ready() ? it->second.get() : nullptr;
    }
    Drive& readyOrThrow(int drive, const std::string& name) const {
        Drive* d = ready(drive);
        if (!d) throw DosError(doserr::kDiskNotReady, name);
        return *d;
    }
    int driveOf(const ParsedPath& p) const { return p.drive < 0 ? current : p.drive; }
    Drive& drive(int n) const { return *mounted.at(n); }

    // Steps into a sub-directory (or "." / ".."); false when there is none of that name, or
    // it may not be entered. ".." stops at the root, as on DOS.
    bool enterDir(int drive, DirPath& comps, const std::string& name) const {
        if (name == ".") return true;
        if (name == "..") {
            if (!comps.empty()) comps.pop_back();
            return true;
        }
        // mounted.at throws std::out_of_range for an unmapped letter, so callers check the drive
        // before they walk. The name kept is the one the drive returns, not the one the program
        // typed.
        auto own = mounted.at(drive)->subDir(comps, name);
        if (!own) return false;
        comps.push_back(*own);
        return true;
    }

    // The directory components reached by the given parts from the path's start.
    DirPath walk(int drive, const ParsedPath& p, size_t count, const std::string& name) const {
        DirPath comps;
        // A relative path starts from the drive's own current directory, or from its root when
        // none is recorded.
        if (!p.absolute) comps = dirs.count(drive) ? dirs.at(drive) : comps;
        for (size_t i = 0; i < count; ++i)
            if (!enterDir(drive, comps, p.parts[i])) throw DosError(doserr::kPathNotFound, name);
        return comps;
    }

    // Resolves a DOS path to its drive, directory and the drive's own name of its last part
    // (empty when the path names a directory itself).
    struct Location {
        int drive;
        DirPath comps;
        std::string leaf;
        bool leafExists = false;
    };
    // For "D:\SUB\NEW.TXT" it walks SUB and looks up NEW.TXT there. If the drive has no such entry
    // but the name is valid, leaf is the upper-cased name and leafExists stays false, which lets
    // callers create it.
    Location locate(const std::string& dosPath) const {
        ParsedPath p = parsePath(dosPath);
        Location loc{driveOf(p), {}, {}};
        Drive& d = readyOrThrow(loc.drive, dosPath);
        // These forms can only mean a directory, so every part is walked and leaf stays empty:
        // "C:\A\.." ends at the root.
        bool lastIsDir = p.parts.empty() || p.trailingSeparator || p.parts.back() == "." ||
                         p.parts.back() == "..";
        loc.comps = walk(loc.drive, p, lastIsDir ? p.parts.size() : p.parts.size() - 1, dosPath);
        if (lastIsDir) return loc;
        const std::string& last = p.parts.back();
        std::optional<std::string> own;
        try {
            own = d.entry(loc.comps, last);
        } catch (const DosError& e) {
            // Raised again with the whole path as the program gave it, because the drive was
            // handed only the last part.
            throw DosError(e.code(), dosPath);
        }
        if (own) {
            loc.leaf = *own;
            loc.leafExists = true;
        } else if (isValidDosName(last)) {
            loc.leaf = upperAscii(last);
        } else {
            throw DosError(doserr::kBadFileName, dosPath);
        }
        return loc;
    }

    // Builds the path without a leading backslash, empty for the root. prefix grows along with it
    // because the drive needs the parent directory, in its own names, to give the DOS name of a
    // component.
    std::string dosDir(int drive, const DirPath& comps) const {
        std::string out;
        DirPath prefix;
        for (const auto& c : comps) {
            if (!out.empty()) out += '\\';
            out += mounted.at(drive)->dosName(prefix, c);
            prefix.push_back(c);
        }
        return out;
    }
};

DriveMap Dos::parseDriveMap(const std::string& mapText) {
    // C: is the host root until an entry for C overrides it; when a letter comes twice, the later
    // entry wins.
    DriveMap map{{kDriveC, {"/", {}}}};
    size_t start = 0;
    // With start one past the last separator, the loop ends once start exceeds the size; an empty
    // text runs it once and adds nothing.
    while (start <= mapText.size()) {
        size_t end = mapText.find(';', start);
        if (end == std::string::npos) end = mapText.size();
        std::string entry = mapText.substr(start, end - start);
        start = end + 1;
        entry.erase(0, entry.find_first_not_of(" \t"));
        entry.erase(entry.find_last_not_of(" \t") + 1);
        if (entry.empty()) continue;
        if (entry.size() < 3 || entry[1] != '=' ||
            !std::isalpha(static_cast<unsigned char>(entry[0])))
            throw std::invalid_argument("ZEBDEX_DRIVES: not LETTER=DIRECTORY[:LABEL]: " + entry);
        int drive = std::toupper(static_cast<unsigned char>(entry[0])) - 'A';
        std::string host = entry.substr(2);
        std::optional<std::string> label;
        // The last colon splits off the label: "D=/home/me:MYDISK" gives the host /home/me and the
        // label MYDISK. A colon with nothing after it is an empty label and is rejected.
        if (size_t colon = host.rfind(':'); colon != std::string::npos) {
            label = upperAscii(host.substr(colon + 1));
            host.erase(colon);
            if (!isValidLabel(*label))
                throw std::invalid_argument("ZEBDEX_DRIVES: bad volume label: " + entry);
        }
        // Reached by an entry such as "A=:DISK", which has a label but no path before it.
        if (host.empty()) throw std::invalid_argument("ZEBDEX_DRIVES: no directory: " + entry);
        map[drive] = DriveMapping{fs::absolute(host), label};
    }
    return map;
}

std::unique_ptr<Dos> Dos::fromEnvironment() {
    const char* mapText = std::getenv("ZEBDEX_DRIVES");
    DriveMap drives = parseDriveMap(mapText ? mapText : "");
    fs::path start = fs::current_path();
    // C: when it holds the start directory, else the drive that holds it most closely.
    int current = kDriveC;
    // Length of the longest root so far that holds the start directory. With D=/home and
    // E=/home/me, a start in /home/me/src picks E, as 8 is greater than 5.
    size_t best = 0;
    for (const auto& [drive, m] : drives) {
        std::error_code ec;
        fs::path root = fs::weakly_canonical(m.host, ec);
        if (ec || !isInsideDir(start, root)) continue;
        if (drive == kDriveC) {
            current = kDriveC;
            break;
        }
        if (root.native().size() > best) {
            best = root.native().size();
            current = drive;
        }
    }
    return std::make_unique<Dos>(std::move(drives), current, start);
}

// Mounts the drives, then places the start directory on the current drive if that drive's host
// directory holds it; otherwise the drive begins at its root.
Dos::Dos(DriveMap drives, int currentDrive, const fs::path& startDir) : impl_(new Impl) {
    for (auto& [drive, m] : drives) {
        std::error_code ec;
        fs::path canonical = fs::weakly_canonical(m.host, ec);
        // Made canonical before the drive is mounted, so that the drive and the comparison with
        // the canonical start directory below use the same path. If that fails, the host path
        // stays as given.
        if (!ec) m.host = canonical;
        impl_->mounted[drive] = makeDrive(m);
    }
    impl_->drives = std::move(drives);
    impl_->current = std::clamp(currentDrive, 0, kDrives - 1);
    auto it = impl_->drives.find(impl_->current);
    std::error_code ec;
    fs::path start = fs::weakly_canonical(startDir, ec);
    if (it != impl_->drives.end() && !ec && isInsideDir(start, it->second.host)) {
        DirPath comps;
        // When the start directory is the drive's root, the relative path is ".", which is no
        // component.
        for (const auto& part : start.lexically_relative(it->second.host))
            if (part != ".") comps.push_back(part.string());
        impl_->dirs[impl_->current] = comps;
    }
    // Comes last because currentDir needs the mounted drive and its directory. It measures the DOS
    // names, which may differ in length from the host names.
    if (currentDir().size() > kLongestDir) substituteStartDrive(start);
}

// DOS holds a current directory of at most 63 characters, and the programs build their
// paths from it. A start directory deeper than that is reached through a drive of its
// own, as SUBST gives one: the last free letter, whose root is the start directory,
// becomes the current drive. The start directory's own drive keeps its current directory.
void Dos::substituteStartDrive(const fs::path& start) {
    for (int drive = kDrives - 1; drive > kDriveC; --drive) {
        // If every letter from D to Z is taken, the loop ends and nothing changes.
        if (impl_->drives.count(drive)) continue;
        DriveMapping mapping{start, {}};
        // The drive is made first, since the mapping is moved into the map on the next line.
        impl_->mounted[drive] = makeDrive(mapping);
        impl_->drives[drive] = std::move(mapping);
        impl_->current = drive;
        return;
    }
}

// Defined here because destroying the unique_ptr needs the complete Impl, which the header only
// declares.
Dos::~Dos() = default;

int Dos::currentDrive() const {
    return impl_->current;
}

// A number outside 0 to 25 is ignored, so a caller checks currentDrive to see whether the change
// took place.
void Dos::selectDrive(int drive) {
    if (drive >= 0 && drive < kDrives) impl_->current = drive;
}

std::vector<std::string> Dos::unreachableMappings() const {
    std::vector<std::string> problems;
    for (const auto& [drive, m] : impl_->drives) {
        // A changer's pattern needs its directory; every other mapping its path.
        const fs::path& path = MediaChanger::isPattern(m.host) ? m.host.parent_path() : m.host;
        struct stat st {};
        if (stat(path.c_str(), &st) == 0) continue;
        problems.push_back(std::string(1, static_cast<char>('A' + drive)) + ": is mapped to " +
                           m.host.string() + ", which cannot be reached (" + std::strerror(errno) +
                           "): the drive will answer not ready");
    }
    return problems;
}

bool Dos::driveMapped(int drive) const {
    return impl_->mounted.count(drive) != 0;
}

bool Dos::driveReady(int drive) const {
    return impl_->ready(drive) != nullptr;
}

std::optional<std::string> Dos::unknownFormat(int drive) const {
    auto it = impl_->mounted.find(drive);
    return it != impl_->mounted.end() ? it->second->unknownFormat() : std::nullopt;
}

std::string Dos::currentDir(int drive) const {
    if (drive < 0) drive = impl_->current;
    // A drive that is not ready gives the same empty string as one at its root; driveReady tells
    // them apart.
    if (!impl_->ready(drive) || !impl_->dirs.count(drive)) return "";
    return impl_->dosDir(drive, impl_->dirs.at(drive));
}

bool Dos::changeDir(const std::string& dosPath) {
    ParsedPath p = parsePath(dosPath);
    int drive = impl_->driveOf(p);
    // An empty path or a bare "D:" names no directory to change to, while "\" is accepted and
    // leads to the root.
    if (p.parts.empty() && !p.absolute) return false;
    if (!impl_->ready(drive)) return false;
    try {
        // The walk is complete before the assignment, so when it throws, the old current directory
        // stays.
        impl_->dirs[drive] = impl_->walk(drive, p, p.parts.size(), dosPath);
        return true;
    } catch (const DosError&) {
        return false;
    }
}

bool Dos::makeDir(const std::string& dosPath) {
    try {
        Impl::Location loc = impl_->locate(dosPath);
        // An empty leaf means the path named an existing directory, such as "\" or "..".
        if (loc.leaf.empty() || loc.leafExists) return false;
        return impl_->drive(loc.drive).makeDir(loc.comps, loc.leaf);
    } catch (const DosError&) {
        return false;
    }
}

fs::path Dos::hostPath(const std::string& dosPath) const {
    Impl::Location loc = impl_->locate(dosPath);
    try {
        return impl_->drive(loc.drive).hostFile(loc.comps, loc.leaf);
    } catch (const DosError& e) {
        throw DosError(e.code(), dosPath);
    }
}

int Dos::openFile(const std::string& dosPath, int flags) const {
    Impl::Location loc = impl_->locate(dosPath);
    return impl_->drive(loc.drive).open(loc.comps, loc.leaf, flags);
}

std::optional<std::string> Dos::readHead(const std::string& dosPath, size_t n) const {
    Impl::Location loc = impl_->locate(dosPath);
    return impl_->drive(loc.drive).readHead(loc.comps, loc.leaf, n);
}

std::vector<std::optional<std::string>> Dos::readHeads(const std::string& dosDir,
                                                       const std::vector<std::string>& names,
                                                       size_t n) const {
    const bool endsInSeparator = !dosDir.empty() && isSeparator(dosDir.back());
    // The added separator makes locate walk the last part as a directory: "C:\DATA" becomes
    // "C:\DATA\", with DATA in comps and an empty leaf.
    Impl::Location loc = impl_->locate(endsInSeparator ? dosDir : dosDir + "\\");
    return impl_->drive(loc.drive).readHeads(loc.comps, names, n);
}

std::string Dos::fullDosPath(const std::string& dosPath) const {
    Impl::Location loc = impl_->locate(dosPath);
    std::string out = driveName(loc.drive) + "\\" + impl_->dosDir(loc.drive, loc.comps);
    if (loc.leaf.empty()) return out;
    // At the root, out already ends in a backslash, as in "C:\"; below it, as in "C:\DIR", one
    // must be added before the name.
    if (!loc.comps.empty()) out += '\\';
    return out + impl_->drive(loc.drive).dosName(loc.comps, loc.leaf);
}

fs::path Dos::hostDir(int drive) const {
    if (drive < 0) drive = impl_->current;
    Drive& d = impl_->readyOrThrow(drive, driveName(drive));
    std::optional<fs::path> host =
        d.hostDir(impl_->dirs.count(drive) ? impl_->dirs.at(drive) : DirPath{});
    if (!host) throw DosError(doserr::kAccessError, driveName(drive));
    return *host;
}

// The order of checks decides the answer: an unmapped letter returns 15, a mapped drive that is
// not ready throws, and only then is the path looked at. For "C:\DIR\*.TXT" it walks DIR, opens a
// search for *.TXT and fetches the first entry through findNext.
int Dos::findFirst(const std::string& pattern, int attrMask, SearchState& search) {
    search = SearchState{};
    ParsedPath p = parsePath(pattern);
    int drive = impl_->driveOf(p);
    if (!impl_->mounted.count(drive)) return kInvalidDrive;
    Drive& d = impl_->readyOrThrow(drive, pattern);
    if (p.parts.empty() || p.trailingSeparator) return kNoPath;
    std::unique_ptr<DirSearch> found;
    try {
        DirPath comps = impl_->walk(drive, p, p.parts.size() - 1, pattern);
        found = d.openSearch(comps, p.parts.back(), attrMask);
    } catch (const DosError& e) {
        if (e.code() == doserr::kPathNotFound) return kNoPath;
        throw DosError(e.code(), pattern);  // an unreadable disk
    }
    if (!found) return kNoPath;
    search.rest = std::move(found);
    return findNext(search) == kFound ? kFound : kNoFile;
}

int Dos::findNext(SearchState& search) {
    // A search that was never opened or has already run out has no rest, so further calls keep
    // returning 18.
    std::optional<DirEntry> entry = search.rest ? search.rest->next() : std::nullopt;
    if (!entry) {
        // A search that has run out lets its directory go: its open directory, and a listing
        // of a large folder that the cache has since made anew, would otherwise stay held
        // until the next search.
        search.rest.reset();
        return kNoMoreFiles;
    }
    search.current = std::move(*entry);
    return kFound;
}

std::optional<FreeSpace> Dos::freeSpace(int driveNumber) const {
    // 0 is the current drive and 1 is A:, one more than the numbering used elsewhere here.
    int drive = driveNumber == 0 ? impl_->current : driveNumber - 1;
    Drive* d = drive >= 0 && drive < kDrives ? impl_->ready(drive) : nullptr;
    // A value from setFreeSpace replaces the drive's own only while the drive is ready.
    if (d && freeSpaceSet_.count(drive)) return freeSpaceSet_.at(drive);
    return d ? d->freeSpace() : std::nullopt;
}

std::optional<std::string> Dos::volumeLabel(int drive) const {
    Drive* d = impl_->ready(drive);
    return d ? d->label() : std::nullopt;
}

int Dos::createVolumeLabel(int drive, const std::string& dosName) {
    std::string name = driveName(drive) + dosName;
    Drive& d = impl_->readyOrThrow(drive, name);
    // Checked before the new name, so a labelled disk answers 5 even when the name is invalid too.
    if (d.label()) return kAccessDenied;  // the disk has a label already
    std::string label = dosNameToLabel(dosName);
    if (!isValidLabel(label)) return kInvalidData;
    // A DosError from the drive passes through to the caller here, whereas renameVolumeLabel turns
    // it into result 5.
    d.writeLabel(label, name);
    return kFound;
}

int Dos::renameVolumeLabel(int drive, const std::string& oldName, const std::string& newName) {
    Drive* d = drive >= 0 && drive < kDrives ? impl_->ready(drive) : nullptr;
    if (!d) return kNotReady;
    std::optional<std::string> current = d->label();
    if (!current) return kAccessDenied;
    if (dosNameToLabel(oldName) != upperAscii(*current)) return kNoFile;  // in any case
    std::string label = dosNameToLabel(newName);
    if (!isValidLabel(label)) return kInvalidData;
    try {
        d->writeLabel(label, driveName(drive) + newName);
    } catch (const DosError&) {
        return kAccessDenied;
    }
    return kFound;
}

void Dos::readEnded(const std::string& dosPath) {
    // Only the drive letter counts; the rest of the path is not looked up and need not exist.
    int drive = impl_->driveOf(parsePath(dosPath));
    auto it = impl_->mounted.find(drive);
    if (it == impl_->mounted.end() || !it->second->medium()) return;
    it->second->readEnded();
    impl_->dirs.erase(drive);  // a new disk is read from its root
}

std::string Dos::mediaTitle() const {
    std::string title;
    for (const auto& [drive, d] : impl_->mounted) {
        std::optional<std::string> medium = d->medium();
        if (!medium) continue;
        if (!title.empty()) title += "; ";
        title += driveName(drive) + " " + *medium;
    }
    return title;
}

}  // namespace zebdex

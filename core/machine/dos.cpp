#include "core/machine/dos.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include "core/machine/dirlist.h"
#include "core/machine/dos_error.h"
#include "core/machine/dosname.h"

namespace fs = std::filesystem;

namespace zebdex {

namespace {
constexpr int kDriveC = 2;
constexpr int kDrives = 26;
// Results of the directory search.
constexpr int kFound = 0;
constexpr int kNoFile = 2;
constexpr int kNoPath = 3;
constexpr int kNoMoreFiles = 18;
// Results of the label services.
constexpr int kAccessDenied = 5;
constexpr int kInvalidData = 13;
constexpr int kNotReady = 21;
// The largest free space DOS reports: 65535 clusters of 64 sectors of 512 bytes.
constexpr uint16_t kBytesPerSector = 512;
constexpr uint16_t kMaxSectorsPerCluster = 64;
constexpr uint64_t kMaxClusters = 65535;

std::string driveName(int drive) {
    return std::string(1, static_cast<char>('A' + drive)) + ":";
}

bool isInside(const fs::path& path, const fs::path& root) {
    const std::string& p = path.native();
    const std::string& r = root.native();
    if (r == "/") return !p.empty() && p[0] == '/';
    return p == r || (p.size() > r.size() && p.compare(0, r.size(), r) == 0 && p[r.size()] == '/');
}

// True when a name in a directory of the drive, followed through any chain of symbolic
// links (to a name not made yet too), ends inside root: opening it cannot reach a file
// outside the drive.
bool staysInside(fs::path path, const fs::path& root) {
    constexpr int kMaxLinks = 40;
    for (int hop = 0; hop < kMaxLinks; ++hop) {
        struct stat st {};
        std::error_code ec;
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            if (hop == 0) return true;  // no link: the name itself is in the directory
            fs::path real = fs::weakly_canonical(path, ec);
            return !ec && isInside(real, root);
        }
        fs::path target = fs::read_symlink(path, ec);
        if (ec) return false;
        // Not normalised: the kernel resolves a ".." after a linked directory physically.
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return false;  // a loop of links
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

ParsedPath parsePath(std::string_view text) {
    while (!text.empty() && text.back() == '\0') text.remove_suffix(1);
    ParsedPath p;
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
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) p.parts.push_back(std::move(part));
    return p;
}

// A volume label may hold blanks but none of the characters DOS keeps for its own syntax.
bool isValidLabel(const std::string& label) {
    return !label.empty() && label.size() <= 11 &&
           std::none_of(label.begin(), label.end(), [](char c) {
               return static_cast<unsigned char>(c) < 32 ||
                      std::string_view("*?/\\|.,;:+=<>[]\"").find(c) != std::string_view::npos;
           });
}

DirEntry specialEntry(const std::string& name, const fs::path& dir) {
    DirEntry e;
    e.name = name;
    e.attr = dosattr::kDirectory;
    struct stat st {};
    if (stat(dir.c_str(), &st) == 0) {
        e.date = packDosDate(st.st_mtime);
        e.time = packDosTime(st.st_mtime);
    }
    return e;
}

// The entry of one host file; nullopt when it vanished since the listing.
std::optional<DirEntry> hostEntry(const fs::path& dir, const ListedName& name) {
    fs::path path = dir / name.host;
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 && lstat(path.c_str(), &st) != 0) return std::nullopt;
    DirEntry e;
    e.name = name.dos;
    if (S_ISDIR(st.st_mode)) {
        e.attr = dosattr::kDirectory;
    } else {
        e.attr = dosattr::kArchive;
        if (S_ISREG(st.st_mode)) {
            e.size = static_cast<uint32_t>(std::min<uint64_t>(st.st_size, 0xFFFFFFFFu));
            if ((st.st_mode & 0222) == 0 || access(path.c_str(), W_OK) != 0)
                e.attr |= dosattr::kReadOnly;
        }
    }
    if (name.host[0] == '.') e.attr |= dosattr::kHidden;
    e.date = packDosDate(st.st_mtime);
    e.time = packDosTime(st.st_mtime);
    return e;
}

// Hidden, system and directory entries come only when the mask asks for them.
bool maskAdmits(uint8_t attr, int mask) {
    constexpr uint8_t kSpecial = dosattr::kHidden | dosattr::kSystem | dosattr::kDirectory;
    return (attr & kSpecial & ~mask) == 0;
}
}  // namespace

struct Dos::Impl {
    DriveMap drives;
    int current = kDriveC;
    std::map<int, std::vector<std::string>> dirs;  // host names from the drive's root
    mutable DirectoryCache cache;

    const DriveMapping* ready(int drive) const {
        auto it = drives.find(drive);
        if (it == drives.end()) return nullptr;
        struct stat st {};
        if (stat(it->second.host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
        return &it->second;
    }
    const DriveMapping& readyOrThrow(int drive, const std::string& name) const {
        const DriveMapping* m = ready(drive);
        if (!m) throw DosError(doserr::kDiskNotReady, name);
        return *m;
    }
    int driveOf(const ParsedPath& p) const { return p.drive < 0 ? current : p.drive; }

    fs::path hostOf(int drive, const std::vector<std::string>& comps) const {
        fs::path path = drives.at(drive).host;
        for (const auto& c : comps) path /= c;
        return path;
    }

    // Steps into a sub-directory (or "." / ".."); false when there is none of that name, or
    // it leads out of the drive's host directory. ".." stops at the root, as on DOS.
    bool enterDir(int drive, std::vector<std::string>& comps, const std::string& name) const {
        if (name == ".") return true;
        if (name == "..") {
            if (!comps.empty()) comps.pop_back();
            return true;
        }
        fs::path base = hostOf(drive, comps);
        auto host = cache.find(base, name);
        if (!host) return false;
        fs::path child = base / *host;
        struct stat st {};
        if (stat(child.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
        if (lstat(child.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            std::error_code ec;
            fs::path target = fs::canonical(child, ec);
            if (ec || !isInside(target, drives.at(drive).host)) return false;
        }
        comps.push_back(*host);
        return true;
    }

    // The directory components reached by the given parts from the path's start.
    std::vector<std::string> walk(int drive, const ParsedPath& p, size_t count,
                                  const std::string& name) const {
        std::vector<std::string> comps;
        if (!p.absolute) comps = dirs.count(drive) ? dirs.at(drive) : comps;
        for (size_t i = 0; i < count; ++i)
            if (!enterDir(drive, comps, p.parts[i])) throw DosError(doserr::kPathNotFound, name);
        return comps;
    }

    // Resolves a DOS path to its drive, directory and the host name of its last part (empty
    // when the path names a directory itself).
    struct Location {
        int drive;
        std::vector<std::string> comps;
        std::string leaf;
        bool leafExists = false;
    };
    Location locate(const std::string& dosPath) const {
        ParsedPath p = parsePath(dosPath);
        Location loc{driveOf(p), {}, {}};
        readyOrThrow(loc.drive, dosPath);
        bool lastIsDir = p.parts.empty() || p.trailingSeparator || p.parts.back() == "." ||
                         p.parts.back() == "..";
        loc.comps = walk(loc.drive, p, lastIsDir ? p.parts.size() : p.parts.size() - 1, dosPath);
        if (lastIsDir) return loc;
        const std::string& last = p.parts.back();
        if (auto host = cache.find(hostOf(loc.drive, loc.comps), last)) {
            if (!staysInside(hostOf(loc.drive, loc.comps) / *host, drives.at(loc.drive).host))
                throw DosError(doserr::kPermissionDenied, dosPath);
            loc.leaf = *host;
            loc.leafExists = true;
        } else if (isValidDosName(last)) {
            loc.leaf = upperAscii(last);
        } else {
            throw DosError(doserr::kBadFileName, dosPath);
        }
        return loc;
    }

    std::string dosDir(int drive, const std::vector<std::string>& comps) const {
        std::string out;
        std::vector<std::string> prefix;
        for (const auto& c : comps) {
            if (!out.empty()) out += '\\';
            out += cache.dosNameOf(hostOf(drive, prefix), c);
            prefix.push_back(c);
        }
        return out;
    }
};

DriveMap Dos::parseDriveMap(const std::string& mapText) {
    DriveMap map{{kDriveC, {"/", {}}}};
    size_t start = 0;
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
        if (size_t colon = host.rfind(':'); colon != std::string::npos) {
            label = upperAscii(host.substr(colon + 1));
            host.erase(colon);
            if (!isValidLabel(*label))
                throw std::invalid_argument("ZEBDEX_DRIVES: bad volume label: " + entry);
        }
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
    size_t best = 0;
    for (const auto& [drive, m] : drives) {
        std::error_code ec;
        fs::path root = fs::weakly_canonical(m.host, ec);
        if (ec || !isInside(start, root)) continue;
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

Dos::Dos(DriveMap drives, int currentDrive, const fs::path& startDir) : impl_(new Impl) {
    for (auto& [drive, m] : drives) {
        std::error_code ec;
        fs::path canonical = fs::weakly_canonical(m.host, ec);
        if (!ec) m.host = canonical;
    }
    impl_->drives = std::move(drives);
    impl_->current = std::clamp(currentDrive, 0, kDrives - 1);
    auto it = impl_->drives.find(impl_->current);
    std::error_code ec;
    fs::path start = fs::weakly_canonical(startDir, ec);
    if (it != impl_->drives.end() && !ec && isInside(start, it->second.host)) {
        std::vector<std::string> comps;
        for (const auto& part : start.lexically_relative(it->second.host))
            if (part != ".") comps.push_back(part.string());
        impl_->dirs[impl_->current] = comps;
    }
}

Dos::~Dos() = default;

int Dos::currentDrive() const {
    return impl_->current;
}

void Dos::selectDrive(int drive) {
    if (drive >= 0 && drive < kDrives) impl_->current = drive;
}

bool Dos::driveMapped(int drive) const {
    return impl_->drives.count(drive) != 0;
}

std::string Dos::currentDir(int drive) const {
    if (drive < 0) drive = impl_->current;
    if (!impl_->ready(drive) || !impl_->dirs.count(drive)) return "";
    return impl_->dosDir(drive, impl_->dirs.at(drive));
}

bool Dos::changeDir(const std::string& dosPath) {
    ParsedPath p = parsePath(dosPath);
    int drive = impl_->driveOf(p);
    if (p.parts.empty() && !p.absolute) return false;
    if (!impl_->ready(drive)) return false;
    try {
        impl_->dirs[drive] = impl_->walk(drive, p, p.parts.size(), dosPath);
        return true;
    } catch (const DosError&) {
        return false;
    }
}

bool Dos::makeDir(const std::string& dosPath) {
    try {
        Impl::Location loc = impl_->locate(dosPath);
        if (loc.leaf.empty() || loc.leafExists) return false;
        fs::path host = impl_->hostOf(loc.drive, loc.comps) / loc.leaf;
        return mkdir(host.c_str(), 0777) == 0;
    } catch (const DosError&) {
        return false;
    }
}

fs::path Dos::hostPath(const std::string& dosPath) const {
    Impl::Location loc = impl_->locate(dosPath);
    fs::path host = impl_->hostOf(loc.drive, loc.comps);
    return loc.leaf.empty() ? host : host / loc.leaf;
}

std::string Dos::fullDosPath(const std::string& dosPath) const {
    Impl::Location loc = impl_->locate(dosPath);
    std::string out = driveName(loc.drive) + "\\" + impl_->dosDir(loc.drive, loc.comps);
    if (loc.leaf.empty()) return out;
    if (!loc.comps.empty()) out += '\\';
    return out + impl_->cache.dosNameOf(impl_->hostOf(loc.drive, loc.comps), loc.leaf);
}

fs::path Dos::hostDir(int drive) const {
    if (drive < 0) drive = impl_->current;
    impl_->readyOrThrow(drive, driveName(drive));
    return impl_->hostOf(
        drive, impl_->dirs.count(drive) ? impl_->dirs.at(drive) : std::vector<std::string>{});
}

int Dos::findFirst(const std::string& pattern, int attrMask, SearchState& search) {
    search = SearchState{};
    ParsedPath p = parsePath(pattern);
    int drive = impl_->driveOf(p);
    const DriveMapping& mapping = impl_->readyOrThrow(drive, pattern);
    if (p.parts.empty() || p.trailingSeparator) return kNoPath;
    std::vector<std::string> comps;
    try {
        comps = impl_->walk(drive, p, p.parts.size() - 1, pattern);
    } catch (const DosError&) {
        return kNoPath;
    }
    const std::string& mask = p.parts.back();
    fs::path dir = impl_->hostOf(drive, comps);
    bool root = comps.empty();

    if ((attrMask & dosattr::kVolume) && root && mapping.label) {
        DirEntry label = specialEntry(labelToDosName(*mapping.label), dir);
        label.attr = dosattr::kVolume;
        if (matchesPattern(mask, label.name)) search.entries.push_back(label);
    }
    if (attrMask != dosattr::kVolume) {
        if ((attrMask & dosattr::kDirectory) && !root) {
            for (const char* special : {".", ".."})
                if (matchesPattern(mask, special))
                    search.entries.push_back(
                        specialEntry(special, special[1] ? dir.parent_path() : dir));
        }
        const std::vector<ListedName>* names = impl_->cache.names(dir, true);
        if (!names) return kNoPath;
        for (const ListedName& name : *names) {
            if (!matchesPattern(mask, name.dos)) continue;
            std::optional<DirEntry> e = hostEntry(dir, name);
            if (e && maskAdmits(e->attr, attrMask)) search.entries.push_back(std::move(*e));
        }
    }
    if (search.entries.empty()) return kNoFile;
    search.current = search.entries[0];
    search.next = 1;
    return kFound;
}

int Dos::findNext(SearchState& search) {
    if (search.next >= search.entries.size()) return kNoMoreFiles;
    search.current = search.entries[search.next++];
    return kFound;
}

std::optional<FreeSpace> Dos::freeSpace(int driveNumber) const {
    int drive = driveNumber == 0 ? impl_->current : driveNumber - 1;
    const DriveMapping* m = drive >= 0 && drive < kDrives ? impl_->ready(drive) : nullptr;
    struct statvfs vfs {};
    if (!m || statvfs(m->host.c_str(), &vfs) != 0) return std::nullopt;
    uint64_t sectors = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize / kBytesPerSector;
    uint16_t perCluster = 1;
    while (perCluster < kMaxSectorsPerCluster && sectors / perCluster > kMaxClusters)
        perCluster *= 2;
    FreeSpace fs;
    fs.sectorsPerCluster = perCluster;
    fs.freeClusters = static_cast<uint16_t>(std::min(sectors / perCluster, kMaxClusters));
    fs.bytesPerSector = kBytesPerSector;
    return fs;
}

std::optional<std::string> Dos::volumeLabel(int drive) const {
    auto it = impl_->drives.find(drive);
    return it == impl_->drives.end() ? std::nullopt : it->second.label;
}

int Dos::createVolumeLabel(int drive, const std::string& dosName) {
    const DriveMapping& m = impl_->readyOrThrow(drive, driveName(drive) + dosName);
    if (m.label) return kAccessDenied;  // the disk has a label already
    struct statvfs vfs {};
    if (access(m.host.c_str(), W_OK) != 0 ||
        (statvfs(m.host.c_str(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY)))
        throw DosError(doserr::kPermissionDenied, driveName(drive) + dosName);
    return kAccessDenied;  // a host directory cannot hold a label
}

int Dos::renameVolumeLabel(int drive, const std::string& oldName, const std::string& newName) {
    if (drive < 0 || drive >= kDrives || !impl_->ready(drive)) return kNotReady;
    DriveMapping& m = impl_->drives.at(drive);
    if (!m.label) return kAccessDenied;
    if (dosNameToLabel(oldName) != *m.label) return kNoFile;
    std::string label = dosNameToLabel(newName);
    if (!isValidLabel(label)) return kInvalidData;
    m.label = label;
    return kFound;
}

}  // namespace zebdex

#include "core/machine/drives/host_drive.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>

#include "core/machine/dos_error.h"
#include "core/machine/dosname.h"

namespace fs = std::filesystem;

namespace zebdex {

namespace {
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
            return !ec && isInsideDir(real, root);
        }
        fs::path target = fs::read_symlink(path, ec);
        if (ec) return false;
        // Not normalised: the kernel resolves a ".." after a linked directory physically.
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return false;  // a loop of links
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

// An open host directory, whose entries are looked at by name: one short lookup per entry
// instead of a walk of the whole path.
class OpenDir {
  public:
    explicit OpenDir(const fs::path& dir)
        : fd_(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        struct statvfs vfs {};
        readOnlyMount_ = fd_ >= 0 && fstatvfs(fd_, &vfs) == 0 && (vfs.f_flag & ST_RDONLY);
    }
    ~OpenDir() {
        if (fd_ >= 0) close(fd_);
    }
    OpenDir(const OpenDir&) = delete;
    OpenDir& operator=(const OpenDir&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    bool stat(const char* name, bool followLink, struct statx& st) const {
        return statx(fd_, name, followLink ? 0 : AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &st) == 0;
    }
    // What access(W_OK) says of a regular file. The answer is taken from its status where that
    // settles it (a file of ours with the owner's write bit, on a writable mount, not
    // immutable), so a large directory costs no second system call per file.
    bool writable(const char* name, const struct statx& st) const {
        if ((st.stx_mode & 0222) == 0 || readOnlyMount_) return false;
        const bool immutableKnown = st.stx_attributes_mask & STATX_ATTR_IMMUTABLE;
        if (immutableKnown && (st.stx_attributes & STATX_ATTR_IMMUTABLE)) return false;
        if (immutableKnown && st.stx_uid == uid_ && (st.stx_mode & S_IWUSR)) return true;
        return faccessat(fd_, name, W_OK, 0) == 0;
    }

  private:
    int fd_;
    bool readOnlyMount_ = false;
    uid_t uid_ = getuid();
};

// The entry of a listed regular file or directory as its kind alone tells it; nullopt for
// any other kind (a link above all), whose status must be looked at.
std::optional<DirEntry> entryOfKind(const DirListing& names, size_t i) {
    const unsigned char type = names.type(i);
    if (type != DT_REG && type != DT_DIR) return std::nullopt;
    DirEntry e;
    e.name = names.dos(i);
    e.attr = type == DT_DIR ? dosattr::kDirectory : dosattr::kArchive;
    if (names.host(i)[0] == '.') e.attr |= dosattr::kHidden;
    return e;
}

// The entry of one host file; nullopt when it vanished since the listing. A symbolic link
// that leads out of the drive is shown as the link itself: nothing of its target shows.
std::optional<DirEntry> hostEntry(const OpenDir& open, const fs::path& dir, const DirListing& names,
                                  size_t i, const fs::path& root) {
    const char* host = names.hostCString(i);
    struct statx st {};
    if (!open.stat(host, false, st)) return std::nullopt;
    if (S_ISLNK(st.stx_mode) && staysInside(dir / host, root) && !open.stat(host, true, st) &&
        !open.stat(host, false, st))
        return std::nullopt;
    DirEntry e;
    e.name = names.dos(i);
    if (S_ISDIR(st.stx_mode)) {
        e.attr = dosattr::kDirectory;
    } else {
        e.attr = dosattr::kArchive;
        if (S_ISREG(st.stx_mode)) {
            e.size = static_cast<uint32_t>(std::min<uint64_t>(st.stx_size, 0xFFFFFFFFu));
            e.hostSize = st.stx_size;
            if (!open.writable(host, st)) e.attr |= dosattr::kReadOnly;
        }
    }
    if (host[0] == '.') e.attr |= dosattr::kHidden;
    e.date = packDosDate(st.stx_mtime.tv_sec);
    e.time = packDosTime(st.stx_mtime.tv_sec);
    return e;
}

// A search of a host directory: the label, "." and ".." as found at its start, then the
// listed names that match, each looked at as the search reaches it, so that a large folder
// costs no entry of its own a file.
class HostSearch : public DirSearch {
  public:
    // names and open: the directory's listing and the directory opened, or nullptr when
    // the search asks for the label alone.
    HostSearch(std::vector<DirEntry> leading, std::string_view pattern, int mask,
               std::shared_ptr<const DirListing> names, std::unique_ptr<OpenDir> open, fs::path dir,
               fs::path root)
        : leading_(std::move(leading)),
          match_(pattern),
          mask_(mask),
          names_(std::move(names)),
          open_(std::move(open)),
          dir_(std::move(dir)),
          root_(std::move(root)) {}

    std::optional<DirEntry> next() override {
        if (nextLeading_ < leading_.size()) return std::move(leading_[nextLeading_++]);
        while (names_ && nextName_ < names_->size()) {
            const size_t i = nextName_++;
            if (!match_(names_->dos(i))) continue;
            std::optional<DirEntry> e =
                (mask_ & kSearchNamesAndKinds) ? entryOfKind(*names_, i) : std::nullopt;
            if (!e) e = hostEntry(*open_, dir_, *names_, i, root_);
            if (e && searchAdmits(e->attr, mask_)) return e;
        }
        return std::nullopt;
    }

  private:
    std::vector<DirEntry> leading_;
    size_t nextLeading_ = 0;
    DosPattern match_;
    int mask_;
    std::shared_ptr<const DirListing> names_;
    std::unique_ptr<OpenDir> open_;
    size_t nextName_ = 0;
    fs::path dir_, root_;
};
}  // namespace

bool isInsideDir(const fs::path& path, const fs::path& root) {
    const std::string& p = path.native();
    const std::string& r = root.native();
    if (r == "/") return !p.empty() && p[0] == '/';
    return p == r || (p.size() > r.size() && p.compare(0, r.size(), r) == 0 && p[r.size()] == '/');
}

HostDrive::HostDrive(fs::path root, std::optional<std::string> label, fs::path mountTable)
    : root_(std::move(root)), label_(std::move(label)), mountTable_(std::move(mountTable)) {}

fs::path HostDrive::pathOf(const DirPath& dir) const {
    fs::path path = root_;
    for (const auto& c : dir) path /= c;
    return path;
}

bool HostDrive::ready() {
    struct stat st {};
    return stat(root_.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<std::string> HostDrive::subDir(const DirPath& dir, std::string_view name) {
    fs::path base = pathOf(dir);
    auto host = cache_.find(base, name);
    if (!host) return std::nullopt;
    fs::path child = base / *host;
    struct stat st {};
    if (stat(child.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    if (lstat(child.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        std::error_code ec;
        fs::path target = fs::canonical(child, ec);
        if (ec || !isInsideDir(target, root_)) return std::nullopt;
    }
    return host;
}

std::optional<std::string> HostDrive::entry(const DirPath& dir, std::string_view name) {
    fs::path base = pathOf(dir);
    auto host = cache_.find(base, name);
    if (host && !staysInside(base / *host, root_))
        throw DosError(doserr::kPermissionDenied, std::string(name));
    return host;
}

std::string HostDrive::dosName(const DirPath& dir, const std::string& own) {
    return cache_.dosNameOf(pathOf(dir), own);
}

std::unique_ptr<DirSearch> HostDrive::openSearch(const DirPath& dir, std::string_view pattern,
                                                 int mask) {
    std::vector<DirEntry> leading;
    fs::path path = pathOf(dir);
    bool root = dir.empty();
    std::optional<std::string> name = (mask & dosattr::kVolume) && root ? label() : std::nullopt;
    if (name) {
        DirEntry label = specialEntry(labelToDosName(*name), path);
        label.attr = dosattr::kVolume;
        if (matchesPattern(pattern, label.name)) leading.push_back(label);
    }
    if (mask == dosattr::kVolume)
        return std::make_unique<HostSearch>(std::move(leading), pattern, mask, nullptr, nullptr,
                                            path, root_);
    if ((mask & dosattr::kDirectory) && !root) {
        for (const char* special : {".", ".."})
            if (matchesPattern(pattern, special))
                leading.push_back(specialEntry(special, special[1] ? path.parent_path() : path));
    }
    std::shared_ptr<const DirListing> names = cache_.listing(path, true);
    auto open = std::make_unique<OpenDir>(path);
    if (!names || !open->isOpen()) return nullptr;
    return std::make_unique<HostSearch>(std::move(leading), pattern, mask, std::move(names),
                                        std::move(open), path, root_);
}

std::optional<std::vector<DirEntry>> HostDrive::search(const DirPath& dir, std::string_view pattern,
                                                       int mask) {
    std::unique_ptr<DirSearch> search = openSearch(dir, pattern, mask);
    if (!search) return std::nullopt;
    std::vector<DirEntry> found;
    while (std::optional<DirEntry> e = search->next()) found.push_back(std::move(*e));
    return found;
}

fs::path HostDrive::hostFile(const DirPath& dir, const std::string& own) {
    return own.empty() ? pathOf(dir) : pathOf(dir) / own;
}

int HostDrive::open(const DirPath& dir, const std::string& own, int flags) {
    return ::open(hostFile(dir, own).c_str(), flags | O_CLOEXEC, 0666);
}

bool HostDrive::makeDir(const DirPath& dir, const std::string& own) {
    return mkdir((pathOf(dir) / own).c_str(), 0777) == 0;
}

std::optional<fs::path> HostDrive::hostDir(const DirPath& dir) {
    return pathOf(dir);
}

std::optional<FreeSpace> HostDrive::freeSpace() {
    struct statvfs vfs {};
    if (!ready() || statvfs(root_.c_str(), &vfs) != 0) return std::nullopt;
    return dosFreeSpace(static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize);
}

std::optional<std::string> HostDrive::label() {
    if (label_) return label_;
    std::optional<std::string> device = mountedDevice(root_, mountTable_);
    std::optional<std::string> medium = device ? deviceLabel(*device) : std::nullopt;
    return medium ? dosLabelOf(*medium) : std::nullopt;
}

// A label set on a host directory lasts for the run; the medium mounted there is not
// written: it is write-protected.
void HostDrive::writeLabel(const std::string& label, const std::string& dosName) {
    if (mountedDevice(root_, mountTable_)) throw DosError(doserr::kPermissionDenied, dosName);
    struct statvfs vfs {};
    if (access(root_.c_str(), W_OK) != 0 ||
        (statvfs(root_.c_str(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY)))
        throw DosError(doserr::kPermissionDenied, dosName);
    label_ = label;
}

}  // namespace zebdex

/*
 * Keeps a text index of archive members, in which a line starting with a tab names a label and an
 * archive, and the member lines below belong to it until the next such line. The index is changed
 * either by appending finished lines or by building a filtered copy in a work file.
 * MemberIndexView maps the index and parses lines where they stand, so the labels and archive
 * names it hands out must not outlive it. Its scans start from the top, except entryAt, which
 * remembers the archive line it last found.
 */
#include "core/member_index.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstring>

#include "core/file_set.h"
#include "core/machine/dos_error.h"
#include "core/machine/file_replacement.h"

namespace zebdex {

namespace {

constexpr char kLineEnd[] = "\r\n";

// The line that starts at `at`, without its line end, and where the next one starts.
std::string_view lineFrom(std::string_view bytes, size_t at, size_t& next) {
    // In "A\r\nB" the line at 0 ends at 2, and next is 3. The line at 3 has no end, so next
    // becomes 5, one past the size; callers must test it before going on.
    size_t end = bytes.find('\n', at);
    if (end == std::string_view::npos) end = bytes.size();
    next = end + 1;
    size_t stop = end;
    if (stop > at && bytes[stop - 1] == '\r') --stop;
    return bytes.substr(at, stop - at);
}

// The index as a mapped file: a missing one (or an empty one) maps nothing.
std::pair<const char*, size_t> mapIndex(Dos& dos, const std::string& name) {
    const int fd = dos.openFile(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT) return {nullptr, 0};
        throw DosError(dosErrorOf(errno), kMemberFile);
    }
    struct stat st {};
    // Only a regular file has a size that can be trusted for the mapping.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw DosError(doserr::kAccessError, kMemberFile);
    }
    const auto size = static_cast<size_t>(st.st_size);
    // mmap refuses a length of zero, so an empty file stays a null base. The mapping outlives the
    // descriptor, and errno is saved because close may change it.
    void* base = size > 0 ? mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0) : nullptr;
    const int err = errno;
    ::close(fd);
    if (base == MAP_FAILED) throw DosError(dosErrorOf(err), kMemberFile);
    if (base) madvise(base, size, MADV_SEQUENTIAL);
    return {static_cast<const char*>(base), size};
}

}  // namespace

void appendArchiveLines(std::string& out, std::string_view label, std::string_view archive,
                        const std::vector<ArchiveMember>& members) {
    out.append("\t").append(label).append("\t").append(archive).append(kLineEnd);
    for (const ArchiveMember& m : members) {
        // An empty path would make the line start with a tab and be read as an archive line.
        out += m.path.empty() ? std::string_view("?") : std::string_view(m.path);
        out += '\t';
        // An unknown size leaves its field empty, but the tabs stay, since parseMemberLine needs
        // three of them.
        if (m.size) {
            char digits[24];
            out.append(digits, std::to_chars(digits, digits + sizeof digits, *m.size).ptr);
        }
        out.append("\t").append(m.date).append(m.directory ? "\tD" : "\tF").append(kLineEnd);
    }
}

// "\tDISK1\tA.ZIP" gives label "DISK1" and archive "A.ZIP". On false, label and archive are left
// untouched, which lets forEach carry them from one member line to the next.
bool parseArchiveLine(std::string_view line, std::string_view& label, std::string_view& archive) {
    if (line.empty() || line[0] != '\t') return false;
    const size_t tab = line.find('\t', 1);
    if (tab == std::string_view::npos) return false;
    label = line.substr(1, tab - 1);
    archive = line.substr(tab + 1);
    return true;
}

// Fills the member's own fields and leaves label and archive to the caller. The entry changes only
// once three tabs are found; the fourth field takes the rest of the line.
bool parseMemberLine(std::string_view line, MemberEntry& entry) {
    if (line.empty() || line[0] == '\t') return false;
    std::string_view fields[4];
    size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        const size_t tab = line.find('\t', start);
        if (tab == std::string_view::npos) return false;
        fields[i] = line.substr(start, tab - start);
        start = tab + 1;
    }
    fields[3] = line.substr(start);
    entry.path = fields[0];
    entry.size = fields[1];
    entry.date = fields[2];
    entry.directory = fields[3] == "D";
    return true;
}

void writeMemberIndex(Dos& dos, const std::string& work,
                      const std::function<bool(std::string_view label)>& dropped,
                      std::string_view added) {
    MemberIndexView current(dos);
    const std::string_view bytes = current.bytes();
    std::string text;
    text.reserve(bytes.size() + added.size());
    // An archive line decides for itself and for the member lines below it, so a dropped archive
    // takes its members along. Lines before the first archive line are kept.
    bool keep = true;
    for (size_t at = 0, next = 0; at < bytes.size(); at = next) {
        const std::string_view line = lineFrom(bytes, at, next);
        std::string_view label, archive;
        if (parseArchiveLine(line, label, archive)) keep = !dropped(label);
        if (keep) text.append(line).append(kLineEnd);
    }
    text.append(added);
    // The work file is the set's: named in its plan, removed with it when it is not filed.
    const int fd = dos.openFile(work, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC);
    if (fd < 0) throw DosError(dosErrorOf(errno), work);
    const bool written = writeAll(fd, text);
    const int err = errno;
    // close can report a write that failed late, so it counts as a failure too; a failed write
    // keeps its own earlier errno.
    if (::close(fd) != 0 || !written) throw DosError(dosErrorOf(written ? errno : err), work);
}

void appendToMemberIndex(Dos& dos, std::string_view lines) {
    // Reading is needed for the look at the last byte, and O_APPEND puts the writes at the end
    // wherever that look was.
    const int fd = dos.openFile(kMemberFile, O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC);
    if (fd < 0) throw DosError(dosErrorOf(errno), kMemberFile);
    // An index whose last line lost its end (cut by hand) is not run on into the first new one.
    struct stat st {};
    char last = '\n';
    bool written = fstat(fd, &st) == 0;
    if (written && st.st_size > 0) written = pread(fd, &last, 1, st.st_size - 1) == 1;
    if (written && last != '\n') written = writeAll(fd, kLineEnd);
    written = written && writeAll(fd, lines);
    const int err = errno;
    if (::close(fd) != 0 || !written)
        throw DosError(dosErrorOf(written ? errno : err), kMemberFile);
}

MemberIndexView::MemberIndexView(Dos& dos) {
    std::tie(base_, size_) = mapIndex(dos, currentSetFile(dos, kMemberFile));
    // The mapping stays whole (it is unmapped at its size); only what is read stops short.
    if (const std::optional<long long> before = lengthBeforeSet(dos, kMemberFile))
        length_ = std::min(size_, static_cast<size_t>(*before));
    else
        length_ = size_;
}

MemberIndexView::~MemberIndexView() {
    if (base_) munmap(const_cast<char*>(base_), size_);
}

// Finds the member line around any byte offset and the archive line that owns it. Calls must come
// with rising offsets: the remembered archive line is valid only for lines at or below the one
// last looked up.
std::optional<MemberEntry> MemberIndexView::entryAt(size_t at) {
    const std::string_view all = bytes();
    const size_t start = at == 0 ? 0 : all.rfind('\n', at - 1) + 1;  // npos + 1 is 0
    size_t next = 0;
    MemberEntry entry;
    if (!parseMemberLine(lineFrom(all, start, next), entry)) return std::nullopt;
    // The nearest archive line above: looked for back to the line last found, beyond which
    // the archive line then found holds.
    size_t header = std::string_view::npos;
    for (size_t line = start; line > 0 && line > searchedTo_;) {
        // The byte at line - 1 ends the previous line, so the search for that line's start begins
        // one byte earlier. In "\tA\tB\r\nx" the step from 6 searches back from 4, finds nothing
        // and lands on 0.
        line = line < 2 ? 0 : all.rfind('\n', line - 2) + 1;
        if (all[line] == '\t') {
            header = line;
            break;
        }
    }
    if (header == std::string_view::npos) header = headerLine_;
    headerLine_ = header;
    // The next call searches back no further than this line, so a forward pass does not scan a
    // long archive again for each member.
    searchedTo_ = start;
    if (header == std::string_view::npos) return std::nullopt;
    size_t ignored = 0;
    if (!parseArchiveLine(lineFrom(all, header, ignored), entry.label, entry.archive))
        return std::nullopt;
    return entry;
}

void MemberIndexView::forEach(const std::function<void(const MemberEntry&)>& f) const {
    const std::string_view all = bytes();
    MemberEntry entry;
    bool inArchive = false;
    for (size_t at = 0, next = 0; at < all.size(); at = next) {
        const std::string_view line = lineFrom(all, at, next);
        if (parseArchiveLine(line, entry.label, entry.archive)) {
            inArchive = true;
            continue;
        }
        // Member lines before the first archive line have no owner and are passed over.
        if (inArchive && parseMemberLine(line, entry)) f(entry);
    }
}

bool MemberIndexView::holdsVolume(std::string_view label) const {
    // The closing tab makes the whole label match, so "DISK1" is not found in "DISK10". The
    // leading line end ties the match to a line start; the first line has none before it and is
    // tested apart.
    const std::string line = "\n\t" + std::string(label) + "\t";
    const std::string_view all = bytes();
    // memmem, not find: find stops at every line end, the first byte looked for.
    return all.starts_with(line.substr(1)) ||
           memmem(all.data(), all.size(), line.data(), line.size()) != nullptr;
}

// Trailing blanks of the label do not count, so "DISK1  " and "DISK1" give the same key. Look-ups
// in the map from archiveLines must build their keys here.
std::string archiveKey(std::string_view label, std::string_view dosName) {
    while (!label.empty() && label.back() == ' ') label.remove_suffix(1);
    return std::string(label) + '\t' + std::string(dosName);
}

std::unordered_map<std::string, size_t> MemberIndexView::archiveLines() const {
    std::unordered_map<std::string, size_t> lines;
    const std::string_view all = bytes();
    for (size_t at = 0, next = 0; at < all.size(); at = next) {
        const std::string_view line = lineFrom(all, at, next);
        std::string_view label, archive;
        // emplace keeps the first offset when a label and archive occur twice.
        if (parseArchiveLine(line, label, archive)) lines.emplace(archiveKey(label, archive), at);
    }
    return lines;
}

// Takes the offset of an archive line, as archiveLines gives it; an offset past the end or at
// another kind of line gives an empty list.
std::vector<MemberEntry> MemberIndexView::membersAt(size_t at) const {
    std::vector<MemberEntry> members;
    const std::string_view all = bytes();
    size_t next = 0;
    MemberEntry entry;
    if (at >= all.size() || !parseArchiveLine(lineFrom(all, at, next), entry.label, entry.archive))
        return members;
    // Stops at the first line that is no member line, usually the next archive. Each parse refills
    // the same entry, whose label and archive stay from the line above.
    for (at = next; at < all.size() && parseMemberLine(lineFrom(all, at, next), entry); at = next)
        members.push_back(entry);
    return members;
}

}  // namespace zebdex

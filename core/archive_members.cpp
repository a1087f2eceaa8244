#include "core/archive_members.h"

#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <nlohmann/json.hpp>

#include "core/machine/child_tool.h"
#include "core/machine/cp437.h"
#include "core/machine/drives/archive_reader.h"
#include "core/machine/drives/drive.h"

namespace fs = std::filesystem;

namespace zebdex {

namespace {

// An archive of the era lists in a few hundredths of a second; unar still running after
// this is looping on a damaged file.
constexpr int kListingTimeLimitMs = 5000;
constexpr uint64_t kLargestListing = 64 * 1024 * 1024;
constexpr uint64_t kListingMemoryLimit = 512 * 1024 * 1024;
// The largest archive copied for unar: no diskette or disc of the era holds a larger one.
constexpr uint64_t kLargestCopied = 1024ull * 1024 * 1024;

bool startsWith(std::string_view head, std::string_view magic, size_t at = 0) {
    return head.size() >= at + magic.size() && head.substr(at, magic.size()) == magic;
}

bool isLzhHeader(std::string_view head) {
    // "-lh5-", "-lz4-", "-pm0-": the method stands at byte 2.
    if (head.size() < 7 || head[2] != '-' || head[6] != '-') return false;
    const std::string_view method = head.substr(3, 2);
    return method == "lh" || method == "lz" || method == "pm";
}

// ARC and PAK: a 0x1A mark, then a method from 1 to 11 (PAK's 10 and 11 included), then a
// name of printable characters ending in NUL within 13 bytes.
bool isArcHeader(std::string_view head) {
    if (head.size() < 29 || head[0] != '\x1A' || head[1] < 1 || head[1] > 11) return false;
    for (size_t i = 2; i < 15; ++i) {
        const auto c = static_cast<unsigned char>(head[i]);
        if (c == 0) return i > 2;
        if (c < 0x20) return false;
    }
    return false;
}

}  // namespace

ArchiveKind archiveKindOf(std::string_view head) {
    static constexpr std::string_view kLibarchiveMagic[] = {
        "PK\x03\x04",          // ZIP
        {"PK\x05\x06", 4},     // ZIP without members
        "MSCF",                // CAB
        "Rar!\x1A\x07",        // RAR 4 and 5
        "7z\xBC\xAF\x27\x1C",  // 7z
        "\x1F\x8B",            // gzip (a tar.gz)
        "BZh",                 // bzip2
        "\xFD"
        "7zXZ",  // xz
    };
    for (std::string_view magic : kLibarchiveMagic)
        if (startsWith(head, magic)) return ArchiveKind::Libarchive;
    if (isLzhHeader(head) || startsWith(head, "ustar", 257)) return ArchiveKind::Libarchive;
    if (startsWith(head, "\x60\xEA") || startsWith(head, "ZOO ") || isArcHeader(head))
        return ArchiveKind::Unar;
    return ArchiveKind::None;
}

namespace {

// A path as the index keeps it: UTF-8 as stored, or code page 437 decoded; a control
// character (a tab or line end would break the index's lines) as '?'.
std::string indexPath(std::string_view stored) {
    std::string path;
    bool utf8 = true;
    for (size_t i = 0; i < stored.size() && utf8;) {
        char32_t c = 0;
        const size_t n = decodeUtf8(stored.substr(i), c);
        utf8 = n > 0 && c != U'\uFFFD';
        i += n;
    }
    if (utf8)
        path = stored;
    else
        appendUtf8(path, stored);
    for (char& c : path)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return path;
}

std::string dateOf(time_t t) {
    struct tm tm {};
    if (!localtime_r(&t, &tm)) return "";
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min);
    return text;
}

// Why libarchive could not read on: encrypted headers when it knows the archive encrypts and
// no member's header could be read, else damage. A failure after members were listed is
// damage, whatever their data holds.
ListingFailure failureOf(const ArchiveReader& reader, const ArchiveListing& listing) {
    return reader.hasEncryptedMembers() && listing.members.empty() ? ListingFailure::Encrypted
                                                                   : ListingFailure::Damaged;
}

ArchiveListing listWithLibarchive(int fd) {
    ArchiveListing listing;
    ArchiveReader reader(fd, ArchiveReader::Formats::Any);
    if (!reader.isOpen()) {
        // A compressed file that holds no archive (a README.GZ) is no damaged archive.
        if (reader.error().find("Unrecognized archive format") != std::string_view::npos)
            return listing;
        listing.failure = failureOf(reader, listing);
        return listing;
    }
    for (;;) {
        const ArchiveReader::Next next = reader.next();
        if (next == ArchiveReader::Next::End) return listing;
        if (next == ArchiveReader::Next::Damaged) {
            listing.failure = failureOf(reader, listing);
            listing.members.clear();
            return listing;
        }
        archive_entry* e = reader.member();
        // A member whose header is encrypted has no name to file: the archive is unlisted.
        // One whose data alone is encrypted (zip -P, 7z -p) is listed as any other.
        if (archive_entry_is_metadata_encrypted(e)) {
            listing.members.clear();
            listing.failure = ListingFailure::Encrypted;
            return listing;
        }
        ArchiveMember m;
        m.path = indexPath(reader.path().value_or(""));
        m.directory = archive_entry_filetype(e) == AE_IFDIR;
        if (!m.directory && archive_entry_size_is_set(e) && archive_entry_size(e) >= 0)
            m.size = static_cast<uint64_t>(archive_entry_size(e));
        if (m.directory) m.size = 0;
        if (archive_entry_mtime_is_set(e)) m.date = dateOf(archive_entry_mtime(e));
        // A directory's trailing slash is no part of its name.
        if (m.directory && m.path.size() > 1 && m.path.back() == '/') m.path.pop_back();
        listing.members.push_back(std::move(m));
    }
}

// lsar's JSON listing: each entry's XADFileName, XADFileSize, XADLastModificationDate
// ("YYYY-MM-DD HH:MM:SS +0000", the child running on UTC keeps the archive's clock) and
// XADIsDirectory.
std::optional<std::vector<ArchiveMember>> parseLsar(const std::string& text) {
    const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
    const auto contents = doc.find("lsarContents");
    if (contents == doc.end() || !contents->is_array()) return std::nullopt;
    std::vector<ArchiveMember> members;
    for (const nlohmann::json& entry : *contents) {
        if (!entry.is_object()) continue;
        ArchiveMember m;
        const auto name = entry.find("XADFileName");
        if (name != entry.end() && name->is_string()) m.path = indexPath(name->get<std::string>());
        const auto dir = entry.find("XADIsDirectory");
        m.directory = dir != entry.end() && dir->is_number() && dir->get<long>() != 0;
        const auto size = entry.find("XADFileSize");
        if (size != entry.end() && size->is_number_unsigned()) m.size = size->get<uint64_t>();
        if (m.directory) m.size = 0;
        const auto date = entry.find("XADLastModificationDate");
        if (date != entry.end() && date->is_string())
            m.date = date->get<std::string>().substr(0, 16);
        members.push_back(std::move(m));
    }
    return members;
}

ArchiveListing listWithUnar(int fd) {
    ArchiveListing listing;
    listing.failure = ListingFailure::Damaged;
    struct stat st {};
    std::string bytes;
    const bool read = fstat(fd, &st) == 0 && static_cast<uint64_t>(st.st_size) <= kLargestCopied;
    if (read) {
        bytes.resize(static_cast<size_t>(st.st_size));
        if (!readFileAt(fd, 0, bytes.data(), bytes.size())) bytes.clear();
    }
    ::close(fd);
    static const std::optional<fs::path> program = findProgram("lsar");
    PrivateDir dir("zebdex-lsar");
    if (bytes.empty() || !program || dir.path().empty()) return listing;
    const fs::path in = dir.path() / "archive", out = dir.path() / "listing";
    if (!writeNewFile(in, bytes)) return listing;
    bytes = std::string();
    const int output = ::open(out.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (output < 0) return listing;
    ChildProgram child;
    child.program = *program;
    child.args = {"-j", in.string()};
    child.env = {"TZ=UTC"};
    child.stdoutFd = output;
    child.maxFileBytes = kLargestListing;
    child.maxMemoryBytes = kListingMemoryLimit;
    const ToolRun ran = runToolInDir(child, dir.path(), kListingTimeLimitMs);
    ::close(output);
    if (ran == ToolRun::TimedOut) listing.failure = ListingFailure::TimedOut;
    if (ran != ToolRun::Done) return listing;
    std::optional<std::string> text = readWholeFile(out, kLargestListing);
    std::optional<std::vector<ArchiveMember>> members = text ? parseLsar(*text) : std::nullopt;
    if (!members) return listing;
    listing.members = std::move(*members);
    listing.failure = ListingFailure::None;
    return listing;
}

}  // namespace

ArchiveListing listArchive(int fd, ArchiveKind kind) {
    if (kind == ArchiveKind::Libarchive) return listWithLibarchive(fd);
    if (kind == ArchiveKind::Unar) return listWithUnar(fd);
    ::close(fd);
    return {};
}

}  // namespace zebdex

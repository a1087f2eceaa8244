#include "core/machine/drives/archive_drive.h"

#include <archive_entry.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <span>

#include "core/machine/dosname.h"
#include "core/machine/drives/archival_image.h"
#include "core/machine/drives/archive_reader.h"
#include "core/machine/drives/fat_volume.h"
#include "core/machine/drives/image_drive.h"

namespace fs = std::filesystem;

namespace zebdex {

namespace {
constexpr size_t kMaxMembers = 1'000'000;
constexpr uint64_t kKiB = 1024;
constexpr uint64_t kLargestDiskette = 2880 * kKiB;
// An archival image holds track headers beside the sectors: an uncompressed one of the
// largest diskette is a little larger than the diskette.
constexpr uint64_t kLargestArchival = 4096 * kKiB;
constexpr std::string_view kImageExtensions[] = {".IMG", ".IMA", ".DSK", ".VFD"};
constexpr std::string_view kArchivalExtensions[] = {".IMD", ".TD0", ".CQM", ".DSK"};

bool hasExtension(const std::string& name, std::span<const std::string_view> extensions) {
    std::string upper = upperAscii(name);
    return std::any_of(extensions.begin(), extensions.end(),
                       [&](std::string_view ext) { return upper.ends_with(ext); });
}

// The components of a member's path, "" and "." left out; nullopt for a path that climbs
// out of the archive with "..".
std::optional<std::vector<std::string>> components(std::string_view path) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string part(path.substr(start, end - start));
        if (part == "..") return std::nullopt;
        if (!part.empty() && part != ".") parts.push_back(std::move(part));
        // After the last component this passes the path's size and ends the loop: for "A/B", of
        // size 3, start goes 0, 2, 4.
        start = end + 1;
    }
    return parts;
}

// An archive of no member is an empty disk where its reader can tell: libarchive's RAR
// readers end a damaged file as if it were whole (and RAR makes no empty archive), and any
// file that begins with a block of zero bytes reads as an empty tar file. tar writes an
// empty archive as one record of 10240 zero bytes; a longer file that begins so, or an
// empty one, is a disk image never formatted, which DOS could not read.
bool isEmptyArchive(const ArchiveReader& archive, const fs::path& file) {
    const int format = archive.format() & ARCHIVE_FORMAT_BASE_MASK;
    if (format == ARCHIVE_FORMAT_RAR || format == ARCHIVE_FORMAT_RAR_V5) return false;
    constexpr uintmax_t kEmptyTar = 10240;
    std::error_code ec;
    const uintmax_t size = fs::file_size(file, ec);
    if (ec || size == 0) return false;
    if (size <= kEmptyTar) return true;
    std::ifstream in(file, std::ios::binary);
    std::array<char, 512> block{};
    return in.read(block.data(), block.size()) &&
           !std::all_of(block.begin(), block.end(), [](char c) { return c == 0; });
}

// The one file of an archive that may be a diskette image, read while the archive is listed.
struct DisketteCandidate {
    std::string name;
    bool byName = false;
    std::optional<std::string> bytes;  // nullopt: unreadable
};
}  // namespace

ArchiveDrive::ArchiveDrive(const fs::path& file, std::optional<MediaTree> tree)
    : MediaTreeDrive(file.filename().string(), std::move(tree)), file_(file) {}

std::unique_ptr<ArchiveReader> ArchiveDrive::openReader() {
    return std::make_unique<ArchiveReader>(file_, ArchiveReader::Formats::Any);
}

std::unique_ptr<ReadOnlyDrive> openArchive(const fs::path& file) {
    ArchiveReader archive(file, ArchiveReader::Formats::Any);
    if (!archive.isOpen()) return nullptr;
    MediaTree tree;
    std::optional<DisketteCandidate> diskette;
    auto damaged = [&file] { return std::make_unique<ArchiveDrive>(file, std::nullopt); };
    for (size_t member = 0;; ++member) {
        ArchiveReader::Next next = archive.next();
        if (next == ArchiveReader::Next::Damaged) return member == 0 ? nullptr : damaged();
        if (next == ArchiveReader::Next::End) {
            if (member == 0 && !isEmptyArchive(archive, file)) return nullptr;
            break;
        }
        if (member == kMaxMembers) return damaged();
        std::optional<std::vector<std::string>> parts = components(archive.path().value_or("_"));
        if (!parts) return damaged();
        if (parts->empty()) continue;
        mode_t type = archive_entry_filetype(archive.member());
        bool directory = type == AE_IFDIR;
        bool hardLink = type == 0 && archive_entry_hardlink(archive.member());
        if (!directory && type != AE_IFREG && !hardLink) continue;  // links, devices
        MediaEntry e;
        e.name = parts->back();
        parts->pop_back();
        e.attr = directory ? dosattr::kDirectory : dosattr::kArchive;
        if (!directory) {
            std::optional<uint64_t> size = archive.size();
            if (!size) return damaged();
            e.size = *size;
        }
        if (archive_entry_mtime_is_set(archive.member())) {
            std::time_t t = archive_entry_mtime(archive.member());
            e.date = packDosDate(t);
            e.time = packDosTime(t);
        }
        e.order = member;
        e.member = member;
        if (!directory && tree.files() == 0) {
            bool raw = hasExtension(e.name, kImageExtensions) && e.size <= kLargestDiskette;
            bool archival = hasExtension(e.name, kArchivalExtensions) && e.size <= kLargestArchival;
            if (raw || archival || hasDisketteSize(e.size)) {
                diskette = DisketteCandidate{e.name, raw || archival, std::nullopt};
                diskette->bytes = archive.data(kLargestArchival);
            }
        }
        tree.add(*parts, std::move(e));
    }
    if (diskette && tree.files() == 1) {
        std::unique_ptr<ReadOnlyDrive> drive =
            flatImageDrive(std::move(diskette->name),
                           diskette->bytes ? disketteOf(std::move(*diskette->bytes)) : nullptr);
        // An image by its name is that diskette, readable or not; one by its size alone only
        // where it holds a FAT file system.
        if (diskette->byName || drive->ready()) return drive;
    }
    tree.finish();
    return std::make_unique<ArchiveDrive>(file, std::move(tree));
}

}  // namespace zebdex

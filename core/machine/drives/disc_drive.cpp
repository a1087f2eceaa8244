#include "core/machine/drives/disc_drive.h"

#include <archive_entry.h>
#include <fcntl.h>
#include <unistd.h>

#include <utility>

#include "core/machine/drives/archive_reader.h"
#include "core/machine/drives/iso_records.h"
#include "core/machine/drives/media_label.h"

namespace fs = std::filesystem;

namespace zebdex {

namespace {
// The names of a path as they stand in the records: components in DOS form; nullopt for a
// path that climbs with "..", which no sound disc holds.
std::optional<std::vector<std::string>> components(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string_view raw = std::string_view(path).substr(start, end - start);
        if (raw == "..") return std::nullopt;
        std::string part = isoDosForm(raw);
        if (!part.empty() && part != ".") parts.push_back(std::move(part));
        start = end + 1;
    }
    return parts;
}

std::string joined(const std::vector<std::string>& parts) {
    std::string path;
    for (const std::string& p : parts) path += (path.empty() ? "" : "/") + p;
    return path;
}

// The disc's tree and label; no tree when it is damaged.
std::pair<std::optional<MediaTree>, std::optional<std::string>> readDisc(const fs::path& image) {
    std::pair<std::optional<MediaTree>, std::optional<std::string>> read;
    int fd = ::open(image.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return read;
    std::optional<IsoDisc> disc = readIsoDisc(fd);
    ::close(fd);
    if (!disc) return read;
    ArchiveReader archive(image, ArchiveReader::Formats::Disc);
    MediaTree tree;
    bool rootListed = false;
    for (size_t member = 0;; ++member) {
        ArchiveReader::Next next = archive.next();
        if (next == ArchiveReader::Next::Damaged) return read;
        if (next == ArchiveReader::Next::End) break;
        std::optional<std::string> path = archive.path();
        std::optional<std::vector<std::string>> named = components(path ? *path : "");
        if (!named) return read;
        std::vector<std::string>& parts = *named;
        // Each record is one entry: an entry met again, or more entries than records, is
        // a reading that goes round a damaged disc for ever.
        if (member > disc->records.size()) return read;
        if (parts.empty()) {  // the root itself
            if (std::exchange(rootListed, true)) return read;
            continue;
        }
        auto record = disc->records.find(joined(parts));
        // What the records do not hold (an entry whose record libarchive read otherwise) is
        // not shown.
        if (record == disc->records.end()) continue;
        IsoRecord& r = record->second;
        if (std::exchange(r.listed, true)) return read;
        MediaEntry e;
        e.name = parts.back();
        parts.pop_back();
        bool directory = archive_entry_filetype(archive.member()) == AE_IFDIR;
        e.attr = directory ? dosattr::kDirectory : dosattr::kReadOnly;
        if (r.hidden) e.attr |= dosattr::kHidden;
        if (!directory) {
            std::optional<uint64_t> size = archive.size();
            if (!size) return read;
            e.size = *size;
        }
        e.date = r.date;
        e.time = r.time;
        e.order = r.order;
        e.member = member;
        tree.add(parts, std::move(e));
    }
    tree.finish();
    read.first = std::move(tree);
    read.second = dosLabelOf(disc->volumeId);
    return read;
}
}  // namespace

DiscDrive::DiscDrive(const fs::path& image) : DiscDrive(image, readDisc(image)) {}

DiscDrive::DiscDrive(const fs::path& image, Read read)
    : MediaTreeDrive(image.filename().string(), std::move(read.first)),
      image_(image),
      label_(std::move(read.second)) {}

std::optional<std::string> DiscDrive::contents(const MediaEntry& file, uint64_t limit) {
    ArchiveReader archive(image_, ArchiveReader::Formats::Disc);
    for (size_t member = 0; member <= file.member; ++member)
        if (archive.next() != ArchiveReader::Next::Member) return std::nullopt;
    return archive.data(limit);
}

}  // namespace zebdex

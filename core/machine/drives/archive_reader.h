// An archive read through libarchive (ZIP, LZH, 7z, tar and its compressions, CAB, RAR, ISO
// 9660 and whatever else it reads), one member after another. libarchive does the reading
// of every format; this holds its handle and turns its results into plain answers.
#pragma once

#include <archive.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zebdex {

class ArchiveReader {
  public:
    enum class Formats {
        Any,  // the archive formats libarchive knows (not mtree), in any compression
        Disc  // ISO 9660 alone, by its own names (no Joliet, no Rock Ridge)
    };
    ArchiveReader(const std::filesystem::path& file, Formats formats);
    // An archive open on fd, which the reader takes (closed with it).
    ArchiveReader(int fd, Formats formats);
    ~ArchiveReader();
    ArchiveReader(const ArchiveReader&) = delete;
    ArchiveReader& operator=(const ArchiveReader&) = delete;

    // False when the file cannot be opened or is of no format that was asked for.
    bool isOpen() const { return open_; }

    enum class Next { Member, End, Damaged };
    // Moves to the next member.
    Next next();
    archive_entry* member() const { return entry_; }
    // libarchive's code of the format it reads (ARCHIVE_FORMAT_ZIP ...), once a member or
    // the end was read.
    int format() const { return archive_ ? archive_format(archive_) : 0; }
    // The member's path as stored, good until the next member; nullopt when libarchive
    // gives none.
    std::optional<std::string_view> path();
    // The member's size: the stored one, else counted by reading its data; nullopt when its
    // data is damaged.
    std::optional<uint64_t> size();
    // libarchive's words for why the archive could not be read; empty when none.
    std::string_view error() const;
    // True once libarchive has seen that the archive encrypts a member's data or the
    // members' headers (it tells only after reading a header, or failing to).
    bool hasEncryptedMembers() const {
        return archive_ && archive_read_has_encrypted_entries(archive_) > 0;
    }
    // Reads the member's data; nullopt when damaged or longer than limit bytes.
    std::optional<std::string> data(uint64_t limit);
    // Reads the member's first n bytes (all of it when it is shorter); nullopt when damaged.
    std::optional<std::string> head(size_t n);

  private:
    // The archive file, read for libarchive with pread at a position kept here: a skip or a
    // seek costs no system call.
    struct Source {
        int fd = -1;
        int64_t position = 0;
        int64_t size = 0;
        std::string buffer;
    };
    static la_ssize_t readBlock(archive*, void* source, const void** block);
    static la_int64_t skipBytes(archive*, void* source, la_int64_t request);
    static la_int64_t seekTo(archive*, void* source, la_int64_t offset, int whence);

    Source source_;
    archive* archive_ = nullptr;
    archive_entry* entry_ = nullptr;
    std::string latinName_;  // an LZH member's name, as its bytes
    bool open_ = false;
    bool damaged_ = false;
};

}  // namespace zebdex

/*
 * Reads an archive member by member, feeding libarchive through callbacks that work on a
 * descriptor the reader owns. The constructor picks the formats, checks the file and opens it;
 * where a step fails it returns early with open_ false, and next() then answers Damaged. next()
 * sets the current entry, which the name, size and data calls work on. Those that read data share
 * one forward position in the member, so what one has read the next does not see again. A fatal
 * error while reading marks the archive damaged and ends the walk.
 */
#include "core/machine/drives/archive_reader.h"

#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <limits>

namespace zebdex {

namespace {
constexpr size_t kBlockSize = 64 * 1024;

// libarchive converts the names of some formats (LHA's) through the locale's character set,
// and gives the whole archive up where one name does not convert. Its work is done in a
// UTF-8 locale of its own, whatever the process's, in which every ISO 8859-1 name converts.
class ReadingLocale {
  public:
    // uselocale changes the calling thread alone. If the locale could not be made, previous_ stays
    // null and the destructor has nothing to put back.
    ReadingLocale() : previous_(utf8() ? uselocale(utf8()) : static_cast<locale_t>(0)) {}
    ~ReadingLocale() {
        if (previous_) uselocale(previous_);
    }
    ReadingLocale(const ReadingLocale&) = delete;
    ReadingLocale& operator=(const ReadingLocale&) = delete;

  private:
    static locale_t utf8() {
        // Made once and kept for the life of the process, as threads may still be using it.
        static const locale_t locale =
            newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
        return locale;
    }
    locale_t previous_;
};

// The low bits of a format code tell its variants apart; the mask leaves the family.
bool isLha(archive* a) {
    return (archive_format(a) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_LHA;
}
}  // namespace

// A failed open passes on -1, which the other constructor turns into a reader that is not open.
ArchiveReader::ArchiveReader(const std::filesystem::path& file, Formats formats)
    : ArchiveReader(::open(file.c_str(), O_RDONLY | O_CLOEXEC), formats) {}

ArchiveReader::ArchiveReader(int fd, Formats formats) : archive_(archive_read_new()) {
    source_.fd = fd;
    if (!archive_) return;
    ReadingLocale reading;
    if (formats == Formats::Disc) {
        archive_read_support_format_iso9660(archive_);
        // The options name their format module, so the format must be enabled first.
        if (archive_read_set_options(archive_, "iso9660:!joliet,iso9660:!rockridge") != ARCHIVE_OK)
            return;
    } else {
        archive_read_support_filter_all(archive_);
        // Every archive format but mtree, whose members are files of the host named in a
        // text file: a drive of one would show and read files outside it.
        for (auto support : {archive_read_support_format_7zip, archive_read_support_format_ar,
                             archive_read_support_format_cab, archive_read_support_format_cpio,
                             archive_read_support_format_iso9660, archive_read_support_format_lha,
                             archive_read_support_format_rar, archive_read_support_format_rar5,
                             archive_read_support_format_tar, archive_read_support_format_warc,
                             archive_read_support_format_xar, archive_read_support_format_zip})
            support(archive_);
        // An LZH file holds its names in the code page of the machine that made it, which
        // it does not name: they are read as ISO 8859-1, each character the byte it was.
        if (archive_read_set_options(archive_, "lha:hdrcharset=ISO-8859-1") != ARCHIVE_OK) return;
    }
    struct stat st {};
    // Sizes, skips and seeks need a regular file. On this return the descriptor is still closed by
    // the destructor.
    if (source_.fd < 0 || fstat(source_.fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
    source_.size = st.st_size;
    source_.buffer.resize(kBlockSize);
    archive_read_set_read_callback(archive_, readBlock);
    archive_read_set_skip_callback(archive_, skipBytes);
    archive_read_set_seek_callback(archive_, seekTo);
    // libarchive keeps this address, so the reader must stay where it is; copying is deleted.
    archive_read_set_callback_data(archive_, &source_);
    open_ = archive_read_open1(archive_) == ARCHIVE_OK;
}

ArchiveReader::~ArchiveReader() {
    // Freed before the descriptor is closed, as its callbacks read from that. The entry belongs to
    // the archive and goes with it.
    if (archive_) archive_read_free(archive_);
    if (source_.fd >= 0) ::close(source_.fd);
}

la_ssize_t ArchiveReader::readBlock(archive*, void* data, const void** block) {
    auto* s = static_cast<Source*>(data);
    // At or past the end pread gives 0, which libarchive takes as the end: 70,000 bytes come as
    // 65,536, then 4,464, then 0.
    ssize_t n = pread(s->fd, s->buffer.data(), s->buffer.size(), s->position);
    if (n < 0) return ARCHIVE_FATAL;
    s->position += n;
    *block = s->buffer.data();
    return n;
}

la_int64_t ArchiveReader::skipBytes(archive*, void* data, la_int64_t request) {
    auto* s = static_cast<Source*>(data);
    // Never moves past the end: at 90 of 100 bytes, a request for 50 skips 10. The inner min keeps
    // the upper bound from going negative when a seek went beyond the end.
    la_int64_t skipped =
        std::clamp<la_int64_t>(request, 0, s->size - std::min(s->position, s->size));
    s->position += skipped;
    return skipped;
}

la_int64_t ArchiveReader::seekTo(archive*, void* data, la_int64_t offset, int whence) {
    auto* s = static_cast<Source*>(data);
    la_int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? s->position : s->size;
    // Refuses a result below zero or too large, compared so that the check itself cannot overflow:
    // from base 100, -100 gives 0 and -101 fails.
    if (offset < -base || offset > std::numeric_limits<la_int64_t>::max() - base)
        return ARCHIVE_FATAL;
    s->position = base + offset;
    return s->position;
}

ArchiveReader::Next ArchiveReader::next() {
    if (!open_ || damaged_) return Next::Damaged;
    ReadingLocale reading;
    int result = archive_read_next_header(archive_, &entry_);
    if (result == ARCHIVE_EOF) {
        return Next::End;
    }
    // After a warning the header is still usable, so the member counts.
    if (result == ARCHIVE_OK || result == ARCHIVE_WARN) return Next::Member;
    damaged_ = true;  // a fatal error, or one to retry that would repeat for ever
    return Next::Damaged;
}

std::optional<std::string_view> ArchiveReader::path() {
    if (!entry_) return std::nullopt;
    ReadingLocale reading;
    if (isLha(archive_))
        if (const wchar_t* name = archive_entry_pathname_w(entry_)) {
            latinName_.clear();
            // Turns each character back into its stored byte, U+0083 into 0x83. One above 0xFF
            // stops the loop early, and the name is then taken as for other formats.
            for (; *name && *name <= 0xFF; ++name) latinName_ += static_cast<char>(*name);
            if (!*name) return latinName_;
        }
    if (const char* p = archive_entry_pathname(entry_)) return p;
    if (const char* p = archive_entry_pathname_utf8(entry_)) return p;
    return std::nullopt;
}

std::string_view ArchiveReader::error() const {
    const char* text = archive_ ? archive_error_string(archive_) : nullptr;
    return text ? text : "";
}

std::optional<uint64_t> ArchiveReader::size() {
    if (!entry_) return std::nullopt;
    if (archive_entry_size_is_set(entry_) && archive_entry_size(entry_) >= 0)
        return static_cast<uint64_t>(archive_entry_size(entry_));
    // With no stored size the data is read to its end to count it, which uses it up: data() or
    // head() would then find nothing until the next member.
    uint64_t total = 0;
    std::array<char, kBlockSize> buffer{};
    for (;;) {
        la_ssize_t n = archive_read_data(archive_, buffer.data(), buffer.size());
        if (n == 0) return total;
        if (n < 0) {
            // Other errors cost this member alone, and next() may still go on.
            damaged_ = n == ARCHIVE_FATAL;
            return std::nullopt;
        }
        total += static_cast<uint64_t>(n);
    }
}

std::optional<std::string> ArchiveReader::data(uint64_t limit) {
    if (!entry_) return std::nullopt;
    std::string out;
    if (archive_entry_size_is_set(entry_)) {
        la_int64_t stated = archive_entry_size(entry_);
        // Refuses by the stated size before reading or reserving anything.
        if (stated < 0 || static_cast<uint64_t>(stated) > limit) return std::nullopt;
        out.reserve(static_cast<size_t>(stated));
    }
    std::array<char, kBlockSize> buffer{};
    for (;;) {
        la_ssize_t n = archive_read_data(archive_, buffer.data(), buffer.size());
        if (n == 0) return out;
        if (n < 0) {
            damaged_ = n == ARCHIVE_FATAL;
            return std::nullopt;
        }
        // Counts what really arrives, since a size may be missing. out never exceeds limit, so the
        // subtraction cannot wrap: with a limit of 100,000, a first block of 65,536 leaves 34,464,
        // and a second of 40,000 is refused.
        if (static_cast<uint64_t>(n) > limit - out.size()) return std::nullopt;
        out.append(buffer.data(), static_cast<size_t>(n));
    }
}

std::optional<std::string> ArchiveReader::head(size_t n) {
    if (!entry_) return std::nullopt;
    std::string out(n, '\0');
    size_t done = 0;
    // One call may give fewer bytes than asked, so it reads on until n are there or the member
    // ends.
    while (done < n) {
        la_ssize_t got = archive_read_data(archive_, out.data() + done, n - done);
        if (got == 0) break;
        if (got < 0) {
            damaged_ = got == ARCHIVE_FATAL;
            return std::nullopt;
        }
        done += static_cast<size_t>(got);
    }
    // Cuts the unused zeros: a member of 10 bytes asked for 16 gives 10.
    out.resize(done);
    return out;
}

}  // namespace zebdex

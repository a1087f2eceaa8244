/*
 * Recognises an archival diskette image by its first bytes and turns it into a flat image in
 * memory. For a host file, headOf supplies the bytes that archivalFormat matches, and
 * archivalDiskette then loads the whole file and hands it to readArchival with that format.
 * disketteOf does the matching and the decoding in one step for bytes already in memory. Nothing
 * is kept between calls, and failure comes back as an empty result, not an exception raised here.
 */
#include "core/machine/drives/archival_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/machine/drives/drive.h"
#include "core/machine/drives/imagedisk.h"
#include "core/machine/drives/libdsk_image.h"

namespace zebdex {

namespace {
// As long as the longest signature, "EXTENDED CPC DSK"; with a shorter head that format would
// never match.
constexpr size_t kHeadBytes = 16;
// The largest archival image of a diskette: an uncompressed image of 2.88M with its track
// headers, or of an 8-inch diskette.
constexpr uint64_t kLargestFile = 8 * 1024 * 1024;

struct Signature {
    std::string_view bytes;
    ArchivalFormat format;
};
constexpr Signature kSignatures[] = {
    {"IMD ", ArchivalFormat::ImageDisk},
    {"TD", ArchivalFormat::TeleDisk},  // normal compression
    {"td", ArchivalFormat::TeleDisk},  // "advanced" compression
    {std::string_view("CQ\x14", 3), ArchivalFormat::CopyQM},
    {"MV - CPC", ArchivalFormat::Dsk},
    {"EXTENDED CPC DSK", ArchivalFormat::ExtendedDsk},
};

// ImageDisk must not come here: the default would name it "edsk", as it would any format added
// without a case.
const char* libdskType(ArchivalFormat format) {
    switch (format) {
        case ArchivalFormat::TeleDisk:
            return "tele";
        case ArchivalFormat::CopyQM:
            return "copyqm";
        case ArchivalFormat::Dsk:
            return "dsk";
        default:
            return "edsk";
    }
}

// TeleDisk's header: "TD" or "td", a sequence byte, a check byte, the version (1.0 to
// 2.1 in its two decimal digits), the data rate. Two letters alone would take many text
// files for diskettes.
bool isTeleDiskHeader(std::string_view head) {
    if (head.size() < 6) return false;
    const auto version = static_cast<uint8_t>(head[4]);
    // Version 2.1 is stored as 21. Printable characters start at 32, so a text such as "TDD test",
    // with "t" (116) in this place, is turned down.
    return version >= 10 && version <= 21;
}
}  // namespace

std::optional<ArchivalFormat> archivalFormat(std::string_view head) {
    for (const Signature& s : kSignatures) {
        if (!head.starts_with(s.bytes)) continue;
        if (s.format == ArchivalFormat::TeleDisk && !isTeleDiskHeader(head)) continue;
        return s.format;
    }
    return std::nullopt;
}

std::shared_ptr<const FlatImage> readArchival(ArchivalFormat format, std::string_view file,
                                              int stopFd) {
    if (format == ArchivalFormat::ImageDisk) {
        std::optional<FlatImage> image = readImageDisk(file);
        return image ? std::make_shared<const FlatImage>(std::move(*image)) : nullptr;
    }
    std::optional<std::string> flat =
        convertWithLibdsk(file, libdskType(format), kLibdskTimeLimitMs, stopFd);
    if (!flat) return nullptr;
    auto image = std::make_shared<FlatImage>();
    image->bytes = std::move(*flat);
    return image;
}

std::shared_ptr<const FlatImage> disketteOf(std::string bytes) {
    // A matched signature settles the matter: if decoding then fails, the bytes are not tried
    // again as a flat image.
    if (std::optional<ArchivalFormat> format = archivalFormat(bytes))
        return readArchival(*format, bytes);
    auto image = std::make_shared<FlatImage>();
    image->bytes = std::move(bytes);
    return image;
}

std::string headOf(const std::filesystem::path& file) {
    std::string head(kHeadBytes, '\0');
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    ssize_t n = ::read(fd, head.data(), head.size());
    ::close(fd);
    // A short read cuts the head to what was read, so a 5-byte file gives 5 characters without
    // zero padding; a failed read (-1) gives an empty head, which matches no signature.
    head.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return head;
}

std::optional<std::string> readArchivalFile(const std::filesystem::path& file) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::optional<std::string> bytes;
    // The size is checked before the buffer is allocated; a negative size turns huge in the cast
    // and is refused too.
    if (fstat(fd, &st) == 0 && static_cast<uint64_t>(st.st_size) <= kLargestFile) {
        bytes.emplace(static_cast<size_t>(st.st_size), '\0');
        if (!readFileAt(fd, 0, bytes->data(), bytes->size())) bytes.reset();
    }
    ::close(fd);
    return bytes;
}

// The format is not compared with the bytes again, so it must come from this same file's head.
std::shared_ptr<const FlatImage> archivalDiskette(const std::filesystem::path& file,
                                                  ArchivalFormat format, int stopFd) {
    std::optional<std::string> bytes = readArchivalFile(file);
    return bytes ? readArchival(format, *bytes, stopFd) : nullptr;
}

}  // namespace zebdex

#include "core/catalog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/file_set.h"
#include "core/library.h"
#include "core/machine/random_file.h"
#include "core/machine/text_file.h"
#include "core/machine/whole_files.h"
#include "core/number_text.h"

namespace zebdex {

const char kDeletionMark[] = "{~DEL~}";
const char kVolumeHeader[] = "VOLUMES";

namespace {
std::string padLeft(const std::string& text, size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// The label of a volume line: its first 11 characters without trailing blanks.
std::string lineLabel(const std::string& line) {
    return trimmed(line.substr(0, kLabelLength), 2);
}

// Text put in its field of a record of blanks that starts at record: cut to the field's
// width.
void putField(char* record, const RecordField& field, std::string_view text) {
    text = text.substr(0, static_cast<size_t>(field.width));
    std::memcpy(record + field.offset, text.data(), text.size());
}
void putField(std::string& record, const RecordField& field, std::string_view text) {
    putField(record.data(), field, text);
}

// Room for `length` more bytes at the end of text, blanks; their start.
char* appendBlanks(std::string& text, size_t length) {
    const size_t at = text.size();
    text.resize(at + length, ' ');
    return text.data() + at;
}

// The bytes that would end or split a text line made "_".
char lineSafe(char c) {
    return c == '\r' || c == '\n' || c == kEndOfText ? '_' : c;
}

void makeLineSafe(std::string& name) {
    for (char& c : name) c = lineSafe(c);
}

// A number of 0 to 99 as its two digits, at `at`.
void putTwoDigits(char* at, int value) {
    at[0] = static_cast<char>('0' + value / 10);
    at[1] = static_cast<char>('0' + value % 10);
}

// A number of at most two digits as "%02d" writes it: "07", "42", "-3".
void appendTwoDigits(std::string& out, int value) {
    if (value < 0 || value > 99) {
        out += std::to_string(value);
        return;
    }
    out.append(2, '0');
    putTwoDigits(&out[out.size() - 2], value);
}
}  // namespace

// ---- Catalog records ----

std::string CatalogRecord::toBytes() const {
    std::string bytes(kCatalogRecordLength, ' ');
    putField(bytes, kNameField, name);
    putField(bytes, kSizeField, size);
    putField(bytes, kDateField, date);
    putField(bytes, kLabelField, label);
    putField(bytes, kCommentField, comment);
    putField(bytes, kSpareField, spare);
    return bytes;
}

CatalogRecord CatalogRecord::fromBytes(const std::string& bytes) {
    if (bytes.size() < kCatalogRecordLength)
        return fromBytes(padRight(bytes, kCatalogRecordLength));
    const std::string& b = bytes;
    CatalogRecord r;
    r.name = kNameField.text(b);
    r.size = kSizeField.text(b);
    r.date = kDateField.text(b);
    r.label = kLabelField.text(b);
    r.comment = kCommentField.text(b);
    r.spare = kSpareField.text(b);
    return r;
}

bool markedForDeletion(std::string_view record) {
    return kCommentField.view(record).substr(0, sizeof kDeletionMark - 1) == kDeletionMark;
}

bool CatalogRecord::markedForDeletion() const {
    return comment.compare(0, sizeof kDeletionMark - 1, kDeletionMark) == 0;
}

void CatalogRecord::markForDeletion() {
    comment = padRight(kDeletionMark, kCommentLength);
}

bool CatalogRecord::hasComment() const {
    return padRight(comment, 5).substr(0, 5) != "     ";
}

std::string CatalogRecord::readerUnit() const {
    return kReaderUnitField.text(toBytes());
}

CatalogRecord CatalogRecord::fromListEntry(const std::string& entry, const std::string& label) {
    std::string bytes;
    appendNewRecord(bytes, entry, label);
    return fromBytes(bytes);
}

void appendNewRecord(std::string& records, std::string_view entry, std::string_view label) {
    char* record = appendBlanks(records, kCatalogRecordLength);
    putField(record, kListEntryField, entry);
    putField(record, kLabelField, label);
}

std::string CatalogRecord::remainder() const {
    return kRemainderField.text(toBytes());
}

CatalogRecord CatalogRecord::fromNameAndRemainder(const std::string& name,
                                                  const std::string& remainder) {
    return fromBytes(padRight(name, kNameLength) + padRight(remainder, kRemainderField.width));
}

// ---- Record helpers ----

// "_" is the character DOS puts in a short name for one the name cannot hold.
std::string lineSafeName(std::string name) {
    makeLineSafe(name);
    return name;
}

// A damaged directory may name a file with any bytes; every reader of directory names pads
// them here, in the form the text work files carry, so the catalog and a later compare
// agree.
bool putPaddedFileName(std::string_view name, char* padded) {
    constexpr size_t kBaseLength = 8;
    const size_t dot = std::min(name.find('.'), name.size());
    const std::string_view base = name.substr(0, std::min(dot, kBaseLength));
    const std::string_view extension = name.substr(dot, kNameLength - kBaseLength);
    if (base.empty() || base[0] == ' ') return false;  // "." and ".." are never catalogued
    std::memset(padded, ' ', kNameLength);
    std::memcpy(padded, base.data(), base.size());
    std::memcpy(padded + kBaseLength, extension.data(), extension.size());
    for (size_t i = 0; i < kNameLength; ++i) padded[i] = lineSafe(padded[i]);
    return true;
}

std::string paddedFileName(const std::string& dosName) {
    char padded[kNameLength];
    return putPaddedFileName(dosName, padded) ? std::string(padded, kNameLength) : "";
}

// Sizes up to 9 999 999 bytes are their decimal digits, right-aligned in 7 characters
// (up to 999 999 always with a leading blank). Larger sizes are counted in units of 1000
// bytes, like the free-space text: the whole number of K (up to 999999K), then of M, G,
// T, P and E, followed by the unit letter and right-aligned in 7 characters, so the
// field keeps its width and the number of digits still grows with the size:
// 10 000 000 -> " 10000K", 4 294 967 295 -> "  4294M".
std::string sizeText(uint64_t bytes) {
    constexpr uint64_t kLargestPlain = 9'999'999;
    constexpr uint64_t kLargestScaled = 999'999;
    if (bytes <= kLargestPlain) {
        // Every entry listed takes one: the digits are put in place from the right.
        std::string text(kSizeField.width, ' ');
        size_t at = text.size();
        do {
            text[--at] = static_cast<char>('0' + bytes % 10);
            bytes /= 10;
        } while (bytes > 0);
        return text;
    }
    uint64_t value = bytes;
    for (char unit : std::string("KMGTPE")) {
        value /= 1000;
        if (value <= kLargestScaled) return padLeft(std::to_string(value) + unit, kSizeField.width);
    }
    return padLeft(std::to_string(value) + "E", kSizeField.width);  // unreachable for 64 bits
}

std::string dateText(int month, int day, int year) {
    const int m = month % 100, d = day % 100, y = ((year % 100) + 100) % 100;
    if (m < 0 || d < 0) {
        std::string text;
        appendTwoDigits(text, m);
        text += '/';
        appendTwoDigits(text, d);
        text += '/';
        appendTwoDigits(text, y);
        return text;
    }
    // Every entry listed takes one: the digits are put in place.
    std::string text = "00/00/00";
    putTwoDigits(&text[0], m);
    putTwoDigits(&text[3], d);
    putTwoDigits(&text[6], y);
    return text;
}

std::string labelFromEntryName(const std::string& name) {
    if (name.size() < 9) return name;
    return name.substr(0, 8) + name.substr(9);
}

// The kilo-units as a number is printed (a leading blank for the sign), then "K", at least
// 5 wide: "   0K", " 360K", " 1213K".
std::string freeSpaceText(uint64_t freeBytes) {
    return padLeft(numberText(static_cast<long long>(freeBytes / 1000)) + "K", 5);
}

void appendFileListLine(std::string& lines, std::string_view paddedName, std::string_view size,
                        std::string_view date) {
    // A line's entry lies as it lies in a record.
    char* line = appendBlanks(lines, kListEntryLength + kCommentLength + 2);
    putField(line, kNameField, paddedName);
    putField(line, kSizeField, size);
    putField(line, kDateField, date);
    std::memcpy(line + kListEntryLength + kCommentLength, "\r\n", 2);
}

// ---- FILCAT.DTA ----

void repairCatalog(Dos& dos) {
    if (!fileExists(dos, kCatalogFile)) return;
    try {
        RandomFile file(dos, kCatalogFile, kCatalogRecordLength);
        file.dropPartialRecord();
        file.close();
    } catch (const DosError&) {
        // Readers skip the partial record all the same.
    }
}

Catalog::Catalog(Dos& dos) : file_(dos, kCatalogFile, kCatalogRecordLength) {}

long Catalog::count() const {
    return file_.recordCount();
}

CatalogRecord Catalog::read(long n) {
    return CatalogRecord::fromBytes(file_.get(n));
}

void Catalog::write(long n, const CatalogRecord& record) {
    file_.put(n, record.toBytes());
}

void Catalog::append(const CatalogRecord& record) {
    write(count() + 1, record);
}

CatalogSnapshot::CatalogSnapshot(Dos& dos) {
    const std::string name = currentSetFile(dos, kCatalogFile);
    fd_.reset(dos.openFile(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd_.isOpen()) throw DosError(dosErrorOf(errno), kCatalogFile);
    struct stat st {};
    if (fstat(fd_.get(), &st) != 0 || !S_ISREG(st.st_mode))
        throw DosError(S_ISREG(st.st_mode) ? dosErrorOf(errno) : doserr::kAccessError,
                       kCatalogFile);
    auto length = static_cast<uint64_t>(st.st_size);
    if (const std::optional<long long> before = lengthBeforeSet(dos, name))
        length = std::min(length, static_cast<uint64_t>(*before));
    count_ = wholeRecords(length, kCatalogRecordLength);
    partial_ = static_cast<int>(length % kCatalogRecordLength);
    posix_fadvise(fd_.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
}

std::string_view CatalogSnapshot::read(long first, long last, const Block& block) {
    return readInto(block.data(), first, last);
}

std::string_view CatalogSnapshot::readInto(char* out, long first, long last) {
    const size_t bytes = static_cast<size_t>(last - first + 1) * kCatalogRecordLength;
    const auto from = static_cast<off_t>(first - 1) * kCatalogRecordLength;
    size_t done = 0;
    while (done < bytes) {
        const ssize_t n =
            ::pread(fd_.get(), out + done, bytes - done, from + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    if (done < bytes) cut_ = true;
    return {out, done};
}

void CatalogSnapshot::forEachBlock(
    const std::function<void(long first, std::string_view records)>& visit) {
    if (!block_) block_.emplace();
    for (long first = 1; first <= count_ && !cut_; first += kBlockRecords) {
        const long last = std::min(count_, first + kBlockRecords - 1);
        const std::string_view records = read(first, last, *block_);
        if (!cut_) visit(first, records);
    }
}

void CatalogSnapshot::checkLength() {
    struct stat st {};
    if (fstat(fd_.get(), &st) != 0 ||
        static_cast<uint64_t>(st.st_size) < static_cast<uint64_t>(count_) * kCatalogRecordLength)
        cut_ = true;
}

std::string_view CatalogSnapshot::record(long n) {
    record_.resize(kCatalogRecordLength);
    if (readInto(record_.data(), n, n).size() < kCatalogRecordLength)
        record_.assign(kCatalogRecordLength, '\0');
    return record_;
}

// ---- VOLIST ----

std::string VolumeLine::text() const {
    return padRight(label, kLabelLength) + freeSpace;
}

void VolumeList::ensureExists() {
    if (fileExists(dos_, kVolumeFile)) return;
    TextFile out(dos_, kVolumeFile, TextFile::Mode::Output);
    out.printLine(kVolumeHeader);
    out.close();
}

std::vector<VolumeLine> VolumeList::read() {
    return readFile(kVolumeFile);
}

std::vector<VolumeLine> VolumeList::readCurrent() {
    return readFile(currentSetFile(dos_, kVolumeFile));
}

std::vector<VolumeLine> VolumeList::readFile(const std::string& name) {
    std::vector<VolumeLine> lines;
    TextFile in(dos_, name, TextFile::Mode::Input);
    if (!in.eof()) in.lineInput();  // the header
    while (!in.eof()) {
        const std::string line = in.lineInput();
        lines.push_back(VolumeLine{lineLabel(line),
                                   line.size() > kLabelLength ? line.substr(kLabelLength) : ""});
    }
    return lines;
}

bool VolumeList::contains(const std::string& label) {
    TextFile in(dos_, kVolumeFile, TextFile::Mode::Input);
    while (!in.eof())
        if (lineLabel(in.lineInput()) == label) return true;
    return false;
}

void VolumeList::append(const VolumeLine& line) {
    rewrite(std::nullopt, line, true);
}

void VolumeList::replace(const std::string& label, const VolumeLine& line) {
    rewrite(label, line, false);
}

void VolumeList::replaceOrAppend(const std::string& label, const VolumeLine& line) {
    rewrite(label, line, true);
}

// Lines are copied as read, whole, so every other volume line and the header keep their
// exact bytes (delete volumes leaves the header padded to 16 characters), and each gets its
// CR LF, so a new last line never continues an old one. A first line that is not the header
// is a volume line and is kept, after a header written for it. What stands behind a character 26
// that ends the text early (a COPY join, a damaged file) is kept behind it, and new lines
// go before it, where the readers see them.
void VolumeList::rewrite(const std::optional<std::string>& label, const VolumeLine& line,
                         bool appendWhenMissing) {
    writeWork(label, line, appendWhenMissing);
    replaceFile(dos_, kVolumeWork, kVolumeFile);
}

void VolumeList::writeReplacement(const std::optional<std::string>& label, const VolumeLine& line) {
    writeWork(label, line, true);
}

void VolumeList::writeWork(const std::optional<std::string>& label, const VolumeLine& line,
                           bool appendWhenMissing) {
    TextFile out(dos_, kVolumeWork, TextFile::Mode::Output);
    TextFile in(dos_, kVolumeFile, TextFile::Mode::Input);
    bool replaced = false;
    bool first = true;
    for (; !in.eof(); first = false) {
        const std::string old = in.lineInput();
        if (first) {
            const bool header = lineLabel(old) == kVolumeHeader;
            out.printLine(header ? std::string_view(old) : std::string_view(kVolumeHeader));
            if (header) continue;
        }
        if (label && lineLabel(old) == *label) {
            out.printLine(line.text());
            replaced = true;
        } else {
            out.printLine(old);
        }
    }
    if (first) out.printLine(kVolumeHeader);
    if (!replaced && appendWhenMissing) out.printLine(line.text());
    const std::string hidden = in.bytesAfterEndMark();
    if (!hidden.empty()) out.print(kEndOfText + hidden);
    in.close();
    out.close();
}

// ---- QUALIFY.DAT ----

void ExclusionList::load(Dos& dos) {
    names_.clear();
    lookup_.clear();
    if (!fileExists(dos, kQualifyFile)) return;
    TextFile in(dos, kQualifyFile, TextFile::Mode::Input);
    while (!in.eof()) {
        std::string name = in.lineInput();
        if (lookup_.insert(name).second) names_.push_back(std::move(name));
    }
}

bool ExclusionList::excludes(std::string_view paddedName) const {
    return !lookup_.empty() && lookup_.count(std::string(paddedName)) != 0;
}

}  // namespace zebdex

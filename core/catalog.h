// The catalog files: FILCAT.DTA (80-byte records), VOLIST (the volume list), QUALIFY.DAT
// (the exclusion list), and the record helpers every program shares. Their names are in
// core/catalog_files.h.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/catalog_files.h"
#include "core/machine/dos.h"
#include "core/machine/random_file.h"
#include "core/machine/unique_fd.h"
#include "core/page_buffer.h"

namespace zebdex {

extern const char kDeletionMark[];  // "{~DEL~}"
extern const char kVolumeHeader[];  // "VOLUMES", the first line of VOLIST
constexpr int kCatalogRecordLength = 80;

constexpr int kNameLength = 12;       // a padded file name
constexpr int kListEntryLength = 27;  // padded name, size text, date text
constexpr int kLabelLength = 11;
constexpr int kCommentLength = 40;

// Where a field lies in the 80 bytes of a catalog record.
struct RecordField {
    int offset;
    int width;
    constexpr int end() const { return offset + width; }
    // The field's bytes in a whole record.
    std::string_view view(std::string_view record) const { return record.substr(offset, width); }
    std::string text(std::string_view record) const { return std::string(view(record)); }
};
constexpr RecordField kNameField{0, kNameLength};
constexpr RecordField kSizeField{kNameField.end(), 7};
constexpr RecordField kDateField{kSizeField.end(), 8};
constexpr RecordField kLabelField{kDateField.end(), kLabelLength};
constexpr RecordField kCommentField{kLabelField.end(), kCommentLength};
constexpr RecordField kSpareField{kCommentField.end(), 2};  // the two bytes no field covers
static_assert(kSpareField.end() == kCatalogRecordLength);
// The groupings writers use over the same bytes: the catalog reader's list entry (name,
// size and date, a FILIST line's first 27 characters) and its unit of 38 (the entry and the
// label); the catalog sort's remainder after the name.
constexpr RecordField kListEntryField{0, kListEntryLength};
constexpr RecordField kReaderUnitField{0, kLabelField.end()};
constexpr RecordField kRemainderField{kNameField.end(), kCatalogRecordLength - kNameLength};
static_assert(kListEntryField.end() == kDateField.end());
// True when the 80 bytes of a record carry the deletion mark at the start of the comment.
bool markedForDeletion(std::string_view record);

// One catalog record as its five fixed-width fields (and the two bytes no field covers).
struct CatalogRecord {
    std::string name;          // 12, padded file name
    std::string size;          // 7, size text
    std::string date;          // 8, MM/DD/YY
    std::string label;         // 11
    std::string comment;       // 40
    std::string spare = "  ";  // 2, offsets 78-79

    std::string toBytes() const;  // exactly 80 bytes
    static CatalogRecord fromBytes(const std::string& bytes);
    bool markedForDeletion() const;
    void markForDeletion();   // "{~DEL~}" and 33 blanks
    bool hasComment() const;  // the first 5 comment characters are not all blanks

    // The catalog reader's grouping: offsets 0-37 (name, size, date, label) as one unit.
    std::string readerUnit() const;
    // A new record: the first 27 characters of a FILIST line (or WORKFILE record), the
    // label padded to 11 and an empty comment.
    static CatalogRecord fromListEntry(const std::string& entry, const std::string& label);
    // The catalog sort's grouping: the 12-byte name and the 68 bytes at offsets 12-79.
    std::string remainder() const;
    static CatalogRecord fromNameAndRemainder(const std::string& name,
                                              const std::string& remainder);
};

// A new record's 80 bytes, as CatalogRecord::fromListEntry makes it, appended to records.
void appendNewRecord(std::string& records, std::string_view entry, std::string_view label);

// Record helpers.
// A name as the text work files carry it: the bytes that would end or split a line (CR,
// LF and the end-of-text mark 26) are "_".
std::string lineSafeName(std::string name);
// The 12-character padded name of a DOS name, line-safe; empty for "." and ".." (never
// catalogued).
std::string paddedFileName(const std::string& dosName);
// The same 12 characters put at padded; false (nothing put) for "." and "..".
bool putPaddedFileName(std::string_view dosName, char* padded);
// The 7-character size text (see catalog.cpp for sizes of 1 000 000 bytes and more).
std::string sizeText(uint64_t bytes);
std::string dateText(int month, int day, int year);  // MM/DD/YY
// The label from a directory-search name (ABCDEFGH.I -> ABCDEFGHI), its case kept; the way
// back is labelToDosName of the DOS layer.
std::string labelFromEntryName(const std::string& name);
// Free-space text of a floppy: kilo-units of 1000 bytes and "K", at least 5 wide.
std::string freeSpaceText(uint64_t freeBytes);
// A FILIST line appended to lines: the 27 characters of name, size text and date text,
// then 40 blanks and the line end.
void appendFileListLine(std::string& lines, std::string_view paddedName, std::string_view size,
                        std::string_view date);

// A catalog cut inside a record (a write interrupted by a kill, a hang-up or a full disk)
// loses that partial record, which no reader counts and the next append would overwrite.
// A missing catalog is not created; one that cannot be written is left as it is.
void repairCatalog(Dos& dos);

// FILCAT.DTA opened for random access (created empty when missing).
class Catalog {
  public:
    explicit Catalog(Dos& dos);
    long count() const;
    CatalogRecord read(long n);
    void write(long n, const CatalogRecord& record);
    void append(const CatalogRecord& record);
    RandomFile& file() { return file_; }
    void close() { file_.close(); }

  private:
    RandomFile file_;
};

// FILCAT.DTA as it stands at the open, read in blocks for readers that never write the
// catalog and may run while a job of the suite changes it (the shell commands). Memory
// stays a block's whatever the catalog's size. The file is never created: a missing
// catalog raises DosError 53, one that is no regular file 75. A catalog replaced after the
// open is not seen: the file opened is read to the end. A partial record at the end is not
// counted. A set of catalog files that a kill left half-replaced is read as the start will
// finish it, and records a job appends but has not yet committed are not read.
class CatalogSnapshot {
  public:
    // Whole records a block holds: about a megabyte, a whole number of pages.
    static constexpr long kBlockRecords = 13056;
    static constexpr size_t kBlockBytes = size_t{kBlockRecords} * kCatalogRecordLength;
    static constexpr size_t kPage = 4096;
    static_assert(kBlockBytes % kPage == 0);

    // Room for one block of records on a page boundary, where the system copies what is
    // read fastest.
    class Block : public PageBuffer<char> {
      public:
        Block() : PageBuffer(kBlockBytes) {}
    };

    explicit CatalogSnapshot(Dos& dos);
    CatalogSnapshot(const CatalogSnapshot&) = delete;
    CatalogSnapshot& operator=(const CatalogSnapshot&) = delete;

    long count() const { return count_; }
    // Hands every whole record over in order, a block at a time: visit(first, records)
    // gets the number of the block's first record (from 1) and its records one after
    // another, in a buffer reused for the next block. Stops early when the file is found
    // cut short.
    void forEachBlock(const std::function<void(long first, std::string_view records)>& visit);
    // The same a record at a time: visit(n, record) with its 80 bytes.
    template <class Visit>
    void forEachRecord(Visit&& visit) {
        forEachBlock([&](long first, std::string_view records) {
            for (size_t at = 0; at < records.size(); at += kCatalogRecordLength, ++first)
                visit(first, records.substr(at, kCatalogRecordLength));
        });
    }
    // Record n (from 1 to count()) read again on its own; the view lasts until the next
    // call. A record the file no longer holds reads as zeros.
    std::string_view record(long n);
    // The records first to last (at most a block's) read into block: their bytes, fewer
    // when the file no longer holds them all. Threads may read blocks of their own at once.
    std::string_view read(long first, long last, const Block& block);
    // The bytes of a partial record after the last whole one (0 when there is none).
    int partialBytes() const { return partial_; }
    // True once a read found the file cut shorter than it was at the open (by another
    // program): the records it no longer holds are not handed over, and the catalog reads
    // as damaged.
    bool cutShort() const { return cut_.load(); }
    // Looks at the file's length once more, after the last read: a file cut shorter than
    // its records since they were read is cut short all the same.
    void checkLength();

  private:
    std::string_view readInto(char* out, long first, long last);

    UniqueFd fd_;
    long count_ = 0;
    int partial_ = 0;
    std::atomic<bool> cut_ = false;  // read may be called from several threads at once
    std::optional<Block> block_;
    std::string record_;
};

// VOLIST.
struct VolumeLine {
    std::string label;         // first 11 characters, trailing blanks dropped
    std::string freeSpace;     // the rest of the line
    std::string text() const;  // label padded to 11, then the free-space text
};

class VolumeList {
  public:
    explicit VolumeList(Dos& dos) : dos_(dos) {}
    // Creates VOLIST holding the header alone when it is missing.
    void ensureExists();
    std::vector<VolumeLine> read();  // volume lines, header skipped
    // The same for a reader that never writes: VOLIST as the newest whole set of catalog
    // files has it (see CatalogSnapshot).
    std::vector<VolumeLine> readCurrent();
    bool contains(const std::string& label);  // the header line "VOLUMES" counts too
    // Adds the line after the last line every reader sees. Like every change of VOLIST,
    // through the work file VOLIST1, so VOLIST is always whole.
    void append(const VolumeLine& line);
    // Rewrites VOLIST (header first) with label's line replaced, others copied unchanged.
    void replace(const std::string& label, const VolumeLine& line);
    // The same, but a label that has no line gets the line appended at the end.
    void replaceOrAppend(const std::string& label, const VolumeLine& line);
    // VOLIST as replaceOrAppend makes it (with no label: as append makes it), written into
    // VOLIST1 alone, for a set of catalog files to put in place.
    void writeReplacement(const std::optional<std::string>& label, const VolumeLine& line);

  private:
    std::vector<VolumeLine> readFile(const std::string& name);
    void rewrite(const std::optional<std::string>& label, const VolumeLine& line,
                 bool appendWhenMissing);
    void writeWork(const std::optional<std::string>& label, const VolumeLine& line,
                   bool appendWhenMissing);
    Dos& dos_;
};

// QUALIFY.DAT: padded names that are never catalogued. Every line of the file counts,
// however many there are.
class ExclusionList {
  public:
    void load(Dos& dos);  // nothing when the file is missing
    bool excludes(std::string_view paddedName) const;
    const std::vector<std::string>& names() const { return names_; }

  private:
    std::vector<std::string> names_;
    std::unordered_set<std::string> lookup_;
};

}  // namespace zebdex

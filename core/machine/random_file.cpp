/*
 * Keeps a file of fixed-length records, numbered from 1, behind one stdio stream, with direct
 * reads and writes on the same descriptor where the buffer would cost more or delay the data. The
 * two paths share three fields: position_ is the byte offset where the stream is known to stand,
 * or -1 when the next buffered access must seek; lastAccess_ is the kind of the last buffered
 * access; jumpEnd_ is where the last direct single-record read ended. Code that goes round the
 * stream must first flush pending writes, and must reset these fields if the stream may no longer
 * stand where they say.
 */
#include "core/machine/random_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace zebdex {

// A partial record at the end is not counted: 1000 bytes at 128 a record give 7.
long wholeRecords(uint64_t length, int recordLength) {
    return recordLength > 0 ? static_cast<long>(length / static_cast<uint64_t>(recordLength)) : 0;
}

RandomFile::RandomFile(Dos& dos, const std::string& name, int recordLength)
    : recordLength_(recordLength), name_(name) {
    try {
        stream_ = FileStream(dos, name, O_RDWR | O_CREAT, "r+b", doserr::kPathNotFound,
                             FileStream::Buffer::Own);
    } catch (const DosError& e) {
        // A read-only catalog can still be read.
        if (e.code() != doserr::kPermissionDenied) throw;
        try {
            stream_ = FileStream(dos, name, O_RDONLY, "rb", doserr::kFileNotFound,
                                 FileStream::Buffer::Own);
        } catch (const DosError&) {
            // When reading is refused too, the caller gets the first error, the denied permission,
            // not the second.
            throw e;
        }
        readOnly_ = true;
    }
}

uint64_t RandomFile::length() const {
    if (!isOpen()) return 0;
    // Records still in the stdio buffer must reach the file first, or fstat would miss them.
    std::fflush(stream_.get());
    struct stat st {};
    if (fstat(stream_.descriptor(), &st) != 0) raiseHostError(errno, name_);
    return static_cast<uint64_t>(st.st_size);
}

long RandomFile::recordCount() const {
    return wholeRecords(length(), recordLength_);
}

// Moves to record n unless the stream already stands there for the same kind of access
// (a change between reading and writing always seeks, as stdio requires).
void RandomFile::seekRecord(long n, Access access) {
    if (!isOpen()) throw DosError(doserr::kBadFileMode, name_);
    if (n < 1) throw DosError(doserr::kBadRecordNumber, name_);
    int64_t target = static_cast<int64_t>(n - 1) * recordLength_;
    if (target != position_ || access != lastAccess_) {
        // Stays -1 if the seek fails, so the next access does not trust a stale position.
        position_ = -1;
        if (fseeko(stream_.get(), static_cast<off_t>(target), SEEK_SET) != 0)
            raiseHostError(errno, name_);
    }
    position_ = target;
    lastAccess_ = access;
}

std::string RandomFile::get(long n) {
    // The NUL fill is what the caller sees for bytes past the end of the file; a short read is no
    // error.
    std::string record(recordLength_, '\0');
    int64_t target = static_cast<int64_t>(n - 1) * recordLength_;
    bool continues = target == position_ && lastAccess_ == Access::Read;
    // With 128-byte records, a jump to record 5 reads at 512 and sets jumpEnd_ to 640. A get of
    // record 6 then has target 640, takes the buffered path below, and record 7 continues there
    // without a seek. A closed file or n below 1 also falls through, for seekRecord to raise the
    // error.
    if (isOpen() && n >= 1 && !continues && target != jumpEnd_) {
        // A jump: read just the record, rather than refill the whole stdio buffer for it.
        // Reading on from here goes through the buffer again.
        if (lastAccess_ == Access::Write && std::fflush(stream_.get()) != 0)
            raiseHostError(errno, name_);
        ssize_t got =
            pread(stream_.descriptor(), record.data(), record.size(), static_cast<off_t>(target));
        if (got < 0) raiseHostError(errno, name_);
        position_ = -1;
        lastAccess_ = Access::None;
        jumpEnd_ = target + recordLength_;
        return record;
    }
    jumpEnd_ = -1;
    seekRecord(n, Access::Read);
    size_t got = std::fread(record.data(), 1, record.size(), stream_.get());
    if (got < record.size()) {
        position_ = -1;  // at the end: the next access seeks, which also clears the end flag
        if (std::ferror(stream_.get())) raiseHostError(errno, name_);
    } else {
        position_ += recordLength_;
    }
    return record;
}

// Fits a record to the exact length: a longer one is cut, a shorter one padded with blanks.
std::string RandomFile::recordBytes(std::string_view record) const {
    std::string bytes(record.substr(0, static_cast<size_t>(recordLength_)));
    bytes.resize(static_cast<size_t>(recordLength_), ' ');
    return bytes;
}

void RandomFile::put(long n, std::string_view record) {
    if (readOnly_) throw DosError(doserr::kPermissionDenied, name_);
    jumpEnd_ = -1;
    seekRecord(n, Access::Write);
    const std::string bytes = recordBytes(record);
    // Unknown until the whole record is accepted, so a failed write forces a seek next time.
    position_ = -1;
    if (std::fwrite(bytes.data(), 1, bytes.size(), stream_.get()) != bytes.size())
        raiseHostError(errno, name_);
    position_ = static_cast<int64_t>(n) * recordLength_;
}

// Hands the record to the system before returning, where put may leave it in the stdio buffer.
void RandomFile::putNow(long n, std::string_view record) {
    if (readOnly_) throw DosError(doserr::kPermissionDenied, name_);
    if (!isOpen()) throw DosError(doserr::kBadFileMode, name_);
    if (n < 1) throw DosError(doserr::kBadRecordNumber, name_);
    if (lastAccess_ != Access::None) flush();
    position_ = jumpEnd_ = -1;
    lastAccess_ = Access::None;
    const std::string bytes = recordBytes(record);
    const off_t at = static_cast<off_t>(n - 1) * recordLength_;
    // pwrite may take only part of the bytes or be interrupted, so the loop goes on from what is
    // done.
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t wrote = pwrite(stream_.descriptor(), bytes.data() + done, bytes.size() - done,
                                     at + static_cast<off_t>(done));
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0) raiseHostError(errno, name_);
        done += static_cast<size_t>(wrote);
    }
}

// Needs room in out for count whole records and returns how many were read, fewer at the end of
// the file: from record 9 of 10, a count of 5 gives 2. pread leaves the file offset alone, so
// position_ stays valid.
long RandomFile::readRecords(long first, long count, char* out) {
    if (!isOpen()) throw DosError(doserr::kBadFileMode, name_);
    if (first < 1 || count < 0) throw DosError(doserr::kBadRecordNumber, name_);
    if (lastAccess_ == Access::Write) flush();
    const size_t want = static_cast<size_t>(count) * recordLength_;
    off_t offset = static_cast<off_t>(first - 1) * recordLength_;
    size_t got = 0;
    while (got < want) {
        ssize_t n =
            pread(stream_.descriptor(), out + got, want - got, offset + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) raiseHostError(errno, name_);
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    return static_cast<long>(got / recordLength_);
}

void RandomFile::flush() {
    if (isOpen() && std::fflush(stream_.get()) != 0) raiseHostError(errno, name_);
}

// The caller may move the offset or change the file, so everything known about the stream's place
// is forgotten.
int RandomFile::descriptor() {
    if (!isOpen()) throw DosError(doserr::kBadFileMode, name_);
    flush();
    position_ = -1;
    lastAccess_ = Access::None;
    jumpEnd_ = -1;
    return stream_.descriptor();
}

// Takes count records laid end to end, each already at full length; nothing is padded here.
void RandomFile::putRecords(long first, long count, const char* records) {
    if (readOnly_) throw DosError(doserr::kPermissionDenied, name_);
    jumpEnd_ = -1;
    seekRecord(first, Access::Write);
    const size_t bytes = static_cast<size_t>(count) * recordLength_;
    position_ = -1;
    if (std::fwrite(records, 1, bytes, stream_.get()) != bytes) raiseHostError(errno, name_);
    position_ = static_cast<int64_t>(first - 1 + count) * recordLength_;
}

// Allocates disk space ahead without changing the file's length, so recordCount stays the same.
// The result is ignored: writes work without it.
void RandomFile::reserve(long records) {
    if (records > 0)
        (void)fallocate(descriptor(), FALLOC_FL_KEEP_SIZE, 0,
                        static_cast<off_t>(records) * recordLength_);
}

// Starts the disk writes for these records without waiting for them, so its return does not mean
// they are on disk.
void RandomFile::startWriteBack(long first, long count) {
    if (count > 0)
        (void)sync_file_range(descriptor(), static_cast<off_t>(first - 1) * recordLength_,
                              static_cast<off_t>(count) * recordLength_, SYNC_FILE_RANGE_WRITE);
}

void RandomFile::dropPartialRecord() {
    if (readOnly_) throw DosError(doserr::kPermissionDenied, name_);
    // At 128 bytes a record, a file of 1000 bytes is cut to 896.
    const uint64_t whole = static_cast<uint64_t>(recordCount()) * recordLength_;
    if (length() == whole) return;
    if (ftruncate(descriptor(), static_cast<off_t>(whole)) != 0) raiseHostError(errno, name_);
}

void RandomFile::close() {
    stream_.close(name_);
}

}  // namespace zebdex

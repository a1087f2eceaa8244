#include "core/machine/files.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <utility>

namespace zebdex {

namespace {
constexpr int kBadFileMode = 54;
constexpr int kFileAlreadyExists = 58;
constexpr int kBadRecordNumber = 63;
constexpr size_t kBufferSize = 64 * 1024;
constexpr int kEndOfText = 26;

// Where the next line starts after the CR LF, CR or LF at end (or end itself, at the end
// of bytes).
size_t afterLineEnd(std::string_view bytes, size_t end) {
    if (end >= bytes.size()) return end;
    const bool cr = bytes[end++] == '\r';
    return cr && end < bytes.size() && bytes[end] == '\n' ? end + 1 : end;
}
}  // namespace

int dosErrorOf(int err, int notFound) {
    switch (err) {
        case ENOENT:
            return notFound;
        case ENOTDIR:
            return doserr::kPathNotFound;
        case EACCES:
        case EPERM:
        case EROFS:
        case ETXTBSY:
            return doserr::kPermissionDenied;
        case ENOSPC:
        case EDQUOT:
            return doserr::kDiskFull;
        case ENAMETOOLONG:
            return doserr::kBadFileName;
        case EEXIST:
            return kFileAlreadyExists;
        default:
            return doserr::kAccessError;
    }
}

namespace {
[[noreturn]] void raise(int err, const std::string& name, int notFound = doserr::kFileNotFound) {
    throw DosError(dosErrorOf(err, notFound), name);
}

bool isDirectory(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}

// What a file opened with these flags may be. Whatever is read, or appended to (a data
// file of the suite), is a regular file: anything else (a FIFO, a device) is opened
// without waiting and refused, so that it cannot hold the program. A file written
// afresh may also be a device or FIFO, as DOS programs write to NUL or a printer.
bool mustBeRegular(int flags) {
    return (flags & O_ACCMODE) != O_WRONLY || (flags & O_APPEND);
}

bool isAcceptable(int fd, int flags) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) return false;
    return S_ISREG(st.st_mode) || !mustBeRegular(flags);
}

// Opens a file with open(2) flags and wraps it in a buffered stream. A directory is
// refused as DOS refuses it, and so is a file of a kind the flags do not admit. With a
// buffer to hold, the stream reads and writes through one of kBufferSize bytes, kept there
// until the stream is closed (stdio itself would take a buffer of only the file system's
// block size); without, it is buffered but its reads go past stdio.
std::FILE* openStream(Dos& dos, const std::string& name, int flags, const char* mode, int notFound,
                      std::unique_ptr<char[]>* buffer) {
    const int wait = mustBeRegular(flags) ? O_NONBLOCK : 0;
    int fd = dos.openFile(name, flags | wait);
    if (fd < 0) raise(errno, name, notFound);
    if (!isAcceptable(fd, flags) || (wait && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~wait) != 0)) {
        ::close(fd);
        throw DosError(doserr::kAccessError, name);
    }
    std::FILE* fp = fdopen(fd, mode);
    if (!fp) {
        int err = errno;
        ::close(fd);
        raise(err, name);
    }
    if (buffer) {
        *buffer = std::make_unique_for_overwrite<char[]>(kBufferSize);
        setvbuf(fp, buffer->get(), _IOFBF, kBufferSize);
    } else {
        setvbuf(fp, nullptr, _IOFBF, kBufferSize);
    }
    return fp;
}

// What must come before text appended after a last byte (0: an empty file), so that the
// new text starts a line of its own.
std::string lineEndAfter(char last) {
    if (last == 0 || last == '\n') return "";
    return last == '\r' ? "\n" : "\r\n";
}

// Appending after an end-of-text mark would hide the new lines from every reader, so a
// mark at the very end of the file is removed first. Returns what must be written before
// the first new line so that it starts a line of its own: the end of a last line written
// without one.
std::string prepareAppend(Dos& dos, const std::string& name) {
    int fd = dos.openFile(name, O_RDWR | O_NONBLOCK);
    if (fd < 0) return "";
    struct stat st {};
    char last = 0;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0 ||
        pread(fd, &last, 1, st.st_size - 1) != 1) {
        ::close(fd);
        return "";
    }
    if (last == kEndOfText) {
        if (ftruncate(fd, st.st_size - 1) != 0 || st.st_size == 1 ||
            pread(fd, &last, 1, st.st_size - 2) != 1) {
            // Left as it is: the append still works, readers stop at the mark as before.
            last = '\n';
        }
    }
    ::close(fd);
    return lineEndAfter(last);
}

void closeStream(std::FILE*& fp, const std::string& name) {
    if (!fp) return;
    std::FILE* f = std::exchange(fp, nullptr);
    if (std::fclose(f) != 0) raise(errno, name);
}

void closeQuietly(std::FILE*& fp) {
    if (fp) std::fclose(std::exchange(fp, nullptr));
}
}  // namespace

// ---- RandomFile ----

RandomFile::RandomFile(Dos& dos, const std::string& name, int recordLength)
    : recordLength_(recordLength), name_(name) {
    try {
        fp_ = openStream(dos, name, O_RDWR | O_CREAT, "r+b", doserr::kPathNotFound, &buffer_);
    } catch (const DosError& e) {
        // A read-only catalog can still be read.
        if (e.code() != doserr::kPermissionDenied) throw;
        try {
            fp_ = openStream(dos, name, O_RDONLY, "rb", doserr::kFileNotFound, &buffer_);
        } catch (const DosError&) {
            throw e;
        }
        readOnly_ = true;
    }
}

RandomFile::~RandomFile() {
    closeQuietly(fp_);
}

RandomFile::RandomFile(RandomFile&& other) noexcept
    : fp_(std::exchange(other.fp_, nullptr)),
      buffer_(std::move(other.buffer_)),
      recordLength_(other.recordLength_),
      readOnly_(other.readOnly_),
      name_(std::move(other.name_)),
      position_(other.position_),
      lastAccess_(other.lastAccess_),
      jumpEnd_(other.jumpEnd_) {}

RandomFile& RandomFile::operator=(RandomFile&& other) noexcept {
    if (this != &other) {
        closeQuietly(fp_);
        fp_ = std::exchange(other.fp_, nullptr);
        buffer_ = std::move(other.buffer_);
        recordLength_ = other.recordLength_;
        readOnly_ = other.readOnly_;
        name_ = std::move(other.name_);
        position_ = other.position_;
        lastAccess_ = other.lastAccess_;
        jumpEnd_ = other.jumpEnd_;
    }
    return *this;
}

uint64_t RandomFile::length() const {
    if (!fp_) return 0;
    std::fflush(fp_);
    struct stat st {};
    if (fstat(fileno(fp_), &st) != 0) raise(errno, name_);
    return static_cast<uint64_t>(st.st_size);
}

long wholeRecords(uint64_t length, int recordLength) {
    return recordLength > 0 ? static_cast<long>(length / static_cast<uint64_t>(recordLength)) : 0;
}

long RandomFile::recordCount() const {
    return wholeRecords(length(), recordLength_);
}

// Moves to record n unless the stream already stands there for the same kind of access
// (a change between reading and writing always seeks, as stdio requires).
void RandomFile::seekRecord(long n, Access access) {
    if (!fp_) throw DosError(kBadFileMode, name_);
    if (n < 1) throw DosError(kBadRecordNumber, name_);
    int64_t target = static_cast<int64_t>(n - 1) * recordLength_;
    if (target != position_ || access != lastAccess_) {
        position_ = -1;
        if (fseeko(fp_, static_cast<off_t>(target), SEEK_SET) != 0) raise(errno, name_);
    }
    position_ = target;
    lastAccess_ = access;
}

std::string RandomFile::get(long n) {
    std::string record(recordLength_, '\0');
    int64_t target = static_cast<int64_t>(n - 1) * recordLength_;
    bool continues = target == position_ && lastAccess_ == Access::Read;
    if (fp_ && n >= 1 && !continues && target != jumpEnd_) {
        // A jump: read just the record, rather than refill the whole stdio buffer for it.
        // Reading on from here goes through the buffer again.
        if (lastAccess_ == Access::Write && std::fflush(fp_) != 0) raise(errno, name_);
        ssize_t got = pread(fileno(fp_), record.data(), record.size(), static_cast<off_t>(target));
        if (got < 0) raise(errno, name_);
        position_ = -1;
        lastAccess_ = Access::None;
        jumpEnd_ = target + recordLength_;
        return record;
    }
    jumpEnd_ = -1;
    seekRecord(n, Access::Read);
    size_t got = std::fread(record.data(), 1, record.size(), fp_);
    if (got < record.size()) {
        position_ = -1;  // at the end: the next access seeks, which also clears the end flag
        if (std::ferror(fp_)) raise(errno, name_);
    } else {
        position_ += recordLength_;
    }
    return record;
}

void RandomFile::put(long n, std::string_view record) {
    if (readOnly_) throw DosError(doserr::kPermissionDenied, name_);
    jumpEnd_ = -1;
    seekRecord(n, Access::Write);
    std::string bytes(record.substr(0, recordLength_));
    bytes.resize(recordLength_, ' ');
    position_ = -1;
    if (std::fwrite(bytes.data(), 1, bytes.size(), fp_) != bytes.size()) raise(errno, name_);
    position_ = static_cast<int64_t>(n) * recordLength_;
}

long RandomFile::readRecords(long first, long count, char* out) {
    if (!fp_) throw DosError(kBadFileMode, name_);
    if (first < 1 || count < 0) throw DosError(kBadRecordNumber, name_);
    if (lastAccess_ == Access::Write) flush();
    const size_t want = static_cast<size_t>(count) * recordLength_;
    off_t offset = static_cast<off_t>(first - 1) * recordLength_;
    size_t got = 0;
    while (got < want) {
        ssize_t n = pread(fileno(fp_), out + got, want - got, offset + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) raise(errno, name_);
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    return static_cast<long>(got / recordLength_);
}

void RandomFile::flush() {
    if (fp_ && std::fflush(fp_) != 0) raise(errno, name_);
}

int RandomFile::descriptor() {
    if (!fp_) throw DosError(kBadFileMode, name_);
    flush();
    position_ = -1;
    lastAccess_ = Access::None;
    jumpEnd_ = -1;
    return fileno(fp_);
}

void RandomFile::putRecords(long first, long count, const char* records) {
    if (readOnly_) throw DosError(doserr::kPermissionDenied, name_);
    jumpEnd_ = -1;
    seekRecord(first, Access::Write);
    const size_t bytes = static_cast<size_t>(count) * recordLength_;
    position_ = -1;
    if (std::fwrite(records, 1, bytes, fp_) != bytes) raise(errno, name_);
    position_ = static_cast<int64_t>(first - 1 + count) * recordLength_;
}

void RandomFile::reserve(long records) {
    if (records > 0)
        (void)fallocate(descriptor(), FALLOC_FL_KEEP_SIZE, 0,
                        static_cast<off_t>(records) * recordLength_);
}

void RandomFile::startWriteBack(long first, long count) {
    if (count > 0)
        (void)sync_file_range(descriptor(), static_cast<off_t>(first - 1) * recordLength_,
                              static_cast<off_t>(count) * recordLength_, SYNC_FILE_RANGE_WRITE);
}

void RandomFile::dropPartialRecord() {
    if (readOnly_) throw DosError(doserr::kPermissionDenied, name_);
    const uint64_t whole = static_cast<uint64_t>(recordCount()) * recordLength_;
    if (length() == whole) return;
    if (ftruncate(descriptor(), static_cast<off_t>(whole)) != 0) raise(errno, name_);
}

void RandomFile::close() {
    closeStream(fp_, name_);
}

// ---- RecordMap ----

RecordMap::RecordMap(RandomFile& file)
    : length_(static_cast<size_t>(file.recordLength())), count_(file.recordCount()) {
    const int fd = file.descriptor();
    mapped_ = static_cast<size_t>(count_) * length_;
    if (mapped_ == 0) return;
    void* base = mmap(nullptr, mapped_, PROT_READ, MAP_SHARED, fd, 0);
    if (base == MAP_FAILED) throw DosError(dosErrorOf(errno), "");
    base_ = static_cast<const char*>(base);
}

RecordMap::~RecordMap() {
    if (base_) munmap(const_cast<char*>(base_), mapped_);
}

void RecordMap::release(long first, long last) const {
    static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t from = (static_cast<size_t>(first - 1) * length_ + page - 1) / page * page;
    const size_t to = std::min(static_cast<size_t>(last) * length_, mapped_) / page * page;
    if (base_ && to > from) madvise(const_cast<char*>(base_) + from, to - from, MADV_DONTNEED);
}

// ---- TextFile ----

TextFile::TextFile(Dos& dos, const std::string& name, Mode mode) : mode_(mode), name_(name) {
    switch (mode) {
        case Mode::Input:
            fp_ = openStream(dos, name, O_RDONLY, "rb", doserr::kFileNotFound, nullptr);
            break;
        case Mode::Output:
            fp_ = openStream(dos, name, O_WRONLY | O_CREAT | O_TRUNC, "wb", doserr::kPathNotFound,
                             &buffer_);
            break;
        case Mode::Append: {
            pendingLineEnd_ = prepareAppend(dos, name);
            fp_ = openStream(dos, name, O_WRONLY | O_CREAT | O_APPEND, "ab", doserr::kPathNotFound,
                             &buffer_);
            break;
        }
    }
}

TextFile::~TextFile() {
    closeQuietly(fp_);
}

TextFile::TextFile(TextFile&& other) noexcept
    : fp_(std::exchange(other.fp_, nullptr)),
      buffer_(std::move(other.buffer_)),
      mode_(other.mode_),
      ended_(other.ended_),
      pendingLineEnd_(std::move(other.pendingLineEnd_)),
      name_(std::move(other.name_)),
      in_(std::move(other.in_)),
      inPos_(std::exchange(other.inPos_, 0)) {}

TextFile& TextFile::operator=(TextFile&& other) noexcept {
    if (this != &other) {
        closeQuietly(fp_);
        fp_ = std::exchange(other.fp_, nullptr);
        buffer_ = std::move(other.buffer_);
        mode_ = other.mode_;
        ended_ = other.ended_;
        pendingLineEnd_ = std::move(other.pendingLineEnd_);
        name_ = std::move(other.name_);
        in_ = std::move(other.in_);
        inPos_ = std::exchange(other.inPos_, 0);
    }
    return *this;
}

void TextFile::requireMode(bool input) const {
    if (!fp_ || (mode_ == Mode::Input) != input) throw DosError(kBadFileMode, name_);
}

bool TextFile::fill() {
    if (ended_) return false;
    in_.resize(kBufferSize);
    ssize_t got;
    do {
        got = ::read(fileno(fp_), in_.data(), in_.size());
    } while (got < 0 && errno == EINTR);
    if (got < 0) raise(errno, name_);
    in_.resize(static_cast<size_t>(got));
    inPos_ = 0;
    return got > 0;
}

int TextFile::getByte() {
    int c = peekByte();
    if (c != EOF) ++inPos_;
    return c;
}

int TextFile::peekByte() {
    if (ended_ || (inPos_ == in_.size() && !fill())) return EOF;
    unsigned char c = static_cast<unsigned char>(in_[inPos_]);
    if (c == kEndOfText) {
        ended_ = true;
        return EOF;
    }
    return c;
}

bool TextFile::eof() {
    requireMode(true);
    return peekByte() == EOF;
}

void TextFile::skipBlanks() {
    while (peekByte() == ' ') getByte();
}

bool TextFile::atLineEnd(int c) {
    return c == '\r' || c == '\n' || c == EOF;
}

// Consumes the comma or line end (CR LF, CR or LF) that ends an item or a line.
void TextFile::endItem() {
    int c = getByte();
    if (c == '\r' && peekByte() == '\n') getByte();
}

std::string TextFile::lineInput() {
    std::string line;
    lineInput(line);
    return line;
}

void TextFile::lineInput(std::string& line) {
    requireMode(true);
    if (peekByte() == EOF) throw DosError(doserr::kInputPastEnd, name_);
    line.clear();
    // Whole runs of the block up to the line end at a time.
    while (peekByte() != EOF) {
        const size_t end = lineEnd();
        line.append(in_, inPos_, end - inPos_);
        inPos_ = end;
        if (end < in_.size()) break;
    }
    endItem();
}

bool TextFile::nextLine(std::string_view& line) {
    requireMode(true);
    if (peekByte() == EOF) return false;
    const size_t end = lineEnd();
    // A line whose end and the byte after it lie in the block is seen where it stands.
    if (end + 1 < in_.size()) {
        line = std::string_view(in_).substr(inPos_, end - inPos_);
        ended_ = in_[end] == kEndOfText;  // the input ends here
        inPos_ = ended_ ? end : afterLineEnd(in_, end);
        return true;
    }
    lineInput(longLine_);
    line = longLine_;
    return true;
}

size_t TextFile::lineEnd() const {
    return lineEndIn(in_, inPos_);
}

bool TextFile::fillMore(size_t bytes) {
    if (ended_) return false;
    in_.erase(0, inPos_);
    inPos_ = 0;
    const size_t have = in_.size();
    in_.resize(have + bytes);
    ssize_t got;
    do {
        got = ::read(fileno(fp_), in_.data() + have, bytes);
    } while (got < 0 && errno == EINTR);
    if (got < 0) raise(errno, name_);
    in_.resize(have + static_cast<size_t>(got));
    return got > 0;
}

bool TextFile::nextLines(std::string_view& lines) {
    constexpr size_t kRun = size_t{1} << 20;
    requireMode(true);
    if (peekByte() == EOF) return false;
    for (;;) {
        const std::string_view rest = std::string_view(in_).substr(inPos_);
        const size_t stop = rest.find(static_cast<char>(kEndOfText));
        if (stop != std::string_view::npos) {
            lines = rest.substr(0, stop);
            inPos_ += stop;
            ended_ = true;
            return true;
        }
        // The run ends after its last LF, or else after its last CR that cannot be the
        // first half of a CR LF: a line end is whole only once the byte after it is known.
        size_t cut = 0;
        if (rest.size() >= kRun) {
            const size_t lf = rest.rfind('\n');
            const size_t cr = rest.rfind('\r', rest.size() - 2);
            cut = lf != std::string_view::npos ? lf + 1 : cr != std::string_view::npos ? cr + 1 : 0;
        }
        if (cut == 0) {
            if (fillMore(std::max(kRun, rest.size()))) continue;
            cut = in_.size() - inPos_;  // the end of the input ends the last line
        }
        lines = std::string_view(in_).substr(inPos_, cut);
        inPos_ += cut;
        return true;
    }
}

size_t lineEndIn(std::string_view bytes, size_t from) {
    const char* const data = bytes.data();
    const size_t size = bytes.size();
    size_t end = from;
#ifdef __SSE2__
    // Sixteen bytes at a time: lines are short, and most of the time goes to finding ends.
    const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
    const __m128i eot = _mm_set1_epi8(static_cast<char>(kEndOfText));
    for (; end + 16 <= size; end += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + end));
        const __m128i ends =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(block, lf)),
                         _mm_cmpeq_epi8(block, eot));
        if (const int mask = _mm_movemask_epi8(ends))
            return end + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
#endif
    // The bytes that end a line: one look-up per byte.
    static constexpr auto kEndsLine = [] {
        std::array<bool, 256> ends{};
        ends['\r'] = ends['\n'] = ends[kEndOfText] = true;
        return ends;
    }();
    while (end < size && !kEndsLine[static_cast<unsigned char>(data[end])]) ++end;
    return end;
}

bool nextLineIn(std::string_view lines, size_t& pos, std::string_view& line) {
    if (pos >= lines.size()) return false;
    const size_t end = lineEndIn(lines, pos);
    line = lines.substr(pos, end - pos);
    pos = afterLineEnd(lines, end);
    return true;
}

std::string TextFile::inputItem() {
    requireMode(true);
    skipBlanks();
    if (peekByte() == EOF) throw DosError(doserr::kInputPastEnd, name_);
    std::string item;
    if (peekByte() == '"') {
        getByte();
        for (int c = peekByte(); c != '"' && !atLineEnd(c); c = peekByte())
            item += static_cast<char>(getByte());
        if (peekByte() == '"') getByte();
        // What follows the closing quote up to the delimiter is not part of the item.
        for (int c = peekByte(); c != ',' && !atLineEnd(c); c = peekByte()) getByte();
    } else {
        for (int c = peekByte(); c != ',' && !atLineEnd(c); c = peekByte())
            item += static_cast<char>(getByte());
    }
    endItem();
    return item;
}

double TextFile::inputNumber() {
    requireMode(true);
    skipBlanks();
    if (peekByte() == EOF) throw DosError(doserr::kInputPastEnd, name_);
    std::string text;
    for (int c = peekByte(); c != ',' && c != ' ' && !atLineEnd(c); c = peekByte())
        text += static_cast<char>(getByte());
    skipBlanks();
    int next = peekByte();
    if (next == ',' || (atLineEnd(next) && next != EOF)) endItem();
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    return end == text.c_str() ? 0.0 : value;
}

std::string TextFile::bytesAfterEndMark() {
    requireMode(true);
    if (!ended_) return "";
    std::string rest = in_.substr(inPos_ + 1);  // the input stands at the mark
    char buffer[4096];
    for (ssize_t got; (got = ::read(fileno(fp_), buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) raise(errno, name_);
        rest.append(buffer, static_cast<size_t>(got));
    }
    return rest;
}

void TextFile::print(std::string_view text) {
    requireMode(false);
    if (!pendingLineEnd_.empty()) {
        const std::string lineEnd = std::exchange(pendingLineEnd_, "");
        print(lineEnd);
    }
    if (std::fwrite(text.data(), 1, text.size(), fp_) != text.size()) raise(errno, name_);
}

void TextFile::printLine(std::string_view text) {
    print(text);
    print("\r\n");
}

void TextFile::close() {
    closeStream(fp_, name_);
}

// ---- Whole files ----

bool fileExists(Dos& dos, const std::string& name) {
    try {
        int fd = dos.openFile(name, O_RDONLY | O_NONBLOCK);
        if (fd < 0) return false;
        bool file = !isDirectory(fd);
        ::close(fd);
        return file;
    } catch (const DosError&) {
        return false;
    }
}

void deleteFile(Dos& dos, const std::string& name) {
    if (unlink(dos.hostPath(name).c_str()) != 0) raise(errno, name);
}

void deleteIfExists(Dos& dos, const std::string& name) {
    try {
        deleteFile(dos, name);
    } catch (const DosError& e) {
        if (e.code() != doserr::kFileNotFound) throw;
    }
}

void renameFile(Dos& dos, const std::string& from, const std::string& to) {
    std::filesystem::path source = dos.hostPath(from);
    std::filesystem::path target = dos.hostPath(to);
    struct stat st {};
    if (lstat(source.c_str(), &st) != 0) raise(errno, from);
    if (source == target) return;
    if (renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return;
    if (errno != EINVAL && errno != ENOSYS) raise(errno, to);
    // A file system without no-replace renames: test, then rename.
    if (lstat(target.c_str(), &st) == 0) throw DosError(kFileAlreadyExists, to);
    if (std::rename(source.c_str(), target.c_str()) != 0) raise(errno, to);
}

void replaceFile(Dos& dos, const std::string& work, const std::string& target) {
    std::filesystem::path source = dos.hostPath(work);
    std::filesystem::path dest = dos.hostPath(target);
    struct stat st {};
    if (lstat(source.c_str(), &st) != 0) raise(errno, work);
    if (std::rename(source.c_str(), dest.c_str()) != 0) raise(errno, target);
}

mode_t newFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

bool writeAll(int fd, std::string_view bytes) {
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

namespace {
// The work name of replaceHostFile: "." + target's name + "." + six characters.
std::string workNamePrefix(const std::filesystem::path& target) {
    return "." + target.filename().string() + ".";
}
}  // namespace

void removeLeftoverWorkFiles(const std::filesystem::path& target) {
    const std::filesystem::path folder =
        target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    const std::string prefix = workNamePrefix(target);
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        std::error_code ignored;
        if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0)
            std::filesystem::remove(it->path(), ignored);
    }
}

void appendAsReplacement(Dos& dos, const std::string& name, std::string_view text) {
    std::string bytes;
    const int fd = dos.openFile(name, O_RDONLY | O_NONBLOCK);
    if (fd < 0 && errno != ENOENT) raise(errno, name);
    if (fd >= 0) {
        struct stat st {};
        bool whole = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
        int err = whole ? 0 : doserr::kAccessError;
        char block[kBufferSize];
        for (ssize_t n; whole && (n = ::read(fd, block, sizeof block)) != 0;) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                err = dosErrorOf(errno);
                whole = false;
            } else {
                bytes.append(block, static_cast<size_t>(n));
            }
        }
        ::close(fd);
        if (!whole) throw DosError(err, name);
    }
    if (!bytes.empty() && bytes.back() == kEndOfText) bytes.pop_back();
    bytes += lineEndAfter(bytes.empty() ? 0 : bytes.back());
    bytes += text;
    if (const int err =
            replaceHostFile(dos.hostPath(name), [&](int out) { return writeAll(out, bytes); }))
        raise(err, name);
}

int replaceHostFile(const std::filesystem::path& target, const std::function<bool(int fd)>& write) {
    const std::filesystem::path folder =
        target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    std::string work = (folder / (workNamePrefix(target) + "XXXXXX")).string();
    const int fd = mkostemp(work.data(), O_CLOEXEC);
    if (fd < 0) return errno;
    struct stat st {};
    (void)fchmod(fd, stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : newFileMode());
    bool whole = write(fd);
    int err = errno;
    if (::close(fd) != 0 && whole) {
        whole = false;
        err = errno;
    }
    if (whole && std::rename(work.c_str(), target.c_str()) == 0) return 0;
    if (whole) err = errno;
    ::unlink(work.c_str());
    return err ? err : EIO;
}
}  // namespace zebdex

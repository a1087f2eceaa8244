#include "core/machine/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <utility>

#include "core/machine/file_replacement.h"
#include "core/machine/unique_fd.h"

namespace zebdex {

namespace {
// Where the next line starts after the CR LF, CR or LF at end (or end itself, at the end
// of bytes).
size_t afterLineEnd(std::string_view bytes, size_t end) {
    if (end >= bytes.size()) return end;
    const bool cr = bytes[end++] == '\r';
    return cr && end < bytes.size() && bytes[end] == '\n' ? end + 1 : end;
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
    const UniqueFd fd(dos.openFile(name, O_RDWR | O_NONBLOCK));
    if (!fd.isOpen()) return "";
    struct stat st {};
    char last = 0;
    if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0 ||
        pread(fd.get(), &last, 1, st.st_size - 1) != 1)
        return "";
    if (last == kEndOfText) {
        if (ftruncate(fd.get(), st.st_size - 1) != 0 || st.st_size == 1 ||
            pread(fd.get(), &last, 1, st.st_size - 2) != 1) {
            // Left as it is: the append still works, readers stop at the mark as before.
            last = '\n';
        }
    }
    return lineEndAfter(last);
}
}  // namespace

TextFile::TextFile(Dos& dos, const std::string& name, Mode mode) : mode_(mode), name_(name) {
    switch (mode) {
        case Mode::Input:
            stream_ = FileStream(dos, name, O_RDONLY, "rb", doserr::kFileNotFound,
                                 FileStream::Buffer::Stdio);
            break;
        case Mode::Output:
            stream_ = FileStream(dos, name, O_WRONLY | O_CREAT | O_TRUNC, "wb",
                                 doserr::kPathNotFound, FileStream::Buffer::Own);
            break;
        case Mode::Append: {
            pendingLineEnd_ = prepareAppend(dos, name);
            stream_ = FileStream(dos, name, O_WRONLY | O_CREAT | O_APPEND, "ab",
                                 doserr::kPathNotFound, FileStream::Buffer::Own);
            break;
        }
    }
}

void TextFile::requireMode(bool input) const {
    if (!isOpen() || (mode_ == Mode::Input) != input) throw DosError(doserr::kBadFileMode, name_);
}

bool TextFile::fill() {
    if (ended_) return false;
    in_.resize(kFileBlockSize);
    ssize_t got;
    do {
        got = ::read(stream_.descriptor(), in_.data(), in_.size());
    } while (got < 0 && errno == EINTR);
    if (got < 0) raiseHostError(errno, name_);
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
        got = ::read(stream_.descriptor(), in_.data() + have, bytes);
    } while (got < 0 && errno == EINTR);
    if (got < 0) raiseHostError(errno, name_);
    in_.resize(have + static_cast<size_t>(got));
    return got > 0;
}

bool TextFile::nextLines(std::string_view& lines) {
    constexpr size_t kRun = size_t{1} << 20;
    requireMode(true);
    if (peekByte() == EOF) return false;
    for (;;) {
        const std::string_view rest = std::string_view(in_).substr(inPos_);
        const size_t stop = rest.find(kEndOfText);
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
    const __m128i eot = _mm_set1_epi8(kEndOfText);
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
        ends['\r'] = ends['\n'] = ends[static_cast<unsigned char>(kEndOfText)] = true;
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
    for (ssize_t got; (got = ::read(stream_.descriptor(), buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) raiseHostError(errno, name_);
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
    if (std::fwrite(text.data(), 1, text.size(), stream_.get()) != text.size())
        raiseHostError(errno, name_);
}

void TextFile::printLine(std::string_view text) {
    print(text);
    print("\r\n");
}

void TextFile::close() {
    stream_.close(name_);
}

void appendAsReplacement(Dos& dos, const std::string& name, std::string_view text) {
    std::string bytes;
    UniqueFd fd(dos.openFile(name, O_RDONLY | O_NONBLOCK));
    if (!fd.isOpen() && errno != ENOENT) raiseHostError(errno, name);
    if (fd.isOpen()) {
        struct stat st {};
        bool whole = fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode);
        int err = whole ? 0 : doserr::kAccessError;
        char block[kFileBlockSize];
        for (ssize_t n; whole && (n = ::read(fd.get(), block, sizeof block)) != 0;) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                err = dosErrorOf(errno);
                whole = false;
            } else {
                bytes.append(block, static_cast<size_t>(n));
            }
        }
        fd.reset();
        if (!whole) throw DosError(err, name);
    }
    if (!bytes.empty() && bytes.back() == kEndOfText) bytes.pop_back();
    bytes += lineEndAfter(bytes.empty() ? 0 : bytes.back());
    bytes += text;
    if (const int err =
            replaceHostFile(dos.hostPath(name), [&](int out) { return writeAll(out, bytes); }))
        raiseHostError(err, name);
}

}  // namespace zebdex

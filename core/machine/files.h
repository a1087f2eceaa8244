// Files as the programs' statements use them: random-access files of fixed record length,
// CR LF text files, delete, rename and replace. Every name is a DOS name resolved by Dos;
// every failure is raised as a DosError.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/machine/dos.h"
#include "core/machine/dos_error.h"

namespace zebdex {

// The records of a file of this length: whole records only. A partial record at the end
// (left by an interrupted write) is no record: no reader could take it whole, and the next
// record appended or the next repair cuts it off. Every count of records uses this.
long wholeRecords(uint64_t length, int recordLength);

class RandomFile {
  public:
    RandomFile() = default;
    // Opens for random access; a missing file is created empty.
    RandomFile(Dos& dos, const std::string& name, int recordLength);
    ~RandomFile();
    RandomFile(RandomFile&& other) noexcept;
    RandomFile& operator=(RandomFile&& other) noexcept;

    bool isOpen() const { return fp_ != nullptr; }
    int recordLength() const { return recordLength_; }
    // The host descriptor, with what has been written flushed to it.
    int descriptor();
    uint64_t length() const;
    // Whole records in the file (a partial record at the end is not counted).
    long recordCount() const;
    // Record n (from 1); bytes past the end of the file read as NULs.
    std::string get(long n);
    // Writes record n, padded with blanks or cut to the record length. A file that could be
    // opened for reading only (read-only file or medium) raises 70 here.
    void put(long n, std::string_view record);
    // Up to count whole records from record first into out (count x record length bytes),
    // in one read of the file, after any pending writes; returns the records read.
    long readRecords(long first, long count, char* out);
    // Sends pending writes to the file now.
    void flush();
    // Sets aside the file's room on the disk up to this many records, its length unchanged.
    // Records written into room set aside need no delayed allocation, whose blocks a file
    // system finds at the rename that puts the file in place, holding up that rename and
    // the next. Only a hint: where the file system cannot, nothing changes.
    void reserve(long records);
    // Starts the records written from first on on their way to the disk, without waiting.
    void startWriteBack(long first, long count);
    // count whole records from out written from record first on, in one call.
    void putRecords(long first, long count, const char* records);
    // Cuts off a partial record at the end (left by an interrupted write).
    void dropPartialRecord();
    void close();

  private:
    enum class Access { None, Read, Write };
    void seekRecord(long n, Access access);

    std::FILE* fp_ = nullptr;
    std::unique_ptr<char[]> buffer_;  // the stream's buffer, freed after it is closed
    int recordLength_ = 0;
    bool readOnly_ = false;  // opened for reading only: the file cannot be written
    std::string name_;
    // Where the stream stands (-1: not known) and what it did last, so that records read
    // or written in order need no seek, which would throw the stdio buffer away.
    int64_t position_ = -1;
    Access lastAccess_ = Access::None;
    int64_t jumpEnd_ = -1;  // the offset after a record read on its own
};

// A random file's whole records mapped read-only, for passes over a large file with no
// copy and no system call per record. A pass hands back the pages it has left behind, so
// the memory held stays bounded whatever the file's size.
class RecordMap {
  public:
    explicit RecordMap(RandomFile& file);
    ~RecordMap();
    RecordMap(const RecordMap&) = delete;
    RecordMap& operator=(const RecordMap&) = delete;

    long count() const { return count_; }
    // Record n (from 1 to count()).
    std::string_view record(long n) const {
        return {base_ + static_cast<size_t>(n - 1) * length_, length_};
    }
    // Hands back the memory of the pages that hold only records first to last; their
    // contents stay in the file and read back when touched again.
    void release(long first, long last) const;

  private:
    const char* base_ = nullptr;
    size_t length_;
    long count_;
    size_t mapped_ = 0;
};

class TextFile {
  public:
    enum class Mode { Input, Output, Append };

    TextFile() = default;
    // Input of a missing file raises 53; output replaces the file; append creates it (and
    // drops a character 26 that ends the file, so the new lines can be read, and starts
    // them on a line of their own after a last line without its CR LF).
    TextFile(Dos& dos, const std::string& name, Mode mode);
    ~TextFile();
    TextFile(TextFile&& other) noexcept;
    TextFile& operator=(TextFile&& other) noexcept;

    bool isOpen() const { return fp_ != nullptr; }
    // True when no more input is left (the end of the file, or character 26).
    bool eof();
    // One line without its CR LF (LF alone and a last line without an end also count).
    std::string lineInput();
    // The same into line, whose storage is reused: for readers of many lines.
    void lineInput(std::string& line);
    // The next line as a view that lasts until the next read, without a copy where it can;
    // false at the end of the input.
    bool nextLine(std::string_view& line);
    // The next run of whole lines as they stand, their line ends included, about a
    // megabyte at a time, for readers that take many lines at once (see nextLineIn); false
    // at the end of the input. The input ends at a character 26 as it does for lines.
    bool nextLines(std::string_view& lines);
    // One item: leading blanks dropped, ends at a comma or the line end; a quoted item
    // keeps its commas. Raises 62 past the end.
    std::string inputItem();
    // A number item (its text read as an item and converted; 0 when it is no number).
    double inputNumber();
    // Once input has ended at a character 26: the bytes after it, as they stand (empty
    // when the input ended at the end of the file).
    std::string bytesAfterEndMark();
    void print(std::string_view text);
    void printLine(std::string_view text);  // text and CR LF
    void close();

  private:
    void requireMode(bool input) const;
    int peekByte();
    int getByte();  // EOF at the end and from character 26 on
    void skipBlanks();
    static bool atLineEnd(int c);
    void endItem();

    bool fill();  // reads the next block of input; false at the end of the file
    // Reads up to bytes more onto the block's bytes not yet taken; false at the end.
    bool fillMore(size_t bytes);
    size_t lineEnd() const;  // where the line at the read position ends in the block

    std::FILE* fp_ = nullptr;
    // The stream's buffer when it writes, freed after it is closed.
    std::unique_ptr<char[]> buffer_;
    Mode mode_ = Mode::Input;
    bool ended_ = false;  // character 26 seen
    // Appending: the end of an unended last line, written before the first new text.
    std::string pendingLineEnd_;
    std::string name_;
    // Input is read a large block at a time: the bytes of the block not yet taken.
    std::string in_;
    size_t inPos_ = 0;
    std::string longLine_;  // a line of nextLine() that runs past the block
};

// Where the line that starts at from ends in bytes: at its CR, LF or character 26, or at
// the end of bytes.
size_t lineEndIn(std::string_view bytes, size_t from);
// The line at pos in a run of whole lines (TextFile::nextLines), pos moved past its line
// end (CR LF, CR or LF); false when no line is left.
bool nextLineIn(std::string_view lines, size_t& pos, std::string_view& line);

// The DOS error number of a host failure (an errno value); notFound is what a missing file
// means where it happened (53 when opening, 76 when creating).
int dosErrorOf(int err, int notFound = doserr::kFileNotFound);

bool fileExists(Dos& dos, const std::string& name);
// Deletes a file; a missing one raises 53.
void deleteFile(Dos& dos, const std::string& name);
// Deletes a file when it is there; nothing when it is not.
void deleteIfExists(Dos& dos, const std::string& name);
// Renames a file; the target must not exist.
void renameFile(Dos& dos, const std::string& from, const std::string& to);
// Replaces target by work in one step: the target never stops existing.
void replaceFile(Dos& dos, const std::string& work, const std::string& target);

// The one way a file is written anew in place: its successor is written under a work name
// of its own in the same folder, closed, and only then renamed over it, so that at every
// moment, a kill included, the file is the old one or the new one. write fills the work
// file through its descriptor and returns false, errno set, when it cannot. The new file
// keeps the permissions of the one it replaces (a new one gets a new file's). On any
// failure the work file is removed and the target left as it was. Returns 0 or the errno.
int replaceHostFile(const std::filesystem::path& target, const std::function<bool(int fd)>& write);
// Appends text to a file as TextFile's Append mode would (a character 26 at the end
// dropped, an unended last line ended), but as one replacement of the whole file: at every
// moment the file is the old one or the old one with the text, never a part.
void appendAsReplacement(Dos& dos, const std::string& name, std::string_view text);
// Removes the work files of replaceHostFile that a kill left beside target.
void removeLeftoverWorkFiles(const std::filesystem::path& target);
// Writes all the bytes to the descriptor; false, errno set, when it cannot.
bool writeAll(int fd, std::string_view bytes);
// The permissions a new file gets (0666 without the umask's bits).
mode_t newFileMode();

}  // namespace zebdex

// Random-access files of fixed record length, as the programs' statements use them. Every
// name is a DOS name resolved by Dos; every failure is raised as a DosError.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/machine/dos.h"
#include "core/machine/dos_error.h"
#include "core/machine/file_stream.h"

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

    bool isOpen() const { return stream_.isOpen(); }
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
    // The same, straight to the file in one call past the stream's buffer: for a pass that
    // writes back a record here and there (a stream's seek between them costs a read of a
    // whole buffer). What the stream held is written or let go first.
    void putNow(long n, std::string_view record);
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
    // A record's bytes as written: padded with blanks or cut to the record length.
    std::string recordBytes(std::string_view record) const;

    FileStream stream_;
    int recordLength_ = 0;
    bool readOnly_ = false;  // opened for reading only: the file cannot be written
    std::string name_;
    // Where the stream stands (-1: not known) and what it did last, so that records read
    // or written in order need no seek, which would throw the stdio buffer away.
    int64_t position_ = -1;
    Access lastAccess_ = Access::None;
    int64_t jumpEnd_ = -1;  // the offset after a record read on its own
};

}  // namespace zebdex

// A file of the programs open as a buffered host stream, owned: the stream is closed when
// its owner goes and moves with it, so the files built on it need no moves of their own.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

#include "core/machine/dos.h"

namespace zebdex {

// The bytes a stream's buffer holds, and a text file reads at a time.
constexpr size_t kFileBlockSize = 64 * 1024;

class FileStream {
  public:
    // Whose buffer a stream reads and writes through: one of kFileBlockSize bytes of its
    // own (stdio itself would take one of only the file system's block size), or stdio's,
    // for a stream whose reads go past stdio.
    enum class Buffer { Own, Stdio };

    FileStream() = default;
    // Opens a DOS name with open(2) flags as a stream of fopen mode; a failure raises its
    // DosError, a missing file notFound. A directory is refused as DOS refuses it, and so
    // is a file of a kind the flags do not admit (see file_stream.cpp).
    FileStream(Dos& dos, const std::string& name, int flags, const char* mode, int notFound,
               Buffer buffer);

    bool isOpen() const { return fp_ != nullptr; }
    std::FILE* get() const { return fp_.get(); }
    int descriptor() const { return fileno(fp_.get()); }
    // Closes the stream (nothing when none is open); a failure of the close, pending
    // writes included, raises its DosError on name.
    void close(const std::string& name);

  private:
    // Closes the stream, then frees the buffer that stdio uses until then.
    struct Closer {
        std::unique_ptr<char[]> buffer;
        void operator()(std::FILE* fp) const { std::fclose(fp); }
    };
    std::unique_ptr<std::FILE, Closer> fp_;
};

}  // namespace zebdex

// Makes a directory (or a file) unwritable for the length of a test, also when the tests run as
// root (where permission bits do not stop writes): the directory is then marked immutable.
#pragma once

#include <filesystem>

namespace zebdex::testing {

class ReadOnlyDir {
  public:
    explicit ReadOnlyDir(std::filesystem::path dir);
    ~ReadOnlyDir();
    ReadOnlyDir(const ReadOnlyDir&) = delete;
    ReadOnlyDir& operator=(const ReadOnlyDir&) = delete;

    // False when this system offers no way to stop writes there (the test then skips).
    bool effective() const { return effective_; }

  private:
    std::filesystem::path dir_;
    bool immutable_ = false;
    bool effective_ = false;
};

// The same for one file: its bytes cannot be changed for the length of a test.
class ReadOnlyFile {
  public:
    explicit ReadOnlyFile(std::filesystem::path file);
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    bool effective() const { return effective_; }

  private:
    std::filesystem::path file_;
    bool immutable_ = false;
    bool effective_ = false;
};

}  // namespace zebdex::testing

// Makes a directory unwritable for the length of a test, also when the tests run as root
// (where permission bits do not stop writes): the directory is then marked immutable.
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

}  // namespace zebdex::testing

// What a shell command writes, gathered in a buffer and sent a large run at a time to its
// output stream or to a file's descriptor.
#pragma once

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zebdex {

// The suite's own file in dataDir that writing output would replace, if any: one of its
// names (in any case) in that directory however the path reaches it, or any path that is
// the same file (a link, hard or symbolic). A shell command never writes one of them.
std::optional<std::string> dataFileAt(const std::filesystem::path& output,
                                      const std::filesystem::path& dataDir);

class CommandOutput {
  public:
    explicit CommandOutput(std::FILE* stream) : fp_(stream) {}
    explicit CommandOutput(int fd) : fd_(fd) {}

    std::string& buffer() { return buffer_; }
    void sendWhenFull() {
        if (buffer_.size() >= kRun) send();
    }
    // Sends the rest; false when anything failed on the way (errno tells why).
    bool finish();

  private:
    static constexpr size_t kRun = 1 << 20;
    void send();

    std::FILE* fp_ = nullptr;
    int fd_ = -1;
    std::string buffer_;
    int error_ = 0;  // the first failure's errno
};

}  // namespace zebdex

// What a shell command writes, gathered in a buffer and sent a large run at a time to its
// output stream or to a file's descriptor.
#pragma once

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/commands/text_buffer.h"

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

    TextBuffer& buffer() { return buffer_; }
    void sendWhenFull() {
        if (buffer_.size() >= kRun) send();
    }
    // Sends what the buffer holds, then text.
    void send(std::string_view text);
    // Sends the rest; false when anything failed on the way (errno tells why).
    bool finish();

  private:
    static constexpr size_t kRun = 1 << 20;
    void send();
    void write(std::string_view bytes);

    std::FILE* fp_ = nullptr;
    int fd_ = -1;
    TextBuffer buffer_;
    int error_ = 0;  // the first failure's errno
};

}  // namespace zebdex

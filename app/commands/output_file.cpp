#include "app/commands/output_file.h"

#include <cerrno>

#include "core/machine/file_replacement.h"

namespace zebdex {

void CommandOutput::send() {
    if (error_ == 0 && !buffer_.empty()) {
        const bool sent =
            fp_ ? std::fwrite(buffer_.data(), 1, buffer_.size(), fp_) == buffer_.size()
                : writeAll(fd_, buffer_);
        if (!sent) error_ = errno ? errno : EIO;
    }
    buffer_.clear();
}

bool CommandOutput::finish() {
    send();
    if (error_ == 0 && fp_ && std::fflush(fp_) != 0) error_ = errno ? errno : EIO;
    errno = error_;
    return error_ == 0;
}

}  // namespace zebdex

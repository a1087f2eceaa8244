#include "core/machine/drives/diskette_ahead.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

#include "core/machine/drives/archival_image.h"
#include "core/machine/signal_free_thread.h"

namespace fs = std::filesystem;

namespace zebdex {

DisketteAhead::~DisketteAhead() {
    stop();
}

void DisketteAhead::start(const fs::path& file) {
    std::optional<FileIdentity> identity = identityOf(file);
    if (file == file_ && identity == identity_) return;
    stop();
    std::optional<ArchivalFormat> format = archivalFormat(headOf(file));
    if (!identity || !format) return;
    stopFd_ = eventfd(0, EFD_CLOEXEC);
    if (stopFd_ < 0) return;
    file_ = file;
    identity_ = identity;
    thread_ = signalFreeThread(
        [this, format = *format] { image_ = archivalDiskette(file_, format, stopFd_); });
}

std::optional<std::shared_ptr<const FlatImage>> DisketteAhead::take(const fs::path& file) {
    if (file_.empty() || file != file_) return std::nullopt;
    if (identityOf(file) != identity_) {
        stop();
        return std::nullopt;
    }
    thread_.join();
    std::shared_ptr<const FlatImage> image = std::move(image_);
    stop();
    return image;
}

void DisketteAhead::stop() {
    if (thread_.joinable()) {
        const uint64_t one = 1;
        ssize_t written = ::write(stopFd_, &one, sizeof one);
        (void)written;
        thread_.join();
    }
    if (stopFd_ >= 0) ::close(stopFd_);
    stopFd_ = -1;
    file_.clear();
    identity_.reset();
    image_.reset();
}

}  // namespace zebdex

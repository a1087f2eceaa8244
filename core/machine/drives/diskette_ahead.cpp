/*
 * Converts upcoming diskette images in background threads and hands each one over when it is asked
 * for. want() drops the conversions that no longer fit and starts those that are lacking; take()
 * removes one from the list, checks its file again and waits for its thread. Destroying a
 * conversion stops and joins its thread, so erasing one from the list can block until that thread
 * ends.
 */
#include "core/machine/drives/diskette_ahead.h"

#include <sched.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "core/machine/drives/archival_image.h"
#include "core/machine/signal_free_thread.h"

namespace fs = std::filesystem;

namespace zebdex {

namespace {
// The cores this process may run on.
size_t coresOfThisProcess() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<size_t>(CPU_COUNT(&set));
    return std::thread::hardware_concurrency();
}
}  // namespace

size_t DisketteAhead::depth() {
    // One core is left for the reader: 4 cores give 3, cut to 2, and 2 cores give 1. A count of 0,
    // which hardware_concurrency() may return, also ends as 1.
    const size_t cores = coresOfThisProcess();
    return std::clamp<size_t>(cores > 1 ? cores - 1 : 1, 1, 2);
}

std::unique_ptr<DisketteAhead::Conversion> DisketteAhead::Conversion::start(const fs::path& file) {
    // Taken before the file is read, so that a change made during the conversion shows as a
    // different identity in unchanged().
    std::optional<FileIdentity> identity = identityOf(file);
    std::optional<ArchivalFormat> format = archivalFormat(headOf(file));
    if (!identity || !format) return nullptr;
    int stopFd = eventfd(0, EFD_CLOEXEC);
    if (stopFd < 0) return nullptr;
    std::unique_ptr<Conversion> c(new Conversion(file, *identity, stopFd));
    // The thread holds a bare pointer to the conversion. It stays good because the object lives on
    // the heap and its destructor joins the thread first.
    c->thread_ = signalFreeThread([c = c.get(), format = *format] {
        c->image_ = archivalDiskette(c->file_, format, c->stopFd_);
    });
    return c;
}

DisketteAhead::Conversion::Conversion(fs::path file, FileIdentity identity, int stopFd)
    : file_(std::move(file)), identity_(identity), stopFd_(stopFd) {}

DisketteAhead::Conversion::~Conversion() {
    if (thread_.joinable()) {
        stop();
        thread_.join();
    }
    ::close(stopFd_);
}

void DisketteAhead::Conversion::stop() {
    const uint64_t one = 1;
    ssize_t written = ::write(stopFd_, &one, sizeof one);
    (void)written;
}

std::shared_ptr<const FlatImage> DisketteAhead::Conversion::wait() {
    if (thread_.joinable()) thread_.join();
    return image_;
}

DisketteAhead::~DisketteAhead() {
    // Every stop is asked for before the first thread is joined.
    for (const auto& c : conversions_) c->stop();
    conversions_.clear();
}

void DisketteAhead::want(std::span<const fs::path> files) {
    files = files.first(std::min(files.size(), depth()));
    // A conversion whose file has changed is dropped here, and the loop below starts it anew.
    std::erase_if(conversions_, [&](const std::unique_ptr<Conversion>& c) {
        return std::find(files.begin(), files.end(), c->file()) == files.end() || !c->unchanged();
    });
    for (const fs::path& file : files) {
        const bool converting = std::any_of(conversions_.begin(), conversions_.end(),
                                            [&](const auto& c) { return c->file() == file; });
        if (converting) continue;
        if (std::unique_ptr<Conversion> c = Conversion::start(file))
            conversions_.push_back(std::move(c));
    }
}

std::optional<std::shared_ptr<const FlatImage>> DisketteAhead::take(const fs::path& file) {
    auto found = std::find_if(conversions_.begin(), conversions_.end(),
                              [&](const auto& c) { return c->file() == file; });
    if (found == conversions_.end()) return std::nullopt;
    std::unique_ptr<Conversion> c = std::move(*found);
    conversions_.erase(found);
    if (!c->unchanged()) return std::nullopt;
    return c->wait();
}

}  // namespace zebdex

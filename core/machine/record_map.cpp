/*
 * Maps a file's whole records in one shared read-only mapping, unmapped by the pointer's deleter,
 * and drops finished pages on request.
 */
#include "core/machine/record_map.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace zebdex {

void RecordMap::Unmapper::operator()(const char* base) const {
    munmap(const_cast<char*>(base), bytes);
}

RecordMap::RecordMap(RandomFile& file)
    : length_(static_cast<size_t>(file.recordLength())), count_(file.recordCount()) {
    const int fd = file.descriptor();
    // mmap rejects a zero length, so without whole records the base stays null and no guard is
    // made.
    if (bytes() == 0) return;
    void* base = mmap(nullptr, bytes(), PROT_READ, MAP_SHARED, fd, 0);
    if (base == MAP_FAILED) throw DosError(dosErrorOf(errno), "");
    base_ = {static_cast<const char*>(base), Unmapper{bytes()}};
    guard_ = std::make_unique<MappingGuard>(base_.get(), bytes());
}

void RecordMap::release(long first, long last) const {
    static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // Start rounds up, end down, sparing pages shared with neighbouring records: 100-byte records
    // 42 to 200, 4096-byte pages, give 8192 to 16384.
    const size_t from = (static_cast<size_t>(first - 1) * length_ + page - 1) / page * page;
    const size_t to = std::min(static_cast<size_t>(last) * length_, bytes()) / page * page;
    if (base_ && to > from)
        madvise(const_cast<char*>(base_.get()) + from, to - from, MADV_DONTNEED);
}

}  // namespace zebdex

// A random file's whole records mapped read-only, for passes over a large file with no
// copy and no system call per record. A pass hands back the pages it has left behind, so
// the memory held stays bounded whatever the file's size. How the records reach memory is
// this module's alone: its readers see only the count, a record's bytes and the release.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "core/machine/mapping_guard.h"
#include "core/machine/random_file.h"

namespace zebdex {

class RecordMap {
  public:
    // The records the file holds now, with what has been written to it.
    explicit RecordMap(RandomFile& file);

    long count() const { return count_; }
    // Record n (from 1 to count()); the view lasts as long as the map, released or not.
    std::string_view record(long n) const {
        return {base_.get() + static_cast<size_t>(n - 1) * length_, length_};
    }
    // Hands back the memory of the pages that hold only records first to last; their
    // contents stay in the file and read back when touched again.
    void release(long first, long last) const;
    // True once a read found the file cut shorter than the map (by another program): the
    // records read since are zeros, and the file reads as damaged.
    bool cutShort() const { return guard_ && guard_->cut(); }

  private:
    size_t bytes() const { return static_cast<size_t>(count_) * length_; }

    // Unmaps the records' bytes when the map goes.
    struct Unmapper {
        size_t bytes;
        void operator()(const char* base) const;
    };
    size_t length_;
    long count_;
    std::unique_ptr<const char, Unmapper> base_;
    std::unique_ptr<MappingGuard> guard_;  // goes before the mapping does
};

}  // namespace zebdex

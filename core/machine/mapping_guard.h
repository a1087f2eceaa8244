// Mapped files that another program may cut shorter while they are read (an editor, a
// sync tool, a restore by hand: the suite's lock keeps out only a second suite). A read of
// a page past the file's new end, which the system answers with SIGBUS, is given a page of
// zeros instead and the mapping is marked cut, for its reader to report the file damaged
// rather than the program ending on the signal. A SIGBUS anywhere else ends the program as
// it would have.
#pragma once

#include <atomic>
#include <cstddef>

namespace zebdex {

class MappingGuard {
  public:
    // Guards the mapped bytes [base, base + bytes) while this lives.
    MappingGuard(const char* base, size_t bytes);
    ~MappingGuard();
    MappingGuard(const MappingGuard&) = delete;
    MappingGuard& operator=(const MappingGuard&) = delete;

    // True once a read found the file shorter than the mapping.
    bool cut() const { return slot_ >= 0 && cutAt(slot_); }

  private:
    static bool cutAt(int slot);
    int slot_ = -1;
};

}  // namespace zebdex

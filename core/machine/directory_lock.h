// The lock on the data directory that one copy of the suite holds while it runs: an
// advisory lock (flock) on a file of its own there, which names the holder's process id.
// The lock goes with the process, however it ends; the file stays for the next copy.
#pragma once

#include <sys/types.h>

#include <filesystem>

namespace zebdex {

class DirectoryLock {
  public:
    static constexpr const char* kFileName = ".zebdex.lock";

    enum class State {
        Held,        // this process holds it
        Busy,        // another process does: holder() names it
        Unavailable  // the lock file cannot be made there (a read-only directory)
    };

    explicit DirectoryLock(const std::filesystem::path& dir);
    ~DirectoryLock();
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;

    State state() const { return state_; }
    // The process id the lock file names while another process holds it (0 if unknown).
    pid_t holder() const { return holder_; }

  private:
    int fd_ = -1;
    State state_ = State::Unavailable;
    pid_t holder_ = 0;
};

}  // namespace zebdex

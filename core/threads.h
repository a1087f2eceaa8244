// Work shared out among threads: parts done side by side, and tasks done behind the caller.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <exception>
#include <functional>
#include <future>
#include <thread>
#include <utility>
#include <vector>

namespace zebdex {

// Does work(0) to work(parts - 1) side by side, work(0) on the calling thread, and returns
// when all are done; then the failure of the first part that failed is raised.
inline void inParallel(size_t parts, const std::function<void(size_t part)>& work) {
    std::vector<std::exception_ptr> failures(parts);
    const auto guarded = [&](size_t part) {
        try {
            work(part);
        } catch (...) {
            failures[part] = std::current_exception();
        }
    };
    std::vector<std::thread> helpers;
    for (size_t part = 1; part < parts; ++part) helpers.emplace_back(guarded, part);
    if (parts > 0) guarded(0);
    for (std::thread& helper : helpers) helper.join();
    for (const std::exception_ptr& failure : failures)
        if (failure) std::rethrow_exception(failure);
}

// Tasks carried out one at a time on a thread of their own, so that the caller prepares the
// next while the last is carried out: the write of one block while the next is filled.
class SerialWorker {
  public:
    SerialWorker() = default;
    // Waits for the task in hand: it may use what its owner is about to destroy.
    ~SerialWorker() {
        if (pending_.valid()) pending_.wait();
    }
    SerialWorker(const SerialWorker&) = delete;
    SerialWorker& operator=(const SerialWorker&) = delete;

    // Waits for the task before (raising its failure here) and starts this one.
    void run(std::function<void()> task) {
        finish();
        pending_ = std::async(std::launch::async, std::move(task));
    }

    // Waits for the task in hand; its failure is raised here.
    void finish() {
        if (pending_.valid()) pending_.get();
    }

  private:
    std::future<void> pending_;
};

// Files held open and closed on a thread of their own when this goes: the close of a large
// file that no name holds any more frees its pages and blocks, work nobody need wait for.
class FreedLater {
  public:
    FreedLater() = default;
    ~FreedLater() {
        if (!fds_.empty())
            std::thread([fds = std::move(fds_)] {
                for (int fd : fds) ::close(fd);
            }).detach();
    }
    FreedLater(const FreedLater&) = delete;
    FreedLater& operator=(const FreedLater&) = delete;

    void hold(int fd) {
        if (fd >= 0) fds_.push_back(fd);
    }

  private:
    std::vector<int> fds_;
};

}  // namespace zebdex

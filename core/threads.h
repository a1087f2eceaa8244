// Work shared out among threads: parts done side by side, and tasks done behind the caller,
// on threads kept for them.
#pragma once

#include <pthread.h>
#include <unistd.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <latch>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "core/machine/signal_free_thread.h"

namespace zebdex {

// Threads kept for the work handed out below, so that a pass that hands out work many times
// does not start a thread each time. A task goes to a thread that waits for one, or to a new
// thread when none waits, so tasks that wait on one another always run. The threads take no
// signal (core/machine/signal_free_thread.h) and wait between tasks until the process ends.
// A child made by fork starts with no thread of its own: it gets a pool of its own.
class ThreadPool {
  public:
    static ThreadPool& shared() {
        static const bool registered = [] {
            pthread_atfork(nullptr, nullptr, [] { instance() = new ThreadPool; });
            return true;
        }();
        (void)registered;
        return *instance();
    }

    void post(std::function<void()> task) {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
        if (waiting_ >= tasks_.size()) {
            ready_.notify_one();
            return;
        }
        signalFreeThread([this] { serve(); }).detach();
    }

  private:
    static ThreadPool*& instance() {
        static ThreadPool* pool = new ThreadPool;  // never deleted: its threads outlive main
        return pool;
    }

    [[noreturn]] void serve() {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(mutex_);
                ++waiting_;
                ready_.wait(lock, [this] { return !tasks_.empty(); });
                --waiting_;
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            task();
        }
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> tasks_;
    size_t waiting_ = 0;
};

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
    std::latch done(static_cast<std::ptrdiff_t>(parts > 0 ? parts - 1 : 0));
    for (size_t part = 1; part < parts; ++part)
        ThreadPool::shared().post([&, part] {
            guarded(part);
            done.count_down();
        });
    if (parts > 0) guarded(0);
    done.wait();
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
        auto done = std::make_shared<std::promise<void>>();
        pending_ = done->get_future();
        ThreadPool::shared().post([task = std::move(task), done] {
            try {
                task();
                done->set_value();
            } catch (...) {
                done->set_exception(std::current_exception());
            }
        });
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

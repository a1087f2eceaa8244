// Work shared out among the kept threads: every part done once and its failure raised, parts
// that share out work of their own, tasks behind the caller, and a child made by fork.
#include "core/threads.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace zebdex {
namespace {

TEST(Threads, EveryPartIsDoneOnceAndAFailureIsRaised) {
    for (size_t parts : {0, 1, 8, 40}) {
        std::vector<std::atomic<int>> done(parts);
        inParallel(parts, [&](size_t part) { ++done[part]; });
        for (size_t part = 0; part < parts; ++part) EXPECT_EQ(done[part], 1) << part;
    }
    EXPECT_THROW(inParallel(4,
                            [](size_t part) {
                                if (part == 2) throw std::runtime_error("part 2");
                            }),
                 std::runtime_error);
}

// Parts that wait on parts of their own, more of them than the threads kept so far.
TEST(Threads, PartsThatShareOutWorkOfTheirOwnAllEnd) {
    std::atomic<int> done{0};
    inParallel(6, [&](size_t) { inParallel(6, [&](size_t) { ++done; }); });
    EXPECT_EQ(done, 36);
}

TEST(Threads, TasksBehindTheCallerRunInTurnAndRaiseTheirFailure) {
    std::vector<int> order;
    {
        SerialWorker worker;
        for (int task = 0; task < 5; ++task) worker.run([&order, task] { order.push_back(task); });
        worker.finish();
        EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
        worker.run([] { throw std::runtime_error("task"); });
        EXPECT_THROW(worker.finish(), std::runtime_error);
    }
}

// A child made by fork, where none of the kept threads exist, shares out work as well.
TEST(Threads, AForkedChildSharesOutWorkToo) {
    inParallel(4, [](size_t) {});  // threads kept before the fork, given time to wait again
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const pid_t pid = fork();
    if (pid == 0) {
        alarm(10);  // a child that hangs ends, and fails the test
        std::atomic<int> done{0};
        inParallel(4, [&](size_t) { ++done; });
        _exit(done == 4 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
}  // namespace zebdex

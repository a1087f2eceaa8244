/*
 * Constructs DirectoryLock objects on temporary directories and reads the outcome from state() and
 * holder(): Held, Busy or Unavailable. Contention comes from inside one process, through a second
 * DirectoryLock or a plain flock on the same file. The lock lasts as long as its object, so scopes
 * decide when it is given back.
 */
#include "core/machine/directory_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "support/host_files.h"
#include "support/scripted_machine.h"

namespace zebdex {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

TEST(DirectoryLockTest, OneHolderAtATimeNamedByItsProcessId) {
    TempDir dir;
    {
        DirectoryLock first(dir.path());
        ASSERT_EQ(first.state(), DirectoryLock::State::Held);
        DirectoryLock second(dir.path());
        EXPECT_EQ(second.state(), DirectoryLock::State::Busy);
        // Both locks belong to this process, so the holder named is the test itself.
        EXPECT_EQ(second.holder(), getpid());
        TempDir other;
        EXPECT_EQ(DirectoryLock(other.path()).state(), DirectoryLock::State::Held);
    }
    // Given back with the holder, the lock file left for the next copy.
    EXPECT_TRUE(fs::exists(dir.path() / DirectoryLock::kFileName));
    EXPECT_EQ(DirectoryLock(dir.path()).state(), DirectoryLock::State::Held);
}

// A copy that starts at the instant another took the lock, before the holder wrote its
// number, still names the holder.
TEST(DirectoryLockTest, AHolderThatHasNotYetWrittenItsNumberIsStillNamed) {
    TempDir dir;
    const fs::path file = dir.path() / DirectoryLock::kFileName;
    const int fd = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    // The file is still empty when second is constructed; the number arrives about 20 ms later, so
    // Busy alone would not prove that holder() gets 4321.
    std::thread holder([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const std::string number = "4321\n";
        EXPECT_EQ(pwrite(fd, number.data(), number.size(), 0), ssize_t(number.size()));
    });
    DirectoryLock second(dir.path());
    // Joined before fd is closed, since the thread writes through it.
    holder.join();
    EXPECT_EQ(second.state(), DirectoryLock::State::Busy);
    EXPECT_EQ(second.holder(), 4321);
    close(fd);
}

TEST(DirectoryLockTest, ALinkInThePlaceOfTheLockFileIsNotFollowed) {
    TempDir dir, elsewhere;
    const fs::path target = elsewhere.path() / "precious";
    testing::writeHostFile(target, "keep me");
    fs::create_symlink(target, dir.path() / DirectoryLock::kFileName);
    DirectoryLock lock(dir.path());
    EXPECT_EQ(lock.state(), DirectoryLock::State::Unavailable);
    // Following the link could have put a process number over this text.
    EXPECT_EQ(testing::readHostFile(target), "keep me");
}

}  // namespace
}  // namespace zebdex

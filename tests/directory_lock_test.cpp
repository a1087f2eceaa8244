/*
 * Two locks on one temporary directory show that the second is turned away while the first object
 * lives, and that a symbolic link under the lock file's name yields no lock.
 */
#include "core/machine/directory_lock.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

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
        // Both objects live in one process, so a lock owned per process, such as a POSIX record
        // lock, would wrongly be granted here.
        DirectoryLock second(dir.path());
        EXPECT_EQ(second.state(), DirectoryLock::State::Busy);
        EXPECT_EQ(second.holder(), getpid());
        TempDir other;
        EXPECT_EQ(DirectoryLock(other.path()).state(), DirectoryLock::State::Held);
    }
    // Given back with the holder, the lock file left for the next copy.
    EXPECT_TRUE(fs::exists(dir.path() / DirectoryLock::kFileName));
    // The file left behind does not count as a holder.
    EXPECT_EQ(DirectoryLock(dir.path()).state(), DirectoryLock::State::Held);
}

TEST(DirectoryLockTest, ALinkInThePlaceOfTheLockFileIsNotFollowed) {
    TempDir dir, elsewhere;
    const fs::path target = elsewhere.path() / "precious";
    testing::writeHostFile(target, "keep me");
    fs::create_symlink(target, dir.path() / DirectoryLock::kFileName);
    DirectoryLock lock(dir.path());
    EXPECT_EQ(lock.state(), DirectoryLock::State::Unavailable);
    // Truncating or writing a process id through the link would change this text.
    EXPECT_EQ(testing::readHostFile(target), "keep me");
}

}  // namespace
}  // namespace zebdex

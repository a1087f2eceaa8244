// A mapped file that another program cuts shorter while it is read: the read of a page past
// its new end gives zeros and marks the mapping cut, where it would end the program on
// SIGBUS.
#include "core/machine/mapping_guard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "core/machine/random_file.h"
#include "core/machine/record_map.h"
#include "support/host_files.h"
#include "support/scripted_machine.h"

namespace zebdex::testing {
namespace {

namespace fs = std::filesystem;

TEST(MappingGuard, APageCutOffReadsAsZerosAndTheMappingAsCut) {
    TempDir dir;
    const long page = sysconf(_SC_PAGESIZE);
    const fs::path file = dir.path() / "FILE";
    writeHostFile(file, std::string(static_cast<size_t>(3 * page), 'r'));
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    void* base = mmap(nullptr, static_cast<size_t>(3 * page), PROT_READ, MAP_SHARED, fd, 0);
    ASSERT_NE(base, MAP_FAILED);
    const volatile char* bytes = static_cast<const char*>(base);
    {
        MappingGuard guard(static_cast<const char*>(base), static_cast<size_t>(3 * page));
        EXPECT_EQ(bytes[0], 'r');
        EXPECT_FALSE(guard.cut());
        ASSERT_EQ(truncate(file.c_str(), page), 0);
        EXPECT_EQ(bytes[0], 'r');
        EXPECT_EQ(bytes[2 * page + 5], 0);
        EXPECT_TRUE(guard.cut());
    }
    munmap(base, static_cast<size_t>(3 * page));
    close(fd);
}

// The record maps of the programs' passes (the hard-disk compare, the update, the sort)
// are guarded alike.
TEST(MappingGuard, ARecordMapOfAFileCutShortSaysSo) {
    TempDir dir;
    Dos dos({{2, {dir.path(), {}}}}, 2, dir.path());
    writeHostFile(dir.path() / "FILCAT.DTA", std::string(80 * 1000, 'r'));
    RandomFile file(dos, "FILCAT.DTA", 80);
    const RecordMap records(file);
    EXPECT_EQ(records.record(1)[0], 'r');
    ASSERT_EQ(truncate((dir.path() / "FILCAT.DTA").c_str(), 80), 0);
    EXPECT_EQ(records.record(1000)[0], '\0');
    EXPECT_TRUE(records.cutShort());
}

}  // namespace
}  // namespace zebdex::testing

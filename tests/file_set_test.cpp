// Catalog files replaced as one set: the job's commit and abandon, and the start that
// finishes or undoes a set whose job was killed on the way (every moment of a set is a
// state of the folder: which work files are left and what the marker says).
#include "core/file_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "core/work_files.h"
#include "support/host_files.h"
#include "support/scripted_machine.h"

namespace zebdex::testing {
namespace {

namespace fs = std::filesystem;

using Folder = std::map<std::string, std::string>;

const Folder kOld = {{"CAT.DTA", "old catalog"}, {"VOL", "old volumes"}, {"IDX", "old index"}};
const Folder kNew = {{"CAT.DTA", "new catalog"}, {"VOL", "new volumes"}, {"IDX", "new index"}};
const std::vector<std::pair<std::string, std::string>> kPlan = {
    {"CAT.BAK", "CAT.DTA"}, {"VOL.BAK", "VOL"}, {"IDX.BAK", "IDX"}};

class FileSetTest : public ::testing::Test {
  protected:
    FileSetTest() : dos_({{2, {dir_.path(), {}}}}, 2, dir_.path()) {}

    void put(const Folder& files) {
        for (const auto& [name, bytes] : files) writeHostFile(dir_.path() / name, bytes);
    }
    Folder folder() const {
        Folder files;
        for (const auto& entry : fs::directory_iterator(dir_.path()))
            files[entry.path().filename().string()] = readHostFile(entry.path());
        return files;
    }
    // The folder of a job stopped with the first renamed work files put in place, the rest
    // still under their work names, and the marker saying state.
    void stoppedAfter(size_t renamed, const std::string& state) {
        put(kOld);
        for (size_t k = 0; k < kPlan.size(); ++k) {
            const auto& [work, target] = kPlan[k];
            writeHostFile(dir_.path() / (k < renamed ? target : work), kNew.at(target));
        }
        std::string marker = state + "\r\n";
        for (const auto& [work, target] : kPlan) marker += work + " " + target + "\r\n";
        writeHostFile(dir_.path() / kFileSetMarker, marker);
    }

    TempDir dir_;
    Dos dos_;
};

// A set marked ready is finished whichever of its renames were made; a planned one is
// undone: at the end the files are all new or all old, with nothing else left.
TEST_F(FileSetTest, TheStartFinishesAReadySetAndUndoesAPlannedOne) {
    const struct {
        size_t renamed;
        const char* state;
        const Folder& after;
    } cases[] = {
        {0, "READY", kNew}, {1, "READY", kNew},   {2, "READY", kNew},
        {3, "READY", kNew}, {0, "PLANNED", kOld},
    };
    for (const auto& c : cases) {
        for (const auto& entry : fs::directory_iterator(dir_.path())) fs::remove(entry.path());
        stoppedAfter(c.renamed, c.state);
        completeFileSet(dos_);
        EXPECT_EQ(folder(), c.after) << c.state << " after " << c.renamed;
        completeFileSet(dos_);  // a second start changes nothing more
        EXPECT_EQ(folder(), c.after) << c.state << " after " << c.renamed;
    }
}

// A reader that never writes sees the set the start will make of it, and changes nothing.
TEST_F(FileSetTest, AReaderSeesTheSetAsTheStartWillFinishIt) {
    const struct {
        size_t renamed;
        const char* state;
        const Folder& seen;
    } cases[] = {
        {0, "READY", kNew},   {1, "READY", kNew},   {3, "READY", kNew},
        {0, "PLANNED", kOld}, {0, "DAMAGED", kOld},
    };
    for (const auto& c : cases) {
        for (const auto& entry : fs::directory_iterator(dir_.path())) fs::remove(entry.path());
        stoppedAfter(c.renamed, c.state);
        const Folder before = folder();
        for (const auto& [target, bytes] : c.seen)
            EXPECT_EQ(readHostFile(dir_.path() / currentSetFile(dos_, target)), bytes)
                << c.state << " after " << c.renamed << ": " << target;
        EXPECT_EQ(folder(), before);
    }
    for (const auto& entry : fs::directory_iterator(dir_.path())) fs::remove(entry.path());
    put(kOld);
    EXPECT_EQ(currentSetFile(dos_, "CAT.DTA"), "CAT.DTA");
}

TEST_F(FileSetTest, AStartWithoutAMarkerChangesNothing) {
    put(kOld);
    put({{"CAT.BAK", "a work file of no set"}});
    const Folder before = folder();
    completeFileSet(dos_);
    EXPECT_EQ(folder(), before);
}

TEST_F(FileSetTest, ACommittedSetReplacesEveryFileAndAnAbandonedOneNone) {
    for (const bool commit : {true, false}) {
        for (const auto& entry : fs::directory_iterator(dir_.path())) fs::remove(entry.path());
        put(kOld);
        {
            FileSet set(dos_, kPlan);
            set.plan();
            EXPECT_TRUE(fs::exists(dir_.path() / kFileSetMarker));
            for (const auto& [work, target] : kPlan)
                writeHostFile(dir_.path() / work, kNew.at(target));
            if (commit) set.commit();
        }
        EXPECT_EQ(folder(), commit ? kNew : kOld) << commit;
    }
}

// A set whose marker cannot be saved is never begun: the job fails, its work files go.
TEST_F(FileSetTest, AMarkerThatCannotBeSavedFailsTheJob) {
    put(kOld);
    fs::create_directory(dir_.path() / kFileSetMarker);
    FileSet set(dos_, kPlan);
    EXPECT_NE(dosErrorOf([&] { set.plan(); }), 0);
}

// A set left half-replaced by an earlier job is finished before a new one is planned, so
// that its marker is not lost under the new one's.
TEST_F(FileSetTest, ANewSetFinishesTheOneBeforeIt) {
    stoppedAfter(1, "READY");
    {
        FileSet set(dos_, {{"OTHER.BAK", "OTHER"}});
        set.plan();
        EXPECT_EQ(readHostFile(dir_.path() / "CAT.DTA"), kNew.at("CAT.DTA"));
        EXPECT_EQ(readHostFile(dir_.path() / "IDX"), kNew.at("IDX"));
        EXPECT_FALSE(fs::exists(dir_.path() / "VOL.BAK"));
    }
    EXPECT_EQ(folder(), kNew);
}

TEST_F(FileSetTest, WorkFilesGoWhenTheJobEndsButThoseKept) {
    put({{"SORTIN", "in"}, {"SORTOUT", "out"}, {"OTHER", "other"}});
    {
        WorkFiles work(dos_, {"SORTIN", "SORTOUT", "MISSING"});
        work.keep("SORTIN");
    }
    EXPECT_EQ(folder(), (Folder{{"SORTIN", "in"}, {"OTHER", "other"}}));
}

}  // namespace
}  // namespace zebdex::testing

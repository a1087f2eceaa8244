// Catalog files replaced as one set: the job's commit and abandon, and the start that
// finishes or undoes a set whose job was killed on the way (every moment of a set is a
// state of the folder: which work files are left and what the marker says).
#include "core/file_set.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <map>

#include "core/work_files.h"
#include "support/host_files.h"
#include "support/scripted_machine.h"

namespace zebdex::testing {
namespace {

namespace fs = std::filesystem;

using Folder = std::map<std::string, std::string>;

const Folder kOld = {
    {"FILCAT.DTA", "old catalog"}, {"VOLIST", "old volumes"}, {"SEARCH.PTR", "old index"}};
const Folder kNew = {
    {"FILCAT.DTA", "new catalog"}, {"VOLIST", "new volumes"}, {"SEARCH.PTR", "new index"}};
const std::vector<std::pair<std::string, std::string>> kPlan = {
    {"FILCAT.BAK", "FILCAT.DTA"}, {"VOLIST.BAK", "VOLIST"}, {"SEARCH.BAK", "SEARCH.PTR"}};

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
    EXPECT_EQ(currentSetFile(dos_, "FILCAT.DTA"), "FILCAT.DTA");
}

TEST_F(FileSetTest, AStartWithoutAMarkerChangesNothing) {
    put(kOld);
    put({{"FILCAT.BAK", "a work file of no set"}});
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
        FileSet set(dos_, {{"FILCAT1.DTA", "FILCAT.DTA"}});
        set.plan();
        EXPECT_EQ(readHostFile(dir_.path() / "FILCAT.DTA"), kNew.at("FILCAT.DTA"));
        EXPECT_EQ(readHostFile(dir_.path() / "SEARCH.PTR"), kNew.at("SEARCH.PTR"));
        EXPECT_FALSE(fs::exists(dir_.path() / "VOLIST.BAK"));
    }
    EXPECT_EQ(folder(), kNew);
}

// A set that appends to the catalog: undone, the catalog is cut back to the length it had;
// committed, it keeps what was appended.
TEST_F(FileSetTest, AnAppendedCatalogIsCutBackUnlessTheSetIsReady) {
    for (const bool commit : {true, false}) {
        put({{"FILCAT.DTA", "old"}, {"VOLIST", "old volumes"}});
        {
            FileSet set(dos_, {{"VOLIST1", "VOLIST"}});
            set.appendsTo("FILCAT.DTA");
            set.plan();
            writeHostFile(dir_.path() / "FILCAT.DTA", "old and new");
            writeHostFile(dir_.path() / "VOLIST1", "new volumes");
            if (commit) set.commit();
        }
        EXPECT_EQ(folder(), commit
                                ? (Folder{{"FILCAT.DTA", "old and new"}, {"VOLIST", "new volumes"}})
                                : (Folder{{"FILCAT.DTA", "old"}, {"VOLIST", "old volumes"}}))
            << commit;
    }
    // The same set killed before it was ready, then a start.
    writeHostFile(dir_.path() / "FILCAT.DTA", "old and part of the new");
    writeHostFile(dir_.path() / kFileSetMarker, "PLANNED\r\nVOLIST1 VOLIST\r\nFILCAT.DTA 3\r\n");
    completeFileSet(dos_);
    EXPECT_EQ(folder(), (Folder{{"FILCAT.DTA", "old"}, {"VOLIST", "old volumes"}}));
}

// A set that appends to a file a READY set before it replaces: the length cut back to is
// the replaced file's, taken once that set is finished.
TEST_F(FileSetTest, TheLengthCutBackToIsTheFilesAfterTheSetBeforeIsFinished) {
    stoppedAfter(0, "READY");  // FILCAT.BAK ("new catalog", 11 bytes) over "old catalog"
    writeHostFile(dir_.path() / "FILCAT.BAK", "new");
    {
        FileSet set(dos_, {{"VOLIST1", "VOLIST"}});
        set.appendsTo("FILCAT.DTA");
        set.plan();
        writeHostFile(dir_.path() / "FILCAT.DTA", "new and appended");
    }
    EXPECT_EQ(readHostFile(dir_.path() / "FILCAT.DTA"), "new");
}

// A reader of a file a set appends to reads it at its old length until the set is ready.
TEST_F(FileSetTest, AReaderReadsWhatASetAppendedOnceItIsReady) {
    put({{"MEMBERS.DTA", "old and new"}});
    EXPECT_EQ(lengthBeforeSet(dos_, "MEMBERS.DTA"), std::nullopt);
    writeHostFile(dir_.path() / kFileSetMarker, "PLANNED\r\nVOLIST1 VOLIST\r\nMEMBERS.DTA 3\r\n");
    EXPECT_EQ(lengthBeforeSet(dos_, "MEMBERS.DTA"), 3);
    EXPECT_EQ(lengthBeforeSet(dos_, "FILCAT.DTA"), std::nullopt);
    writeHostFile(dir_.path() / kFileSetMarker, "READY\r\nVOLIST1 VOLIST\r\nMEMBERS.DTA 3\r\n");
    EXPECT_EQ(lengthBeforeSet(dos_, "MEMBERS.DTA"), std::nullopt);
}

// A marker that names anything but the suite's own sets in the data directory (another
// folder, another drive, a name of no set, a target that is not the work name's, garbage)
// is removed at the start and touches nothing, planned or ready; a reader ignores it too.
TEST(FileSetMarker, OneThatNamesFilesOutsideTheSuitesOwnSetsIsRemovedUnfollowed) {
    const char* entries[] = {
        "C:\\SOMEWHERE\\VICTIM.TXT FILCAT.DTA",
        "..\\VICTIM.TXT FILCAT.DTA",
        "VICTIM.TXT FILCAT.DTA",
        "FILCAT.BAK ..\\VICTIM.TXT",
        "FILCAT.BAK C:\\SOMEWHERE\\VICTIM.TXT",
        "FILCAT.BAK VOLIST",
        "VOLIST 3",
        "FILCAT.DTA -1",
        "C:\\SOMEWHERE\\VICTIM.TXT 0",
        "\x01\xFF\x1A garbage \x80",
        "FILCAT.BAK",
    };
    for (const char* state : {"PLANNED", "READY"})
        for (const char* entry : entries) {
            SCOPED_TRACE(std::string(state) + ": " + entry);
            TempDir root;
            const fs::path data = root.path() / "DATA", somewhere = root.path() / "SOMEWHERE";
            fs::create_directories(data);
            fs::create_directories(somewhere);
            writeHostFile(root.path() / "VICTIM.TXT", "victim");
            writeHostFile(somewhere / "VICTIM.TXT", "victim");
            writeHostFile(data / "VICTIM.TXT", "victim");
            writeHostFile(data / "FILCAT.DTA", "catalog");
            writeHostFile(data / "FILCAT.BAK", "work");
            writeHostFile(data / kFileSetMarker,
                          std::string(state) + "\r\nSEARCH.BAK SEARCH.PTR\r\n" + entry + "\r\n");
            Dos dos({{2, {root.path(), {}}}}, 2, data);
            EXPECT_EQ(readHostFile(data / currentSetFile(dos, "FILCAT.DTA")), "catalog");
            EXPECT_TRUE(completeFileSet(dos));
            EXPECT_FALSE(fs::exists(data / kFileSetMarker));
            for (const fs::path& victim :
                 {root.path() / "VICTIM.TXT", somewhere / "VICTIM.TXT", data / "VICTIM.TXT"})
                EXPECT_EQ(readHostFile(victim), "victim") << victim;
            EXPECT_EQ(readHostFile(data / "FILCAT.DTA"), "catalog");
            EXPECT_EQ(readHostFile(data / "FILCAT.BAK"), "work");
        }
}

// The suite's start removes what killed jobs left: every job's work files and the hidden
// work files of files written anew, but FILSORT (kept for the user after a failed sort),
// the user's own files, a work file still being written (held locked), and a set's work
// files while its marker still has them to put in place.
TEST_F(FileSetTest, TheStartRemovesTheWorkFilesKilledJobsLeft) {
    const char* left[] = {"FILSORT1",
                          "VOLIST.BUP",
                          "VOLIST.TMP",
                          "VOLIST.$$$",
                          "JUNK",
                          "FILIST",
                          "FILIST1",
                          "FILIST2",
                          "FILIST3",
                          "WORKFILE",
                          "VOLIST1",
                          "ZEBLIB.$$$",
                          "FILCAT.BAK",
                          "FILCAT1.DTA",
                          ".OUT.CSV.zebdex.a1B2c3",
                          ".VOLIST.zebdex.XyZ123",
                          "BOARD.GE$",
                          "BOARD.SN$",
                          "HDSORT1",
                          "HDSORT2.SEQ"};
    const Folder kept = {{"FILSORT", "sort input"},         {"FILIST.OLD", "the user's"},
                         {".profile.backup", "the user's"}, {".OUT.CSV.zebdex.long1234", "x"},
                         {"FILCAT.DTA", "catalog"},         {".BEING.zebdex.WRITE1", "x"},
                         {"BOARD.DAT", "a list"},           {"ORPHAN.GE$", "the user's"}};
    put(kept);
    for (const char* name : left) writeHostFile(dir_.path() / name, "left");
    const int held = open((dir_.path() / ".BEING.zebdex.WRITE1").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    removeLeftWorkFiles(dos_);
    close(held);
    EXPECT_EQ(folder(), kept);

    stoppedAfter(1, "READY");
    removeLeftWorkFiles(dos_);  // the marker's work files stay for the set to be finished
    EXPECT_TRUE(fs::exists(dir_.path() / "VOLIST.BAK"));
    EXPECT_TRUE(fs::exists(dir_.path() / "SEARCH.BAK"));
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

// The real zebdex killed with SIGKILL at chosen moments while it changes the catalog:
// adding a new volume, updating one with F10, sorting. Whatever the moment, the files
// left behind are whole and agree with one another: a volume named in VOLIST has all its
// records, records appended since the last sort are flagged unsorted, a catalog flagged
// sorted is sorted and SEARCH.PTR indexes it. A shim loaded into the program holds it at
// the moment (just before a rename, or before its n-th write to a file) to be killed.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "core/library.h"
#include "core/machine/directory_lock.h"
#include "support/catalog_records.h"
#include "support/config_records.h"
#include "support/host_files.h"
#include "support/media_files.h"
#include "support/run_program.h"
#include "support/scripted_machine.h"
#include "support/tmux.h"
#include "support/tmux_steps.h"

namespace zebdex::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kFiles = 1000;  // on the disk read: more records than one write buffer holds
const std::string kLabel = "BIGVOL";
// The date and time of the last archive, as record 1 of ZEBDEX.CFG begins.
const std::string kLastArchived = cfgRecord1("01-02-1990", "10:11:12").substr(0, 20);

std::string numbered(const char* prefix, int n) {
    char name[16];
    std::snprintf(name, sizeof name, "%s%04d", prefix, n);
    return name;
}

// The record of a one-byte file base.TXT.
std::string record(const std::string& base, const std::string& label,
                   const std::string& comment = "") {
    return catalogRecord({.name = padRight(base, 8) + ".TXT",
                          .label = label,
                          .comment = comment,
                          .size = "      1"});
}

std::vector<std::string> records(const std::string& catalog) {
    std::vector<std::string> out;
    for (size_t at = 0; at + 80 <= catalog.size(); at += 80) out.push_back(catalog.substr(at, 80));
    return out;
}

long labelled(const std::vector<std::string>& catalog, const std::string& label) {
    return std::count_if(catalog.begin(), catalog.end(), [&](const std::string& r) {
        return r.substr(27, 11) == padRight(label, 11);
    });
}

// A folder with zebdex's files in it, a disk of kFiles files as A:, and the real zebdex
// started there with the shim holding it at a moment.
class KillRun {
  public:
    // A disk of kFiles files, or of the files named.
    KillRun() {
        for (int n = 1; n <= kFiles; ++n) onTheDisk(numbered("F", n));
    }
    explicit KillRun(const std::vector<std::string>& disk) {
        for (const std::string& base : disk) onTheDisk(base);
    }
    // A one-byte file base.TXT dated as record() dates its record, so that an update finds
    // nothing of it to change.
    void onTheDisk(const std::string& base) {
        const fs::path file = floppy_.path() / (base + ".TXT");
        std::ofstream(file) << "x";
        setWriteTime(file, 1988, 1, 2);
    }
    // A ZIP base.ZIP of one member, made by zip, dated as onTheDisk dates its files.
    void archiveOnTheDisk(const std::string& base) {
        const fs::path member = dir_.path() / "UNZIP.EXE";
        writeHostFile(member, "an archive's member");
        setWriteTime(member, 1988, 1, 2);
        const fs::path zip = floppy_.path() / (base + ".ZIP");
        ASSERT_TRUE(runIn(dir_.path(), "zip -qX '" + zip.string() + "' UNZIP.EXE"));
        fs::remove(member);
        setWriteTime(zip, 1988, 1, 2);
    }
    void write(const std::string& name, const std::string& bytes) {
        writeHostFile(dir_.path() / name, bytes);
    }
    std::string read(const std::string& name) const { return readHostFile(dir_.path() / name); }
    // The configuration, its BBS list path the data directory itself, its archives made
    // by arc in the folder ARCS, the last one dated kLastArchived.
    void config(const std::string& catalogFlag) {
        write("ZEBDEX.CFG",
              cfgFile(kLastArchived + catalogFlag + cfgRecord1("", "", "", "0").substr(21), ".",
                      "C:\\ARCS", cfgRecord4({"ARC A", "ARC XO", "KILLCAT", "sort", "<", ">"})));
    }
    char flag() const { return read("ZEBDEX.CFG").at(20); }

    // Starts zebdex, held at the moment when moment is not empty, at its main menu.
    TmuxSession& start(const std::string& moment) {
        return moment.empty() ? startWith({}) : startWith({"ZEBDEX_PAUSE=" + moment});
    }
    // Starts zebdex with the shim loaded and told what to do by shimEnv (none: no shim),
    // with the arguments given (none: the suite at its main menu).
    TmuxSession& startWith(const std::vector<std::string>& shimEnv,
                           const std::vector<std::string>& args = {}) {
        TmuxSession::Options options =
            suiteIn(dir_.path(), ";A=" + floppy_.path().string(), {"LC_ALL=C"});
        options.args = args;
        if (!shimEnv.empty()) {
            options.env.insert(options.env.end(), {std::string("LD_PRELOAD=") + ZEBDEX_PAUSE_SHIM,
                                                   "ZEBDEX_PAUSED=" + paused().string()});
            options.env.insert(options.env.end(), shimEnv.begin(), shimEnv.end());
        }
        fs::remove(paused());
        tty_.reset();
        tty_ = std::make_unique<TmuxSession>(options);
        return *tty_;
    }
    fs::path scratch(const std::string& name) const { return scratch_.path() / name; }
    bool held() const { return fs::exists(paused()); }
    // Waits for the main menu; true when the program was held at its moment before it.
    bool heldBeforeTheMenu() const {
        for (auto waited = 0ms; waited < 10s; waited += 20ms) {
            if (fs::exists(paused())) return true;
            if (tty_->text(4, 8, 11) == "ZEBDEX V3.0") return false;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }
    const fs::path& dir() const { return dir_.path(); }

    // Waits until the program is held at its moment, then kills it, and the program it ran
    // when that is the one held there.
    ::testing::AssertionResult killAtTheMoment() {
        for (auto waited = 0ms; !fs::exists(paused()); waited += 20ms) {
            if (waited > 10s || tty_->exited())
                return ::testing::AssertionFailure() << "the moment never came";
            std::this_thread::sleep_for(20ms);
        }
        const int pid = tty_->pid();
        if (pid <= 0 || kill(pid, SIGKILL) != 0)
            return ::testing::AssertionFailure() << "no program to kill";
        const int held = std::atoi(readHostFile(paused()).c_str());
        if (held > 0 && held != pid) kill(held, SIGKILL);
        if (!tty_->waitForExit()) return ::testing::AssertionFailure() << "still running";
        return ::testing::AssertionSuccess();
    }

  private:
    fs::path paused() const { return scratch_.path() / "paused"; }

    TempDir dir_, floppy_, scratch_;
    std::unique_ptr<TmuxSession> tty_;
};

// A disk read as a new volume, killed while its records are appended or just before its
// volume line lands: VOLIST names the volume only with all its records, and any record
// of it in the catalog is flagged unsorted. The next ZEBREAD cuts a partial record off.
class NewVolumeKill : public ::testing::TestWithParam<const char*> {};

TEST_P(NewVolumeKill, LeavesNoVolumeNamedButIncomplete) {
    ZEBDEX_NEED_TMUX();
    KillRun run;
    run.config("0");
    run.write("VOLIST", "VOLUMES\r\n");
    const std::string before = record("OLD", "OTHER") + record("OLDER", "OTHER");
    run.write("FILCAT.DTA", before);
    TmuxSession& tty = run.start(GetParam());
    ASSERT_TRUE(tty.waitForAt("ZEBDEX V3.0", 4, 8)) << "no main menu";
    ASSERT_TRUE(readDiskUpToTheLabel(tty, "a:"));
    tty.type(kLabel);
    tty.press({"Enter"});
    ASSERT_TRUE(run.killAtTheMoment());

    const std::string catalog = run.read("FILCAT.DTA");
    ASSERT_EQ(catalog.substr(0, before.size()), before);
    const bool named = run.read("VOLIST").find("\r\n" + padRight(kLabel, 11)) != std::string::npos;
    if (named) {
        EXPECT_EQ(labelled(records(catalog), kLabel), kFiles);
    }
    if (catalog.size() > before.size()) {
        EXPECT_EQ(run.flag(), '1');
    }

    TmuxSession& again = run.start("");
    ASSERT_TRUE(again.waitForAt("ZEBDEX V3.0", 4, 8)) << "no main menu after the kill";
    again.type("1");
    ASSERT_TRUE(again.waitForAt("DO YOU WANT TO TOGGLE A AND B DRIVES?", 4, 5));
    EXPECT_EQ(run.read("FILCAT.DTA").size() % 80, 0u);
}

INSTANTIATE_TEST_SUITE_P(Moments, NewVolumeKill,
                         ::testing::Values("fwrite:FILCAT.DTA:1", "fwrite:FILCAT.DTA:500",
                                           "fwrite:FILCAT.DTA:900", "fwrite:FILCAT.DTA:1000",
                                           "rename:VOLIST1"));

// A catalogued volume updated with F10: 300 of its files have gone from the disk, and
// all the files on it are new. Killed while records are marked, while new ones are appended, or
// before the volume line is rewritten: any record appended is flagged unsorted, and no
// record of the catalog changes but by its deletion mark.
class UpdateKill : public ::testing::TestWithParam<const char*> {};

TEST_P(UpdateKill, LeavesAppendedRecordsFlaggedUnsorted) {
    ZEBDEX_NEED_TMUX();
    KillRun run;
    run.config("0");
    run.write("VOLIST", "VOLUMES\r\n" + padRight(kLabel, 11) + " 360K\r\nOTHER          \r\n");
    std::string before = record("OTHER", "OTHER");
    for (int n = 1; n <= 300; ++n) before += record(numbered("G", n), kLabel);
    run.write("FILCAT.DTA", before);
    TmuxSession& tty = run.start(GetParam());
    ASSERT_TRUE(tty.waitForAt("ZEBDEX V3.0", 4, 8)) << "no main menu";
    ASSERT_TRUE(readDiskUpToTheLabel(tty, "a:"));
    tty.type(kLabel);
    tty.press({"F10"});
    ASSERT_TRUE(run.killAtTheMoment());

    const std::vector<std::string> old = records(before), now = records(run.read("FILCAT.DTA"));
    ASSERT_GE(now.size(), old.size());
    for (size_t r = 0; r < old.size(); ++r) {
        EXPECT_EQ(now[r].substr(0, 38), old[r].substr(0, 38)) << r + 1;
        const std::string comment = now[r].substr(38, 40);
        EXPECT_TRUE(comment == old[r].substr(38, 40) || comment == padRight("{~DEL~}", 40))
            << r + 1;
    }
    if (now.size() > old.size()) {
        EXPECT_EQ(run.flag(), '1');
    }
}

INSTANTIATE_TEST_SUITE_P(Moments, UpdateKill,
                         ::testing::Values("fwrite:FILCAT.DTA:150", "fwrite:FILCAT.DTA:450",
                                           "rename:VOLIST1"));

// SEARCH.PTR as the sort writes it for a catalog in name order.
std::string indexOf(const std::vector<std::string>& catalog) {
    std::string index;
    for (size_t k = 0; k < catalog.size(); ++k)
        if (k == 0 || catalog[k][0] > catalog[k - 1][0])
            index += catalog[k].substr(0, 1) + ", " + std::to_string(k + 1) + "\r\n";
    return index;
}

std::string joined(const std::vector<std::string>& catalog) {
    std::string bytes;
    for (const std::string& r : catalog) bytes += r;
    return bytes;
}

// The catalog sort of a sorted catalog in which records were marked for deletion since
// (which leaves it flagged sorted), killed as the new catalog and its index are put in
// place: a catalog flagged sorted always has its own index beside it.
class SortKill : public ::testing::TestWithParam<const char*> {};

TEST_P(SortKill, LeavesNoCatalogFlaggedSortedBesideAnotherIndex) {
    ZEBDEX_NEED_TMUX();
    KillRun run;
    run.config("0");
    run.write("VOLIST", "VOLUMES\r\nDISK1          \r\n");
    std::vector<std::string> old, kept;
    for (int n = 1; n <= 500; ++n) {
        const std::string base = std::string(1, static_cast<char>('A' + n / 20)) + numbered("", n);
        old.push_back(record(base, "DISK1", n % 30 == 1 ? "{~DEL~}" : ""));
        if (n % 30 != 1) kept.push_back(old.back());
    }
    run.write("FILCAT.DTA", joined(old));
    run.write("SEARCH.PTR", indexOf(old));
    TmuxSession& tty = run.start(GetParam());
    ASSERT_TRUE(tty.waitForAt("ZEBDEX V3.0", 4, 8)) << "no main menu";
    tty.type("2");
    ASSERT_TRUE(run.killAtTheMoment());

    const std::string catalog = run.read("FILCAT.DTA"), index = run.read("SEARCH.PTR");
    ASSERT_TRUE(catalog == joined(old) || catalog == joined(kept));
    if (run.flag() == '0') {
        EXPECT_EQ(index, indexOf(catalog == joined(old) ? old : kept));
    }
}

INSTANTIATE_TEST_SUITE_P(Moments, SortKill,
                         ::testing::Values("rename:FILCAT1.DTA", "rename:SEARCH1.PTR"));

// Every moment of the jobs that replace catalog files: the job is run once with its events
// traced (each rename of a file and each write to one), then, for each event, run again
// and killed just before it. After each kill the next start must leave FILCAT.DTA, VOLIST
// and SEARCH.PTR as they were before the job or as the whole job left them, never a mix,
// and none of the set's work files.
// The files a job replaces, by name: their bytes.
using Files = std::map<std::string, std::string>;

struct Job {
    const char* name;
    // The files that must be all old or all new after a kill.
    std::vector<const char*> files;
    // The keys that start the job from the main menu.
    std::function<::testing::AssertionResult(TmuxSession&)> start;
    // The screen that shows the job done.
    std::function<bool(TmuxSession&)> done;
    // The file whose absence shows the job unfinished, whatever the others hold; or none.
    const char* doneMark = nullptr;
    // The shell command that is the job (run in the data directory), in place of keys at the
    // main menu; or none.
    std::vector<std::string> command = {};
    // The member index before the job, when not the one setUp writes.
    const char* members = nullptr;
    // True when the moments of the programs the job runs count too (the archiver).
    bool programsToo = false;
    // What else must agree after a kill, beyond the files; or nothing.
    std::function<::testing::AssertionResult(const KillRun&)> agrees = nullptr;
};

// A shell command: nothing to type, done when it has ended well.
::testing::AssertionResult nothingToType(TmuxSession&) {
    return ::testing::AssertionSuccess();
}
bool endedWell(TmuxSession& tty) {
    return tty.waitForExit() && tty.exitStatus() == 0;
}

::testing::AssertionResult openVolumeScreen(TmuxSession& tty) {
    tty.type("6");
    if (!tty.waitForAt("F1 ==> Select Vol/Labels to DELETE", 1, 41))
        return ::testing::AssertionFailure() << "no volume screen";
    return ::testing::AssertionSuccess();
}

bool atMenuCounting(TmuxSession& tty, const char* count) {
    return tty.waitForAt(count, 20, 69, 10s) && tty.waitForAt("ZEBDEX V3.0", 4, 8);
}

const std::vector<const char*> kCatalogSet = {"FILCAT.DTA", "VOLIST", "SEARCH.PTR"};

// A disk read and labelled (a new volume) or updated with F10 (a catalogued one), back at
// the path prompt when done.
::testing::AssertionResult readTheDisk(TmuxSession& tty, const std::string& label,
                                       const char* key) {
    if (auto read = readDiskUpToTheLabel(tty, "a:"); !read) return read;
    tty.type(label);
    tty.press({key});
    return ::testing::AssertionSuccess();
}

bool atThePathPromptAgain(TmuxSession& tty) {
    return tty.waitForAt("ENTER DRIVE/PATH INFO:", 4, 5, 10s);
}

::testing::AssertionResult openArchiveList(TmuxSession& tty) {
    tty.type("9");
    if (!tty.waitForAt("Archive list utility", 2, 15))
        return ::testing::AssertionFailure() << "no list screen";
    return ::testing::AssertionSuccess();
}

// ARCS/KILLCAT.ARC as the configuration dates it: the last archive with the last date, or
// with any other date a whole new one of the catalog's files; nothing else in ARCS.
::testing::AssertionResult archiveAgreesWithItsDate(const KillRun& run) {
    const fs::path arcs = run.dir() / "ARCS", archive = arcs / "KILLCAT.ARC";
    for (const auto& entry : fs::directory_iterator(arcs))
        if (entry.path() != archive && entry.path().filename() != "OTHERCAT.ARC")
            return ::testing::AssertionFailure() << entry.path().filename() << " left";
    if (run.read("ZEBDEX.CFG").substr(0, 20) == kLastArchived) {
        if (readHostFile(archive) == readHostFile(run.scratch("LAST.ARC")))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "dated as the last archive, but another";
    }
    if (!fs::exists(archive) || fs::file_size(archive) == 0)
        return ::testing::AssertionFailure() << "a new date, and no archive";
    const ProgramRun test = runProgram({"arc", "t", archive.string()});
    const ProgramRun list = runProgram({"arc", "l", archive.string()});
    for (const char* member : {"FILCAT.DTA", "VOLIST", "SEARCH.PTR", "MEMBERS.DTA", "ZEBDEX.CFG"})
        if (list.out.find(member) == std::string::npos)
            return ::testing::AssertionFailure()
                   << "a new date, and no " << member << " in " << list.out;
    if (test.status != 0) return ::testing::AssertionFailure() << test.out << test.err;
    return ::testing::AssertionSuccess();
}

const Job kJobs[] = {
    {"DeleteVolumes", kCatalogSet,
     [](TmuxSession& tty) {
         if (auto shown = openVolumeScreen(tty); !shown) return shown;
         tty.press({"F1"});
         if (!tty.waitForAt("DISK2", 7, 41)) return ::testing::AssertionFailure() << "no selection";
         tty.press({"F2"});
         return ::testing::AssertionSuccess();
     },
     [](TmuxSession& tty) { return atMenuCounting(tty, " 5"); }},
    {"CatalogSort", kCatalogSet,
     [](TmuxSession& tty) {
         tty.type("2");
         return ::testing::AssertionSuccess();
     },
     [](TmuxSession& tty) { return atMenuCounting(tty, " 8"); }},
    {"VolumeSort", kCatalogSet,
     [](TmuxSession& tty) {
         if (auto shown = openVolumeScreen(tty); !shown) return shown;
         tty.press({"M-s"});
         return ::testing::AssertionSuccess();
     },
     [](TmuxSession& tty) { return tty.waitForAt("DISK1", 2, 4, 10s); }},
    {"CommentSave",
     {"USER.DAT"},
     [](TmuxSession& tty) {
         tty.type("3");
         if (!tty.waitForAt("Please select option 1 thru 4 or ESC to abort.", 9, 18))
             return ::testing::AssertionFailure() << "no search menu";
         tty.type("3");
         tty.type("purr");
         tty.press({"Enter"});
         tty.type("y ");
         if (!tty.waitForAt("PURRS LOUDLY", 24, 5))
             return ::testing::AssertionFailure() << "no comment field";
         tty.press({"C-End"});
         tty.type("MEOW");
         tty.press({"Enter"});
         if (!tty.waitForAt("Add to your USER.DTA listing (keeps it for later use). (Y/N)", 25, 5))
             return ::testing::AssertionFailure() << "no USER.DAT question";
         tty.type("y");
         return ::testing::AssertionSuccess();
     },
     [](TmuxSession& tty) { return tty.waitForAt("END of file.", 16, 13, 10s); }},
    // The board's list BOARD.DAT in the data directory, compared once before.
    {"BbsCompare",
     {"BOARD.GET", "BOARD.SND"},
     [](TmuxSession& tty) {
         tty.type("7");
         if (!tty.waitForAt("Enter path to the BBS file you want to compare with:", 2, 5))
             return ::testing::AssertionFailure() << "no path screen";
         tty.press({"Enter"});
         if (!tty.waitForAt("BOARD", 1, 1)) return ::testing::AssertionFailure() << "no lists";
         tty.press({"Enter"});
         return ::testing::AssertionSuccess();
     },
     [](TmuxSession& tty) {
         return tty.waitForAt("Do you want to archive these new files", 5, 5, 10s);
     },
     "BOARD.GET"},
    {"NewVolume",
     {"FILCAT.DTA", "VOLIST", "MEMBERS.DTA"},
     [](TmuxSession& tty) { return readTheDisk(tty, "DISK3", "Enter"); },
     atThePathPromptAgain},
    // The disk holds every file of DISK1 the catalog has unmarked, and two new ones.
    {"UpdateVolume",
     {"FILCAT.DTA", "VOLIST", "MEMBERS.DTA"},
     [](TmuxSession& tty) { return readTheDisk(tty, "DISK1", "F10"); },
     atThePathPromptAgain},
    // The same, the member index holding nothing of DISK1: its members are appended.
    {"UpdateVolumeWithoutMembers",
     {"FILCAT.DTA", "VOLIST", "MEMBERS.DTA"},
     [](TmuxSession& tty) { return readTheDisk(tty, "DISK1", "F10"); },
     atThePathPromptAgain,
     nullptr,
     {},
     "\tDISK2\tOLD.ZIP\r\nA.TXT\t1\t\tF\r\n"},
    // The two shell writers, each writing over an output file of an earlier run.
    {"ExportCsv",
     {"OUT.CSV"},
     nothingToType,
     endedWell,
     nullptr,
     {"--data", ".", "export", "--csv", "OUT.CSV"}},
    {"ConvertList",
     {"BOARD2.DAT"},
     nothingToType,
     endedWell,
     nullptr,
     {"convert-list", "FILES.BBS", "BOARD2.DAT"}},
    // The catalog archived over its last archive, arc run by the suite.
    {"ArchiveCatalog",
     {"ZEBLIB.DAT"},
     [](TmuxSession& tty) {
         if (auto shown = openArchiveList(tty); !shown) return shown;
         tty.type("A");
         if (!tty.waitForAt("WARNING:  Archive file already exists!", 4, 5))
             return ::testing::AssertionFailure() << "no overwrite warning";
         tty.press({"F1"});
         return ::testing::AssertionSuccess();
     },
     [](TmuxSession& tty) { return tty.waitForAt("ZEBDEX V3.0", 4, 8, 10s); },
     nullptr,
     {},
     nullptr,
     true,
     archiveAgreesWithItsDate},
    // The archive of the catalog in slot 1 restored over this one, by arc.
    {"RestoreCatalog",
     {"FILCAT.DTA", "VOLIST", "SEARCH.PTR", "MEMBERS.DTA", "ZEBDEX.CFG", "QUALIFY.DAT"},
     [](TmuxSession& tty) {
         if (auto shown = openArchiveList(tty); !shown) return shown;
         tty.type("U");
         if (!tty.waitForAt("Enter file number ==>", 20, 28))
             return ::testing::AssertionFailure() << "no number prompt";
         tty.type("1");
         tty.press({"Enter"});
         if (!tty.waitForAt("WARNING:  This function will destroy your current catalog!", 4, 5))
             return ::testing::AssertionFailure() << "no warning";
         tty.type("x");
         return ::testing::AssertionSuccess();
     },
     [](TmuxSession& tty) { return tty.waitForAt("ZEBDEX V3.0", 4, 8, 10s); },
     nullptr,
     {},
     nullptr,
     true},
};

constexpr int kShards = 4;
constexpr int kJobCount = sizeof kJobs / sizeof kJobs[0];

// The disk read by the jobs that read one, and an archive on it (setUp).
const std::vector<std::string> kDisk = {"APPLE", "ECHO", "INDIA", "JULIET", "KILO"};

class EveryMomentKill : public ::testing::TestWithParam<std::tuple<int, int>> {
  protected:
    // Ten records in name order over two volumes, two of them marked for deletion, one
    // with a comment, flagged sorted with their index; VOLIST with DISK2 before DISK1; no
    // USER.DAT yet.
    void setUp(KillRun& run, const Job& job) {
        run.config("0");
        std::vector<std::string> catalog;
        const char* names[] = {"ALPHA", "APPLE", "BRAVO", "CHARLIE", "DELTA",
                               "ECHO",  "FOX",   "GOLF",  "HOTEL",   "INDIA"};
        for (int n = 0; n < 10; ++n)
            catalog.push_back(record(names[n], n % 2 ? "DISK1" : "DISK2",
                                     n % 4 == 3 ? "{~DEL~}"
                                     : n == 5   ? "PURRS LOUDLY"
                                                : ""));
        run.write("FILCAT.DTA", joined(catalog));
        run.write("SEARCH.PTR", indexOf(catalog));
        run.write("VOLIST", "VOLUMES\r\nDISK2      360K\r\nDISK1      360K\r\n");
        // The member index holds an archive of each volume; the disk read has one of its own.
        run.write(
            "MEMBERS.DTA",
            job.members
                ? job.members
                : "\tDISK2\tOLD.ZIP\r\nA.TXT\t1\t\tF\r\n\tDISK1\tOLD.ZIP\r\nB.TXT\t1\t\tF\r\n");
        run.archiveOnTheDisk("PACK");
        run.write("BOARD.DAT", "APPLE   .TXT  the board's\r\nZULU    .TXT  new here\r\n");
        run.write("BOARD.GET", "an earlier compare's\r\n");
        run.write("BOARD.SND", "an earlier compare's\r\n");
        run.write("OUT.CSV", "an earlier export's\r\n");
        run.write("FILES.BBS", "zip.arc  Zipped\nreadme.txt Notes\n");
        run.write("BOARD2.DAT", "an earlier conversion's\r\n");
        // The catalog's last archive, made by arc of one file of a fixed date, and a slot of
        // another catalog's.
        const fs::path last = run.scratch("LAST.TXT");
        writeHostFile(last, "the last catalog");
        setWriteTime(last, 1990, 1, 2);
        ASSERT_TRUE(runIn(run.scratch(""), "arc a LAST.ARC LAST.TXT >/dev/null"));
        fs::create_directory(run.dir() / "ARCS");
        fs::copy_file(run.scratch("LAST.ARC"), run.dir() / "ARCS" / "KILLCAT.ARC");
        // Another catalog's archive: its catalog, volume list, index and configuration.
        const fs::path other = run.scratch("OTHER");
        fs::create_directory(other);
        writeHostFile(other / "FILCAT.DTA",
                      record("OTHER1", "OTHERVOL") + record("OTHER2", "OTHERVOL"));
        writeHostFile(other / "VOLIST", "VOLUMES\r\nOTHERVOL   360K\r\n");
        writeHostFile(other / "SEARCH.PTR", "O, 1\r\n");
        writeHostFile(
            other / "ZEBDEX.CFG",
            cfgFile(kLastArchived + "0" + cfgRecord1("", "", "", "0").substr(21), ".", "C:\\ARCS",
                    cfgRecord4({"ARC A", "ARC XO", "OTHERCAT", "sort", "<", ">"})));
        ASSERT_TRUE(runIn(other,
                          "arc a OTHERCAT.ARC FILCAT.DTA VOLIST SEARCH.PTR ZEBDEX.CFG "
                          ">/dev/null"));
        fs::copy_file(other / "OTHERCAT.ARC", run.dir() / "ARCS" / "OTHERCAT.ARC");
        run.write(
            "ZEBLIB.DAT", "OTHERCAT" + std::string(12, ' ') + "\r\n" + [] {
                std::string free;
                for (int n = 2; n <= 10; ++n) free += "         \r\n";
                return free;
            }());
    }
    Files files(const KillRun& run, const Job& job) const {
        Files bytes;
        for (const char* name : job.files)
            bytes[name] = fs::exists(run.dir() / name) ? run.read(name) : "(no file)";
        return bytes;
    }
    // The work files of a set, its marker, the work files of every job, and any work file
    // of a file written anew.
    std::vector<std::string> leftovers(const KillRun& run) const {
        std::vector<std::string> left;
        for (const char* work :
             {"FILCAT.BAK",   "VOLIST.BAK",  "SEARCH.BAK",  "FILCAT1.DTA", "SEARCH1.PTR",
              "CATALOG.SET",  "FILSORT1",    "VOLIST.BUP",  "VOLIST.TMP",  "VOLIST.$$$",
              "JUNK",         "FILIST",      "FILIST1",     "FILIST2",     "FILIST3",
              "WORKFILE",     "VOLIST1",     "ZEBLIB.$$$",  "BOARD.GE$",   "BOARD.SN$",
              "MEMBERS1.DTA", "ARCHIVE.SET", "RESTORE.SET", "FILCAT.RS$",  "QUALIFY.RS$",
              "VOLIST.RS$",   "SEARCH.RS$",  "MEMBERS.RS$", "ZEBDEX.RS$"})
            if (fs::exists(run.dir() / work)) left.push_back(work);
        for (const auto& entry : fs::directory_iterator(run.dir())) {
            const std::string name = entry.path().filename().string();
            if (name[0] == '.' && name != DirectoryLock::kFileName) left.push_back(name);
        }
        return left;
    }
};

TEST_P(EveryMomentKill, TheNextStartLeavesTheOldFilesOrTheNewOnes) {
    ZEBDEX_NEED_TMUX();
    const Job& job = kJobs[std::get<0>(GetParam())];
    const int shard = std::get<1>(GetParam());

    // The job whole, its events traced.
    KillRun whole(kDisk);
    setUp(whole, job);
    const Files before = files(whole, job);
    // The programs the job runs watched too: numbered in one sequence, their work files
    // in the scratch folder.
    const auto shimEnv = [&job](const KillRun& run, const std::string& plan) {
        std::vector<std::string> env = {plan};
        if (job.programsToo)
            env.insert(env.end(), {"ZEBDEX_EVENTS=" + run.scratch("events").string(),
                                   "TMPDIR=" + run.scratch("").string()});
        return env;
    };
    TmuxSession& traced = whole.startWith(
        shimEnv(whole, "ZEBDEX_TRACE=" + whole.scratch("trace").string()), job.command);
    ASSERT_TRUE(!job.command.empty() || traced.waitForAt("ZEBDEX V3.0", 4, 8)) << "no main menu";
    ASSERT_TRUE(job.start(traced));
    ASSERT_TRUE(job.done(traced)) << job.name << " never ended";
    std::this_thread::sleep_for(300ms);
    const Files after = files(whole, job);
    ASSERT_NE(after, before) << job.name << " changed nothing";
    if (job.agrees) {
        ASSERT_TRUE(job.agrees(whole));
    }
    std::vector<std::string> events;
    {
        std::ifstream trace(whole.scratch("trace"));
        for (std::string line; std::getline(trace, line);) events.push_back(line);
    }
    // A shell writer writes its work file and renames it; a job of the menu does more.
    ASSERT_GE(events.size(), job.command.empty() ? 3u : 2u);

    for (size_t n = 1 + shard; n <= events.size(); n += kShards) {
        SCOPED_TRACE(std::string(job.name) + ": killed before event " + std::to_string(n) + ", " +
                     events[n - 1]);
        KillRun run(kDisk);
        setUp(run, job);
        TmuxSession& tty =
            run.startWith(shimEnv(run, "ZEBDEX_PAUSE=event:" + std::to_string(n)), job.command);
        if (job.command.empty() && !run.heldBeforeTheMenu()) {
            const ::testing::AssertionResult started = job.start(tty);
            ASSERT_TRUE(started || run.held()) << started.message();
        }
        ASSERT_TRUE(run.killAtTheMoment());

        TmuxSession& again = run.start("");
        ASSERT_TRUE(again.waitForAt("ZEBDEX V3.0", 4, 8)) << "no main menu after the kill";
        const Files now = files(run, job);
        const bool unfinished = job.doneMark && now.at(job.doneMark) == "(no file)";
        EXPECT_TRUE(now == before || now == after || unfinished) << ::testing::PrintToString(now);
        EXPECT_EQ(leftovers(run), std::vector<std::string>{});
        if (job.agrees) {
            EXPECT_TRUE(job.agrees(run));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Jobs, EveryMomentKill,
                         ::testing::Combine(::testing::Range(0, kJobCount),
                                            ::testing::Range(0, kShards)),
                         [](const ::testing::TestParamInfo<std::tuple<int, int>>& info) {
                             return std::string(kJobs[std::get<0>(info.param)].name) + "_" +
                                    std::to_string(std::get<1>(info.param));
                         });

// Another program cuts the catalog short while export reads it (the shim cuts it at the
// command's first write): the command says so and ends with status 2, not on a signal, and
// its output file stays as it was.
TEST(CatalogCutShort, ExportSaysSoInsteadOfEndingOnASignal) {
    TempDir dir;
    std::string catalog;
    for (int n = 1; n <= 40000; ++n) catalog += record(numbered("F", n % 10000), "DISK1");
    writeHostFile(dir.path() / "FILCAT.DTA", catalog);
    writeHostFile(dir.path() / "VOLIST", "VOLUMES\r\nDISK1\r\n");
    const fs::path out = dir.path() / "out.csv";
    writeHostFile(out, "old");
    const ProgramRun run =
        runProgram({ZEBDEX_BINARY, "--data", dir.path().string(), "export", "--csv", out.string()},
                   {std::string("LD_PRELOAD=") + ZEBDEX_PAUSE_SHIM, "ZEBDEX_PAUSE=event:1",
                    "ZEBDEX_CUT=" + (dir.path() / "FILCAT.DTA").string() + ":800"});
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(run.err, "zebdex export: cannot read " + (dir.path() / "FILCAT.DTA").string() +
                           ": another program cut it short while it was read\n");
    EXPECT_EQ(readHostFile(out), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 3);
}

// The same while delete volumes copies the catalog (cut at its first write of the copy to
// its first block of records and a few more, so that the next block is read past the new
// end): the suite ends on the failure with its report, not on a signal, and the catalog's
// set is left as it was, no work file of it behind.
TEST(CatalogCutShort, DeleteVolumesEndsOnTheFailureNotOnASignal) {
    ZEBDEX_NEED_TMUX();
    KillRun run(std::vector<std::string>{});
    run.config("0");
    std::string catalog;
    for (int n = 1; n <= 40000; ++n)
        catalog += record(numbered("F", n % 10000), n % 2 ? "DISK1" : "DISK2");
    run.write("FILCAT.DTA", catalog);
    const std::string volumes = "VOLUMES\r\nDISK2      360K\r\nDISK1      360K\r\n";
    run.write("VOLIST", volumes);
    const size_t left = 16384 * 80 + 800;
    TmuxSession& tty = run.startWith(
        {"ZEBDEX_PAUSE=write:FILCAT.BAK:1",
         "ZEBDEX_CUT=" + (run.dir() / "FILCAT.DTA").string() + ":" + std::to_string(left)});
    ASSERT_TRUE(tty.waitForAt("ZEBDEX V3.0", 4, 8)) << "no main menu";
    ASSERT_TRUE(openVolumeScreen(tty));
    tty.press({"F1"});
    ASSERT_TRUE(tty.waitForAt("DISK2", 7, 41)) << "no selection";
    tty.press({"F2"});
    ASSERT_TRUE(tty.waitForExit()) << "still running";
    EXPECT_EQ(tty.exitStatus(), 1);
    EXPECT_EQ(run.read("VOLIST"), volumes);
    EXPECT_EQ(run.read("FILCAT.DTA").size(), left);
    for (const char* work : {"FILCAT.BAK", "VOLIST.BAK", "CATALOG.SET"})
        EXPECT_FALSE(fs::exists(run.dir() / work)) << work;
}

}  // namespace
}  // namespace zebdex::testing

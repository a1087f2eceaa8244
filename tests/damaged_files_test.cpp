// Every data file the suite reads, damaged in the ways files get damaged (cut short,
// random bytes, NULs, high bytes, CR-only and LF-only line ends, an early end-of-text
// mark, a huge line, a FIFO in its place), read by the whole suite through the functions
// that read it. Each run is a child process: a crash, a hang or a file the suite leaves
// damaged fails the test.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/chain.h"
#include "core/library.h"
#include "support/catalog_records.h"
#include "support/config_records.h"
#include "support/fat_images.h"
#include "support/host_files.h"
#include "support/scripted_machine.h"

namespace zebdex::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A sound set of files: a sorted catalog of two volumes, their list, the index, the
// exclusion list, both comment lists and USER.DAT, unsorted flags set for the user list.
void writeSoundFiles(ScriptedMachine& sm) {
    sm.write("ZEBDEX.CFG", cfgFile(cfgRecord1("", "", "0", "1"), "", "",
                                   cfgRecord4({"", "", "MYCAT", "sort", "<", ">"})));
    sm.write("FILCAT.DTA",
             catalogRecord("ALPHA   .TXT", "DISK1") + catalogRecord("BETA    .DOC", "DISK2") +
                 catalogRecord("BETA    .TXT", "DISK1") + catalogRecord("ZULU    .EXE", "DISK2"));
    sm.write("VOLIST", "VOLUMES\r\nDISK1       360K\r\nDISK2          \r\n");
    sm.write("SEARCH.PTR", "A, 1\r\nB, 2\r\nZ, 4\r\n");
    sm.write("QUALIFY.DAT", "COMMAND .COM\r\n");
    sm.write("LISTA.DTA",
             "ALPHA   .TXTThe first\r\nBETA    .DOC" + packText("A long comment") + "\r\n");
    sm.write("USER.DTA", padRight("BETA    .TXT", 12) + padRight("Mine", 40) + padRight("END", 52));
    sm.write("USER.DAT", padRight("ZULU    .EXE Last", 53) + "\r\n" +
                             padRight("ALPHA   .TXT First", 53) + "\r\n");
}

// The ways a file is damaged, each from the sound file's bytes.
struct Damage {
    const char* what;
    std::string (*apply)(const std::string& sound, std::mt19937& random);
};

std::string replaced(std::string bytes, const std::string& from, const std::string& to) {
    for (size_t at = 0; (at = bytes.find(from, at)) != std::string::npos; at += to.size())
        bytes.replace(at, from.size(), to);
    return bytes;
}

const Damage kDamages[] = {
    {"empty", [](const std::string&, std::mt19937&) { return std::string(); }},
    {"one byte", [](const std::string& s, std::mt19937&) { return s.substr(0, 1); }},
    {"cut in half", [](const std::string& s, std::mt19937&) { return s.substr(0, s.size() / 2); }},
    {"last byte cut",
     [](const std::string& s, std::mt19937&) { return s.substr(0, s.size() - 1); }},
    {"random bytes",
     [](const std::string& s, std::mt19937& random) {
         std::string bytes = s;
         for (char& c : bytes)
             if (random() % 4 == 0) c = static_cast<char>(random());
         return bytes;
     }},
    {"NULs", [](const std::string& s, std::mt19937&) { return std::string(s.size(), '\0'); }},
    {"high bytes",
     [](const std::string& s, std::mt19937&) {
         std::string bytes = s;
         for (char& c : bytes) c = static_cast<char>(static_cast<unsigned char>(c) | 0x80);
         return bytes;
     }},
    {"CR-only line ends",
     [](const std::string& s, std::mt19937&) { return replaced(s, "\r\n", "\r"); }},
    {"LF-only line ends",
     [](const std::string& s, std::mt19937&) { return replaced(s, "\r\n", "\n"); }},
    {"end-of-text mark inside",
     [](const std::string& s, std::mt19937&) {
         return s.substr(0, s.size() / 3) + "\x1A" + s.substr(s.size() / 3);
     }},
    {"huge line",
     [](const std::string& s, std::mt19937&) { return s + std::string(1 << 20, 'A'); }},
};

// What the suite does with the file: the keys from the main menu.
struct Use {
    const char* file;
    const char* keys;
};

const char kReadNewDisk[] = "1<ENTER>A:<ENTER>NEWVOL<ENTER><ESC>";
const char kUpdateDisk[] = "1<ENTER>A:<ENTER>DISK1<F10><ESC>";
const char kSortCatalog[] = "2x";
const char kMasterComments[] = "Xx";
const char kUserComments[] = "Y<F9>xx";
const char kSearch[] = "31<ENTER><ENTER> <PGDN><ESC>";

const Use kUses[] = {
    {"ZEBDEX.CFG", ""},
    {"ZEBDEX.CFG", kReadNewDisk},
    {"ZEBDEX.CFG", kSortCatalog},
    {"FILCAT.DTA", kReadNewDisk},
    {"FILCAT.DTA", kUpdateDisk},
    {"FILCAT.DTA", kSortCatalog},
    {"FILCAT.DTA", kSearch},
    {"FILCAT.DTA", kMasterComments},
    {"VOLIST", ""},
    {"VOLIST", kReadNewDisk},
    {"VOLIST", kUpdateDisk},
    {"SEARCH.PTR", kSearch},
    {"QUALIFY.DAT", kReadNewDisk},
    {"LISTA.DTA", kMasterComments},
    {"USER.DTA", kUserComments},
    {"USER.DAT", kUserComments},
};

// The files the suite writes, each with what it must look like once written. A file that
// was sound before the run must be sound after it; one damaged before may stay so.
bool soundWhenWritten(const std::string& name, const std::string& bytes) {
    if (name == "ZEBDEX.CFG")
        return bytes.size() == 256 && std::all_of(bytes.begin(), bytes.end(), [](char c) {
                   return static_cast<unsigned char>(c) >= 32;
               });
    if (name == "FILCAT.DTA") return bytes.size() % 80 == 0;
    if (name == "USER.DTA") return bytes.size() % 52 == 0;
    // Text files: whole lines up to an end-of-text mark (what stands behind one is kept).
    const std::string text = bytes.substr(0, bytes.find('\x1A'));
    if (name == "VOLIST" && text.compare(0, 9, "VOLUMES\r\n") != 0) return false;
    return text.empty() || (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0);
}

const char* const kWritten[] = {"ZEBDEX.CFG", "FILCAT.DTA", "VOLIST",
                                "SEARCH.PTR", "USER.DTA",   "USER.DAT"};

// One run in a child: the files set up, the one damaged (or made a FIFO), the keys, then
// every file the run changed checked. Exits 0 when all is sound, 1 when a file was left
// damaged (its name on stderr).
[[noreturn]] void runDamaged(const Use& use, const Damage* damage, unsigned seed) {
    const fs::path floppy =
        fs::temp_directory_path() / ("zebdex-damaged-" + std::to_string(getpid()));
    fs::create_directories(floppy);
    for (const char* name : {"NEW.TXT", "ALPHA.TXT", "COMMAND.COM"})
        writeHostFile(floppy / name, name);
    int status = 0;
    {
        ScriptedMachine sm(std::string(use.keys) + "<ESC>qx", {{0, {floppy, {}}}});
        writeSoundFiles(sm);
        if (damage) {
            std::mt19937 random(seed);
            sm.write(use.file, damage->apply(sm.read(use.file), random));
        } else {
            fs::remove(sm.file(use.file));
            mkfifo(sm.file(use.file).c_str(), 0600);
        }
        std::vector<std::string> before;
        for (const char* name : kWritten)
            before.push_back(fs::is_regular_file(sm.file(name)) ? sm.read(name) : "");
        Launcher launcher(sm.machine());
        registerSuite(launcher);
        launcher.chain().colours = buildColourTable(3);
        try {
            sm.run(launcher, "ZEBDEX");
        } catch (const std::exception&) {
            // The suite ended with an error it could not trap: a report, not a crash.
        }
        for (size_t i = 0; i < std::size(kWritten); ++i) {
            const std::string name = kWritten[i];
            std::error_code ec;
            if (!fs::is_regular_file(sm.file(name), ec)) continue;
            const std::string now = sm.read(name);
            const bool wasSound = before[i].empty() || soundWhenWritten(name, before[i]);
            if (now != before[i] && wasSound && !soundWhenWritten(name, now)) {
                fprintf(stderr, "%s left damaged\n", name.c_str());
                status = 1;
            }
        }
    }
    fs::remove_all(floppy);
    std::_Exit(status);
}

// The run's outcome: "" when sound, else what went wrong.
std::string outcome(const Use& use, const Damage* damage, unsigned seed) {
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) runDamaged(use, damage, seed);
    int status = 0;
    for (auto waited = 0ms; waitpid(pid, &status, WNOHANG) == 0; waited += 5ms) {
        if (waited > 10s) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return "hangs";
        }
        std::this_thread::sleep_for(5ms);
    }
    if (WIFSIGNALED(status)) return "crashes with signal " + std::to_string(WTERMSIG(status));
    if (WEXITSTATUS(status) != 0) return "leaves a file damaged";
    return "";
}

void PrintTo(const Use& use, std::ostream* out) {
    *out << use.file << " with keys " << use.keys;
}

class DamagedFiles : public ::testing::TestWithParam<Use> {};

TEST_P(DamagedFiles, AreReadWithoutCrashOrHangAndLeftSound) {
    const Use& use = GetParam();
    for (const Damage& damage : kDamages) {
        const unsigned seeds = std::string(damage.what) == "random bytes" ? 4 : 1;
        for (unsigned seed = 1; seed <= seeds; ++seed)
            EXPECT_EQ(outcome(use, &damage, seed), "") << use.file << " " << damage.what;
    }
    EXPECT_EQ(outcome(use, nullptr, 0), "") << use.file << " a FIFO";
}

INSTANTIATE_TEST_SUITE_P(Uses, DamagedFiles, ::testing::ValuesIn(kUses));

// A damaged directory entry whose name holds a line feed among other control bytes, read
// from a diskette image into the catalog and then sorted: one record, its size and date in
// place. The bytes a text line cannot carry (CR, LF, end of text) are "_" in the name. Read
// as a new volume, and as an update of a volume whose record holds the bytes as they are.
TEST(DamagedDirectory, ANameWithALineEndIsOneRecordReadAndSorted) {
    const std::string raw = "\x01\x02\x03\x1B[2J\x07\x08\x09\x0A";
    const std::string name = "\x01\x02\x03\x1B[2J\x07.\x08\x09_";
    const std::string old = catalogRecord(raw.substr(0, 8) + "." + raw.substr(8), "LABEL1");
    const struct {
        const char* what;
        const char* labelKey;  // ENTER reads a new volume, F10 updates a known one
        bool known;
    } cases[] = {{"new volume", "<ENTER>", false}, {"update", "<F10>", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir tmp;
        const fs::path image = makeFatImage(tmp.path(), "damaged.img", 360, "");
        ASSERT_FALSE(image.empty());
        ASSERT_TRUE(renameRootEntry(image, "README  TXT", raw));
        // Read as LABEL1, back to the menu, the catalog sorted, quit.
        ScriptedMachine sm(
            "1<ENTER>A:<ENTER>" + std::string(c.labelKey) + "<WAIT><ESC><WAIT>2<WAIT>q",
            {{0, {image, {}}}});
        writeSoundFiles(sm);
        if (c.known) {
            sm.write("FILCAT.DTA", sm.read("FILCAT.DTA") + old);
            sm.write("VOLIST", sm.read("VOLIST") + "LABEL1          \r\n");
        }
        Launcher launcher(sm.machine());
        registerSuite(launcher);
        launcher.chain().colours = buildColourTable(3);
        sm.run(launcher, "ZEBDEX");
        const std::string catalog = sm.read("FILCAT.DTA");
        ASSERT_EQ(catalog.size() % 80, 0u);
        std::vector<std::string> records;
        for (size_t at = 0; at < catalog.size(); at += 80)
            records.push_back(catalog.substr(at, 80));
        // The four records of before and the five entries of the root, the damaged one first:
        // read anew, or the record of before, its name as the disk still holds it, with the
        // file's size and date now.
        ASSERT_EQ(records.size(), 9u);
        EXPECT_EQ(records[0], catalogRecord({.name = c.known ? kNameField.text(old) : name,
                                             .label = "LABEL1",
                                             .size = "     17",
                                             .date = "02/03/01"}));
        for (size_t r = 1; r < records.size(); ++r) {
            EXPECT_EQ(records[r].substr(0, 38).find_first_of("\r\n\x1A"), std::string::npos) << r;
            EXPECT_NE(trimmed(records[r].substr(0, 12)), "") << r;
            EXPECT_NE(trimmed(records[r].substr(12, 7)), "") << r;
        }
        EXPECT_EQ(sm.read("SEARCH.PTR").substr(0, 6), "\x01, 1\r\n");
    }
}

}  // namespace
}  // namespace zebdex::testing

/*
 * Drives the DOS-style command interpreter with whole command lines and checks exit status, files
 * left behind and rows of a scripted screen. CommandTest supplies a ScriptedMachine whose
 * directory serves as drive C, and run() hands it one line at a time. Internal commands such as
 * COPY, REN and CD are judged by their messages and files, while other names reach host programs
 * such as cat, printf and sh. The later tests cover the terminal those programs run on: typed
 * keys, Ctrl-C, hang-up and background processes.
 */
#include "core/machine/command_interpreter.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "core/machine/child_terminal.h"
#include "core/machine/cmdline.h"
#include "core/machine/dosname.h"
#include "core/machine/machine.h"
#include "core/machine/process.h"
#include "support/scripted_machine.h"

namespace zebdex {
namespace {

namespace fs = std::filesystem;
using testing::ScriptedMachine;

TEST(CommandLineTest, WordsAndRedirections) {
    struct Case {
        const char* line;
        std::vector<std::string> words;
        const char* input;
        const char* output;
        bool append;
        bool valid;
    };
    // A redirection sign without a name makes the line invalid, but parsing goes on: in SORT > < X
    // the > finds another sign instead of a name, so output stays empty, while < still takes X as
    // input. Quotes keep a < b together as one word; ; and | are ordinary characters.
    const Case cases[] = {
        {"SORT < TOSORT.FIL > SORTED.FIL", {"SORT"}, "TOSORT.FIL", "SORTED.FIL", false, true},
        {"SORT <IN >>OUT /R", {"SORT", "/R"}, "IN", "OUT", true, true},
        {"COPY A + B C>JUNK", {"COPY", "A", "+", "B", "C"}, "", "JUNK", false, true},
        {"ECHO \"a < b\" x;y|z", {"ECHO", "a < b", "x;y|z"}, "", "", false, true},
        {"SORT <", {"SORT"}, "", "", false, false},
        {"SORT > < X", {"SORT"}, "X", "", false, false},
    };
    for (const Case& c : cases) {
        CommandLine cl = parseCommandLine(c.line);
        EXPECT_EQ(cl.words, c.words) << c.line;
        EXPECT_EQ(cl.input, c.input) << c.line;
        EXPECT_EQ(cl.output, c.output) << c.line;
        EXPECT_EQ(cl.append, c.append) << c.line;
        EXPECT_EQ(cl.valid, c.valid) << c.line;
    }
}

class CommandTest : public ::testing::Test {
  protected:
    int run(const std::string& line) { return runCommand(m_.machine(), line); }
    // On a blank row find_last_not_of returns npos, and npos + 1 wraps to 0, so the result is an
    // empty string.
    std::string row(int r) {
        std::string text = m_.screen().text(r);
        return text.substr(0, text.find_last_not_of(' ') + 1);
    }
    void mkdir(const std::string& name) { fs::create_directories(m_.dir() / name); }

    ScriptedMachine m_;
};

TEST_F(CommandTest, SortFilterSortsByByteValue) {
    m_.write("TOSORT.FIL",
             "*C. Line 4\r\n*Z. Line 8\r\n*1. Line 1\r\n*B. Line 3\r\n*R. Line 6\r\n"
             "*S. Line 7\r\n*A. Line 2\r\n*Q. Line 5\r\n");
    EXPECT_EQ(run("SORT < TOSORT.FIL > SORTED.FIL"), 0);
    EXPECT_EQ(m_.read("SORTED.FIL"),
              "*1. Line 1\r\n*A. Line 2\r\n*B. Line 3\r\n*C. Line 4\r\n*Q. Line 5\r\n"
              "*R. Line 6\r\n*S. Line 7\r\n*Z. Line 8\r\n");
    EXPECT_EQ(row(1), "");  // nothing shown
}

TEST_F(CommandTest, CopyJoinsTheVolumeList) {
    m_.write("VOLIST.TMP", "VOLUMES\r\n");
    // The second file ends in 0x1A, the DOS end-of-file mark. A joining copy reads it as text and
    // stops there, so the mark must not turn up in VOLIST.
    m_.write("VOLIST.$$$", "DISK1      360K\r\nDISK2          \r\n\x1a");
    m_.write("VOLIST", "old");
    EXPECT_EQ(run("COPY VOLIST.TMP + VOLIST.$$$ VOLIST > JUNK"), 0);
    EXPECT_EQ(m_.read("VOLIST"), "VOLUMES\r\nDISK1      360K\r\nDISK2          \r\n");
    EXPECT_EQ(m_.read("JUNK"), "        1 File(s) copied\r\n");
    EXPECT_EQ(row(1), "");
}

TEST_F(CommandTest, CopyForms) {
    struct Case {
        const char* line;
        const char* checked;
        std::string bytes;
        int status;
    };
    // The wildcard case has to run first: later cases leave C.TXT and D.TXT behind, which *.TXT
    // would then pick up too. Joined sources are read up to 0x1A unless /B is given, so A.TXT adds
    // three bytes to ALL.DAT but all its five to D.TXT. Copying a file onto itself fails and
    // leaves its bytes alone.
    const Case cases[] = {
        {"COPY *.TXT ALL.DAT", "ALL.DAT", "a\r\nb\r\n", 0},
        {"COPY A.BIN B.BIN", "B.BIN", std::string("x\x1ay"), 0},  // plain copies are binary
        {"COPY A.TXT /A C.TXT", "C.TXT", "a\r\n", 0},
        {"copy a.txt+b.txt", "A.TXT", "a\r\nb\r\n", 0},  // no target: the first receives
        {"COPY A.BIN SUB", "SUB/A.BIN", std::string("x\x1ay"), 0},
        {"COPY A.TXT+B.TXT /B D.TXT", "D.TXT",
         std::string("a\r\n\x1a"
                     "ab\r\n"),
         0},
        {"COPY NONE.TXT E.TXT", "E.TXT", "", 1},
        {"COPY A.BIN A.BIN", "A.BIN", std::string("x\x1ay"), 1},
    };
    for (const Case& c : cases) {
        // The sources are written anew for every case because copy a.txt+b.txt changes A.TXT
        // itself.
        m_.write("A.BIN", std::string("x\x1ay"));
        // The literal is split because a hex escape takes in every hex digit that follows: \x1aa
        // in one piece would be a single escape of value 0x1AA and not two characters.
        m_.write("A.TXT", std::string("a\r\n\x1a"
                                      "a"));
        m_.write("B.TXT", "b\r\n");
        mkdir("SUB");
        EXPECT_EQ(run(std::string(c.line) + " > COPY.OUT"), c.status) << c.line;
        EXPECT_EQ(m_.read(c.checked), c.bytes) << c.line;
    }
    run("COPY NONE.TXT E.TXT");
    EXPECT_EQ(row(1), "File not found - NONE.TXT");
    EXPECT_EQ(row(2), "        0 File(s) copied");
}

TEST_F(CommandTest, MissingProgramSaysSoOnTheScreen) {
    m_.screen().setTextAttr(0x0E);
    EXPECT_NE(run("NOSUCHPROGRAM X.DAT"), 0);
    EXPECT_EQ(row(1), "Bad command or file name");
    EXPECT_EQ(m_.screen().at(1, 1).attr, 0x0E);
    EXPECT_EQ(m_.screen().cursor().row, 2);
    EXPECT_NE(run("C:\\NOSUCH\\PROG"), 0);
    EXPECT_EQ(row(2), "Bad command or file name");
}

TEST_F(CommandTest, ShellCharactersRunNothingButTheProgram) {
    struct Case {
        const char* line;
        const char* output;
    };
    // printf repeats its format for each argument, so the brackets show where one word ends and
    // the next begins. In the first case x;touch and PWNED arrive as two plain arguments; a shell
    // reading the line would have run touch and created PWNED.
    const Case cases[] = {
        {"PRINTF [%s] x;touch PWNED > OUT", "[x;touch][PWNED]"},
        {"PRINTF [%s] a|touch PWNED > OUT", "[a|touch][PWNED]"},
        {"PRINTF [%s] `touch PWNED` > OUT", "[`touch][PWNED`]"},
        {"PRINTF [%s] $(touch PWNED) > OUT", "[$(touch][PWNED)]"},
        {"PRINTF [%s] ${IFS}&&touch${IFS}PWNED > OUT", "[${IFS}&&touch${IFS}PWNED]"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.line), 0) << c.line;
        EXPECT_EQ(m_.read("OUT"), c.output) << c.line;
        EXPECT_FALSE(m_.exists("PWNED")) << c.line;
        EXPECT_FALSE(fs::exists(fs::current_path() / "PWNED")) << c.line;
    }
}

TEST_F(CommandTest, ExternalOutputAndExitStatus) {
    EXPECT_EQ(run("SEQ 3"), 0);
    EXPECT_EQ(row(1), "1");
    EXPECT_EQ(row(2), "2");
    EXPECT_EQ(row(3), "3");
    EXPECT_EQ(m_.screen().cursor().row, 4);
    EXPECT_EQ(m_.screen().cursor().col, 1);
    struct Case {
        const char* line;
        int status;
    };
    // Program names match in any letter case and with or without .EXE. The first four cases print
    // nothing, so the complaint from CAT falls on row 4, just below the three lines of SEQ.
    for (const Case& c : {Case{"TRUE", 0}, Case{"False", 1}, Case{"TRUE.EXE", 0},
                          Case{"SH -c \"exit 3\"", 3}, Case{"CAT NOSUCH.TXT > X", 1}})
        EXPECT_EQ(run(c.line), c.status) << c.line;
    // What the program says on its error output appears on the screen even when its
    // standard output is redirected.
    EXPECT_NE(row(4).find("NOSUCH.TXT"), std::string::npos);
}

TEST_F(CommandTest, ProgramsRunInTheDosDirectoryWithHostPaths) {
    mkdir("Sub");
    m_.write("TOP.TXT", "top");
    m_.write("Sub/a.dat", "A");
    m_.write("Sub/b.DAT", "B");
    m_.write("Sub/Long name.dat", "L");
    ASSERT_EQ(run("CD SUB"), 0);
    EXPECT_EQ(run("PWD > PWD.TXT"), 0);
    EXPECT_EQ(m_.read("Sub/PWD.TXT"), (m_.dir() / "Sub").string() + "\n");
    EXPECT_EQ(run("ENV > ENV.TXT"), 0);
    EXPECT_NE(m_.read("Sub/ENV.TXT").find("\nLC_ALL=C\n"), std::string::npos);
    EXPECT_EQ(run("CAT *.DAT > CAT.OUT"), 0);  // in directory order: the long name, A, B
    EXPECT_EQ(m_.read("Sub/CAT.OUT"), "LAB");
    // The arguments are a path from the root of the drive, a short alias for a long name and a
    // full path with its drive letter. Each becomes the host file it stands for, and their order
    // is kept: top, L, A.
    EXPECT_EQ(run("CAT \\TOP.TXT " + aliasOf("Long name.dat") + " C:\\SUB\\A.DAT > CAT.OUT"), 0);
    EXPECT_EQ(m_.read("Sub/CAT.OUT"), "topLA");
}

TEST_F(CommandTest, FileNamesGivenToProgramsAreNeverOptions) {
    // Passed on as it stands, -n.dat would be read by cat as options, so the name must reach it in
    // a form that can only be a file.
    m_.write("-n.dat", "N");
    m_.write("x.dat", "X");
    EXPECT_EQ(run("CAT *.DAT > CAT.OUT"), 0);
    EXPECT_EQ(m_.read("CAT.OUT"), "NX");
    EXPECT_EQ(run("CAT C:\\-N.DAT > CAT.OUT"), 0);
    EXPECT_EQ(m_.read("CAT.OUT"), "N");
}

// With the suite's own standard input closed, a redirection file opens as descriptor 0;
// the program must still get it as the redirection says.
TEST_F(CommandTest, RedirectionsOnTheLowDescriptors) {
    m_.write("IN.TXT", "in");
    const std::pair<const char*, const char*> cases[] = {
        {"CAT < IN.TXT > OUT", "in"},
        {"PRINTF text > OUT", "text"},
    };
    for (const auto& [line, output] : cases) {
        // The duplicate keeps the real input open while descriptor 0 is closed. The next file
        // opened in run() then gets the lowest free number, which is 0.
        int savedStdin = dup(STDIN_FILENO);
        close(STDIN_FILENO);
        int status = run(line);
        dup2(savedStdin, STDIN_FILENO);
        close(savedStdin);
        EXPECT_EQ(status, 0) << line;
        EXPECT_EQ(m_.read("OUT"), output) << line;
    }
}

TEST_F(CommandTest, InternalCommands) {
    mkdir("SUB");
    struct Case {
        const char* line;
        int status;
        const char* screen;  // the row the command wrote, "" when it wrote nothing
    };
    // The cases build on each other and can't be reordered. E.TXT becomes F.TXT, a copy makes
    // G.TXT, REN F.TXT G.TXT is refused because the target exists, both turn into .BAK, and two
    // deletions leave nothing for the third. ECHO joins its words with single blanks, so the
    // double blank after hello comes out as one.
    const Case cases[] = {
        {"ECHO hello  world > E.TXT", 0, ""},
        {"TYPE E.TXT", 0, "hello world"},
        {"REN E.TXT F.TXT", 0, ""},
        {"REN E.TXT G.TXT", 1, "Duplicate file name or File not found"},
        {"COPY F.TXT G.TXT > NUL.OUT", 0, ""},
        {"REN F.TXT G.TXT", 1, "Duplicate file name or File not found"},
        {"REN *.TXT *.BAK", 0, ""},
        {"DEL G.BAK", 0, ""},
        {"ERASE *.BAK", 0, ""},
        {"DEL *.BAK", 1, "File not found"},
        {"CD SUB", 0, ""},
        {"CD", 0, "C:\\SUB"},
        {"CD..", 0, ""},
        {"CD NOSUCH", 1, "Invalid directory"},
        {"CD c:", 0, "C:\\"},
        {"CD \xE9:", 1, "Invalid drive"},
        {"ECHO.", 0, ""},
        {"TYPE NONE.TXT", 1, "File not found"},
        {"SORT < NONE.TXT", 1, "File not found"},
    };
    for (const Case& c : cases) {
        m_.screen().clear();
        EXPECT_EQ(run(c.line), c.status) << c.line;
        EXPECT_EQ(row(1), c.screen) << c.line;
    }
    for (const char* gone : {"E.TXT", "F.TXT", "G.TXT", "F.BAK", "G.BAK"})
        EXPECT_FALSE(m_.exists(gone)) << gone;
}

TEST(CommandVolsetTest, RenamesOnlyALabelThatExists) {
    testing::TempDir floppy;
    ScriptedMachine m("", {{0, {floppy.path(), "OLDLABELXY"}}});
    struct Case {
        const char* line;
        int status;
        const char* screen;
    };
    // The four refusals come before the rename and must leave the label as it was, or the last
    // case would not match. The dot is not part of a label: OLDLABEL.XY compares as OLDLABELXY,
    // and NEWLABEL.ABC is stored as NEWLABELABC.
    const Case cases[] = {
        {"VOLSET C:OLD NEW", 1, "Drive C: has no volume label"},
        {"VOLSET B:OLD NEW", 1, "Drive B: is not ready"},
        {"VOLSET A:WRONG NEW", 1, "Volume label of drive A: is OLDLABELXY, not WRONG"},
        {"VOLSET A:OLDLABEL.XY BAD*", 1, "Invalid volume label BAD*"},
        {"VOLSET A:OLDLABEL.XY NEWLABEL.ABC", 0, "Volume label of drive A: is now NEWLABELABC"},
    };
    for (const Case& c : cases) {
        m.screen().clear();
        EXPECT_EQ(runCommand(m.machine(), c.line), c.status) << c.line;
        EXPECT_EQ(m.screen().text(1, 1, std::string(c.screen).size()), c.screen) << c.line;
    }
    EXPECT_EQ(m.machine().dos().volumeLabel(0), "NEWLABELABC");
}

// A program that leaves a process of its own running with the output pipe open: the
// interpreter returns when the program itself ends, not when the pipe closes.
TEST_F(CommandTest, ABackgroundProcessHoldingTheOutputDoesNotKeepTheSuiteWaiting) {
    // $! is the subshell that runs sleep and then echo in the background. It inherits the output
    // and would hold it open for 30 seconds, while the shell itself exits at once with 4.
    EXPECT_EQ(run("SH -c \"echo started; sleep 30 && echo late > BG.END & echo $! > BG.PID; exit "
                  "4\""),
              4);
    EXPECT_EQ(row(1), "started");
    EXPECT_FALSE(m_.exists("BG.END")) << "the suite waited for the background process";
    kill(std::stoi(m_.read("BG.PID")), SIGKILL);
}

TEST_F(CommandTest, EmptyLineRunsTheUsersShellInTheDosDirectory) {
    mkdir("WORK");
    fs::path shell = m_.dir() / "fake-shell";
    std::ofstream(shell) << "#!/bin/sh\npwd > shell.out\n";
    fs::permissions(shell, fs::perms::owner_all);
    const char* old = std::getenv("SHELL");
    // getenv returns a pointer into the environment, which setenv may change, so the value is
    // copied before SHELL is replaced.
    std::string saved = old ? old : "";
    setenv("SHELL", shell.c_str(), 1);
    ASSERT_EQ(run("CD WORK"), 0);
    EXPECT_EQ(run(""), 0);
    if (old)
        setenv("SHELL", saved.c_str(), 1);
    else
        unsetenv("SHELL");
    EXPECT_EQ(m_.console().suspends, 1);
    EXPECT_EQ(m_.read("WORK/shell.out"), (m_.dir() / "WORK").string() + "\n");
}

// Programs run on a terminal of their own: they and the commands they start read the keys
// typed while they wait for them; keys they never ask for stay for the suite.
TEST_F(CommandTest, ProgramsReadTheKeysTypedForThem) {
    struct Case {
        const char* line;
        const char* keys;
        const char* written;  // OUT afterwards
        const char* left;     // the first key the suite reads afterwards
        const char* echoed;   // row 1 of the screen
    };
    // Row 1 shows what the terminal echoes, since the programs write to OUT. In the second case
    // the terminal edits the line before the program sees it: ab, a backspace and c arrive as ac.
    // SORT reads its file and not the terminal, so x and y are neither taken nor echoed.
    const Case cases[] = {
        {"SH -c \"read a; read b; echo $a-$b > OUT\"", "one<ENTER>two<ENTER>Z", "one-two\n", "Z",
         "one"},
        {"SH -c \"read a; echo $a > OUT\"", "ab<BS>c<ENTER>Q", "ac\n", "Q", "ac"},
        {"SORT < IN > OUT", "xy", "a\nb\n", "x", ""},
        {"SH -c \"echo done > OUT\"", "k", "done\n", "k", ""},
        // Through /dev/tty, and in a command the program started (a grandchild).
        {"SH -c \"read a < /dev/tty; echo $a > OUT\"", "tty<ENTER>Z", "tty\n", "Z", "tty"},
        {"SH -c \"sh -c 'read a; echo $a > OUT'; true\"", "gc<ENTER>Z", "gc\n", "Z", "gc"},
        {"SH -c \"sh -c 'read a < /dev/tty; echo $a > OUT' < /dev/null; true\"", "both<ENTER>Z",
         "both\n", "Z", "both"},
    };
    for (const Case& c : cases) {
        m_.screen().clear();
        m_.write("IN", "b\na\n");
        m_.keys(c.keys);
        EXPECT_EQ(run(c.line), 0) << c.line;
        EXPECT_EQ(m_.read("OUT"), c.written) << c.line;
        EXPECT_EQ(m_.machine().pollKey(), c.left) << c.line;
        EXPECT_EQ(row(1), c.echoed) << c.line;
        // pollKey takes one key, so after SORT the y is still waiting and would be read by the
        // next case's program.
        m_.machine().flushKeys();
    }
}

// ARC X over a file that exists asks before it overwrites it; the answer typed decides.
TEST_F(CommandTest, ArcAsksBeforeOverwritingAndTakesTheAnswer) {
    if (!findProgram("arc")) GTEST_SKIP() << "arc is not installed";
    m_.write("CAT.DTA", "archived\r\n");
    ASSERT_EQ(run("ARC A SAVE.ARC CAT.DTA > ARC.OUT"), 0);
    for (const auto& [answer, kept] : {std::pair{"n", "changed\r\n"}, {"y", "archived\r\n"}}) {
        m_.write("CAT.DTA", "changed\r\n");
        m_.screen().clear();
        m_.keys(std::string(answer) + "<ENTER>");
        run("ARC X SAVE.ARC");
        EXPECT_EQ(m_.read("CAT.DTA"), kept) << answer;
        // The question can run over the end of row 1, so both rows are joined before the search.
        std::string shown = m_.screen().text(1) + m_.screen().text(2);
        EXPECT_NE(shown.find("Overwrite it (y/n)? " + std::string(answer)), std::string::npos)
            << shown;
        EXPECT_EQ(m_.console().keysLeft(), 0u);
    }
}

// Ctrl-C ends the program, not the suite: as a key typed for a program that reads, and as
// the signal the terminal makes of it while a program works.
TEST_F(CommandTest, CtrlCEndsTheProgram) {
    m_.keys("\x03");
    EXPECT_EQ(run("CAT"), 128 + SIGINT);
    // A program at work, and one that has closed its terminal and goes on without it.
    for (const char* line : {"SLEEP 20", "SH -c \"exec sleep 20 < /dev/null > /dev/null 2>&1\""}) {
        // run() blocks this thread, so a second one sends SIGINT to the whole process after 200
        // ms. The program sleeps for 20 seconds, so a return within 5 means the signal ended it.
        std::thread ctrlC([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            kill(getpid(), SIGINT);
        });
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(run(line), 128 + SIGINT) << line;
        ctrlC.join();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << line;
    }
}

// A program that waits for a key after the script has ended is hung up, so a test ends.
TEST_F(CommandTest, AProgramLeftWaitingByTheScriptIsHungUp) {
    auto start = std::chrono::steady_clock::now();
    // No keys are scripted, so CAT waits for input that can't come. The status shows that a
    // hang-up broke the wait and not a normal end of input.
    EXPECT_EQ(run("CAT"), 128 + SIGHUP);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(TerminalBytesTest, KeysAsATerminalSendsThem) {
    // Enter is sent as a carriage return, which a Unix terminal by default turns into a newline
    // for the program. Cursor and function keys become escape sequences; Alt-X gives an empty
    // string, so it sends nothing.
    const std::pair<Key, std::string> cases[] = {
        {Key(1, 'y'), "y"},
        {Key(1, kEnter), "\r"},
        {Key(1, kBackspace), "\b"},
        {Key(1, kEsc), "\x1b"},
        {extendedKey(keycode::kUp), "\x1b[A"},
        {extendedKey(keycode::kF1), "\x1bOP"},
        {extendedKey(keycode::kDel), "\x1b[3~"},
        {extendedKey(keycode::kAltX), ""},
    };
    for (const auto& [key, bytes] : cases) EXPECT_EQ(terminalBytes(key), bytes);
}

}  // namespace
}  // namespace zebdex

// Runs the real zebdex in a detached tmux session, types keys into it as a terminal sends
// them and reads the screen back. Each session has its own tmux server, which the
// destructor ends.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/outside_program.h"

namespace zebdex::testing {

// Writes a ZEBDEX.CFG naming the catalog, so zebdex started in dir opens at the main menu.
void writeMenuConfig(const std::filesystem::path& dir, const std::string& catalog = "TESTCAT");

class TmuxSession {
  public:
    struct Options {
        std::filesystem::path workDir;  // zebdex starts in this directory
        std::vector<std::string> env;   // NAME=value, e.g. ZEBDEX_DRIVES=C=/tmp/x
        std::string term = "screen-256color";
        std::string program;  // default: the zebdex binary of the build
        int cols = 80;
        int rows = 25;
        std::vector<std::string> args = {};  // the program's arguments
    };

    // True when tmux can be run here (tests skip otherwise, unless it is required).
    static bool available();
    // True when the run requires tmux (ZEBDEX_REQUIRE_TMUX is set, as the CI script does):
    // a missing tmux then fails the terminal tests instead of skipping them.
    static bool required();

    explicit TmuxSession(const Options& options);
    ~TmuxSession();
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    // Types the text as it stands.
    void type(std::string_view text);
    // Presses keys by tmux name: Enter, Escape, F1..F12, Home, End, IC, DC, BSpace, Tab,
    // BTab, Up, Down, Left, Right, PPage, NPage, C-Left, M-x ... After Escape the session
    // waits a little, so the next key does not arrive within the ESC delay.
    void press(const std::vector<std::string>& keys);

    // The screen: one line per row, each cols characters of code page 437 (glyphs that
    // have no CP437 byte read as '?').
    std::vector<std::string> screen() const;
    // Row (1-based) from col, len characters.
    std::string text(int row, int col, int len) const;
    // Waits (polling every 50 ms, at most timeout) until the text is on the screen;
    // with row/col, until it is there.
    bool waitFor(std::string_view text, std::chrono::milliseconds timeout = kWait) const;
    bool waitForAt(std::string_view text, int row, int col,
                   std::chrono::milliseconds timeout = kWait) const;
    // Waits until the program has ended (its last screen stays in the pane).
    bool waitForExit(std::chrono::milliseconds timeout = kWait) const;
    bool exited() const;
    int exitStatus() const;  // -1 while it runs
    // Process id of the program in the pane.
    int pid() const;
    // The pane's title (what the program set with the xterm title sequence).
    std::string title() const;

    // Appends everything the program writes to the terminal to this file.
    void recordOutput(const std::filesystem::path& file);

    // Runs tmux with these arguments on this session's server; returns what it printed.
    std::string tmux(const std::vector<std::string>& args) const;

    static constexpr std::chrono::milliseconds kWait{5000};

  private:
    std::filesystem::path statusFile() const { return dir_ / "exit-status"; }

    std::string socket_;
    std::filesystem::path dir_;  // the server's own files
    std::string target_;
};

// The suite started in dir with C: mapped to it and the printer a file there; moreDrives
// adds to the drive map (";A=/path") and moreEnv to the environment.
TmuxSession::Options suiteIn(const std::filesystem::path& dir, const std::string& moreDrives = "",
                             const std::vector<std::string>& moreEnv = {});

}  // namespace zebdex::testing

// Ends a terminal test where tmux is missing: skipped, or failed where tmux is required.
#define ZEBDEX_NEED_TMUX() ZEBDEX_NEED_PROGRAM(::zebdex::testing::TmuxSession, "tmux")

// ZEBDEX, the main program: start-up, the main menu and its key loop, the configuration
// menu, the error trap that keeps the menu running after a failure, and the menu's own
// functions: system status, help pages, delete catalog, sort test and command shell.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/chain.h"
#include "core/config.h"
#include "core/editor.h"
#include "core/library.h"
#include "core/machine/dos_error.h"

namespace zebdex {

class Zebdex : public Program {
  public:
    Zebdex(Machine& machine, ChainState& chain, Launcher& launcher);

    void run() override;

    static std::unique_ptr<Program> make(Machine& machine, ChainState& chain, Launcher& launcher) {
        return std::make_unique<Zebdex>(machine, chain, launcher);
    }

  protected:
    // The points the program's routines go on from.
    enum class Entry { CheckCfg, Beginning1, CheckList, SetConfig, Quit };

    // The menu's own functions behind "A", "D", "T" and "Z"; each says where the menu goes
    // on.
    virtual Entry localFunction(char option);

    // The screen that says the sort set-up is wrong (the caller waits for the key).
    void showSortSetupProblem();

    // 1 while the sort test runs: a failure then means the sort set-up is wrong.
    int16_t sortTest_ = 0;

  private:
    // zebdex.cpp: start-up, the configuration and volume list checks, the error trap.
    void startUp();
    Entry step(Entry entry);
    Entry checkCfg();
    void createEmptyConfig();
    void repairConfig();
    void checkVolist();
    Entry trap(const DosError& error);
    void readConfig(int record) {
        configFile(machine_.dos(), config_, kConfigRead, record, marker_);
    }
    void writeConfig(int record) {
        configFile(machine_.dos(), config_, kConfigWrite, record, marker_);
    }

    // main_menu.cpp: the menu screen, the clock, the key loop, the transfer of control.
    Entry beginning1();
    void drawMenu();
    void drawInformation();
    std::string dosVersionText();
    std::string fileCountText();
    void drawClock();
    Entry checkList();
    Entry dispatch(const Key& key);
    [[noreturn]] void doChain(const std::string& target, const std::string& actionCode);
    void quit();
    [[noreturn]] void refuseLockedDirectory(const std::string& dir);

    // help_pages.cpp: the three help pages over the menu.
    void helpScreen();

    // system_status.cpp: the machine summary with live lock keys and clock.
    Entry systemStat();
    void drawStatusFacts();
    void drawLockKeys();
    std::string freeSpaceLine();

    // delete_catalog.cpp: the current catalog deleted, its configuration cleared.
    Entry deleteCatalog();
    bool deleteConfirmed();
    void asRequested();
    void deleteIfPresent(const char* marker, const std::string& name);

    // sort_test.cpp: the configured sort utility run on eight lines, both columns shown.
    Entry sortTestRun();
    void writeSortTestInput();
    Entry sortTestProblem();

    // command_shell.cpp: the user's shell, then back to the drive and directory of before.
    Entry checkSubdir();
    Entry returnToDirectory(const std::string& drive, const std::string& dir);

    // set_config.cpp: the configuration menu.
    Entry setConfig();
    std::string defaultPrefix();
    void drawConfigScreen();
    bool checkDirectory(const std::string& path, int row, int width, const char* marker);
    void configHelp();

    const std::string programName_ = "ZEBDEX.EXE";
    Library lib_;
    FieldEditor editor_;
    Config config_;
    int16_t firstPass_ = 1;
    bool trapArmed_ = false;
    std::string clockShown_;  // the time the clock shows, so it is redrawn once a second
};

}  // namespace zebdex

/*
 * Checks the colour table, and the launcher that runs programs one after another over one shared
 * chain state. Small programs defined here are registered by name with a factory each, which must
 * happen before run starts the first of them. What run returns, 0 or 1, tells a normal end from
 * one forced by an untrapped error.
 */
#include "core/chain.h"

#include <gtest/gtest.h>

#include "core/machine/dos_error.h"
#include "support/scripted_machine.h"

namespace zebdex {
namespace {

TEST(ColourTableTest, MonochromeModeUsesNormalAndBrightWhite) {
    auto mono = buildColourTable(7);
    EXPECT_EQ(mono[0], 0);
    // Mode 7 keeps only intensity: 1 to 7 fold to 7 and 8 to 15 to 15, while black stays 0.
    for (int n = 1; n < 8; ++n) EXPECT_EQ(mono[n], 7) << n;
    for (int n = 8; n < 16; ++n) EXPECT_EQ(mono[n], 15) << n;
    auto colour = buildColourTable(3);
    for (int n = 0; n < 16; ++n) EXPECT_EQ(colour[n], n);
}

// A program that records each start and transfers as its action code says.
struct Hop : Program {
    Hop(Machine& m, ChainState& c, Launcher& l, std::vector<std::string>& log, std::string name)
        : Program(m, c, l), log_(log), name_(std::move(name)) {}
    void run() override {
        log_.push_back(name_ + ":" + chain_.actionCode);
        marker_ = "HOP";
        if (chain_.actionCode.empty()) return;  // ends the suite
        // The code is copied and cleared before the transfer, because the next program reads the
        // same chain state; TWO left in it would make TWO transfer to itself again.
        std::string next = chain_.actionCode;
        chain_.actionCode.clear();
        transferTo(next);
    }
    std::vector<std::string>& log_;
    std::string name_;
};

TEST(LauncherTest, TransfersCarryTheChainStateAndEndWhenAProgramReturns) {
    testing::ScriptedMachine sm;
    Launcher launcher(sm.machine());
    std::vector<std::string> log;
    for (std::string name : {"ONE", "TWO"}) {
        // The name is captured by value because the loop variable is gone by the time run calls
        // the factory.
        launcher.add(name, [&log, name](Machine& m, ChainState& c, Launcher& l) {
            return std::make_unique<Hop>(m, c, l, log, name);
        });
    }
    launcher.chain().actionCode = "TWO";
    EXPECT_EQ(launcher.run("ONE"), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"ONE:TWO", "TWO:"}));
    EXPECT_EQ(launcher.current(), "TWO");
}

TEST(LauncherTest, TransferToAnUnknownProgramFailsInTheTransferringProgram) {
    testing::ScriptedMachine sm;
    Launcher launcher(sm.machine());
    int code = 0;
    std::string name;
    struct Trapping : Program {
        using Program::Program;
        int* code;
        std::string* name;
        void run() override {
            try {
                transferTo("ZEBREAD");
            } catch (const DosError& e) {
                *code = e.code();
                *name = e.name();
            }
        }
    };
    launcher.add("MAIN", [&](Machine& m, ChainState& c, Launcher& l) {
        auto p = std::make_unique<Trapping>(m, c, l);
        // The inherited constructor takes no pointers, so they are set here, before run can write
        // through them.
        p->code = &code;
        p->name = &name;
        return p;
    });
    EXPECT_EQ(launcher.run("MAIN"), 0);
    EXPECT_EQ(code, 53);
    EXPECT_EQ(name, "ZEBREAD");
}

TEST(LauncherTest, AnUntrappedFailureEndsTheSuiteWithAPlainMessage) {
    testing::ScriptedMachine sm;
    Launcher launcher(sm.machine());
    struct Failing : Program {
        using Program::Program;
        void run() override { throw DosError(71, "A:"); }
    };
    launcher.add("MAIN", [](Machine& m, ChainState& c, Launcher& l) {
        return std::make_unique<Failing>(m, c, l);
    });
    EXPECT_EQ(launcher.run("MAIN"), 1);
    bool found = false;
    // The message has no fixed row here, so the whole screen is searched.
    for (int row = 1; row <= 25; ++row)
        found |= sm.screen().text(row).find("ERROR 71 A: in MAIN") != std::string::npos;
    EXPECT_TRUE(found);
}

}  // namespace
}  // namespace zebdex

// The machine shows the screen before it waits for anything, not only for a key.
#include "core/machine/machine.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/machine/command_interpreter.h"
#include "support/scripted_machine.h"

namespace zebdex {
namespace {

TEST(MachineTest, ScreenIsShownBeforeEveryWait) {
    testing::ScriptedMachine m;
    const std::pair<const char*, std::function<void()>> waits[] = {
        {"pause", [&] { m.machine().pause(1); }},
        {"key", [&] { m.machine().pollKey(); }},
        {"external command", [&] { runCommand(m.machine(), "TRUE"); }},
        {"internal command", [&] { runCommand(m.machine(), "DEL NOSUCH.DAT > NUL.OUT"); }},
    };
    for (const auto& [what, wait] : waits) {
        m.machine().present();
        int before = m.console().presents;
        m.machine().print("PLEASE WAIT");  // written just after a present: not shown yet
        wait();
        EXPECT_EQ(m.console().presents, before + 1) << what;
    }
}

}  // namespace
}  // namespace zebdex

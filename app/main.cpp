// zebdex: starts the suite with ZEBDEX, the main program, on the terminal.
#include <cstdio>
#include <memory>

#include "core/chain.h"
#include "core/machine/dos_error.h"
#include "core/machine/machine.h"
#include "core/machine/terminal.h"

int main() {
    using namespace zebdex;
    try {
        auto dos = Dos::fromEnvironment();
        auto printer = std::make_unique<Printer>(Printer::targetFromEnvironment());
        Machine machine(std::make_unique<TerminalConsole>(), std::move(dos), std::move(printer));
        Launcher launcher(machine);
        registerSuite(launcher);
        return launcher.run("ZEBDEX");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zebdex: %s\n", e.what());
        return 1;
    }
}

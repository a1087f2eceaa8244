// zebdex: starts the suite with ZEBDEX, the main program, on the terminal.
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/chain.h"
#include "core/machine/dos_error.h"
#include "core/machine/machine.h"
#include "core/machine/terminal.h"
#include "utils/list_convert.h"

int main(int argc, char** argv) {
    using namespace zebdex;
    if (argc > 1 && std::strcmp(argv[1], "convert-list") == 0)
        return convertListMain(argc - 2, argv + 2);
    if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
        std::puts("usage: zebdex                          the suite, on this terminal");
        std::puts("       zebdex convert-list INPUT OUTPUT a board's file list in the form the");
        std::puts("                                       BBS compare (option 7) reads");
        return 0;
    }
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

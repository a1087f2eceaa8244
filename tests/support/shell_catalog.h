// A catalog the suite read itself, for the tests of the shell commands: a folder and a
// FreeDOS diskette whose README.TXT is named in code page 437 letters above 127.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/commands/command.h"
#include "core/catalog.h"
#include "support/host_files.h"
#include "support/zebread_fixture.h"

namespace zebdex::testing {

struct Printed {
    int status;
    std::string out, err;
};

// What a command prints on its two streams, and its status.
inline Printed runCommand(CommandMain command, const Arguments& args, Machine& machine) {
    char *outBytes = nullptr, *errBytes = nullptr;
    size_t outSize = 0, errSize = 0;
    std::FILE* out = open_memstream(&outBytes, &outSize);
    std::FILE* err = open_memstream(&errBytes, &errSize);
    CommandContext context{machine, out, err};
    Printed printed{command(args, context), "", ""};
    std::fclose(out);
    std::fclose(err);
    printed.out.assign(outBytes, outSize);
    printed.err.assign(errBytes, errSize);
    std::free(outBytes);
    std::free(errBytes);
    return printed;
}

// The FreeDOS 360K diskette with README.TXT renamed to RÉSUMÉ.TXT (0x90 is É) in its
// root directory.
inline std::filesystem::path freeDosImage(const std::filesystem::path& dir) {
    std::string bytes =
        readHostFile(std::filesystem::path(ZEBDEX_FIXTURES) / "images" / "freedos-360K.img");
    const size_t entry = bytes.find("README  TXT");
    if (entry == std::string::npos) return {};
    bytes.replace(entry, 11, "R\x90SUM\x90  TXT");
    writeHostFile(dir / "freedos.img", bytes);
    return dir / "freedos.img";
}

// ZEBREAD reads C:\DISK as WORK, then the diskette in A: with its own label FREEDOS; the
// first record then gets a comment and the fourth is marked deleted, as the viewer does.
class ShellCatalogTest : public ::testing::Test {
  protected:
    static constexpr int kDriveA = 0;

    void SetUp() override {
        const std::filesystem::path image = freeDosImage(images_.path());
        ASSERT_FALSE(image.empty());
        run_ = std::make_unique<ZebreadRun>(DriveMap{{kDriveA, {image, {}}}});
        const std::filesystem::path disk = run_->m().dir() / "DISK";
        makeFile(disk / "CONFIG.SYS", 209, 1999, 5, 4);
        makeFile(disk / "BIG.DAT", 12'000'000, 2001, 1, 2);
        makeFile(disk / "NOTES", 7, 1990, 11, 30);
        ASSERT_TRUE(run_->run("<ENTER>C:\\DISK<ENTER>WORK<ENTER><ESC>"));
        ASSERT_TRUE(run_->run("<ENTER>A:<ENTER><ENTER><ESC>"));
        Catalog catalog(dos());
        CatalogRecord first = catalog.read(1);
        first.comment = "Big \"test\" data, kept";
        catalog.write(1, first);
        CatalogRecord autoexec = catalog.read(4);
        autoexec.markForDeletion();
        catalog.write(4, autoexec);
    }

    Machine& machine() { return run_->m().machine(); }
    Dos& dos() { return machine().dos(); }
    Printed command(CommandMain main, const Arguments& args) {
        return runCommand(main, args, machine());
    }

    TempDir images_;
    std::unique_ptr<ZebreadRun> run_;
};

}  // namespace zebdex::testing

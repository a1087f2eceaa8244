// The DOS and file layers on large inputs: a FILIST of many lines written and read back,
// and a directory of many entries searched and opened by name.
// Usage: dos_bench [lines] [entries]   (defaults 100000 and 100000)
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/machine/dos.h"
#include "core/machine/files.h"

using namespace zebdex;
namespace fs = std::filesystem;

namespace {
double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
}  // namespace

int main(int argc, char** argv) {
    long lines = argc > 1 ? std::atol(argv[1]) : 100000;
    long entries = argc > 2 ? std::atol(argv[2]) : 100000;
    std::string tmpl = (fs::temp_directory_path() / "dos-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return 1;
    fs::path dir = tmpl;
    Dos dos({{2, {dir, {}}}}, 2, dir);

    auto start = std::chrono::steady_clock::now();
    {
        TextFile out(dos, "FILIST", TextFile::Mode::Output);
        std::string line = "COMMAND .COM  25307 03/17/87" + std::string(40, ' ');
        for (long i = 0; i < lines; ++i) out.printLine(line);
        out.close();
    }
    std::printf("write %ld FILIST lines: %.3f s\n", lines, secondsSince(start));
    start = std::chrono::steady_clock::now();
    long read = 0;
    {
        TextFile in(dos, "FILIST", TextFile::Mode::Input);
        while (!in.eof()) {
            in.inputItem();
            ++read;
        }
    }
    std::printf("read %ld FILIST items: %.3f s\n", read, secondsSince(start));

    fs::create_directory(dir / "many");
    for (long i = 0; i < entries; ++i) {
        std::string name = (dir / "many" / ("File number " + std::to_string(i) + ".dat")).string();
        close(open(name.c_str(), O_WRONLY | O_CREAT, 0644));
    }
    start = std::chrono::steady_clock::now();
    SearchState search;
    long found = 0;
    for (int r = dos.findFirst("MANY\\*.*", 0, search); r == 0; r = dos.findNext(search)) ++found;
    std::printf("search %ld entries (aliases made): %.3f s\n", found, secondsSince(start));
    start = std::chrono::steady_clock::now();
    long opened = 0;
    for (size_t i = 0; i < search.entries.size() && i < 10000; ++i)
        opened += fileExists(dos, "MANY\\" + search.entries[i].name);
    std::printf("open %ld of them by 8.3 name: %.3f s\n", opened, secondsSince(start));
    fs::remove_all(dir);
    return 0;
}

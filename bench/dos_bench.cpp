// The DOS and file layers on large inputs: a FILIST of many lines written and read back,
// and a directory of many entries searched and opened by name. Each is compared with the
// plain tool that does the same work fastest: the lines written by `yes | head -n`, read
// back by `wc -l`, the directory listed by `find -maxdepth 1 -printf '%f\n'`. Each pair is
// timed in turn, three pairs; the medians and the range of the ratios are printed. The
// opening by name has no plain tool and is timed alone.
// Usage: dos_bench [lines] [entries]   (defaults 100000 and 100000)
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/bench_common.h"
#include "core/machine/dos.h"
#include "core/machine/text_file.h"
#include "core/machine/whole_files.h"

using namespace zebdex;
namespace fs = std::filesystem;

using namespace zebdex::bench;

int main(int argc, char** argv) {
    long lines = argc > 1 ? std::atol(argv[1]) : 100000;
    long entries = argc > 2 ? std::atol(argv[2]) : 100000;
    std::string tmpl = (fs::temp_directory_path() / "dos-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return 1;
    fs::path dir = tmpl;
    Dos dos({{2, {dir, {}}}}, 2, dir);

    const std::string line = "COMMAND .COM  25307 03/17/87" + std::string(40, ' ');
    timeInTurn(
        "write " + std::to_string(lines) + " FILIST lines / yes | head", kPairs,
        [&] {
            const auto start = Clock::now();
            TextFile out(dos, "FILIST", TextFile::Mode::Output);
            for (long i = 0; i < lines; ++i) out.printLine(line);
            out.close();
            return secondsSince(start);
        },
        [&] {
            return timeShell("yes '" + line + "' | head -n " + std::to_string(lines) + " > " +
                             shellWord(dir / "PLAIN"));
        });
    long read = 0;
    timeInTurn(
        "read the FILIST items / wc -l", kPairs,
        [&] {
            const auto start = Clock::now();
            read = 0;
            TextFile in(dos, "FILIST", TextFile::Mode::Input);
            while (!in.eof()) {
                in.inputItem();
                ++read;
            }
            return secondsSince(start);
        },
        [&] {
            return timeProgram({"wc", "-l", (dir / "FILIST").string()});
        });
    std::printf("items read: %ld\n", read);

    fs::create_directory(dir / "many");
    for (long i = 0; i < entries; ++i) {
        std::string name = (dir / "many" / ("File number " + std::to_string(i) + ".dat")).string();
        close(open(name.c_str(), O_WRONLY | O_CREAT, 0644));
    }
    SearchState search;
    long found = 0;
    timeInTurn(
        "search " + std::to_string(entries) + " entries (aliases made) / find", kPairs,
        [&] {
            const auto start = Clock::now();
            Dos fresh({{2, {dir, {}}}}, 2, dir);  // nothing of the folder cached yet
            search = SearchState{};
            found = 0;
            for (int r = fresh.findFirst("MANY\\*.*", 0, search); r == 0;
                 r = fresh.findNext(search))
                ++found;
            return secondsSince(start);
        },
        [&] {
            return timeProgram(
                {"find", (dir / "many").string(), "-maxdepth", "1", "-printf", "%f\\n"});
        });
    std::printf("entries found: %ld\n", found);
    std::vector<std::string> names;
    for (int r = dos.findFirst("MANY\\*.*", 0, search); r == 0 && names.size() < 10000;
         r = dos.findNext(search))
        names.push_back(search.current.name);
    const auto start = Clock::now();
    long opened = 0;
    for (const std::string& name : names) opened += fileExists(dos, "MANY\\" + name);
    std::printf("open %ld of them by 8.3 name: %.3f s\n", opened, secondsSince(start));
    fs::remove_all(dir);
    return 0;
}

/*
 * Sorts one generated catalog repeatedly through SortRun, with a line on stderr marking the start
 * of each run.
 */
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include "bench/catalog_input.h"
using namespace zebdex; using namespace zebdex::bench; namespace fs = std::filesystem;
int main(int argc, char** argv) {
    long records = argc > 1 ? atol(argv[1]) : 1000000; int reps = argc > 2 ? atoi(argv[2]) : 10;
    char tmpl[] = "/tmp/zebdex-phase-XXXXXX"; mkdtemp(tmpl); fs::path dir = tmpl;
    SortRun sort(dir); writeCatalog(dir / "ORIG.DTA", records);
    for (int i = 0; i < reps; ++i) {
        // The sort replaces FILCAT.DTA, so each run needs the unsorted records back.
        fs::copy_file(dir / "ORIG.DTA", dir / "FILCAT.DTA", fs::copy_options::overwrite_existing);
        // sync() comes first so that writing back the fresh copy does not overlap the sort.
        sort.writeConfig("sort"); sync(); fprintf(stderr, "run\n"); sort.run();
    }
    fs::remove_all(dir);
}

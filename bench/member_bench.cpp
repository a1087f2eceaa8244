// member_bench: the archive members read with the media. A folder of 1000 ZIP archives of 20
// members each as drive A:, read and filed by ZEBREAD on a scripted machine (each run into
// an empty catalog, the members filed in the member index), against a loop that lists each
// archive with `zipinfo -1` (one posix_spawn a file, no shell), three pairs timed in turn;
// the medians and the range of the ratios are printed, and the digests of what was written.
// Then `zebdex find --inside` of a word in no member of an index of 10 000 000 members,
// against `LC_ALL=C grep -ci` of the word in the same member lines, both as processes, the
// files read once before so that both find them in memory. Last, a volume of one of the ZIPs
// read and filed by ZEBREAD beside that index, against the same volume filed beside no index:
// filing a new volume should cost the same whatever the index already holds.
//
//   member_bench [archives] [members in each] [members in the index searched]
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/folder_read.h"
#include "core/catalog_files.h"
#include "core/member_index.h"

namespace fs = std::filesystem;
using namespace zebdex;
using namespace zebdex::bench;

namespace {

// The archives Z0000000.ZIP ... of `members` files of 0 to 4999 bytes each, made by one
// shell with zip; false when it failed.
bool makeArchives(const fs::path& dir, long archives, long members) {
    const fs::path content = dir / "members";
    fs::create_directories(content);
    makeFolder(content, members);
    std::string script = "cd " + shellWord(content) + " && for n in $(seq -f %07g 0 " +
                         std::to_string(archives - 1) +
                         "); do zip -q -X ../Z$n.ZIP * || exit 1; done";
    const bool made = run(script);
    fs::remove_all(content);
    return made;
}

// `zipinfo -1` on every archive of the folder, one program started for each.
double timeZipinfoLoop(const std::vector<fs::path>& archives) {
    double seconds = 0;
    for (const fs::path& archive : archives)
        seconds += timeProgram({"zipinfo", "-1", archive.string()});
    return seconds;
}

// A member index of `members` members, 20 to an archive, and the same member lines
// alone in lines.
void writeIndex(const fs::path& index, const fs::path& lines, long members) {
    std::ofstream out(index, std::ios::binary), memberLines(lines, std::ios::binary);
    std::vector<ArchiveMember> archive(20);
    std::string buffer;
    for (long n = 0; n < members; n += 20) {
        for (size_t m = 0; m < archive.size(); ++m) {
            archive[m].path = "DIR" + std::to_string(n % 97) + "/" + fileName(n + long(m));
            archive[m].size = static_cast<uint64_t>((n + long(m)) % 5000);
            archive[m].date = "1994-05-06 07:08";
        }
        char label[32];
        std::snprintf(label, sizeof label, "DISK%05ld", n / 20000);
        appendArchiveLines(buffer, label, "Z" + std::to_string(n / 20) + ".ZIP", archive);
        if (buffer.size() > (1 << 24) || n + 20 >= members) {
            out << buffer;
            buffer.clear();
        }
    }
    out.close();
    std::ifstream in(index, std::ios::binary);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '\t') memberLines << line << '\n';
}

// A volume of the one archive filed by ZEBREAD in the data directory `indexed` (its member
// index already there) and in an empty one, in turn. After each run the catalog and VOLIST
// go and the member index is cut back to what it was, whether the filing appended to it or
// wrote it anew.
void timeFilingBeside(const fs::path& indexed, const fs::path& archive, const fs::path& dir) {
    const fs::path volume = dir / "volume", alone = dir / "alone";
    fs::create_directories(volume);
    fs::create_directories(alone);
    fs::copy_file(archive, volume / archive.filename());
    writeSortConfig(indexed, "");
    writeSortConfig(alone, "");
    const uintmax_t indexBytes = fs::file_size(indexed / kMemberFile);
    const auto fileInto = [&](const fs::path& data, uintmax_t keep) {
        const double seconds = timeZebread(data, volume, "<ENTER>A:<ENTER>SMALL<ENTER><ESC>");
        if (fs::file_size(data / kMemberFile) <= keep) std::fprintf(stderr, "no members filed\n");
        for (const char* name : {kCatalogFile, kVolumeFile}) fs::remove(data / name);
        if (keep > 0)
            fs::resize_file(data / kMemberFile, keep);
        else
            fs::remove(data / kMemberFile);
        return seconds;
    };
    timeInTurn(
        "a volume of one archive filed beside the member index / beside none", kPairs,
        [&] { return fileInto(indexed, indexBytes); }, [&] { return fileInto(alone, 0); });
}

}  // namespace

int main(int argc, char** argv) {
    const long archives = argc > 1 ? std::atol(argv[1]) : 1000;
    const long members = argc > 2 ? std::atol(argv[2]) : 20;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const fs::path dir = makeTempDir("member-bench");
    const fs::path folder = dir / "zips";
    fs::create_directories(folder);
    const auto start = Clock::now();
    if (!makeArchives(folder, archives, members)) {
        std::fprintf(stderr, "zip failed\n");
        return 1;
    }
    std::printf("%ld ZIP archives of %ld members made in %.2f s\n", archives, members,
                secondsSince(start));
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());

    const fs::path work = dir / "work", empty = dir / "empty";
    fs::create_directories(empty);
    writeSortConfig(empty, "");
    timeInTurn(
        "read and filing of the archives with their members / zipinfo -1 loop", kPairs,
        [&] {
            fs::remove_all(work);
            fs::copy(empty, work, fs::copy_options::recursive);
            return timeZebread(work, folder, "<ENTER>A:<ENTER>BENCH<ENTER><ESC>");
        },
        [&] { return timeZipinfoLoop(files); });
    const auto records = fs::file_size(work / "FILCAT.DTA") / 80;
    for (const char* name : {"FILCAT.DTA", "VOLIST", "MEMBERS.DTA"}) printDigest(work / name);
    const bool expected = recordsAsExpected(records, static_cast<uintmax_t>(archives));

    const long indexed = argc > 3 ? std::atol(argv[3]) : 10'000'000;
    const fs::path data = dir / "data", lines = dir / "members.txt";
    fs::create_directories(data);
    writeIndex(data / kMemberFile, lines, indexed);
    std::printf("member index of %ld members, %ju bytes\n", indexed,
                static_cast<uintmax_t>(fs::file_size(data / kMemberFile)));
    timeShell("cat " + shellWord(data / kMemberFile) + " " + shellWord(lines) + " > /dev/null");
    // Nothing found: status 1 is the success of both.
    const std::string zebdex = ZEBDEX_BINARY;
    timeInTurn(
        "find --inside / grep -ci on the member lines", kPairs,
        [&] {
            return timeProgram({zebdex, "--data", data.string(), "find", "--inside", "NOWHERE"},
                               "/dev/null", 1);
        },
        [&] {
            return timeProgram({"grep", "-ci", "NOWHERE", lines.string()}, "/dev/null", 1,
                               {"LC_ALL=C"});
        });
    timeFilingBeside(data, files.front(), dir);
    fs::remove_all(dir);
    return expected ? 0 : 1;
}

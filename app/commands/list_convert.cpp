#include "app/commands/list_convert.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "app/commands/output_file.h"
#include "core/catalog.h"
#include "core/machine/dosname.h"
#include "core/machine/file_replacement.h"
#include "core/machine/text_file.h"

namespace zebdex {

namespace {
constexpr char kFormFeed = 12;
const char kUsage[] = "usage: zebdex convert-list INPUT OUTPUT\n";

struct Entry {
    std::string name;  // padded file name
    std::string text;  // what follows it on the converted line, from its 13th character
};

std::string_view trimBlanks(std::string_view text) {
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

bool isNumber(std::string_view word) {
    return !word.empty() &&
           std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string_view firstWord(std::string_view text) {
    return text.substr(0, text.find_first_of(" \t"));
}

// The lines of a list, their line ends dropped; a character 26 ends the list.
std::vector<std::string_view> listLines(std::string_view input) {
    input = input.substr(0, input.find(kEndOfText));
    std::vector<std::string_view> lines;
    while (!input.empty()) {
        size_t end = input.find('\n');
        std::string_view line = input.substr(0, end);
        input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
    }
    return lines;
}

bool isContinued(std::string_view line) {
    return !line.empty() && (line[0] == ' ' || line[0] == '\t' || line[0] == '|');
}

// Where the text after a line's first word starts; npos when nothing follows it.
size_t restStart(std::string_view line) {
    return line.find_first_not_of(" \t", firstWord(line).size());
}

// The column where the list's entries of NAME.EXT start their text: the one most of them
// use, when two or more do; npos otherwise.
size_t descriptionColumn(const std::vector<std::string_view>& lines) {
    std::vector<int> uses;
    for (std::string_view line : lines) {
        const std::string_view name = firstWord(line);
        if (isContinued(line) || name.find('.') == std::string_view::npos ||
            !isValidDosName(name) || line.find(kFormFeed) != std::string_view::npos)
            continue;
        const size_t column = restStart(line);
        if (column == std::string_view::npos) continue;
        if (uses.size() <= column) uses.resize(column + 1);
        ++uses[column];
    }
    const auto most = std::max_element(uses.begin(), uses.end());
    if (most == uses.end() || *most < 2) return std::string_view::npos;
    return static_cast<size_t>(most - uses.begin());
}

// The entry a line begins: its first word a DOS file name, unpadded. A name without an
// extension counts where its line has an entry's layout, so that a heading word is not
// taken for a file: a size column follows it, or its text starts in the column the list's
// other entries start theirs. The text after the name keeps its columns when it starts
// past the padded name's 12 characters (a board's size and date columns stay aligned);
// otherwise one blank separates it from the name.
bool startEntry(std::string_view line, size_t column, Entry& entry) {
    std::string_view name = firstWord(line);
    std::string_view rest = trimBlanks(line.substr(name.size()));
    if (!isValidDosName(name)) return false;
    if (name.find('.') == std::string_view::npos && !isNumber(firstWord(rest)) &&
        (column == std::string_view::npos || restStart(line) != column))
        return false;
    entry.name = paddedFileName(upperAscii(name));
    size_t start = restStart(line);
    if (rest.empty())
        entry.text.clear();
    else if (start >= entry.name.size())
        entry.text = line.substr(entry.name.size(), start - entry.name.size() + rest.size());
    else
        entry.text = " " + std::string(rest);
    return true;
}

// A continuation line's text: blanks and one "|" before it dropped.
std::string_view continuation(std::string_view line) {
    std::string_view text = trimBlanks(line);
    if (!text.empty() && text[0] == '|') text = trimBlanks(text.substr(1));
    return text;
}

struct ReadList {
    std::vector<Entry> entries;
    int headings = 0, continuations = 0;
};

ReadList readEntries(std::string_view input) {
    const std::vector<std::string_view> lines = listLines(input);
    const size_t column = descriptionColumn(lines);
    ReadList list;
    bool inEntry = false;  // the line before belongs to an entry
    for (std::string_view line : lines) {
        Entry entry;
        const bool continued = isContinued(line);
        if (continued && inEntry) {
            std::string_view text = continuation(line);
            if (text.empty()) {
                inEntry = false;  // an empty line ends the entry's description
                continue;
            }
            list.entries.back().text += " " + std::string(text);
            ++list.continuations;
        } else if (!continued && line.find(kFormFeed) == std::string_view::npos &&
                   startEntry(line, column, entry)) {
            list.entries.push_back(std::move(entry));
            inEntry = true;
        } else {
            inEntry = false;  // headings, page breaks, empty lines
            if (line.find_first_not_of(" \t\f|") != std::string_view::npos) ++list.headings;
        }
    }
    return list;
}

std::string errorText() {
    return std::strerror(errno);
}

bool readWholeFile(const std::string& path, std::string& bytes) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buf[65536];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) != 0) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int err = errno;
            ::close(fd);
            errno = err;
            return false;
        }
        bytes.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return true;
}

int fail(std::FILE* err, const std::string& message) {
    std::fprintf(err, "zebdex convert-list: %s\n", message.c_str());
    return 1;
}
}  // namespace

ConvertedList convertFileList(std::string_view input) {
    ReadList read = readEntries(input);
    std::vector<Entry>& entries = read.entries;
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.name < b.name; });
    ConvertedList list;
    list.headings = read.headings;
    list.continuations = read.continuations;
    for (const Entry& e : entries) {
        list.text += e.name + e.text + "\r\n";
        ++list.entries;
    }
    return list;
}

int convertListCommand(const std::string& input, const std::string& output, std::FILE* err) {
    std::error_code unknown;
    if (const auto file = dataFileAt(output, std::filesystem::current_path(unknown))) {
        fail(err, "will not write " + output + ": it is the data directory's " + *file);
        return 2;
    }
    std::string bytes;
    if (!readWholeFile(input, bytes)) return fail(err, "cannot read " + input + ": " + errorText());
    ConvertedList list = convertFileList(bytes);
    if (list.entries == 0)
        return fail(err, input + " holds no file-list entries (lines that begin with NAME.EXT)");
    if (const int failure =
            replaceHostFile(output, [&](int fd) { return writeAll(fd, list.text); }))
        return fail(err, "cannot write " + output + ": " + std::strerror(failure));
    std::fprintf(err,
                 "zebdex convert-list: %d entries written; %d lines taken as headings, %d as "
                 "continuations\n",
                 list.entries, list.headings, list.continuations);
    return 0;
}

int convertListMain(const Arguments& args, CommandContext& context) {
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::fputs(kUsage, context.out);
        std::fputs(
            "Writes a bulletin-board file list (FILES.BBS and the like) in the form the\n"
            "BBS compare reads: padded upper-case names, descriptions joined, sorted, CR LF.\n",
            context.out);
        return 0;
    }
    if (args.size() != 2) {
        std::fputs(kUsage, context.err);
        return 2;
    }
    return convertListCommand(args[0], args[1], context.err);
}

}  // namespace zebdex

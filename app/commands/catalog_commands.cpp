#include "app/commands/catalog_commands.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>

#include "app/commands/output_file.h"
#include "app/commands/record_text.h"
#include "app/commands/text_search.h"
#include "core/catalog.h"
#include "core/library.h"
#include "core/machine/file_replacement.h"

namespace zebdex {

namespace {

// Damaged records named one by one up to this many; the rest are counted.
constexpr long kDamageReports = 20;

// What the command line asked for.
struct Options {
    bool json = false, csv = false, deleted = false;
    bool empty = false;                                 // duplicates: records of size 0 too
    bool name = false, comment = false, label = false;  // find's fields
    std::vector<std::string> operands;
};

// The words of a failed file operation.
std::string reasonOf(const DosError& e) {
    switch (e.code()) {
        case doserr::kFileNotFound:
            return "no such file";
        case doserr::kPathNotFound:
            return "no such directory";
        case doserr::kPermissionDenied:
            return "permission denied";
        case doserr::kAccessError:
            return "not a file that can be read";
        case doserr::kDiskFull:
            return "the disk is full";
        default:
            return "DOS error " + std::to_string(e.code());
    }
}

// One command's run: its name for messages, its streams, the damaged records it met.
class CatalogCommand {
  public:
    CatalogCommand(const char* name, CommandContext& context) : name_(name), context_(context) {}

    Dos& dos() { return context_.machine.dos(); }
    std::FILE* out() { return context_.out; }

    // Reads the options; false (after the message) on one the command does not take.
    bool parse(const Arguments& args, const std::string& allowed, Options& options) {
        bool operandsOnly = false;
        for (const std::string& a : args) {
            if (operandsOnly || a.size() < 2 || a[0] != '-') {
                options.operands.push_back(a);
                continue;
            }
            if (a == "--") {
                operandsOnly = true;
                continue;
            }
            if (allowed.find(" " + a + " ") == std::string::npos) {
                usageError("unknown option '" + a + "'");
                return false;
            }
            options.json |= a == "--json";
            options.csv |= a == "--csv";
            options.deleted |= a == "--deleted";
            options.empty |= a == "--empty";
            options.name |= a == "--name";
            options.comment |= a == "--comment";
            options.label |= a == "--label";
        }
        return true;
    }

    int usageError(const std::string& problem) {
        std::fprintf(context_.err, "zebdex %s: %s (zebdex --help shows the usage)\n", name_,
                     problem.c_str());
        return 2;
    }

    int fileFailure(const DosError& e) {
        std::string path = e.name();
        try {
            path = dos().hostPath(e.name()).string();
        } catch (const DosError&) {
        }
        std::fprintf(context_.err, "zebdex %s: cannot read %s: %s\n", name_, path.c_str(),
                     reasonOf(e).c_str());
        return 2;
    }

    int writeFailure(const std::string& what) {
        std::fprintf(context_.err, "zebdex %s: cannot write %s: %s\n", name_, what.c_str(),
                     std::strerror(errno));
        return 2;
    }

    // Opens the catalog; false after the message when it cannot be read.
    bool openCatalog(std::optional<CatalogSnapshot>& catalog) {
        try {
            catalog.emplace(dos());
        } catch (const DosError& e) {
            fileFailure(e);
            return false;
        }
        partial_ = catalog->partialBytes();
        partialNumber_ = catalog->count() + 1;
        return true;
    }

    // True for a damaged record, reported; such a record is left out.
    bool isDamaged(long n, std::string_view record) {
        auto why = recordDamage(record);
        if (why) damaged(n, *why);
        return why.has_value();
    }

    // The count of damaged records past those named.
    void endDamageReport() {
        if (partial_ > 0)
            damaged(partialNumber_, "only " + std::to_string(partial_) + " of its 80 bytes");
        if (damaged_ > kDamageReports)
            std::fprintf(context_.err, "zebdex %s: %ld more damaged records left out\n", name_,
                         damaged_ - kDamageReports);
    }

    // Sends the output; false after the message when it could not be written.
    bool finish(CommandOutput& output, const std::string& what) {
        return finish(what, output.finish());
    }
    // Ends the damage report; false after a message naming what could not be written (the
    // cause in errno) when written is false.
    bool finish(const std::string& what, bool written) {
        const int err = errno;
        endDamageReport();
        errno = err;
        if (!written) writeFailure(what);
        return written;
    }

  private:
    void damaged(long n, const std::string& why) {
        if (++damaged_ <= kDamageReports)
            std::fprintf(context_.err, "zebdex %s: %s record %ld is damaged (%s), left out\n",
                         name_, kCatalogFile, n, why.c_str());
    }

    const char* name_;
    CommandContext& context_;
    long damaged_ = 0;
    int partial_ = 0;  // the bytes of a record cut short at the catalog's end
    long partialNumber_ = 0;
};

void appendTab(std::string& out, std::string_view cp437) {
    out += '\t';
    appendUtf8(out, cp437);
}

// ---- find ----

// The parts of a text between its dots and blanks: a record that holds the text in a field
// (the name as DOS writes it) holds each of them somewhere in its bytes.
std::string longestPlainPart(const std::string& text) {
    std::string longest;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of(". ", start);
        if (end == std::string::npos) end = text.size();
        if (end - start > longest.size()) longest = text.substr(start, end - start);
        start = end + 1;
    }
    return longest;
}

class RecordFinder {
  public:
    RecordFinder(const Options& options, const std::vector<std::string>& texts)
        : name_(options.name), comment_(options.comment), label_(options.label) {
        if (!name_ && !comment_ && !label_) name_ = comment_ = label_ = true;
        std::string longest;
        for (const std::string& t : texts) {
            searches_.emplace_back(t);
            std::string part = longestPlainPart(t);
            if (part.size() > longest.size()) longest = part;
        }
        lead_.emplace(longest);
    }

    // The next record at or after record `from` (from 0) that may hold every text: one
    // whose bytes hold the longest plain part of the texts. -1 when none is left.
    long nextCandidate(std::string_view records, long from) const {
        if (lead_->text().empty())
            return from * kCatalogRecordLength < static_cast<long>(records.size()) ? from : -1;
        const size_t at = lead_->find(records, static_cast<size_t>(from) * kCatalogRecordLength);
        return at == FoldedSearch::npos ? -1 : static_cast<long>(at / kCatalogRecordLength);
    }

    bool holdsAll(const RecordFields& f) const {
        const std::string name = dosName(f);
        for (const FoldedSearch& s : searches_)
            if (!(name_ && s.in(name)) && !(comment_ && s.in(f.comment)) &&
                !(label_ && s.in(f.label)))
                return false;
        return true;
    }

  private:
    bool name_, comment_, label_;
    std::vector<FoldedSearch> searches_;
    std::optional<FoldedSearch> lead_;
};

void appendFoundLine(std::string& out, const RecordFields& f) {
    appendUtf8(out, f.label);
    out += '\t';
    out += dosNameText(f);
    appendTab(out, f.size);
    appendTab(out, f.date);
    appendTab(out, f.comment);
    out += '\n';
}

// ---- duplicates ----

// The name and the size text, side by side in a record.
constexpr RecordField kNameAndSizeField{kNameField.offset, kSizeField.end()};

struct Family {
    std::string_view key;  // name and size text as they stand
    uint64_t magnitude;
    std::vector<long> records;  // from 0, in catalog order
};

}  // namespace

int findMain(const Arguments& args, CommandContext& context) {
    CatalogCommand run("find", context);
    Options options;
    if (!run.parse(args, " --name --comment --label --deleted --json ", options)) return 2;
    if (options.operands.empty()) return run.usageError("no text to find");
    std::vector<std::string> texts;
    bool findable = true;  // every text is one code page 437 can hold
    for (const std::string& t : options.operands) {
        auto bytes = cp437FromUtf8(t);
        findable = findable && bytes.has_value();
        texts.push_back(bytes.value_or(""));
    }
    std::optional<CatalogSnapshot> catalog;
    if (!run.openCatalog(catalog)) return 2;
    CommandOutput output(run.out());
    const RecordFinder finder(options, texts);
    const std::string_view records = catalog->records();
    long found = 0;
    for (long n = findable ? finder.nextCandidate(records, 0) : -1; n >= 0;
         n = finder.nextCandidate(records, n + 1)) {
        const std::string_view record = catalog->record(n + 1);
        const RecordFields fields = recordFields(record);
        if ((fields.deleted && !options.deleted) || !finder.holdsAll(fields)) continue;
        if (run.isDamaged(n + 1, record)) continue;
        ++found;
        if (options.json) {
            appendRecordJson(output.buffer(), fields);
            output.buffer() += '\n';
        } else {
            appendFoundLine(output.buffer(), fields);
        }
        output.sendWhenFull();
    }
    if (!run.finish(output, "the output")) return 2;
    return found > 0 ? 0 : 1;
}

int volumesMain(const Arguments& args, CommandContext& context) {
    CatalogCommand run("volumes", context);
    Options options;
    if (!run.parse(args, " --deleted --json ", options)) return 2;
    if (!options.operands.empty()) return run.usageError("takes no operands");
    std::vector<VolumeLine> volumes;
    try {
        volumes = VolumeList(run.dos()).readCurrent();
    } catch (const DosError& e) {
        return run.fileFailure(e);
    }
    std::optional<CatalogSnapshot> catalog;
    if (!run.openCatalog(catalog)) return 2;
    struct Totals {
        long records = 0, scaled = 0;
        uint64_t bytes = 0;
    };
    std::unordered_map<std::string_view, Totals> totals;
    for (long n = 1; n <= catalog->count(); ++n) {
        const std::string_view record = catalog->record(n);
        const RecordFields f = recordFields(record);
        if ((f.deleted && !options.deleted) || run.isDamaged(n, record)) continue;
        Totals& t = totals[f.label];
        ++t.records;
        if (auto bytes = exactSize(f.size))
            t.bytes += *bytes;
        else
            ++t.scaled;
    }
    CommandOutput output(run.out());
    std::string& out = output.buffer();
    for (const VolumeLine& v : volumes) {
        const std::string freeSpace = trimmed(v.freeSpace);
        const auto it = totals.find(v.label);
        const Totals t = it == totals.end() ? Totals{} : it->second;
        if (options.json) {
            out += "{\"label\":";
            appendJsonString(out, v.label);
            out += ",\"free\":";
            appendJsonString(out, freeSpace);
            out += ",\"records\":" + std::to_string(t.records) +
                   ",\"bytes\":" + std::to_string(t.bytes) +
                   ",\"scaled\":" + std::to_string(t.scaled) + "}\n";
        } else {
            appendUtf8(out, v.label);
            appendTab(out, freeSpace);
            out += "\t" + std::to_string(t.records) + "\t" + std::to_string(t.bytes) + "\t" +
                   std::to_string(t.scaled) + "\n";
        }
    }
    return run.finish(output, "the output") ? 0 : 2;
}

int duplicatesMain(const Arguments& args, CommandContext& context) {
    CatalogCommand run("duplicates", context);
    Options options;
    if (!run.parse(args, " --deleted --empty --json ", options)) return 2;
    if (!options.operands.empty()) return run.usageError("takes no operands");
    std::optional<CatalogSnapshot> catalog;
    if (!run.openCatalog(catalog)) return 2;
    std::unordered_map<std::string_view, std::vector<long>> byKey;
    for (long n = 1; n <= catalog->count(); ++n) {
        const std::string_view record = catalog->record(n);
        const RecordFields f = recordFields(record);
        if ((f.deleted && !options.deleted) || run.isDamaged(n, record)) continue;
        // A directory is catalogued as a file of size 0: such records are no copies of
        // anything worth finding, unless asked for.
        if (!options.empty && exactSize(f.size) == uint64_t{0}) continue;
        byKey[kNameAndSizeField.view(record)].push_back(n);
    }
    std::vector<Family> families;
    for (auto& [key, records] : byKey) {
        std::set<std::string_view> labels;
        for (long n : records) labels.insert(recordFields(catalog->record(n)).label);
        if (labels.size() < 2) continue;
        families.push_back({key, sizeMagnitude(recordFields(catalog->record(records[0])).size),
                            std::move(records)});
    }
    std::sort(families.begin(), families.end(), [](const Family& a, const Family& b) {
        return a.magnitude != b.magnitude ? a.magnitude > b.magnitude : a.key < b.key;
    });
    CommandOutput output(run.out());
    std::string& out = output.buffer();
    for (const Family& family : families) {
        const RecordFields first = recordFields(catalog->record(family.records[0]));
        if (options.json) {
            out += "{\"name\":";
            appendJsonUtf8(out, dosNameText(first));
            out += ",\"size\":";
            appendJsonString(out, first.size);
            const auto bytes = exactSize(first.size);
            out += ",\"bytes\":" + (bytes ? std::to_string(*bytes) : "null") + ",\"records\":[";
            for (long n : family.records) {
                if (n != family.records[0]) out += ',';
                appendRecordJson(out, recordFields(catalog->record(n)));
            }
            out += "]}\n";
        } else {
            if (&family != &families[0]) out += '\n';
            for (long n : family.records) {
                const RecordFields f = recordFields(catalog->record(n));
                out += dosNameText(f);
                appendTab(out, f.size);
                appendTab(out, f.label);
                appendTab(out, f.date);
                appendTab(out, f.comment);
                out += '\n';
            }
        }
        output.sendWhenFull();
    }
    return run.finish(output, "the output") ? 0 : 2;
}

int exportMain(const Arguments& args, CommandContext& context) {
    CatalogCommand run("export", context);
    Options options;
    if (!run.parse(args, " --csv --json ", options)) return 2;
    if (options.csv == options.json) return run.usageError("give one of --csv and --json");
    if (options.operands.size() > 1) return run.usageError("one FILE at most");
    std::optional<CatalogSnapshot> catalog;
    if (!run.openCatalog(catalog)) return 2;
    const auto writeRecords = [&](CommandOutput& output) {
        std::string& out = output.buffer();
        if (options.csv) out += kCsvHeading;
        for (long n = 1; n <= catalog->count(); ++n) {
            const std::string_view record = catalog->record(n);
            if (run.isDamaged(n, record)) continue;
            const RecordFields f = recordFields(record);
            if (options.json) {
                appendRecordJson(out, f);
                out += '\n';
            } else {
                appendRecordCsv(out, f);
            }
            output.sendWhenFull();
        }
        return output.finish();
    };
    if (options.operands.empty()) {
        CommandOutput output(run.out());
        return run.finish("the output", writeRecords(output)) ? 0 : 2;
    }
    // A file is written through a work file renamed over it once whole.
    const std::string& target = options.operands[0];
    const int failure = replaceHostFile(target, [&](int fd) {
        CommandOutput output(fd);
        return writeRecords(output);
    });
    errno = failure;
    return run.finish(target, failure == 0) ? 0 : 2;
}

}  // namespace zebdex

/*
 * Searches the catalog, totals its volumes, finds duplicate files and exports the records, one
 * entry function for each. An entry checks its options before it opens the snapshot, then hands
 * CatalogCommand a lambda that appends entries to the output; the choice of stream or file, the
 * end of the damage report and the write errors are settled there. Form objects decide the syntax
 * of an entry and field tables its columns, so one writing lambda serves several formats. With
 * --inside or --members the run passes to the member commands before a snapshot is opened here.
 */
#include "app/commands/catalog_commands.h"

#include <algorithm>
#include <new>
#include <optional>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <variant>

#include "app/commands/catalog_command.h"
#include "app/commands/catalog_page.h"
#include "app/commands/duplicate_families.h"
#include "app/commands/field_forms.h"
#include "app/commands/member_commands.h"
#include "app/commands/parallel_blocks.h"
#include "app/commands/plain_record_line.h"
#include "app/commands/record_text.h"
#include "app/commands/text_search.h"
#include "app/commands/volume_totals.h"
#include "core/catalog.h"
#include "core/library.h"
#include "core/machine/cp437.h"

namespace zebdex {

namespace {

// ---- find ----

// The parts of a text between its dots and blanks: a record that holds the text in a field
// (the name as DOS writes it) holds each of them somewhere in its bytes.
std::string longestPlainPart(const std::string& text) {
    // "demo.arc" has the parts "demo" and "arc" and gives "demo"; of parts equally long the first
    // is kept. A text of dots and blanks alone gives an empty string.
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

// Searches in two steps: nextCandidate scans a block's raw bytes for one lead text, and holdsAll
// then tests the fields of the record it hit. The scan may hit a record wrongly, since the lead
// can lie in a field that was not asked for or run over a field's edge, so a candidate must still
// pass holdsAll.
class RecordFinder {
  public:
    RecordFinder(const CommandOptions& options, const std::vector<std::string>& texts)
        : name_(options.has("--name")),
          comment_(options.has("--comment")),
          label_(options.has("--label")) {
        // Without a field option all three fields are searched; with one or more, just those
        // named.
        if (!name_ && !comment_ && !label_) name_ = comment_ = label_ = true;
        std::string longest;
        for (const std::string& t : texts) {
            searches_.emplace_back(t);
            // One lead serves all the texts, since a record must hold each of them: "demo.arc" and
            // "backup" give "backup", 6 characters against 4.
            std::string part = longestPlainPart(t);
            if (part.size() > longest.size()) longest = part;
        }
        lead_.emplace(longest);
    }

    // The next record at or after record `from` (from 0) that may hold every text: one
    // whose bytes hold the longest plain part of the texts. -1 when none is left.
    long nextCandidate(std::string_view records, long from) const {
        // An empty lead rules nothing out, so each record of the block becomes a candidate until
        // from passes the block's end.
        if (lead_->text().empty())
            return from * kCatalogRecordLength < static_cast<long>(records.size()) ? from : -1;
        // The division turns a byte position into a record's place: with 80-byte records a hit at
        // byte 170 lies in record 2, the third. A hit running into the next record hides nothing,
        // as the following search starts at that record's first byte.
        const size_t at = lead_->find(records, static_cast<size_t>(from) * kCatalogRecordLength);
        return at == FoldedSearch::npos ? -1 : static_cast<long>(at / kCatalogRecordLength);
    }

    // The texts need not share a field: "demo" may be in the name and "game" in the comment. The
    // name is tested with its dot, so a text such as "demo.arc" can match across it.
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

// ---- export ----

// The forms export writes; one is chosen for the whole run.
using ExportForm = std::variant<CsvForm, JsonLinesForm, CatalogPageForm>;

// The threads that format an export's blocks while the command reads and writes them.
unsigned exportWorkers() {
    // hardware_concurrency may return 0 when the number is unknown; the clamp makes that 1, and 16
    // becomes 8. The lower bound matters because 0 workers is what the page form passes to have
    // its blocks formatted in turn.
    return std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
}

}  // namespace

int findMain(const Arguments& args, CommandContext& context) {
    CatalogCommand run("find", context);
    CommandOptions options;
    if (!run.parse(args, " --name --comment --label --deleted --inside --json ", options)) return 2;
    if (options.has("--inside")) {
        // The options were parsed against the list for both kinds of search, so those that make no
        // sense for archive members are refused here.
        for (const char* other : {"--name", "--comment", "--label", "--deleted"})
            if (options.has(other))
                return run.usageError(std::string("--inside takes no ") + other);
        return findMembers(run, options);
    }
    if (options.operands.empty()) return run.usageError("no text to find");
    std::vector<std::string> texts;
    // A text that code page 437 cannot hold is in no record. It leaves an empty place in texts,
    // and writeFound then lists nothing, so the run ends with status 1 rather than with an error.
    bool findable = true;  // every text is one code page 437 can hold
    for (const std::string& t : options.operands) {
        auto bytes = cp437FromUtf8(t);
        findable = findable && bytes.has_value();
        texts.push_back(bytes.value_or(""));
    }
    std::optional<CatalogSnapshot> catalog;
    if (!run.openCatalog(catalog)) return 2;
    const RecordFinder finder(options, texts);
    const bool deleted = options.has("--deleted");
    long found = 0;
    // The form and the table are parameters because the two outputs differ in type; the search
    // itself is the same for both.
    const auto writeFound = [&](CommandOutput& output, const auto& form, auto table) {
        if (!findable) return;
        catalog->forEachBlock([&](long first, std::string_view records) {
            // n is the place in this block, from 0, while first is the catalog number of the
            // block's first record; messages need their sum.
            for (long n = finder.nextCandidate(records, 0); n >= 0;
                 n = finder.nextCandidate(records, n + 1)) {
                const std::string_view record = records.substr(
                    static_cast<size_t>(n) * kCatalogRecordLength, kCatalogRecordLength);
                const RecordFields fields = recordFields(record);
                if ((fields.deleted && !deleted) || !finder.holdsAll(fields)) continue;
                // Damage is tested last, so a damaged record is reported only when it would
                // otherwise have been listed.
                if (run.isDamaged(first + n, record)) continue;
                ++found;
                appendEntry(output.buffer(), form, table, fields);
                output.sendWhenFull();
            }
        });
    };
    const bool written = run.writeOutput([&](CommandOutput& output) {
        // The JSON objects carry the same fields as those of export, so a program can read both
        // alike.
        if (options.has("--json"))
            writeFound(output, JsonLinesForm{}, kExportedFields);
        else
            writeFound(output, TabForm{}, kFoundFields);
    });
    // A failed write gives 2 even when records were found, since the listing may be incomplete.
    if (!written) return 2;
    return found > 0 ? 0 : 1;
}

int volumesMain(const Arguments& args, CommandContext& context) {
    CatalogCommand run("volumes", context);
    CommandOptions options;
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
    // The totals are complete before any output begins, so the named damaged records come ahead of
    // the first line. If the catalog was cut short meanwhile, writeOutput fails the run and the
    // totals do not pass for whole.
    const std::vector<VolumeTotals> totals =
        volumeTotals(volumes, *catalog, options.has("--deleted"),
                     [&](long n, std::string_view record) { return run.isDamaged(n, record); });
    const auto writeVolumes = [&](CommandOutput& output, const auto& form) {
        for (const VolumeTotals& t : totals) appendEntry(output.buffer(), form, kVolumeFields, t);
    };
    return run.writeOutput([&](CommandOutput& output) {
        if (options.has("--json"))
            writeVolumes(output, JsonLinesForm{});
        else
            writeVolumes(output, TabForm{});
    })
               ? 0
               : 2;
}

int duplicatesMain(const Arguments& args, CommandContext& context) {
    CatalogCommand run("duplicates", context);
    CommandOptions options;
    if (!run.parse(args, " --deleted --empty --json ", options)) return 2;
    if (!options.operands.empty()) return run.usageError("takes no operands");
    std::optional<CatalogSnapshot> catalog;
    if (!run.openCatalog(catalog)) return 2;
    std::optional<DuplicateFamilies> found;
    try {
        // The predicate is asked once for a record, in the first of the passes over the catalog,
        // so isDamaged does not report one twice.
        found.emplace(*catalog, [&](long n, std::string_view record) {
            const RecordFields f = recordFields(record);
            // The deleted mark is tested first: damage in a record marked deleted goes unreported
            // unless --deleted was given.
            if ((f.deleted && !options.has("--deleted")) || run.isDamaged(n, record)) return false;
            // A directory is catalogued as a file of size 0: such records are no copies of
            // anything worth finding, unless asked for.
            return options.has("--empty") || exactSize(f.size) != uint64_t{0};
        });
    } catch (const std::bad_alloc&) {
        // Covers both memory that really ran out and a catalog with more records than the families
        // can number.
        return run.outOfMemory(catalog->count());
    }
    const auto& families = found->families();
    // JSON: an object a file, its shared fields and its records; or the records as lines,
    // an empty line between two files.
    const auto appendFamilyJson = [&](TextBuffer& out, const DuplicateFamilies::Family& family) {
        // The object is built by hand around the form: the shared fields, then an array of full
        // entries, as in {shared fields,"records":[{...},{...}]}.
        const JsonForm json;
        json.beginEntry(out);
        bool first = true;
        found->forEachRecord(family, [&](long n) {
            const RecordFields fields = recordFields(catalog->record(n));
            // The records of a family agree in name and size, so the first can supply the shared
            // fields; it also opens the array, and later ones put a comma before themselves.
            if (first) {
                appendFields(out, json, kSharedFileFields, fields);
                out += ",\"records\":[";
            } else {
                out += ',';
            }
            first = false;
            appendEntry(out, json, kExportedFields, fields);
        });
        out += "]}\n";
    };
    const auto appendFamilyLines = [&](TextBuffer& out, const DuplicateFamilies::Family& family) {
        // The first family is known by its address, so family must be a reference into this same
        // vector; a copy would get an empty line before it.
        if (&family != &families[0]) out += '\n';
        found->forEachRecord(family, [&](long n) {
            appendEntry(out, TabForm{}, kDuplicateFields, recordFields(catalog->record(n)));
        });
    };
    return run.writeOutput([&](CommandOutput& output) {
        for (const DuplicateFamilies::Family& family : families) {
            if (options.has("--json"))
                appendFamilyJson(output.buffer(), family);
            else
                appendFamilyLines(output.buffer(), family);
            output.sendWhenFull();
        }
    })
               ? 0
               : 2;
}

int exportMain(const Arguments& args, CommandContext& context) {
    CatalogCommand run("export", context);
    CommandOptions options;
    if (!run.parse(args, " --csv --json --html --members ", options)) return 2;
    if (options.has("--members")) {
        // The comparison refuses both cases at once: the two are equal when both options are given
        // and when neither is.
        if (options.has("--html") || options.has("--csv") == options.has("--json"))
            return run.usageError("--members takes one of --csv and --json");
        if (options.operands.size() > 1) return run.usageError("one FILE at most");
        return exportMembers(run, options);
    }
    const bool page = options.has("--html");
    // The three truth values add up as numbers: --csv with --html makes 2 and no form makes 0,
    // both refused. An option given twice still adds 1.
    if (options.has("--csv") + options.has("--json") + page != 1)
        return run.usageError("give one of --csv, --json and --html");
    if (options.operands.size() > 1) return run.usageError("one FILE at most");
    std::vector<VolumeLine> volumes;
    if (page) {
        try {
            volumes = VolumeList(run.dos()).readCurrent();
        } catch (const DosError& e) {
            return run.fileFailure(e);
        }
    }
    std::optional<CatalogSnapshot> catalog;
    if (!run.openCatalog(catalog)) return 2;
    // The page shows the volumes before the records; their damaged records are reported
    // once, as the records are written.
    std::vector<VolumeTotals> totals;
    // The false keeps records marked deleted out of the totals, in step with the page's list of
    // records.
    if (page)
        totals = volumeTotals(volumes, *catalog, false, [](long, std::string_view record) {
            return recordDamage(record).has_value();
        });
    // The page form holds a span over totals, not a copy, so totals must be filled before this and
    // left alone until the output is written.
    const ExportForm chosen = page                   ? ExportForm(CatalogPageForm(totals))
                              : options.has("--csv") ? ExportForm(CsvForm{})
                                                     : JsonLinesForm{};
    // The page leaves out the records marked deleted; the files for other programs keep
    // them, flagged.
    const FieldTable<RecordFields> table = page ? kPageFields : kExportedFields;
    // The blocks are formatted side by side, but for the page's, whose form counts the
    // entries it has written.
    const auto writeRecords = [&](CommandOutput& output, const auto& form) {
        form.begin(output.buffer(), table);
        formatBlocks(
            *catalog, page ? 0 : exportWorkers(),
            [&](long n, std::string_view records, FormattedBlock& block) {
                // The record number advances in the loop's head together with at, so each continue
                // below keeps the two in step.
                for (size_t at = 0; at < records.size(); at += kCatalogRecordLength, ++n) {
                    const std::string_view record = records.substr(at, kCatalogRecordLength);
                    using Form = std::decay_t<decltype(form)>;
                    // A plain record is written by a shortcut that skips the field tables; false
                    // sends it on to the general way. As this stands before the damage test, the
                    // shortcut must refuse a damaged record.
                    if constexpr (std::is_same_v<Form, CsvForm>)
                        if (appendPlainCsvLine(block.text, record)) continue;
                    if constexpr (std::is_same_v<Form, JsonLinesForm>)
                        if (appendPlainJsonLine(block.text, record)) continue;
                    if (auto why = recordDamage(record)) {
                        // Damage is only noted in the block here: this lambda may run on several
                        // threads, and the run's damage count has no lock.
                        block.damaged.emplace_back(n, std::move(*why));
                        continue;
                    }
                    const RecordFields fields = recordFields(record);
                    // This comes after the damage test, so the page's run still reports damaged
                    // records that are marked deleted.
                    if (page && fields.deleted) continue;
                    appendEntry(block.text, form, table, fields);
                }
            },
            [&](FormattedBlock& block) {
                // Reporting and sending take place on the command's own thread, where the damage
                // count may be changed.
                for (const auto& [n, why] : block.damaged) run.damaged(n, why);
                output.send(block.text.view());
            });
        form.end(output.buffer());
    };
    std::optional<std::string> target;
    if (!options.operands.empty()) target = options.operands[0];
    // The refusal must come before writeOutput, which would put the export in the place of the
    // data file.
    if (target && run.refusesOutput(*target)) return 2;
    const bool written = run.writeOutput(
        [&](CommandOutput& output) {
            // The form is resolved once for the run, and writeRecords is compiled for each form,
            // which lets the shortcuts be chosen at compile time.
            std::visit([&](const auto& form) { writeRecords(output, form); }, chosen);
        },
        target);
    return written ? 0 : 2;
}

}  // namespace zebdex

/*
 * Searches and exports the member index for the shell. Both entry points first open a view of the
 * index, and an index that can't be opened ends them with status 2 before any output is begun. The
 * search scans the raw index text for one word and parses only the lines it hits, while the export
 * goes through every entry. Both append entries through a field table and a form to the command's
 * output, which is sent on in large runs.
 */
#include "app/commands/member_commands.h"

#include <charconv>

#include "app/commands/field_forms.h"
#include "app/commands/text_search.h"
#include "core/member_index.h"

namespace zebdex {

namespace {

std::optional<uint64_t> sizeOf(std::string_view digits) {
    // The whole string must be a number: "1024" gives 1024, but "12K" stops at the K and gives
    // none, as do an empty string and a number too large for 64 bits.
    uint64_t n = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return n;
}

// A member as find --inside lists it: label, archive, path, size, date.
constexpr Field<MemberEntry> kFoundMemberFields[] = {
    {"label", [](const MemberEntry& m) { return FieldValue::text(m.label); }},
    {"archive", [](const MemberEntry& m) { return FieldValue::text(m.archive); }},
    {"path", [](const MemberEntry& m) { return FieldValue::utf8(m.path); }},
    {"size", [](const MemberEntry& m) { return FieldValue::number(sizeOf(m.size)); }},
    {"date", [](const MemberEntry& m) { return FieldValue::text(m.date); }},
};

// The same with whether it is a directory, as JSON and the export give it.
constexpr Field<MemberEntry> kExportedMemberFields[] = {
    kFoundMemberFields[0],
    kFoundMemberFields[1],
    kFoundMemberFields[2],
    kFoundMemberFields[3],
    kFoundMemberFields[4],
    {"directory", [](const MemberEntry& m) { return FieldValue::flag(m.directory); }},
};

bool openIndex(CatalogCommand& run, std::optional<MemberIndexView>& index) {
    try {
        index.emplace(run.dos());
    } catch (const DosError& e) {
        run.fileFailure(e);
        return false;
    }
    return true;
}

}  // namespace

int findMembers(CatalogCommand& run, const CommandOptions& options) {
    if (options.operands.empty()) return run.usageError("no word to find");
    std::vector<FoldedSearch> words;
    size_t lead = 0;
    for (const std::string& w : options.operands) {
        words.emplace_back(w, FoldedSearch::Encoding::utf8);
        // Only a strictly longer word takes the lead, so the first of equally long words keeps it;
        // the lengths are those of the words as typed, in bytes.
        if (w.size() > options.operands[lead].size()) lead = &w - options.operands.data();
    }
    std::optional<MemberIndexView> index;
    if (!openIndex(run, index)) return 2;
    long found = 0;
    // The longest word found first, anywhere in the index; each line it stands in is then
    // checked whole, its path holding every word.
    const auto writeFound = [&](CommandOutput& output, const auto& form, auto table) {
        const std::string_view bytes = index->bytes();
        for (size_t at = words[lead].find(bytes); at != FoldedSearch::npos;) {
            const std::optional<MemberEntry> entry = index->entryAt(at);
            // A hit may lie in a line that is no entry, or outside the path, so the lead word is
            // checked again with the others.
            bool all = entry.has_value();
            for (size_t i = 0; all && i < words.size(); ++i) all = words[i].in(entry->path);
            if (all) {
                ++found;
                appendEntry(output.buffer(), form, table, *entry);
                output.sendWhenFull();
            }
            // Going on from the next line counts an entry once, however often the word stands in
            // it.
            const size_t lineEnd = bytes.find('\n', at);
            if (lineEnd == std::string_view::npos) break;
            at = words[lead].find(bytes, lineEnd + 1);
        }
    };
    const bool written = run.writeOutput([&](CommandOutput& output) {
        if (options.has("--json"))
            writeFound(output, JsonLinesForm{}, FieldTable<MemberEntry>(kExportedMemberFields));
        else
            writeFound(output, TabForm{}, FieldTable<MemberEntry>(kFoundMemberFields));
    });
    // A failed write gives 2 even when members were found.
    if (!written) return 2;
    return found > 0 ? 0 : 1;
}

int exportMembers(CatalogCommand& run, const CommandOptions& options) {
    std::optional<MemberIndexView> index;
    if (!openIndex(run, index)) return 2;
    const FieldTable<MemberEntry> table(kExportedMemberFields);
    const auto writeMembers = [&](CommandOutput& output, const auto& form) {
        TextBuffer& out = output.buffer();
        form.begin(out, table);
        index->forEach([&](const MemberEntry& m) {
            appendEntry(out, form, table, m);
            output.sendWhenFull();
        });
        form.end(out);
    };
    return run.writeExport(options, writeMembers) ? 0 : 2;
}

}  // namespace zebdex

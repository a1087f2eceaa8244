/*
 * Sums the catalog's records by volume label in one pass over its blocks, then gives a row for
 * each line of the volume list, in that list's order. Records under a label the list lacks appear
 * in no row. A listed volume without records gets zeros.
 */
#include "app/commands/volume_totals.h"

#include <string>
#include <unordered_map>

#include "app/commands/record_text.h"

namespace zebdex {

namespace {

constexpr Field<VolumeTotals> kVolume[] = {
    {"label", [](const VolumeTotals& v) { return FieldValue::text(v.label); }},
    {"free", [](const VolumeTotals& v) { return FieldValue::text(v.freeSpace); }},
    {"records",
     [](const VolumeTotals& v) { return FieldValue::number(static_cast<uint64_t>(v.records)); }},
    {"bytes", [](const VolumeTotals& v) { return FieldValue::number(v.bytes); }},
    {"scaled",
     [](const VolumeTotals& v) { return FieldValue::number(static_cast<uint64_t>(v.scaled)); }},
};

std::string_view trimmedView(std::string_view text) {
    const size_t start = text.find_first_not_of(' ');
    // For text all of blanks, substr would throw with start at npos.
    if (start == std::string_view::npos) return {};
    return text.substr(start, text.find_last_not_of(' ') + 1 - start);
}

}  // namespace

const FieldTable<VolumeTotals> kVolumeFields = kVolume;

std::vector<VolumeTotals> volumeTotals(const std::vector<VolumeLine>& volumes,
                                       CatalogSnapshot& catalog, bool withDeleted,
                                       const DamageCheck& isDamaged) {
    // The labels of one block are views of it: each is kept while its block is read.
    std::unordered_map<std::string, VolumeTotals> byLabel;
    std::unordered_map<std::string_view, VolumeTotals*> inBlock;
    catalog.forEachBlock([&](long first, std::string_view records) {
        inBlock.clear();
        // first moves on for skipped records too, so isDamaged gets each record's own number.
        for (size_t at = 0; at < records.size(); at += kCatalogRecordLength, ++first) {
            const std::string_view record = records.substr(at, kCatalogRecordLength);
            const RecordFields f = recordFields(record);
            if ((f.deleted && !withDeleted) || isDamaged(first, record)) continue;
            // Only a label's first record in a block builds a string; later ones reuse the
            // pointer, which stays good because unordered_map keeps its elements in place when it
            // rehashes.
            VolumeTotals*& found = inBlock[f.label];
            if (!found) found = &byLabel[std::string(f.label)];
            VolumeTotals& t = *found;
            ++t.records;
            // Sizes 500, 300 and 12K give bytes 800 and scaled 1.
            if (auto bytes = exactSize(f.size))
                t.bytes += *bytes;
            else
                ++t.scaled;
        }
    });
    std::vector<VolumeTotals> totals;
    totals.reserve(volumes.size());
    for (const VolumeLine& v : volumes) {
        const auto it = byLabel.find(v.label);
        // Copied, not moved, so a label listed twice gets its totals both times.
        VolumeTotals& t = totals.emplace_back(it == byLabel.end() ? VolumeTotals{} : it->second);
        t.label = v.label;
        t.freeSpace = trimmedView(v.freeSpace);
    }
    return totals;
}

}  // namespace zebdex

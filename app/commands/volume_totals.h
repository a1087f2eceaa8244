// What the catalog holds on each volume of VOLIST: its records, the exact bytes of those
// whose size is in bytes, how many have a size in K or M, and the free space VOLIST notes.
// `volumes` lists them, the catalog page shows them in a table and a chart.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "app/commands/field_table.h"
#include "core/catalog.h"

namespace zebdex {

struct VolumeTotals {
    std::string_view label, freeSpace;
    long records = 0, scaled = 0;  // scaled: sizes in K or M, not in bytes
    uint64_t bytes = 0;
};

// label, free, records, bytes, scaled.
extern const FieldTable<VolumeTotals> kVolumeFields;

// True for a record to leave out as damaged (n from 1).
using DamageCheck = std::function<bool(long n, std::string_view record)>;

// The totals of each volume of volumes, in their order, over the sound records of the
// catalog (those marked deleted too when withDeleted). The labels and free-space texts are
// views of volumes, which must outlive them.
std::vector<VolumeTotals> volumeTotals(const std::vector<VolumeLine>& volumes,
                                       CatalogSnapshot& catalog, bool withDeleted,
                                       const DamageCheck& isDamaged);

}  // namespace zebdex

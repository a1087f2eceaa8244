/*
 * Groups records equal in name and size and keeps the groups that stand on more than one volume. A
 * first pass hashes the records that count and keeps the hashes occurring more than once; a second
 * takes only records with such a hash, so the others need no entry. Records of one hash are then
 * read again and split by their real key, so two files whose hashes collide are not joined. A
 * family is a range in members_, whose order must not change once families exist.
 */
#include "app/commands/duplicate_families.h"

#include <algorithm>
#include <limits>
#include <new>
#include <numeric>

#include "app/commands/record_text.h"

namespace zebdex {

namespace {

// Hashes the bytes of the name and size as they stand in the record. Both passes must use it,
// since the second looks up what the first stored.
uint64_t keyHash(std::string_view record) {
    return std::hash<std::string_view>{}(kNameAndSizeField.view(record));
}

}  // namespace

DuplicateFamilies::DuplicateFamilies(
    CatalogSnapshot& catalog, const std::function<bool(long n, std::string_view record)>& counts)
    : catalog_(catalog) {
    // Members hold record numbers in 32 bits, so a larger catalog is turned away as a lack of
    // memory, which the caller already handles.
    if (catalog.count() > std::numeric_limits<uint32_t>::max()) throw std::bad_alloc();
    std::vector<bool> counted;
    const std::vector<uint64_t> shared = sharedHashes(counted, counts);
    takeMembers(counted, shared);
    formFamilies();
}

// The hashes that more than one record that counts has, each once, in ascending order;
// counted marks the records that count.
std::vector<uint64_t> DuplicateFamilies::sharedHashes(
    std::vector<bool>& counted, const std::function<bool(long, std::string_view)>& counts) {
    const long total = catalog_.count();
    // Records are numbered from 1, so place 0 is unused and the vector needs one place more than
    // there are records.
    counted.assign(static_cast<size_t>(total) + 1, false);
    std::vector<uint64_t> hashes;
    hashes.reserve(static_cast<size_t>(total));
    catalog_.forEachRecord([&](long n, std::string_view record) {
        // counts may print a damage report, so it is asked in this pass alone; the second pass
        // goes by the marks.
        if (!counts(n, record)) return;
        counted[static_cast<size_t>(n)] = true;
        hashes.push_back(keyHash(record));
    });
    std::sort(hashes.begin(), hashes.end());
    size_t kept = 0;
    // Equal hashes lie side by side after the sort: 3 3 5 7 7 7 becomes 3 7. Writing into the same
    // vector is possible because kept never overtakes i.
    for (size_t i = 0, j = 0; i < hashes.size(); i = j) {
        while (j < hashes.size() && hashes[j] == hashes[i]) ++j;
        if (j - i > 1) hashes[kept++] = hashes[i];
    }
    hashes.resize(kept);
    // Asks for the spare memory back before the second pass begins to fill members_.
    hashes.shrink_to_fit();
    return hashes;
}

// Every record that counts and has a shared hash, ordered by hash, then record number.
void DuplicateFamilies::takeMembers(const std::vector<bool>& counted,
                                    const std::vector<uint64_t>& shared) {
    // With no shared hash there can be no duplicates, and the second reading is spared.
    if (shared.empty()) return;
    catalog_.forEachRecord([&](long n, std::string_view record) {
        if (!counted[static_cast<size_t>(n)]) return;
        const uint64_t hash = keyHash(record);
        if (!std::binary_search(shared.begin(), shared.end(), hash)) return;
        members_.push_back({static_cast<uint32_t>(hash >> 32), static_cast<uint32_t>(hash),
                            static_cast<uint32_t>(n)});
    });
    std::sort(members_.begin(), members_.end(), [](const Member& a, const Member& b) {
        return a.hash() != b.hash() ? a.hash() < b.hash() : a.record < b.record;
    });
}

void DuplicateFamilies::formFamilies() {
    for (size_t i = 0, j = 0; i < members_.size(); i = j) {
        while (j < members_.size() && members_[j].hash() == members_[i].hash()) ++j;
        addFamilies(static_cast<uint32_t>(i), static_cast<uint32_t>(j));
    }
    // The hash order means nothing to a reader, so families go by size, largest first, and by key
    // where the sizes are equal.
    std::sort(families_.begin(), families_.end(), [](const Family& a, const Family& b) {
        return a.magnitude != b.magnitude ? a.magnitude > b.magnitude : key(a) < key(b);
    });
}

// The records of one hash, [first, end), read again: those of each key (most often the
// only one) in catalog order, a family when they stand on more than one volume.
void DuplicateFamilies::addFamilies(uint32_t first, uint32_t end) {
    // The group's records are laid end to end, so with 80-byte records place 2 starts at byte 160.
    group_.clear();
    for (uint32_t i = first; i < end; ++i) group_ += catalog_.record(members_[i].record);
    const auto recordAt = [&](uint32_t place) {
        return std::string_view(group_).substr(size_t{place} * kCatalogRecordLength,
                                               kCatalogRecordLength);
    };
    const auto keyAt = [&](uint32_t place) { return kNameAndSizeField.view(recordAt(place)); };
    // Places in the group, ordered by key, catalog order kept within a key.
    std::vector<uint32_t> order(end - first);
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return keyAt(a) < keyAt(b); });
    std::vector<Member> ordered;
    ordered.reserve(order.size());
    // The members are put in the new order through a copy, so that the records of one key become
    // one unbroken range. group_ keeps the old order, which is why the loop below still goes
    // through order.
    for (uint32_t place : order) ordered.push_back(members_[first + place]);
    std::copy(ordered.begin(), ordered.end(), members_.begin() + first);
    for (uint32_t i = 0, j = 0; i < order.size(); i = j) {
        const std::string_view key = keyAt(order[i]);
        const RecordFields head = recordFields(recordAt(order[i]));
        bool volumes = false;
        // Comparing with the first label is enough: any other label proves a second volume, while
        // copies on a single volume leave the flag false. The loop runs on after that to find the
        // key's end.
        for (; j < order.size() && keyAt(order[j]) == key; ++j)
            volumes = volumes || recordFields(recordAt(order[j])).label != head.label;
        if (!volumes) continue;
        // Adding first turns places in the group into places in members_: with first 40, places 2
        // to 5 become the range from 42 up to, not including, 45.
        Family& family =
            families_.emplace_back(Family{sizeMagnitude(head.size), first + i, first + j, {}});
        key.copy(family.key.data(), family.key.size());
    }
}

}  // namespace zebdex

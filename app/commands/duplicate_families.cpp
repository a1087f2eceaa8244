#include "app/commands/duplicate_families.h"

#include <algorithm>
#include <limits>
#include <new>

#include "app/commands/record_text.h"

namespace zebdex {

namespace {

// The name and the size text, side by side in a record.
constexpr RecordField kNameAndSizeField{kNameField.offset, kSizeField.end()};

uint64_t keyHash(std::string_view key) {
    return std::hash<std::string_view>{}(key);
}

}  // namespace

DuplicateFamilies::DuplicateFamilies(
    const CatalogSnapshot& catalog,
    const std::function<bool(long n, std::string_view record)>& counts)
    : catalog_(catalog) {
    if (catalog.count() > std::numeric_limits<uint32_t>::max()) throw std::bad_alloc();
    std::vector<bool> counted;
    const std::vector<uint64_t> shared = sharedHashes(counted, counts);
    takeMembers(counted, shared);
    formFamilies();
}

std::string_view DuplicateFamilies::keyOf(uint32_t record) const {
    return kNameAndSizeField.view(catalog_.record(record));
}

std::string_view DuplicateFamilies::key(const Family& family) const {
    return keyOf(members_[family.first].record);
}

// The hashes that more than one record that counts has, each once, in ascending order;
// counted marks the records that count.
std::vector<uint64_t> DuplicateFamilies::sharedHashes(
    std::vector<bool>& counted, const std::function<bool(long, std::string_view)>& counts) {
    const long total = catalog_.count();
    counted.assign(static_cast<size_t>(total) + 1, false);
    std::vector<uint64_t> hashes;
    hashes.reserve(static_cast<size_t>(total));
    for (long n = 1; n <= total; ++n) {
        const std::string_view record = catalog_.record(n);
        if (!counts(n, record)) continue;
        counted[static_cast<size_t>(n)] = true;
        hashes.push_back(keyHash(kNameAndSizeField.view(record)));
    }
    std::sort(hashes.begin(), hashes.end());
    size_t kept = 0;
    for (size_t i = 0, j = 0; i < hashes.size(); i = j) {
        while (j < hashes.size() && hashes[j] == hashes[i]) ++j;
        if (j - i > 1) hashes[kept++] = hashes[i];
    }
    hashes.resize(kept);
    hashes.shrink_to_fit();
    return hashes;
}

// Every record that counts and has a shared hash, ordered by hash, then record number.
void DuplicateFamilies::takeMembers(const std::vector<bool>& counted,
                                    const std::vector<uint64_t>& shared) {
    if (shared.empty()) return;
    for (long n = 1; n <= catalog_.count(); ++n) {
        if (!counted[static_cast<size_t>(n)]) continue;
        const uint64_t hash = keyHash(kNameAndSizeField.view(catalog_.record(n)));
        if (!std::binary_search(shared.begin(), shared.end(), hash)) continue;
        members_.push_back({static_cast<uint32_t>(hash >> 32), static_cast<uint32_t>(hash),
                            static_cast<uint32_t>(n)});
    }
    std::sort(members_.begin(), members_.end(), [](const Member& a, const Member& b) {
        return a.hash() != b.hash() ? a.hash() < b.hash() : a.record < b.record;
    });
}

void DuplicateFamilies::formFamilies() {
    for (size_t i = 0, j = 0; i < members_.size(); i = j) {
        while (j < members_.size() && members_[j].hash() == members_[i].hash()) ++j;
        addFamilies(static_cast<uint32_t>(i), static_cast<uint32_t>(j));
    }
    std::sort(families_.begin(), families_.end(), [this](const Family& a, const Family& b) {
        return a.magnitude != b.magnitude ? a.magnitude > b.magnitude : key(a) < key(b);
    });
}

// The records of one hash, [first, end): those of each key (most often the only one) in
// catalog order, a family when they stand on more than one volume.
void DuplicateFamilies::addFamilies(uint32_t first, uint32_t end) {
    const auto begin = members_.begin() + first;
    std::stable_sort(begin, members_.begin() + end, [this](const Member& a, const Member& b) {
        return keyOf(a.record) < keyOf(b.record);
    });
    for (uint32_t i = first, j = first; i < end; i = j) {
        const std::string_view key = keyOf(members_[i].record);
        const RecordFields head = recordFields(catalog_.record(members_[i].record));
        bool volumes = false;
        for (; j < end && keyOf(members_[j].record) == key; ++j)
            volumes =
                volumes || recordFields(catalog_.record(members_[j].record)).label != head.label;
        if (volumes) families_.push_back({sizeMagnitude(head.size), i, j});
    }
}

}  // namespace zebdex

// The files a catalog holds on more than one volume, found in memory bounded by the
// catalog's record count: records of one file share their name and size text (their key).
// The keys' hashes, 8 bytes a record, are sorted to find the hashes that occur more than
// once; a second pass takes the records of those alone, 12 bytes each, sorts them by hash
// and record number, and reads each hash's records again to tell them apart by their keys.
// No record's bytes are kept beyond that of a family's key.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/catalog.h"

namespace zebdex {

// The name and the size text, side by side in a record: a file's key.
constexpr RecordField kNameAndSizeField{kNameField.offset, kSizeField.end()};

class DuplicateFamilies {
  public:
    // One file on two volumes or more: its records, from 1, in catalog order.
    struct Family {
        uint64_t magnitude;   // the size its size text stands for
        uint32_t first, end;  // its records: members [first, end)
        std::array<char, kNameAndSizeField.width> key;
    };

    // counts(n, record) says whether record n (from 1) takes part; it is asked once for
    // each record, in order. The families are ordered largest first, then by key. Raises
    // std::bad_alloc when the memory they need cannot be had.
    DuplicateFamilies(CatalogSnapshot& catalog,
                      const std::function<bool(long n, std::string_view record)>& counts);

    const std::vector<Family>& families() const { return families_; }
    static std::string_view key(const Family& family) {
        return {family.key.data(), family.key.size()};
    }
    // The records of a family, from 1.
    template <class Visit>
    void forEachRecord(const Family& family, Visit&& visit) const {
        for (uint32_t i = family.first; i < family.end; ++i) visit(long{members_[i].record});
    }

  private:
    // A record whose key's hash another record shares; 12 bytes.
    struct Member {
        uint32_t hashHigh, hashLow;
        uint32_t record;
        uint64_t hash() const { return uint64_t{hashHigh} << 32 | hashLow; }
    };

    std::vector<uint64_t> sharedHashes(std::vector<bool>& counted,
                                       const std::function<bool(long, std::string_view)>& counts);
    void takeMembers(const std::vector<bool>& counted, const std::vector<uint64_t>& shared);
    void formFamilies();
    void addFamilies(uint32_t first, uint32_t end);

    CatalogSnapshot& catalog_;
    std::vector<Member> members_;
    std::vector<Family> families_;
    std::string group_;  // the records of one hash, read again
};

}  // namespace zebdex

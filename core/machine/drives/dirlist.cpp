#include "core/machine/drives/dirlist.h"

#include <dirent.h>
#include <malloc.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <ranges>

#include "core/machine/dosname.h"

namespace zebdex {

namespace {
// A listing made this soon after the directory changed may miss a change made within the
// same tick of the file-system clock, so it is checked again before it is trusted.
constexpr time_t kSettleSeconds = 2;
constexpr size_t kMaxListings = 64;
// Entries of a listing whose making leaves memory worth giving back.
constexpr size_t kLargeListing = 65536;

bool sameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Compares two names as their upper-cased forms compare, without making them.
int compareUpper(std::string_view a, std::string_view b) {
    auto upper = [](char c) {
        return static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    };
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (upper(a[i]) != upper(b[i])) return upper(a[i]) < upper(b[i]) ? -1 : 1;
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

// The indices 0 .. count-1 in the order less gives them; empty when that is their own order,
// as it most often is (the DOS names are mostly the host names upper-cased).
template <class Less>
std::vector<uint32_t> orderOf(size_t count, Less less) {
    std::vector<uint32_t> order(count);
    std::iota(order.begin(), order.end(), 0);
    if (std::is_sorted(order.begin(), order.end(), less)) return {};
    std::sort(order.begin(), order.end(), less);
    return order;
}

// The first of the indices 0 .. count-1 for which below is false (below is true of a
// leading run of them).
template <class Below>
size_t firstNotBelow(size_t count, Below below) {
    auto indices = std::views::iota(size_t{0}, count);
    return *std::ranges::partition_point(indices, below);
}

// Eight bytes of a name from offset from, as a number that orders as the bytes do; a name
// that ends before them is padded with zeros, which no name holds.
uint64_t eightBytesAt(std::string_view name, size_t from) {
    uint64_t key = 0;
    for (size_t i = from; i < from + 8; ++i)
        key = key << 8 | (i < name.size() ? static_cast<unsigned char>(name[i]) : 0);
    return key;
}

struct KeyedName {
    uint64_t key;  // eight bytes of the name
    uint32_t index;
};

// Puts the items [first, last), whose names' bytes before from are alike, into byte order of
// their names: by their next eight bytes as numbers, then each run of alike ones by the bytes
// after those. Most names differ within their first eight bytes, so the names themselves are
// rarely read again.
template <class NameOf>
void sortFrom(NameOf nameOf, KeyedName* first, KeyedName* last, size_t from) {
    for (KeyedName* k = first; k != last; ++k) k->key = eightBytesAt(nameOf(k->index), from);
    std::sort(first, last, [](const KeyedName& a, const KeyedName& b) { return a.key < b.key; });
    for (KeyedName* run = first; run != last;) {
        KeyedName* end = run + 1;
        while (end != last && end->key == run->key) ++end;
        // Alike keys with a zero at the end are of names that end within them: equal names.
        if (end - run > 1 && (run->key & 0xFF) != 0) sortFrom(nameOf, run, end, from + 8);
        run = end;
    }
}

// The indices 0 .. count-1 in byte order of nameOf(i); empty when that is their own order.
template <class NameOf>
std::vector<uint32_t> byteOrderOf(size_t count, NameOf nameOf) {
    size_t sorted = 1;
    while (sorted < count && !(nameOf(sorted) < nameOf(sorted - 1))) ++sorted;
    if (sorted >= count) return {};
    std::vector<KeyedName> keyed(count);
    for (size_t i = 0; i < count; ++i) keyed[i].index = static_cast<uint32_t>(i);
    sortFrom(nameOf, keyed.data(), keyed.data() + count, 0);
    std::vector<uint32_t> order(count);
    for (size_t i = 0; i < count; ++i) order[i] = keyed[i].index;
    return order;
}

// The entries of a directory (without . and ..) with their kinds, in byte order of their
// names; false when it cannot be read. They are read in the order of the directory, then put
// into byte order once; what that takes is given back on return.
bool readInByteOrder(const std::filesystem::path& dir, NameList& names,
                     std::vector<unsigned char>& types) {
    std::unique_ptr<DIR, int (*)(DIR*)> d(opendir(dir.c_str()), closedir);
    if (!d) return false;
    NameList listed;
    std::vector<unsigned char> listedTypes;
    while (dirent* e = readdir(d.get())) {
        std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        listed.add(name);
        listedTypes.push_back(e->d_type);
    }
    const std::vector<uint32_t> order =
        byteOrderOf(listed.size(), [&](size_t i) { return listed[i]; });
    if (order.empty()) {
        listed.shrinkToFit();
        listedTypes.shrink_to_fit();
        names = std::move(listed);
        types = std::move(listedTypes);
        return true;
    }
    names.reserve(listed.size(), listed.bytes());
    types.reserve(listed.size());
    for (uint32_t i : order) {
        names.add(listed[i]);
        types.push_back(listedTypes[i]);
    }
    return true;
}

}  // namespace

// The DOS names do not depend on the order of the names: they are made of the names in
// byte order.
std::unique_ptr<DirListing> DirListing::read(const std::filesystem::path& dir) {
    auto listing = std::make_unique<DirListing>();
    if (!readInByteOrder(dir, listing->hosts_, listing->types_)) return nullptr;
    // The names of a large folder were held twice for a moment, and orders are made beside
    // them: that memory goes back to the system, not to stay with the process and add to
    // what the next step holds.
    const bool large = listing->size() >= kLargeListing;
    if (large) malloc_trim(0);
    listing->dos_ = shortNamesFor(listing->hosts_);
    const std::vector<ShortName>& dos = listing->dos_;
    // A DOS name orders as the bytes of its text: no name holds a zero byte.
    listing->byDos_ = byteOrderOf(dos.size(), [&](size_t i) { return dos[i].view(); });
    if (large) malloc_trim(0);
    return listing;
}

size_t DirListing::byUpperHost(size_t k) const {
    if (!byUpperHost_) {
        byUpperHost_ = orderOf(
            size(), [this](uint32_t a, uint32_t b) { return compareUpper(host(a), host(b)) < 0; });
    }
    return byUpperHost_->empty() ? k : (*byUpperHost_)[k];
}

std::optional<size_t> DirListing::hostIndex(std::string_view name) const {
    const size_t k = firstNotBelow(size(), [&](size_t i) { return host(i) < name; });
    if (k == size() || host(k) != name) return std::nullopt;
    return k;
}

std::optional<size_t> DirListing::lookup(std::string_view name) const {
    const std::string upper = upperAscii(name);
    const size_t k = firstNotBelow(size(), [&](size_t i) { return dos(byDos(i)) < upper; });
    if (k < size() && dos(byDos(k)) == upper) return byDos(k);
    if (std::optional<size_t> exact = hostIndex(name)) return exact;
    const size_t first = firstNotBelow(
        size(), [&](size_t i) { return compareUpper(host(byUpperHost(i)), name) < 0; });
    const size_t last = firstNotBelow(
        size(), [&](size_t i) { return compareUpper(host(byUpperHost(i)), name) <= 0; });
    if (last - first == 1) return byUpperHost(first);  // more than one: ambiguous
    return std::nullopt;
}

DirectoryCache::Cached* DirectoryCache::cached(const std::filesystem::path& dir, bool fresh) {
    struct stat st {};
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        cache_.erase(dir.string());
        return nullptr;
    }
    auto it = cache_.find(dir.string());
    if (it != cache_.end() && sameTime(it->second.mtime, st.st_mtim) &&
        (it->second.settled || !fresh)) {
        it->second.lastUse = ++uses_;
        return &it->second;
    }
    if (it != cache_.end()) it->second.listing.reset();  // not two listings of one directory
    std::shared_ptr<const DirListing> listing = DirListing::read(dir);
    if (!listing) {
        if (it != cache_.end()) cache_.erase(it);
        return nullptr;
    }
    if (it == cache_.end()) {
        evictIfFull();
        it = cache_.emplace(dir.string(), Cached{}).first;
    }
    Cached& c = it->second;
    c.mtime = st.st_mtim;
    c.settled = time(nullptr) - st.st_mtim.tv_sec >= kSettleSeconds;
    c.lastUse = ++uses_;
    c.listing = std::move(listing);
    return &c;
}

void DirectoryCache::evictIfFull() {
    if (cache_.size() < kMaxListings) return;
    auto oldest = std::min_element(cache_.begin(), cache_.end(), [](auto& a, auto& b) {
        return a.second.lastUse < b.second.lastUse;
    });
    cache_.erase(oldest);
}

std::shared_ptr<const DirListing> DirectoryCache::listing(const std::filesystem::path& dir,
                                                          bool fresh) {
    Cached* c = cached(dir, fresh);
    return c ? c->listing : nullptr;
}

std::optional<std::string> DirectoryCache::find(const std::filesystem::path& dir,
                                                std::string_view name) {
    Cached* c = cached(dir, false);
    if (!c) return std::nullopt;
    std::optional<size_t> index = c->listing->lookup(name);
    if (!index && !c->settled) {
        c = cached(dir, true);
        if (c) index = c->listing->lookup(name);
    }
    if (!index) return std::nullopt;
    return std::string(c->listing->host(*index));
}

std::string DirectoryCache::dosNameOf(const std::filesystem::path& dir,
                                      const std::string& hostName) {
    if (Cached* c = cached(dir, false)) {
        if (std::optional<size_t> i = c->listing->hostIndex(hostName))
            return std::string(c->listing->dos(*i));
    }
    return upperAscii(hostName);
}

}  // namespace zebdex

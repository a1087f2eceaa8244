/*
 * Keeps directory listings in memory and finds host files by DOS name, by exact host name or by
 * host name in any case. Each public call goes through listing(), which compares the directory's
 * modification time with the cached one and reads the directory again when they differ. A listing
 * taken too soon after a change stays unsettled, and a failed search in it leads to one fresh
 * read. Listings share a use counter, which decides the one to drop when the cache is full.
 */
#include "core/machine/dirlist.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <limits>
#include <memory>

#include "core/machine/dosname.h"

namespace zebdex {

namespace {
// A listing made this soon after the directory changed may miss a change made within the
// same tick of the file-system clock, so it is checked again before it is trusted.
constexpr time_t kSettleSeconds = 2;
constexpr size_t kMaxListings = 64;
// Stands in byUpperHost for a name that several host files share once case is ignored; it is no
// index into names.
constexpr size_t kAmbiguous = std::numeric_limits<size_t>::max();

bool sameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Sorting makes the result independent of the order readdir gives, so the same set of files
// reaches dosNamesFor in the same order each time.
std::vector<std::string> readHostNames(const std::filesystem::path& dir, bool& ok) {
    std::vector<std::string> names;
    std::unique_ptr<DIR, int (*)(DIR*)> d(opendir(dir.c_str()), closedir);
    ok = d != nullptr;
    if (!d) return names;
    while (dirent* e = readdir(d.get())) {
        std::string_view name = e->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}
}  // namespace

DirectoryCache::Listing* DirectoryCache::listing(const std::filesystem::path& dir, bool fresh) {
    struct stat st {};
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        cache_.erase(dir.string());
        return nullptr;
    }
    auto it = cache_.find(dir.string());
    // An unsettled listing with an unchanged time still serves ordinary callers; only fresh forces
    // the second read.
    if (it != cache_.end() && sameTime(it->second.mtime, st.st_mtim) &&
        (it->second.settled || !fresh)) {
        it->second.lastUse = ++uses_;
        return &it->second;
    }
    bool ok = false;
    std::vector<std::string> hostNames = readHostNames(dir, ok);
    if (!ok) return nullptr;
    if (it == cache_.end()) {
        // Room is made before the new entry goes in, so that entry cannot be the one evicted.
        evictIfFull();
        it = cache_.emplace(dir.string(), Listing{}).first;
    }
    Listing& l = it->second;
    l = Listing{};
    l.mtime = st.st_mtim;
    l.settled = time(nullptr) - st.st_mtim.tv_sec >= kSettleSeconds;
    l.lastUse = ++uses_;
    std::vector<std::string> dosNames = dosNamesFor(hostNames);
    l.names.reserve(hostNames.size());
    for (size_t i = 0; i < hostNames.size(); ++i) {
        l.byDos[dosNames[i]] = i;
        l.byHost[hostNames[i]] = i;
        auto [pos, added] = l.byUpperHost.emplace(upperAscii(hostNames[i]), i);
        // With "Notes" and "NOTES" in one directory, both fold to "NOTES" and the entry becomes
        // ambiguous, so neither is picked by chance.
        if (!added) pos->second = kAmbiguous;
        l.names.push_back({std::move(hostNames[i]), std::move(dosNames[i])});
    }
    return &l;
}

void DirectoryCache::evictIfFull() {
    if (cache_.size() < kMaxListings) return;
    auto oldest = std::min_element(cache_.begin(), cache_.end(), [](auto& a, auto& b) {
        return a.second.lastUse < b.second.lastUse;
    });
    cache_.erase(oldest);
}

const std::vector<ListedName>* DirectoryCache::names(const std::filesystem::path& dir, bool fresh) {
    Listing* l = listing(dir, fresh);
    return l ? &l->names : nullptr;
}

// The order matters: a DOS name wins over an exact host name, and the match in any case comes
// last.
std::optional<size_t> DirectoryCache::lookup(const Listing& l, std::string_view name) {
    if (auto it = l.byDos.find(upperAscii(name)); it != l.byDos.end()) return it->second;
    if (auto it = l.byHost.find(std::string(name)); it != l.byHost.end()) return it->second;
    if (auto it = l.byUpperHost.find(upperAscii(name));
        it != l.byUpperHost.end() && it->second != kAmbiguous)
        return it->second;
    return std::nullopt;
}

std::optional<std::string> DirectoryCache::find(const std::filesystem::path& dir,
                                                std::string_view name) {
    Listing* l = listing(dir, false);
    if (!l) return std::nullopt;
    std::optional<size_t> index = lookup(*l, name);
    // Only a miss is checked again. The second call may replace the listing or return null, so l
    // must be taken anew.
    if (!index && !l->settled) {
        l = listing(dir, true);
        if (l) index = lookup(*l, name);
    }
    if (!index) return std::nullopt;
    return l->names[*index].host;
}

std::string DirectoryCache::dosNameOf(const std::filesystem::path& dir,
                                      const std::string& hostName) {
    if (Listing* l = listing(dir, false)) {
        if (auto it = l->byHost.find(hostName); it != l->byHost.end())
            return l->names[it->second].dos;
    }
    return upperAscii(hostName);
}

}  // namespace zebdex

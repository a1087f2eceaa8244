#include "core/machine/drives/dirlist.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <numeric>

#include "core/machine/drives/dosname.h"

namespace zebdex {

namespace {
// A listing made this soon after the directory changed may miss a change made within the
// same tick of the file-system clock, so it is checked again before it is trusted.
constexpr time_t kSettleSeconds = 2;
constexpr size_t kMaxListings = 64;

bool sameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The entries of a directory as it lists them (without . and ..), with their kinds.
struct HostNames {
    std::vector<std::string> names;
    std::vector<unsigned char> types;
};

HostNames readHostNames(const std::filesystem::path& dir, bool& ok) {
    HostNames listed;
    std::unique_ptr<DIR, int (*)(DIR*)> d(opendir(dir.c_str()), closedir);
    ok = d != nullptr;
    if (!d) return listed;
    while (dirent* e = readdir(d.get())) {
        std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        listed.names.emplace_back(name);
        listed.types.push_back(e->d_type);
    }
    return listed;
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

struct UpperHostOrder {
    const std::vector<ListedName>& names;
    bool operator()(uint32_t i, std::string_view n) const {
        return compareUpper(names[i].host, n) < 0;
    }
    bool operator()(std::string_view n, uint32_t i) const {
        return compareUpper(n, names[i].host) < 0;
    }
};

template <class Less>
std::vector<uint32_t> orderOf(const std::vector<ListedName>& names, Less less) {
    std::vector<uint32_t> order(names.size());
    std::iota(order.begin(), order.end(), 0);
    auto byName = [&](uint32_t a, uint32_t b) { return less(names[a], names[b]); };
    // Most often the DOS names are the host names upper-cased: the order is there already.
    if (!std::is_sorted(order.begin(), order.end(), byName))
        std::sort(order.begin(), order.end(), byName);
    return order;
}

}  // namespace

DirectoryCache::Listing* DirectoryCache::listing(const std::filesystem::path& dir, bool fresh) {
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
    bool ok = false;
    HostNames listed = readHostNames(dir, ok);
    if (!ok) return nullptr;
    if (it == cache_.end()) {
        evictIfFull();
        it = cache_.emplace(dir.string(), Listing{}).first;
    }
    Listing& l = it->second;
    l = Listing{};
    l.mtime = st.st_mtim;
    l.settled = time(nullptr) - st.st_mtim.tv_sec >= kSettleSeconds;
    l.lastUse = ++uses_;
    // The DOS names do not depend on the order of the names: they are made in the order of
    // the directory, and the entries then put into byte order, so that a folder of a
    // million files holds no copy of its names beside them.
    std::vector<std::string> dosNames = dosNamesFor(listed.names);
    l.names.reserve(listed.names.size());
    for (size_t i = 0; i < listed.names.size(); ++i)
        l.names.push_back({std::move(listed.names[i]), std::move(dosNames[i]), listed.types[i]});
    listed = HostNames{};
    dosNames = {};
    std::sort(l.names.begin(), l.names.end(),
              [](const ListedName& a, const ListedName& b) { return a.host < b.host; });
    l.byDos =
        orderOf(l.names, [](const ListedName& a, const ListedName& b) { return a.dos < b.dos; });
    l.byUpperHost = orderOf(l.names, [](const ListedName& a, const ListedName& b) {
        return compareUpper(a.host, b.host) < 0;
    });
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

// The index of the entry with exactly this host name.
std::optional<size_t> DirectoryCache::hostIndex(const Listing& l, std::string_view host) {
    auto it = std::lower_bound(l.names.begin(), l.names.end(), host,
                               [](const ListedName& e, std::string_view n) { return e.host < n; });
    if (it == l.names.end() || it->host != host) return std::nullopt;
    return static_cast<size_t>(it - l.names.begin());
}

std::optional<size_t> DirectoryCache::lookup(const Listing& l, std::string_view name) {
    const std::string upper = upperAscii(name);
    auto dos =
        std::lower_bound(l.byDos.begin(), l.byDos.end(), upper,
                         [&](uint32_t i, const std::string& n) { return l.names[i].dos < n; });
    if (dos != l.byDos.end() && l.names[*dos].dos == upper) return *dos;
    if (std::optional<size_t> host = hostIndex(l, name)) return host;
    auto [first, last] =
        std::equal_range(l.byUpperHost.begin(), l.byUpperHost.end(), name, UpperHostOrder{l.names});
    if (last - first == 1) return *first;  // more than one: ambiguous
    return std::nullopt;
}

std::optional<std::string> DirectoryCache::find(const std::filesystem::path& dir,
                                                std::string_view name) {
    Listing* l = listing(dir, false);
    if (!l) return std::nullopt;
    std::optional<size_t> index = lookup(*l, name);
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
        if (std::optional<size_t> i = hostIndex(*l, hostName)) return l->names[*i].dos;
    }
    return upperAscii(hostName);
}

}  // namespace zebdex

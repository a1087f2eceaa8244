// The listing of host directories with the DOS names of their entries, cached per directory
// and rebuilt when the directory's modification time changes, so that many lookups in a
// large directory do not list it again and again.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zebdex {

struct ListedName {
    std::string host;
    std::string dos;
    unsigned char type = 0;  // the kind the listing gave (a d_type), 0 when it gave none
};

class DirectoryCache {
  public:
    // The entries of a host directory (without . and ..) in byte order of their host names,
    // or nullptr when the directory cannot be read. fresh: re-list unless the cached listing
    // is certainly current.
    const std::vector<ListedName>* names(const std::filesystem::path& dir, bool fresh = false);
    // The host name of an entry named by its DOS name, else by its exact host name, else by
    // its host name without regard to case where that is unique.
    std::optional<std::string> find(const std::filesystem::path& dir, std::string_view name);
    // The DOS name of a host entry (the upper-cased name when it is not listed).
    std::string dosNameOf(const std::filesystem::path& dir, const std::string& hostName);

  private:
    struct Listing {
        timespec mtime{};
        bool settled = false;  // listed well after its last change: the mtime is trustworthy
        uint64_t lastUse = 0;
        std::vector<ListedName> names;  // in byte order of the host names
        // Indices of names, in order of the DOS names and of the upper-cased host names.
        std::vector<uint32_t> byDos, byUpperHost;
    };
    Listing* listing(const std::filesystem::path& dir, bool fresh);
    static std::optional<size_t> lookup(const Listing& listing, std::string_view name);
    static std::optional<size_t> hostIndex(const Listing& listing, std::string_view host);
    void evictIfFull();

    std::unordered_map<std::string, Listing> cache_;
    uint64_t uses_ = 0;
};

}  // namespace zebdex

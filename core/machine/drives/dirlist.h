// The listing of host directories with the DOS names of their entries, cached per directory
// and rebuilt when the directory's modification time changes, so that many lookups in a
// large directory do not list it again and again.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/machine/dosname.h"
#include "core/machine/drives/name_list.h"

namespace zebdex {

// The entries of one host directory (without . and ..) in byte order of their host names,
// each with its DOS name and the kind the listing gave. Held compactly: a folder of a
// million files costs about 20 bytes a file beside the bytes of its names.
class DirListing {
  public:
    // The listing of dir; nullptr when it cannot be read.
    static std::unique_ptr<DirListing> read(const std::filesystem::path& dir);

    size_t size() const { return hosts_.size(); }
    std::string_view host(size_t i) const { return hosts_[i]; }
    const char* hostCString(size_t i) const { return hosts_.cString(i); }
    std::string_view dos(size_t i) const { return dos_[i].view(); }
    unsigned char type(size_t i) const { return types_[i]; }  // a d_type; 0 when none given

    // The index of the entry named by its DOS name, else by its exact host name, else by
    // its host name without regard to case where that is unique.
    std::optional<size_t> lookup(std::string_view name) const;
    // The index of the entry with exactly this host name.
    std::optional<size_t> hostIndex(std::string_view host) const;

  private:
    size_t byDos(size_t k) const { return byDos_.empty() ? k : byDos_[k]; }
    size_t byUpperHost(size_t k) const;

    NameList hosts_;                    // in byte order
    std::vector<ShortName> dos_;        // of hosts_[i]
    std::vector<unsigned char> types_;  // of hosts_[i]
    std::vector<uint32_t> byDos_;       // indices in order of the DOS names; empty: 0, 1, ...
    // Indices in order of the upper-cased host names, made when first needed; empty: 0, 1, ...
    mutable std::optional<std::vector<uint32_t>> byUpperHost_;
};

class DirectoryCache {
  public:
    // The listing of a host directory, or nullptr when the directory cannot be read. fresh:
    // re-list unless the cached listing is certainly current. The listing stays whole for
    // as long as it is held, whatever the cache does with the directory meanwhile.
    std::shared_ptr<const DirListing> listing(const std::filesystem::path& dir, bool fresh = false);
    // The host name of an entry named by its DOS name, else by its exact host name, else by
    // its host name without regard to case where that is unique.
    std::optional<std::string> find(const std::filesystem::path& dir, std::string_view name);
    // The DOS name of a host entry (the upper-cased name when it is not listed).
    std::string dosNameOf(const std::filesystem::path& dir, const std::string& hostName);

  private:
    struct Cached {
        timespec mtime{};
        bool settled = false;  // listed well after its last change: the mtime is trustworthy
        uint64_t lastUse = 0;
        std::shared_ptr<const DirListing> listing;
    };
    Cached* cached(const std::filesystem::path& dir, bool fresh);
    void evictIfFull();

    std::unordered_map<std::string, Cached> cache_;
    uint64_t uses_ = 0;
};

}  // namespace zebdex

// What tells one state of a host file from another: the same file, unchanged since, has the
// same device, inode, modification time and size.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <optional>

namespace zebdex {

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    int64_t changed = 0;  // modification time in nanoseconds
    off_t size = 0;

    bool operator==(const FileIdentity&) const = default;
};

// The identity of a regular file; nullopt when there is none at the path.
inline std::optional<FileIdentity> identityOf(const std::filesystem::path& file) {
    struct stat st {};
    if (file.empty() || stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino,
                        int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec,
                        st.st_size};
}

}  // namespace zebdex

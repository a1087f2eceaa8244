// The names of one directory held one after another in one block, each ended by a zero
// byte: a folder of a million files costs its names' bytes and four more a name, and each
// name can be given to a system call as it stands.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zebdex {

class NameList {
  public:
    void add(std::string_view name) {
        if (bytes_.size() + name.size() + 1 > UINT32_MAX)
            throw std::length_error("a directory's names exceed 4 GB");
        starts_.push_back(static_cast<uint32_t>(bytes_.size()));
        bytes_.append(name);
        bytes_ += '\0';
    }
    void reserve(size_t names, size_t bytes) {
        starts_.reserve(names);
        bytes_.reserve(bytes);
    }
    // Gives back the room reserved beyond the names held.
    void shrinkToFit() {
        starts_.shrink_to_fit();
        bytes_.shrink_to_fit();
    }

    size_t size() const { return starts_.size(); }
    size_t bytes() const { return bytes_.size(); }
    bool empty() const { return starts_.empty(); }
    std::string_view operator[](size_t i) const {
        const size_t end = i + 1 < starts_.size() ? starts_[i + 1] : bytes_.size();
        return std::string_view(bytes_).substr(starts_[i], end - starts_[i] - 1);
    }
    const char* cString(size_t i) const { return bytes_.c_str() + starts_[i]; }

  private:
    std::string bytes_;
    std::vector<uint32_t> starts_;
};

}  // namespace zebdex

// Text the shell commands gather for their output, appended to piece by piece without a
// call for each: a short piece (a field, a separator) is copied in place, and the room
// doubles when it runs out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

namespace zebdex {

// Copies n bytes; pieces of up to 16 as two words that may overlap, as memcpy does them,
// but without the call.
inline void copyBytes(char* to, const char* from, size_t n) {
    if (n > 16) {
        std::memcpy(to, from, n);
    } else if (n >= 8) {
        uint64_t head, tail;
        std::memcpy(&head, from, 8);
        std::memcpy(&tail, from + n - 8, 8);
        std::memcpy(to, &head, 8);
        std::memcpy(to + n - 8, &tail, 8);
    } else if (n >= 4) {
        uint32_t head, tail;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + n - 4, 4);
        std::memcpy(to, &head, 4);
        std::memcpy(to + n - 4, &tail, 4);
    } else if (n > 0) {
        to[0] = from[0];
        to[n / 2] = from[n / 2];
        to[n - 1] = from[n - 1];
    }
}

class TextBuffer {
  public:
    TextBuffer& operator+=(char c) {
        makeRoom(1);
        bytes_[size_++] = c;
        return *this;
    }
    TextBuffer& operator+=(std::string_view text) {
        append(text.data(), text.size());
        return *this;
    }
    TextBuffer& operator+=(const char* text) { return *this += std::string_view(text); }
    void append(const char* bytes, size_t n) {
        makeRoom(n);
        copyBytes(bytes_.get() + size_, bytes, n);
        size_ += n;
    }

    // Room for n more bytes at the end, written in place; grown(k) then keeps the first k.
    char* room(size_t n) {
        makeRoom(n);
        return bytes_.get() + size_;
    }
    void grown(size_t n) { size_ += n; }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    void clear() { size_ = 0; }  // the room stays
    void reserve(size_t room) {
        if (room_ < room) grow(room - size_);
    }
    std::string_view view() const { return {bytes_.get(), size_}; }

  private:
    void makeRoom(size_t n) {
        if (room_ - size_ < n) grow(n);
    }
    void grow(size_t n) {
        size_t room = room_ < 256 ? 256 : room_;
        while (room - size_ < n) room *= 2;
        std::unique_ptr<char[]> bytes(new char[room]);
        if (size_ > 0) std::memcpy(bytes.get(), bytes_.get(), size_);
        bytes_ = std::move(bytes);
        room_ = room;
    }
    std::unique_ptr<char[]> bytes_;
    size_t size_ = 0, room_ = 0;
};

}  // namespace zebdex

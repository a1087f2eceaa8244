#pragma once

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <new>

namespace zebdex {

// Memory taken from the system for one large work buffer and handed back whole when it goes,
// so that none of it stays with the process after the job (the heap would keep it). It
// starts on a page: the system copies file data into memory a few times more slowly on
// some processors when the copy's first byte lies just past the start of a page (as the
// heap's large blocks do), and it reads files in pages.
template <typename T>
class PageBuffer {
  public:
    explicit PageBuffer(size_t count) : bytes_(std::max<size_t>(1, count) * sizeof(T)) {
        void* data =
            mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (data == MAP_FAILED) throw std::bad_alloc();
        data_ = static_cast<T*>(data);
    }
    ~PageBuffer() { munmap(data_, bytes_); }
    PageBuffer(const PageBuffer&) = delete;
    PageBuffer& operator=(const PageBuffer&) = delete;

    T* data() const { return data_; }
    T& operator[](size_t i) const { return data_[i]; }

  private:
    size_t bytes_;
    T* data_;
};

}  // namespace zebdex

// One line's bytes, the text and its line feed, laid out together so that a
// single write can carry them. Shared by the line output implementations.
#pragma once

#include <cstddef>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <string_view>

namespace conv {

// Room for a number of elements: in place when they are few, as for every
// line conv writes, on the heap otherwise. If the heap has no room either,
// data() is null and the line is not written at all.
template <typename T> class room {
  public:
    explicit room(std::size_t size) noexcept
    {
        if (size > std::size(local_)) {
            heap_.reset(new (std::nothrow) T[size]);
            data_ = heap_.get();
        }
    }

    room(const room&) = delete;
    room& operator=(const room&) = delete;

    T* data() const noexcept { return data_; }

  private:
    T local_[128];
    std::unique_ptr<T[]> heap_;
    T* data_ = local_;
};

class line_buffer {
  public:
    explicit line_buffer(std::string_view text) noexcept : size_(text.size() + 1), room_(size_)
    {
        if (room_.data() == nullptr)
            return;
        std::memcpy(room_.data(), text.data(), text.size());
        room_.data()[text.size()] = '\n';
    }

    // Null when there was no room for the line.
    const char* data() const noexcept { return room_.data(); }
    std::size_t size() const noexcept { return size_; }

  private:
    std::size_t size_;
    room<char> room_;
};

} // namespace conv

// One line's bytes, the text and its line feed, laid out together so that a
// single write can carry them. Shared by the line output implementations.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

namespace conv {

class line_buffer {
  public:
    explicit line_buffer(std::string_view text) noexcept : size_(text.size() + 1)
    {
        // Every line conv writes fits in place; only a longer one costs an
        // allocation, and if that fails the line is not written at all.
        if (size_ > sizeof local_) {
            heap_.reset(new (std::nothrow) char[size_]);
            bytes_ = heap_.get();
        }
        if (bytes_ == nullptr)
            return;
        std::memcpy(bytes_, text.data(), text.size());
        bytes_[text.size()] = '\n';
    }

    line_buffer(const line_buffer &) = delete;
    line_buffer &operator=(const line_buffer &) = delete;

    // Null when there was no room for the line.
    const char *data() const noexcept { return bytes_; }
    std::size_t size() const noexcept { return size_; }

  private:
    std::size_t size_;
    char local_[128];
    std::unique_ptr<char[]> heap_;
    char *bytes_ = local_;
};

} // namespace conv

// What conv needs from the platform: the number-to-text conversions and the
// line output to standard output. The plain decimal conversion is the
// standard library's std::to_string; the base-parameterised one is here,
// over std::to_chars. The line output has one implementation per operating
// system, and the build compiles the one that fits the target.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

namespace conv {

// The digits of one value in one base, held in place so that converting
// allocates nothing. The widest text, a negative 64-bit value in base 2, is
// a sign and 64 digits.
class digits {
  public:
    // The base must lie between 2 and 36. Digits above 9 are the lowercase
    // letters; there is no prefix and no leading zero.
    digits(std::int64_t value, std::int32_t base) noexcept
    {
        // With room for the widest text, to_chars has no way to fail.
        size_ = static_cast<std::size_t>(
            std::to_chars(text_, text_ + sizeof text_, value, base).ptr - text_);
    }

    operator std::string_view() const noexcept { return {text_, size_}; }

  private:
    char text_[65];
    std::size_t size_;
};

// The base-parameterised conversion.
inline digits format_int(std::int64_t value, std::int32_t base) noexcept
{
    return digits(value, base);
}

// What one line output did: how many bytes the operating system took and,
// when that was not the whole line, why not.
struct written {
    std::size_t bytes;
    std::error_code error;
};

// Writes text and one line feed to standard output, with no carriage return,
// in a single write of the operating system, and returns once that write has
// completed or been refused. Only a terminal or console that takes part of
// the line is given the rest in further writes. Nothing is held back
// between calls.
[[nodiscard]] written print_line(std::string_view text) noexcept;

} // namespace conv

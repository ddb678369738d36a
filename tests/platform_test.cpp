// What the platform layer does without the operating system: the
// base-parameterised conversion at the edges of its range, and the line
// buffer on both sides of the size it holds in place.

#include "line_buffer.h"
#include "platform.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace {

struct format_case {
    std::int64_t value;
    std::int32_t base;
    const char* text;
};

// The widest text must fit in place, and digits above 9 must be lowercase
// letters.
TEST(format_int, writes_digits_most_significant_first_without_prefix)
{
    const format_case cases[] = {
        {16769023, 16, "ffdfff"},
        {16769023, 2, "111111111101111111111111"},
        {0, 2, "0"},
        {-1, 16, "-1"},
        {std::numeric_limits<std::int64_t>::max(), 36, "1y2p0ij32e8e7"},
        {std::numeric_limits<std::int64_t>::min(), 2,
         "-1000000000000000000000000000000000000000000000000000000000000000"},
    };
    for (const format_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " in base " + std::to_string(c.base));
        EXPECT_EQ(std::string_view(conv::format_int(c.value, c.base)), c.text);
    }
}

// A line is its text and one line feed, whether it fits in place or needs
// the heap.
TEST(line_buffer, holds_the_text_and_one_line_feed)
{
    for (const std::size_t size :
         {std::size_t{0}, std::size_t{127}, std::size_t{128}, std::size_t{1000}}) {
        SCOPED_TRACE("text of " + std::to_string(size) + " bytes");
        std::string text(size, '0');
        for (std::size_t at = 0; at < size; ++at)
            text[at] = static_cast<char>('a' + at % 26);
        const conv::line_buffer line(text);
        ASSERT_NE(line.data(), nullptr);
        EXPECT_EQ(std::string(line.data(), line.size()), text + '\n');
    }
}

} // namespace

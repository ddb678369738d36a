// The base-parameterised conversion at the edges of its range: the widest
// text must fit in place, and digits above 9 must be lowercase letters.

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

} // namespace

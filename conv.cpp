// conv: shows one fixed integer in decimal, twice, then in base 2 and in
// base 16, each as a line of its own on standard output.

#include "platform.h"

#include <cstdint>
#include <string>

int main()
{
    const std::int32_t i = 16769023;

    // A line output reports the bytes it wrote and an error. Both are
    // dropped: nothing that follows depends on them, and the exit status is
    // 0 whatever became of the writes.
    (void)conv::print_line(std::to_string(i));
    (void)conv::print_line(conv::format_int(std::int64_t{i}, 10));
    (void)conv::print_line(conv::format_int(std::int64_t{i}, 2));
    (void)conv::print_line(conv::format_int(std::int64_t{i}, 16));
    return 0;
}

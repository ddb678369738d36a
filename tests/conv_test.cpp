// Black-box tests of conv: each case starts the real program with its
// standard streams wired by the test, then checks the bytes that reached
// standard output, the writes that carried them, standard error and the
// way the process ended.

#include "spawn.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The value 16769023 in decimal twice, in base 2 and in base 16.
const std::string four_lines = "16769023\n16769023\n111111111101111111111111\nffdfff\n";
const std::vector<std::size_t> one_write_per_line = {9, 9, 25, 7};

// What a terminal in its default mode passes on: each line feed becomes a
// carriage return and a line feed on the way out.
std::string as_terminal_shows(const std::string &bytes)
{
    std::string shown;
    for (const char c : bytes)
        shown += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return shown;
}

std::vector<std::size_t> sizes(const std::vector<std::string> &reads)
{
    std::vector<std::size_t> s;
    for (const std::string &r : reads)
        s.push_back(r.size());
    return s;
}

// Whatever became of the writes, the run ends by returning 0 and leaves
// standard error empty.
void expect_clean_end(const outcome &o)
{
    EXPECT_FALSE(o.timed_out) << "still running at the deadline";
    EXPECT_TRUE(o.exited) << "ended by signal " << o.signal << " (" << strsignal(o.signal) << ")";
    EXPECT_EQ(o.exit_status, 0);
    EXPECT_EQ(o.err, "");
}

struct output_case {
    const char *name;
    sink out;
    std::optional<std::string> bytes;     // what standard output must receive, where it can be read
    std::vector<std::size_t> writes = {}; // the size of each write, where the sink shows them
};

void PrintTo(const output_case &c, std::ostream *os)
{
    *os << c.name;
}

class standard_output : public testing::TestWithParam<output_case> {};

TEST_P(standard_output, gets_the_four_lines_or_an_error_that_changes_nothing)
{
    const output_case &c = GetParam();
    launch how;
    how.out = c.out;
    const outcome o = run(how);
    expect_clean_end(o);
    if (c.bytes) {
        EXPECT_EQ(o.out, *c.bytes);
    }
    if (!c.writes.empty()) {
        EXPECT_EQ(sizes(o.reads), c.writes);
    }
}

INSTANTIATE_TEST_SUITE_P(
    conv, standard_output,
    testing::Values(output_case{"file", sink::file, four_lines},
                    output_case{"pipe", sink::pipe, four_lines},
                    output_case{"packet_pipe", sink::packet_pipe, four_lines, one_write_per_line},
                    // With output processing off the terminal adds nothing, so any
                    // carriage return would have to be the program's own.
                    output_case{"terminal_raw", sink::terminal_raw, four_lines},
                    output_case{"terminal", sink::terminal, as_terminal_shows(four_lines)},
                    output_case{"closed", sink::closed, std::nullopt},
                    output_case{"read_only", sink::read_only, std::nullopt},
                    output_case{"reader_gone", sink::reader_gone, std::nullopt},
                    output_case{"full_device", sink::full_device, std::nullopt},
                    // The third line is cut short by the limit; the rest is refused.
                    output_case{"size_limited", sink::size_limited,
                                four_lines.substr(0, size_limit)}),
    [](const testing::TestParamInfo<output_case> &param_info) { return param_info.param.name; });

struct input_case {
    const char *name;
    std::vector<std::string> args = {};
    std::optional<std::vector<std::string>> environment = std::nullopt;
    source in = source::null_device;
};

void PrintTo(const input_case &c, std::ostream *os)
{
    *os << c.name;
}

class inputs : public testing::TestWithParam<input_case> {};

TEST_P(inputs, change_nothing)
{
    const input_case &c = GetParam();
    const outcome o = run({sink::packet_pipe, c.in, c.args, c.environment});
    expect_clean_end(o);
    EXPECT_EQ(o.out, four_lines);
    EXPECT_EQ(sizes(o.reads), one_write_per_line);
}

INSTANTIATE_TEST_SUITE_P(
    conv, inputs,
    testing::Values(input_case{"arguments", {"--help", "-v", "2", "16", "ffdfff", "", "--", "a b"}},
                    // Near the longest command line that Windows passes on.
                    input_case{"long_argument", {std::string(30000, '7')}},
                    input_case{"empty_environment", {}, std::vector<std::string>{}},
                    input_case{"foreign_environment",
                               {},
                               std::vector<std::string>{"LC_ALL=de_DE.UTF-8", "LANG=ar_EG.UTF-8",
                                                        "LC_NUMERIC=fr_FR.UTF-8", "TERM=dumb",
                                                        "BASE=16", "POSIXLY_CORRECT=1"}},
                    input_case{"stdin_closed", {}, std::nullopt, source::closed},
                    input_case{"stdin_endless", {}, std::nullopt, source::endless},
                    // The program must not wait for input that never comes.
                    input_case{"stdin_silent_pipe", {}, std::nullopt, source::silent_pipe}),
    [](const testing::TestParamInfo<input_case> &param_info) { return param_info.param.name; });

} // namespace

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s [googletest options] PROGRAM [ARGUMENT...]\n", argv[0]);
        return 2;
    }
    set_command({argv + 1, argv + argc});

    // Keep descriptors 0 to 2 taken, so that none the tests open lands there.
    for (int fd; (fd = ::open("/dev/null", O_RDWR | O_CLOEXEC)) <= 2;) {
        if (fd < 0)
            return 2;
        ::fcntl(fd, F_SETFD, 0);
    }
    return RUN_ALL_TESTS();
}

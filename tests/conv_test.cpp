// Black-box tests of conv: each case starts the real program with its
// standard streams wired by the test, then checks the bytes that reached
// standard output, the writes that carried them, standard error and the
// way the process ended.

#include "spawn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The value 16769023 in decimal twice, in base 2 and in base 16.
const std::string four_lines = "16769023\n16769023\n111111111101111111111111\nffdfff\n";
const std::vector<std::size_t> one_write_per_line = {9, 9, 25, 7};
const std::vector<std::string> four_screen_lines = {"16769023", "16769023",
                                                    "111111111101111111111111", "ffdfff"};

// The lines a terminal screen shows after receiving these bytes, with no
// trailing blanks, or nothing when the bytes hold a control the model does
// not know. It knows printing characters, carriage return, line feed, and
// the control sequences that change modes and colours or erase a line's end.
std::optional<std::vector<std::string>> screen_lines(const std::string& bytes)
{
    std::vector<std::string> rows(1);
    std::size_t row = 0;
    std::size_t column = 0;
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        const char c = bytes[at];
        if (c == '\r') {
            column = 0;
        } else if (c == '\n') {
            // A line feed moves down and keeps the column: a program that
            // counts on the terminal for the carriage return shows a staircase
            // on a raw one.
            if (++row == rows.size())
                rows.emplace_back();
        } else if (c == '\x1b' && at + 1 < bytes.size() && bytes[at + 1] == '[') {
            at += 2;
            while (at < bytes.size() && (bytes[at] < 0x40 || bytes[at] > 0x7e))
                ++at;
            if (at == bytes.size())
                return std::nullopt;
            if (bytes[at] == 'K')
                rows[row].resize(std::min(rows[row].size(), column));
            else if (bytes[at] != 'h' && bytes[at] != 'l' && bytes[at] != 'm')
                return std::nullopt;
        } else if (c >= 0x20 && c <= 0x7e) {
            std::string& line = rows[row];
            if (line.size() <= column)
                line.resize(column + 1, ' ');
            line[column++] = c;
        } else {
            return std::nullopt;
        }
    }
    for (std::string& line : rows)
        line.erase(line.find_last_not_of(' ') + 1);
    while (!rows.empty() && rows.back().empty())
        rows.pop_back();
    return rows;
}

std::vector<std::size_t> sizes(const std::vector<std::string>& reads)
{
    std::vector<std::size_t> s;
    for (const std::string& r : reads)
        s.push_back(r.size());
    return s;
}

// Whatever became of the writes, the run ends by returning 0 and leaves
// standard error empty.
void expect_clean_end(const outcome& o)
{
    EXPECT_FALSE(o.timed_out) << "the program, or its standard output, still open at the deadline";
    EXPECT_TRUE(o.exited) << "ended by signal " << o.signal << " (" << strsignal(o.signal) << ")";
    EXPECT_EQ(o.exit_status, 0);
    EXPECT_EQ(o.err, "");
}

struct output_case {
    const char* name;
    sink out;
    std::optional<std::string> bytes;     // what standard output must receive, where it can be read
    std::vector<std::size_t> writes = {}; // the size of each write, where the sink shows them
    std::optional<std::vector<std::string>> screen = std::nullopt; // what a terminal shows
};

void PrintTo(const output_case& c, std::ostream* os)
{
    *os << c.name;
}

class standard_output : public testing::TestWithParam<output_case> {};

TEST_P(standard_output, gets_the_four_lines_or_an_error_that_changes_nothing)
{
    const output_case& c = GetParam();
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
    if (c.screen) {
        EXPECT_EQ(screen_lines(o.out), c.screen) << "received: " << testing::PrintToString(o.out);
    }
}

const output_case output_cases[] = {
    {"file", sink::file, four_lines},
    {"pipe", sink::pipe, four_lines},
    {"packet_pipe", sink::packet_pipe, four_lines, one_write_per_line},
    // With output processing off the terminal adds nothing, so any carriage
    // return would have to be the program's own. Under Wine a terminal is a
    // console, and the console is Wine's: it draws each line with its own
    // carriage return and cursor controls, so there the bytes cannot show
    // what the program wrote and this case is left out; the case below
    // checks what the screen shows.
    {"terminal_raw", sink::terminal_raw, four_lines},
    {"terminal", sink::terminal, std::nullopt, {}, four_screen_lines},
    {"closed", sink::closed, std::nullopt},
    {"read_only", sink::read_only, std::nullopt},
    {"reader_gone", sink::reader_gone, std::nullopt},
    {"full_device", sink::full_device, std::nullopt},
    // The third line is cut short by the limit. What this shows is that the
    // limit's signal ends nothing; whether the rest of the line is tried
    // again cannot show, since the limit refuses that too. Under Wine the
    // signal goes to the process that runs the Windows program, which has
    // no way to ignore it, so this case is left out there.
    {"size_limited", sink::size_limited, four_lines.substr(0, size_limit)},
    // Lines 2 and 3 do not fit and are refused; line 4 fits again, so it
    // shows that a refused line stops nothing. Under Wine a write to a full
    // non-blocking pipe waits for room instead of failing, so this case is
    // left out there.
    {"nearly_full", sink::nearly_full, "16769023\nffdfff\n"},
};

INSTANTIATE_TEST_SUITE_P(conv, standard_output, testing::ValuesIn(output_cases),
                         [](const testing::TestParamInfo<output_case>& param_info) {
                             return param_info.param.name;
                         });

struct input_case {
    const char* name;
    std::vector<std::string> args = {};
    std::optional<std::vector<std::string>> environment = std::nullopt;
    source in = source::null_device;
};

void PrintTo(const input_case& c, std::ostream* os)
{
    *os << c.name;
}

class inputs : public testing::TestWithParam<input_case> {};

TEST_P(inputs, change_nothing)
{
    const input_case& c = GetParam();
    const outcome o = run({sink::packet_pipe, c.in, c.args, c.environment});
    expect_clean_end(o);
    EXPECT_EQ(o.out, four_lines);
    EXPECT_EQ(sizes(o.reads), one_write_per_line);
}

using environment = std::vector<std::string>;

const input_case input_cases[] = {
    {"arguments", {"--help", "-v", "2", "16", "ffdfff", "", "--", "a b"}},
    // Near the longest command line that Windows passes on.
    {"long_argument", {std::string(30000, '7')}},
    {"empty_environment", {}, environment{}},
    {"foreign_environment",
     {},
     environment{"LC_ALL=de_DE.UTF-8", "LANG=ar_EG.UTF-8", "LC_NUMERIC=fr_FR.UTF-8", "TERM=dumb",
                 "BASE=16", "POSIXLY_CORRECT=1"}},
    {"stdin_closed", {}, std::nullopt, source::closed},
    {"stdin_endless", {}, std::nullopt, source::endless},
    // The program must not wait for input that never comes.
    {"stdin_silent_pipe", {}, std::nullopt, source::silent_pipe},
};

INSTANTIATE_TEST_SUITE_P(conv, inputs, testing::ValuesIn(input_cases),
                         [](const testing::TestParamInfo<input_case>& param_info) {
                             return param_info.param.name;
                         });

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s [googletest options] PROGRAM [ARGUMENT...]\n", argv[0]);
        return 2;
    }
    set_command({argv + 1, argv + argc});
    return RUN_ALL_TESTS();
}

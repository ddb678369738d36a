// The line output on POSIX systems.
//
// It relies on these behaviours of the operating system:
// - standard output is file descriptor 1, and one write(2) call hands a file
//   or a pipe its bytes as one unit (one packet on a packet-mode pipe; on a
//   pipe, whole and unmixed with other writers' up to PIPE_BUF bytes, far
//   more than a line of conv), so a call per line keeps each line whole and
//   the lines in order;
// - a write to a pipe whose reader has gone raises SIGPIPE, and one past the
//   file size limit raises SIGXFSZ, and either ends the process by default;
//   with both ignored, the write fails with EPIPE or EFBIG instead;
// - a terminal may take a long write a little at a time, while a file or
//   pipe that takes part of a line has refused the rest.
// Whether standard output is a terminal is asked once, before main runs.

#include "line_buffer.h"
#include "platform.h"

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace conv {
namespace {

struct standard_output {
    bool terminal;

    standard_output() noexcept
    {
        // A refused write must come back as an error, never end the run.
        (void)std::signal(SIGPIPE, SIG_IGN);
        (void)std::signal(SIGXFSZ, SIG_IGN);
        terminal = isatty(STDOUT_FILENO) == 1;
    }
};

// Set up by the platform's start-up, before main, like the rest of the
// runtime that main relies on.
const standard_output standard_output_state;

std::error_code last_error() noexcept
{
    return {errno, std::generic_category()};
}

} // namespace

written print_line(std::string_view text) noexcept
{
    const line_buffer line(text);
    if (line.data() == nullptr)
        return {0, std::make_error_code(std::errc::not_enough_memory)};

    std::size_t done = 0;
    for (;;) {
        const ssize_t n = ::write(STDOUT_FILENO, line.data() + done, line.size() - done);
        if (n < 0) {
            // Interrupted before a byte went out: nothing was refused yet.
            // conv installs no signal handler, so this is only a guard.
            if (errno == EINTR)
                continue;
            return {done, last_error()};
        }
        done += static_cast<std::size_t>(n);
        if (done == line.size())
            return {done, {}};
        // Only a terminal is given the rest of a line it took in part; a
        // terminal that takes nothing would otherwise be asked forever.
        if (!standard_output_state.terminal || n == 0)
            return {done, std::make_error_code(std::errc::io_error)};
    }
}

} // namespace conv

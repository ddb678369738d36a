// Starts the program under test with its standard streams wired by the test,
// and hands back what reached them and how the process ended.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// Where the program's standard output goes.
enum class sink {
    file,         // a regular file
    pipe,         // an ordinary pipe
    packet_pipe,  // a packet-mode pipe: each write reaches the reader as one read
    terminal_raw, // a pseudo-terminal with output processing off
    terminal,     // a pseudo-terminal in its default mode
    closed,       // descriptor 1 not open at all
    read_only,    // descriptor 1 open, but not for writing
    reader_gone,  // a pipe whose read end closed before the program started
    full_device,  // /dev/full, where every write fails for want of space
    size_limited, // a regular file, under a file size limit of size_limit bytes
    nearly_full,  // a non-blocking pipe with room for pipe_room bytes, read after the run
};

inline constexpr std::size_t size_limit = 20;
inline constexpr std::size_t pipe_room = 16;

// Where the program's standard input comes from.
enum class source {
    null_device, // /dev/null
    closed,      // descriptor 0 not open at all
    endless,     // /dev/zero, which never runs dry
    silent_pipe, // a pipe whose writer stays open and never writes
};

struct launch {
    sink out = sink::packet_pipe;
    source in = source::null_device;
    std::vector<std::string> args;                       // after the command's own
    std::optional<std::vector<std::string>> environment; // unset: the test's own
};

struct outcome {
    std::vector<std::string> reads; // each read of a pipe or terminal, in order
    std::string out;                // all that standard output received
    std::string err;                // all that standard error received
    bool timed_out = false;         // not done at the deadline, and killed
    bool exited = false;            // ended by exiting, not by a signal
    int exit_status = -1;
    int signal = 0; // the signal that ended it, if one did
};

// The command that starts the program under test: a path or a name on PATH,
// perhaps behind a runner such as an emulator. Call once, before any run.
void set_command(std::vector<std::string> command);

outcome run(const launch& how);

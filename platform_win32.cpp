// The line output on Win32.
//
// It relies on these behaviours of Windows:
// - GetStdHandle(STD_OUTPUT_HANDLE) is the process's standard output; it is
//   null when the process was given none;
// - GetConsoleMode succeeds on that handle exactly when it is a console;
// - a console takes UTF-16 through WriteConsoleW and says how many
//   characters it took, and may take fewer than it was given;
// - a file or a pipe takes bytes, unchanged, through WriteFile, one call a
//   unit, so a call per line keeps each line whole and the lines in order;
//   a line feed stays a lone 0x0A;
// - a refused write comes back as FALSE with the reason in GetLastError;
//   no signal, exception or dialog follows.
// Whether standard output is a console is asked once, before main runs.

#include "line_buffer.h"
#include "platform.h"

#include <climits>

#include <windows.h>

namespace conv {
namespace {

struct standard_output {
    HANDLE handle;
    bool usable;
    bool console;

    standard_output() noexcept
    {
        handle = GetStdHandle(STD_OUTPUT_HANDLE);
        usable = handle != nullptr && handle != INVALID_HANDLE_VALUE;
        DWORD mode = 0;
        console = usable && GetConsoleMode(handle, &mode) != 0;
    }
};

// Set up by the platform's start-up, before main, like the rest of the
// runtime that main relies on.
const standard_output standard_output_state;

std::error_code windows_error(DWORD code) noexcept
{
    return {static_cast<int>(code), std::system_category()};
}

std::error_code last_error() noexcept
{
    return windows_error(GetLastError());
}

// The count a line output reports is of bytes, so characters a console took
// are measured again in the line's own encoding.
std::size_t bytes_in(const wchar_t* characters, DWORD count) noexcept
{
    if (count == 0)
        return 0;
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, characters, static_cast<int>(count), nullptr,
                                          0, nullptr, nullptr);
    return bytes > 0 ? static_cast<std::size_t>(bytes) : 0;
}

written write_console(const line_buffer& line) noexcept
{
    const int bytes = static_cast<int>(line.size());
    const int units = MultiByteToWideChar(CP_UTF8, 0, line.data(), bytes, nullptr, 0);
    if (units <= 0)
        return {0, last_error()};
    const room<wchar_t> wide(static_cast<std::size_t>(units));
    if (wide.data() == nullptr)
        return {0, windows_error(ERROR_NOT_ENOUGH_MEMORY)};
    (void)MultiByteToWideChar(CP_UTF8, 0, line.data(), bytes, wide.data(), units);

    DWORD done = 0;
    for (;;) {
        DWORD taken = 0;
        const BOOL ok = WriteConsoleW(standard_output_state.handle, wide.data() + done,
                                      static_cast<DWORD>(units) - done, &taken, nullptr);
        // Taken before any other call can overwrite it.
        const DWORD error = ok ? ERROR_WRITE_FAULT : GetLastError();
        done += taken;
        if (ok && done >= static_cast<DWORD>(units))
            return {line.size(), {}};
        // A console that takes nothing would otherwise be asked forever.
        if (!ok || taken == 0)
            return {bytes_in(wide.data(), done), windows_error(error)};
    }
}

written write_file(const line_buffer& line) noexcept
{
    DWORD taken = 0;
    if (!WriteFile(standard_output_state.handle, line.data(), static_cast<DWORD>(line.size()),
                   &taken, nullptr))
        return {taken, last_error()};
    // A file or pipe that took part of a line has refused the rest.
    if (taken != line.size())
        return {taken, windows_error(ERROR_WRITE_FAULT)};
    return {taken, {}};
}

} // namespace

written print_line(std::string_view text) noexcept
{
    if (!standard_output_state.usable)
        return {0, windows_error(ERROR_INVALID_HANDLE)};
    // Both calls count in 32 bits.
    if (text.size() >= INT_MAX)
        return {0, windows_error(ERROR_ARITHMETIC_OVERFLOW)};
    const line_buffer line(text);
    if (line.data() == nullptr)
        return {0, windows_error(ERROR_NOT_ENOUGH_MEMORY)};
    return standard_output_state.console ? write_console(line) : write_file(line);
}

} // namespace conv

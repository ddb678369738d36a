// Starts a program with no standard output handle at all, as Windows starts
// a process that was given none, and exits with that program's exit code.
// Usage: no_stdout PROGRAM [ARGUMENT...]
#include <windows.h>

namespace {

// What follows this process's own name on its command line, as it stands.
wchar_t* after_own_name(wchar_t* line)
{
    bool quoted = false;
    for (; *line != L'\0'; ++line) {
        if (*line == L'"')
            quoted = !quoted;
        else if (!quoted && (*line == L' ' || *line == L'\t'))
            break;
    }
    while (*line == L' ' || *line == L'\t')
        ++line;
    return line;
}

} // namespace

int main()
{
    // An exit code of its own, should the program never run.
    constexpr int not_started = 125;

    wchar_t* command = after_own_name(GetCommandLineW());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = nullptr;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &process))
        return not_started;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = not_started;
    (void)GetExitCodeProcess(process.hProcess, &code);
    return static_cast<int>(code);
}

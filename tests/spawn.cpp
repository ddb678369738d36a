#include "spawn.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace {

std::vector<std::string> command;

// A hang guard, not a speed check: a healthy run ends in milliseconds, even
// under an emulator.
constexpr auto deadline_after = std::chrono::seconds(60);

class unique_fd {
  public:
    unique_fd() = default;
    explicit unique_fd(int fd) : fd_(fd) {}
    unique_fd(unique_fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    unique_fd& operator=(unique_fd&& other) noexcept
    {
        reset(std::exchange(other.fd_, -1));
        return *this;
    }
    ~unique_fd() { reset(); }

    int get() const { return fd_; }
    void reset(int fd = -1)
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

  private:
    int fd_ = -1;
};

[[noreturn]] void fail(const char* what)
{
    throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

unique_fd checked(int fd, const char* what)
{
    if (fd < 0)
        fail(what);
    return unique_fd(fd);
}

unique_fd temporary_file()
{
    const char* dir = std::getenv("TMPDIR");
    std::string path = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/conv-XXXXXX";
    unique_fd fd = checked(::mkostemp(path.data(), O_CLOEXEC), "mkostemp");
    ::unlink(path.c_str());
    return fd;
}

std::pair<unique_fd, unique_fd> make_pipe(int flags)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | flags) != 0)
        fail("pipe2");
    return {unique_fd(ends[0]), unique_fd(ends[1])};
}

// The master and the slave side of a new pseudo-terminal.
std::pair<unique_fd, unique_fd> make_terminal(bool raw)
{
    unique_fd master = checked(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC), "posix_openpt");
    if (::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0)
        fail("grantpt");
    unique_fd slave =
        checked(::open(::ptsname(master.get()), O_RDWR | O_NOCTTY | O_CLOEXEC), "open pts");
    if (raw) {
        termios mode{};
        if (::tcgetattr(slave.get(), &mode) != 0)
            fail("tcgetattr");
        ::cfmakeraw(&mode);
        if (::tcsetattr(slave.get(), TCSANOW, &mode) != 0)
            fail("tcsetattr");
    }
    return {std::move(master), std::move(slave)};
}

std::string read_all(int fd)
{
    std::string all;
    char chunk[4096];
    if (::lseek(fd, 0, SEEK_SET) != 0)
        fail("lseek");
    for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) != 0;) {
        if (n < 0)
            fail("read");
        all.append(chunk, static_cast<std::size_t>(n));
    }
    return all;
}

int milliseconds_until(std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Reads until every writer has gone (end of file on a pipe, EIO on a
// terminal's master side) or the deadline passes.
std::vector<std::string> read_until_closed(int fd, std::chrono::steady_clock::time_point deadline,
                                           bool& timed_out)
{
    std::vector<std::string> reads;
    char chunk[65536];
    for (;;) {
        pollfd ready{fd, POLLIN, 0};
        const int r = ::poll(&ready, 1, milliseconds_until(deadline));
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            fail("poll");
        if (r == 0) {
            timed_out = true;
            return reads;
        }
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n > 0)
            reads.emplace_back(chunk, static_cast<std::size_t>(n));
        else if (n < 0 && errno == EINTR)
            continue;
        else
            return reads;
    }
}

// A pipe whose write end is non-blocking and has room for pipe_room bytes
// more: a line that fits goes in whole, one that does not is refused with
// EAGAIN, and the reader finds out which only after the run.
std::pair<unique_fd, unique_fd> make_nearly_full_pipe()
{
    auto [reader, writer] = make_pipe(0);
    const int capacity = ::fcntl(writer.get(), F_SETPIPE_SZ, 4096);
    if (capacity < 0)
        fail("F_SETPIPE_SZ");
    const std::string filler(static_cast<std::size_t>(capacity) - pipe_room, 'x');
    if (::write(writer.get(), filler.data(), filler.size()) != static_cast<ssize_t>(filler.size()))
        fail("fill pipe");
    if (::fcntl(writer.get(), F_SETFL, O_WRONLY | O_NONBLOCK) != 0)
        fail("O_NONBLOCK");
    return {std::move(reader), std::move(writer)};
}

std::vector<char*> pointers(std::vector<std::string>& strings)
{
    std::vector<char*> list;
    for (std::string& s : strings)
        list.push_back(s.data());
    list.push_back(nullptr);
    return list;
}

// Between fork and exec: says what went wrong on the standard error that
// the test reads, and gives up.
[[noreturn]] void child_failed(const char* what)
{
    (void)!::write(2, what, std::strlen(what));
    ::_exit(126);
}

// Kills the child and its process group unless it was reaped, so that a
// failed run leaves nothing behind.
struct child_process {
    pid_t pid;
    bool reaped = false;

    ~child_process()
    {
        if (!reaped) {
            ::kill(-pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

} // namespace

void set_command(std::vector<std::string> c)
{
    command = std::move(c);

    // Keep descriptors 0 to 2 taken, whatever the test runner was started
    // with, so that every descriptor a run opens is 3 or above and none is
    // clobbered when the child moves them into place.
    int fd;
    while ((fd = ::open("/dev/null", O_RDWR)) >= 0 && fd <= 2) {
    }
    if (fd < 0)
        fail("open /dev/null");
    ::close(fd);
}

outcome run(const launch& how)
{
    outcome result;
    const auto deadline = std::chrono::steady_clock::now() + deadline_after;

    unique_fd child_out; // what becomes descriptor 1; none leaves it closed
    unique_fd readable;  // the test's end of a pipe or terminal
    unique_fd file;      // a regular file, read back after the run
    bool read_after_exit = false;
    switch (how.out) {
    case sink::file:
    case sink::size_limited:
        file = temporary_file();
        child_out = checked(::fcntl(file.get(), F_DUPFD_CLOEXEC, 3), "dup");
        break;
    case sink::pipe:
    case sink::packet_pipe:
    case sink::reader_gone:
        std::tie(readable, child_out) = make_pipe(how.out == sink::packet_pipe ? O_DIRECT : 0);
        if (how.out == sink::reader_gone)
            readable.reset();
        break;
    case sink::terminal_raw:
    case sink::terminal:
        std::tie(readable, child_out) = make_terminal(how.out == sink::terminal_raw);
        break;
    case sink::nearly_full:
        std::tie(readable, child_out) = make_nearly_full_pipe();
        read_after_exit = true;
        break;
    case sink::closed:
        break;
    case sink::read_only:
        child_out = checked(::open("/dev/null", O_RDONLY | O_CLOEXEC), "open /dev/null");
        break;
    case sink::full_device:
        child_out = checked(::open("/dev/full", O_WRONLY | O_CLOEXEC), "open /dev/full");
        break;
    }

    unique_fd child_in;
    unique_fd silent_writer; // held open, and silent, until the run is over
    switch (how.in) {
    case source::null_device:
        child_in = checked(::open("/dev/null", O_RDONLY | O_CLOEXEC), "open /dev/null");
        break;
    case source::closed:
        break;
    case source::endless:
        child_in = checked(::open("/dev/zero", O_RDONLY | O_CLOEXEC), "open /dev/zero");
        break;
    case source::silent_pipe:
        std::tie(child_in, silent_writer) = make_pipe(0);
        break;
    }

    unique_fd err = temporary_file();

    std::vector<std::string> argv_strings = command;
    argv_strings.insert(argv_strings.end(), how.args.begin(), how.args.end());
    std::vector<char*> argv = pointers(argv_strings);
    std::vector<std::string> env_strings = how.environment.value_or(std::vector<std::string>{});
    std::vector<char*> envp = pointers(env_strings);
    char** env = how.environment ? envp.data() : environ;
    const bool limit_file_size = how.out == sink::size_limited;

    const pid_t pid = ::fork();
    if (pid < 0)
        fail("fork");
    if (pid == 0) {
        // Only async-signal-safe calls from here to exec. Every descriptor
        // placed here is 3 or above (see set_command), so none is clobbered
        // by another.
        if (::dup2(err.get(), 2) < 0)
            child_failed("dup2 of standard error failed");
        if (child_in.get() >= 0 ? ::dup2(child_in.get(), 0) < 0 : ::close(0) != 0)
            child_failed("wiring standard input failed");
        if (child_out.get() >= 0 ? ::dup2(child_out.get(), 1) < 0 : ::close(1) != 0)
            child_failed("wiring standard output failed");
        // A group of its own, so that a time-out ends whatever it started.
        if (::setpgid(0, 0) != 0)
            child_failed("setpgid failed");
        // The program must stand on its own against the signals a write can
        // raise, whatever the test runner inherited.
        struct sigaction default_action {};
        default_action.sa_handler = SIG_DFL;
        sigset_t none;
        ::sigemptyset(&none);
        if (::sigaction(SIGPIPE, &default_action, nullptr) != 0 ||
            ::sigaction(SIGXFSZ, &default_action, nullptr) != 0 ||
            ::sigprocmask(SIG_SETMASK, &none, nullptr) != 0)
            child_failed("resetting signals failed");
        const rlimit limit{size_limit, size_limit};
        if (limit_file_size && ::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            child_failed("setrlimit failed");
        ::execvpe(argv[0], argv.data(), env);
        child_failed("exec failed");
    }
    child_process child{pid};

    // Only the child may hold its ends, or a reader would never see the end.
    child_out.reset();
    child_in.reset();

    if (readable.get() >= 0 && !read_after_exit)
        result.reads = read_until_closed(readable.get(), deadline, result.timed_out);

    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (done < 0 && errno != EINTR)
            fail("waitpid");
        if (milliseconds_until(deadline) == 0) {
            result.timed_out = true;
            ::kill(-pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    child.reaped = true;
    result.exited = WIFEXITED(status);
    result.exit_status = result.exited ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;

    if (read_after_exit) {
        result.reads = read_until_closed(readable.get(), deadline, result.timed_out);
        // What the test put in to fill the pipe comes out first.
        std::string all;
        for (const std::string& r : result.reads)
            all += r;
        const std::size_t filler = all.find_first_not_of('x');
        result.reads.clear();
        result.reads.push_back(all.substr(filler == std::string::npos ? all.size() : filler));
    }
    for (const std::string& r : result.reads)
        result.out += r;
    if (file.get() >= 0)
        result.out = read_all(file.get());
    result.err = read_all(err.get());
    return result;
}

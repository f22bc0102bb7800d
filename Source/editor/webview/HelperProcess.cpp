#include "HelperProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <utility>

extern char** environ;

namespace
{
// Asks for an executable memory file where the kernel makes them non-executable by default
// (vm.memfd_noexec = 1). Kernels before 6.3 do not know the flag and refuse it.
#ifdef MFD_EXEC
constexpr unsigned kMemfdExec = MFD_EXEC;
#else
constexpr unsigned kMemfdExec = 0x0010U;
#endif

constexpr const char* kImageName = "Quillscan_WebView";

// Through syscall(): glibc 2.36 declares its wrappers without C linkage for C++.
int openPidFd (pid_t pid) { return (int) syscall (SYS_pidfd_open, pid, 0u); }
bool sendSignal (int pidFd, int signal) { return syscall (SYS_pidfd_send_signal, pidFd, signal, nullptr, 0u) == 0; }

class ScopedDescriptor
{
public:
    explicit ScopedDescriptor (int fdToOwn = -1) noexcept : fd (fdToOwn) {}
    ~ScopedDescriptor()
    {
        if (fd >= 0)
            close (fd);
    }
    ScopedDescriptor (const ScopedDescriptor&) = delete;
    ScopedDescriptor& operator= (const ScopedDescriptor&) = delete;

    int get() const noexcept { return fd; }

private:
    int fd;
};

bool writeAll (int fd, const unsigned char* data, size_t size)
{
    while (size > 0)
    {
        const auto written = write (fd, data, size);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= (size_t) written;
    }
    return true;
}

// A sealed memory file holding the program: nothing on disk, and nobody can change it once written.
int openMemoryImage (const unsigned char* image, size_t size)
{
    int fd = memfd_create (kImageName, MFD_CLOEXEC | MFD_ALLOW_SEALING | kMemfdExec);
    if (fd < 0 && errno == EINVAL)
        fd = memfd_create (kImageName, MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0)
        return -1;

    if (! writeAll (fd, image, size) || fcntl (fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0)
    {
        const int error = errno;
        close (fd);
        errno = error;
        return -1;
    }
    return fd;
}

// The forked child, up to exec. A multithreaded host may have had a lock held at the fork, so
// only system calls are made here, and a failed exec ends with _exit: exit would run the host's
// exit handlers and flush a copy of its buffered output.
[[noreturn]] void execInChild (int imageFd, const char* path, char* const* argv, const int* inherited, size_t numInherited,
                               int statusFd)
{
    // Every descriptor of the host's closes at exec, whether or not the host asked for it.
    syscall (SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC);
    for (size_t i = 0; i < numInherited; ++i)
        fcntl (inherited[i], F_SETFD, 0);

    if (imageFd >= 0)
        fexecve (imageFd, argv, environ);
    else
        execve (path, argv, environ);

    const int error = errno;
    [[maybe_unused]] const auto written = write (statusFd, &error, sizeof error);
    _exit (127);
}
} // namespace

std::optional<HelperProcess> HelperProcess::start (const Program& program, const std::vector<std::string>& arguments,
                                                   const std::vector<int>& inherited, int& error)
{
    // Everything the child reads is prepared before the fork.
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back (const_cast<char*> (argument.c_str()));
    argv.push_back (nullptr);

    const ScopedDescriptor image (program.image != nullptr ? openMemoryImage (program.image, program.imageSize) : -1);
    if (program.image != nullptr && image.get() < 0)
    {
        error = errno;
        return std::nullopt;
    }

    // Tells the parent why exec failed; closed by a successful exec, which the parent reads as success.
    int status[2];
    if (pipe2 (status, O_CLOEXEC) != 0)
    {
        error = errno;
        return std::nullopt;
    }
    const ScopedDescriptor statusReader (status[0]);

    const pid_t child = fork();
    if (child == 0)
        execInChild (image.get(), program.path.c_str(), argv.data(), inherited.data(), inherited.size(), status[1]);
    close (status[1]);
    if (child < 0)
    {
        error = errno;
        return std::nullopt;
    }

    // Without a pidfd (kernels before 5.3, or no descriptor left) the plain id serves: it stays
    // ours until the child is reaped.
    HelperProcess process (child, openPidFd (child));

    int childError = 0;
    ssize_t got;
    while ((got = read (statusReader.get(), &childError, sizeof childError)) < 0 && errno == EINTR)
    {
    }
    if (got == (ssize_t) sizeof childError)
    {
        process.waitForExit (-1); // it has already called _exit
        error = childError;
        return std::nullopt;
    }
    return process;
}

HelperProcess::HelperProcess (pid_t processId, int processFd) noexcept : pid (processId), pidFd (processFd), reaped (false) {}

HelperProcess::HelperProcess (HelperProcess&& other) noexcept
    : pid (std::exchange (other.pid, 0)), pidFd (std::exchange (other.pidFd, -1)), reaped (std::exchange (other.reaped, true))
{
}

HelperProcess& HelperProcess::operator= (HelperProcess&& other) noexcept
{
    std::swap (pid, other.pid);
    std::swap (pidFd, other.pidFd);
    std::swap (reaped, other.reaped);
    return *this;
}

HelperProcess::~HelperProcess()
{
    if (! reaped && kill())
        waitForExit (500);
    if (pidFd >= 0)
        close (pidFd);
}

bool HelperProcess::reapIfExited()
{
    if (reaped)
        return true;

    siginfo_t info {};
    int result;
    do
        result = pidFd >= 0 ? waitid (P_PIDFD, (id_t) pidFd, &info, WEXITED | WNOHANG)
                            : waitid (P_PID, (id_t) pid, &info, WEXITED | WNOHANG);
    while (result != 0 && errno == EINTR);

    if (result == 0 && info.si_pid == 0)
        return false; // still running

    // Reaped now, or already gone: a host that ignores SIGCHLD has its children reaped by the kernel.
    release();
    return true;
}

bool HelperProcess::waitForExit (int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds (std::max (timeoutMs, 0));
    while (! reapIfExited())
    {
        int waitMs = 5;
        if (timeoutMs >= 0)
        {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - Clock::now()).count();
            if (left <= 0)
                return false;
            waitMs = (int) std::min<long long> (left, waitMs);
        }
        if (pidFd >= 0)
        {
            pollfd exited { pidFd, POLLIN, 0 };
            poll (&exited, 1, timeoutMs < 0 ? -1 : waitMs);
        }
        else
        {
            usleep ((useconds_t) waitMs * 1000);
        }
    }
    return true;
}

bool HelperProcess::kill()
{
    if (reaped)
        return false;
    return pidFd >= 0 ? sendSignal (pidFd, SIGKILL) : ::kill (pid, SIGKILL) == 0;
}

void HelperProcess::release() noexcept
{
    reaped = true;
    if (pidFd >= 0)
        close (std::exchange (pidFd, -1));
}

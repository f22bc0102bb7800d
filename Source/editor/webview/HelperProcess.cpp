#include "HelperProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// Whether /proc shows this process's own ids. A host in a process namespace of its own may see the
// /proc of the namespace around it, where the same numbers name other processes.
bool procShowsOurIds()
{
    char self[32];
    const auto length = readlink ("/proc/self", self, sizeof self - 1);
    if (length <= 0)
        return false;
    self[length] = '\0';
    return std::atoi (self) == getpid();
}

// What /proc says of when process `pid` started, in clock ticks after boot (field 22 of
// /proc/<pid>/stat). An id goes to another process only once the process that had it has been
// reaped, and ids are handed out in turn (32768 of them by default): the next process under an id
// starts clock ticks (10 ms each) later, so with its start time an id names one process.
struct StartTime
{
    enum class Answer
    {
        started,     // at `ticks`
        gone,        // no process has the id
        couldNotLook // the file could not be read: no descriptor left, /proc gone or restricted
    };
    Answer answer = Answer::couldNotLook;
    unsigned long long ticks = 0;
};

StartTime startTimeOf (pid_t pid)
{
    using Answer = StartTime::Answer;
    char path[32];
    std::snprintf (path, sizeof path, "/proc/%d/stat", (int) pid);
    const int fd = open (path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
    {
        // A missing entry means a missing process only where /proc itself is there.
        const bool noSuchProcess = (errno == ENOENT || errno == ESRCH) && access ("/proc/self/stat", F_OK) == 0;
        return { noSuchProcess ? Answer::gone : Answer::couldNotLook };
    }
    char text[1024]; // field 22 comes within the first 500 bytes
    ssize_t got;
    while ((got = read (fd, text, sizeof text - 1)) < 0 && errno == EINTR)
    {
    }
    const int readError = errno;
    close (fd);
    if (got < 0 && readError == ESRCH)
        return { Answer::gone }; // it was reaped while its file was open
    if (got <= 0)
        return { Answer::couldNotLook };
    text[got] = '\0';

    // The program's name, field 2, is in parentheses and may hold spaces and parentheses itself:
    // the fields are counted from the last closing one.
    const char* field = std::strrchr (text, ')');
    for (int number = 3; field != nullptr && number <= 22; ++number)
        field = std::strchr (field + 1, ' ');
    if (field == nullptr)
        return { Answer::couldNotLook };
    return { Answer::started, std::strtoull (field + 1, nullptr, 10) };
}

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

// fork() would copy the host's page tables, tens of milliseconds a gigabyte on the message thread,
// and leave all of the host's memory copy-on-write: the audio thread would then take a page fault
// at its first write to each page. The child instead shares the host's memory and runs on a stack
// of its own until exec, while the starting thread waits, as posix_spawn does (posix_spawn itself
// can neither mark all of the host's descriptors close-on-exec nor run a program from a memory
// file). Sharing memory, it makes raw system calls only: no sanitizer or library code that keeps
// state in the host's memory runs in it.
constexpr size_t kChildStackBytes = 64 * 1024;
constexpr size_t kKernelSigsetBytes = _NSIG / 8;

struct ChildStart
{
    int imageFd;
    const char* path;
    char* const* argv;
    char* const* envp;
    const int* inherited;
    size_t numInherited;
    int statusFd;
    sigset_t hostSignalMask;
};

// The kernel's layout of struct sigaction on x86-64, for the raw system call.
struct KernelSignalAction
{
    void (*handler) (int);
    unsigned long flags;
    void (*restorer)();
    unsigned long mask;
};

#define QUILLSCAN_UNINSTRUMENTED __attribute__ ((no_sanitize ("address", "thread", "undefined")))

// One entry of the kernel's directory listing (getdents64).
struct KernelDirectoryEntry
{
    unsigned long long inode;
    long long offset;
    unsigned short length;
    unsigned char type;
    char name[1];
};

// close_range(CLOSE_RANGE_CLOEXEC) arrived with Linux 5.11. Before, each open descriptor is marked
// on its own: those /proc lists, or without /proc every number below the descriptor limit.
QUILLSCAN_UNINSTRUMENTED void markEveryDescriptorCloseOnExecOneByOne()
{
    const int folder = (int) syscall (SYS_openat, AT_FDCWD, "/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0)
    {
        alignas (8) char entries[4096];
        for (long got; (got = syscall (SYS_getdents64, folder, entries, sizeof entries)) > 0;)
            for (long at = 0; at < got;)
            {
                const auto& entry = *reinterpret_cast<const KernelDirectoryEntry*> (entries + at);
                int fd = entry.name[0] == '.' ? -1 : 0;
                for (const char* digit = entry.name; fd >= 0 && *digit != '\0'; ++digit)
                    fd = *digit >= '0' && *digit <= '9' ? fd * 10 + (*digit - '0') : -1;
                if (fd > 2 && fd != folder)
                    syscall (SYS_fcntl, fd, F_SETFD, FD_CLOEXEC);
                at += entry.length;
            }
        syscall (SYS_close, folder);
        return;
    }

    rlimit limit {};
    if (syscall (SYS_prlimit64, 0, RLIMIT_NOFILE, nullptr, &limit) != 0)
        return;
    for (rlim_t fd = 3; fd < limit.rlim_cur; ++fd)
        syscall (SYS_fcntl, (int) fd, F_SETFD, FD_CLOEXEC);
}

// A host's handler running in the child would run on the host's memory: until exec, signals go
// to their default action (exec resets handled signals anyway; ignored ones stay ignored).
QUILLSCAN_UNINSTRUMENTED void resetSignalHandlersInChild()
{
    for (int signal = 1; signal < _NSIG; ++signal)
    {
        KernelSignalAction current {};
        if (syscall (SYS_rt_sigaction, signal, nullptr, &current, kKernelSigsetBytes) != 0)
            continue;
        if (current.handler == SIG_DFL || current.handler == SIG_IGN)
            continue;
        KernelSignalAction byDefault {};
        byDefault.handler = SIG_DFL;
        syscall (SYS_rt_sigaction, signal, &byDefault, nullptr, kKernelSigsetBytes);
    }
}

// A failed exec ends with the exit system call: exit() would run the host's exit handlers and
// flush a copy of its buffered output.
QUILLSCAN_UNINSTRUMENTED int runChild (void* argument)
{
    const auto& start = *static_cast<const ChildStart*> (argument);
    resetSignalHandlersInChild();
    syscall (SYS_rt_sigprocmask, SIG_SETMASK, &start.hostSignalMask, nullptr, kKernelSigsetBytes);

    // Every descriptor of the host's closes at exec, whether or not the host asked for it.
    if (syscall (SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC) != 0)
        markEveryDescriptorCloseOnExecOneByOne();
    for (size_t i = 0; i < start.numInherited; ++i)
        syscall (SYS_fcntl, start.inherited[i], F_SETFD, 0);

    if (start.imageFd >= 0)
        syscall (SYS_execveat, start.imageFd, "", start.argv, start.envp, AT_EMPTY_PATH);
    else
        syscall (SYS_execve, start.path, start.argv, start.envp);

    const int error = errno;
    syscall (SYS_write, start.statusFd, &error, sizeof error);
    for (;;)
        syscall (SYS_exit_group, 127);
}

// Starts the child and returns once it has called exec or ended (the kernel holds the starting
// thread until then); -1 with errno when it could not be started.
pid_t startChild (ChildStart& start)
{
    void* stack = mmap (nullptr, kChildStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (stack == MAP_FAILED)
        return -1;

    // Blocked until the child has reset its handlers, so that none of the host's runs in it.
    sigset_t all;
    sigfillset (&all);
    pthread_sigmask (SIG_BLOCK, &all, &start.hostSignalMask);
    const pid_t child = clone (runChild, static_cast<char*> (stack) + kChildStackBytes, CLONE_VM | CLONE_VFORK | SIGCHLD, &start);
    const int error = errno;
    pthread_sigmask (SIG_SETMASK, &start.hostSignalMask, nullptr);
    munmap (stack, kChildStackBytes);
    errno = error;
    return child;
}
} // namespace

std::optional<HelperProcess> HelperProcess::start (const Program& program, const std::vector<std::string>& arguments,
                                                   const std::vector<int>& inherited, int& error)
{
    // Everything the child reads is prepared before it starts.
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back (const_cast<char*> (argument.c_str()));
    argv.push_back (nullptr);

    if (program.image != nullptr)
    {
        const ScopedDescriptor image (openMemoryImage (program.image, program.imageSize));
        std::optional<HelperProcess> started;
        if (image.get() >= 0)
            started = run (image.get(), {}, argv.data(), inherited, error);
        else
            error = errno;
        // A system that runs no program from memory (vm.memfd_noexec = 2, a security module) may
        // still run the program's file.
        if (started.has_value() || program.path.empty())
            return started;
    }
    return run (-1, program.path, argv.data(), inherited, error);
}

std::optional<HelperProcess> HelperProcess::run (int imageFd, const std::string& path, char* const* argv,
                                                 const std::vector<int>& inherited, int& error)
{
    // Tells the parent why exec failed. By the time the child lets the starting thread go on, it has
    // either called exec or written its error and ended: the answer is in the pipe already. Nobody
    // waits for the pipe's end of file, which a host thread that forks meanwhile would hold off
    // for as long as its child keeps the copy of the write end it got.
    int status[2];
    if (pipe2 (status, O_CLOEXEC | O_NONBLOCK) != 0)
    {
        error = errno;
        return std::nullopt;
    }
    const ScopedDescriptor statusReader (status[0]);

    ChildStart start { imageFd, path.c_str(), argv, environ, inherited.data(), inherited.size(), status[1], {} };
    const pid_t child = startChild (start);
    const int startError = errno;
    close (status[1]);
    if (child < 0)
    {
        error = startError;
        return std::nullopt;
    }

    // Without a pidfd (kernels before 5.3, or no descriptor left) the plain id serves, with the
    // start time that proves it is still the child's. The child cannot have been reaped yet: it has
    // called exec and runs, or it waits as a zombie for its failure to be read below. (Unless exec
    // failed, a host that reaps its own children reaped it in these few microseconds, and its id
    // went to a process started meanwhile: not before every other id has been used.)
    HelperProcess process (child, openPidFd (child));
    if (process.pidFd < 0 && procShowsOurIds())
        if (const auto started = startTimeOf (child); started.answer == StartTime::Answer::started)
            process.startTime = started.ticks;

    int childError = 0;
    ssize_t got;
    while ((got = read (statusReader.get(), &childError, sizeof childError)) < 0 && errno == EINTR)
    {
    }
    if (got == (ssize_t) sizeof childError)
    {
        process.reapReportedFailure();
        error = childError;
        return std::nullopt;
    }
    return process;
}

HelperProcess::HelperProcess (pid_t processId, int processFd) noexcept : pid (processId), pidFd (processFd), reaped (false) {}

HelperProcess::HelperProcess (HelperProcess&& other) noexcept
    : pid (std::exchange (other.pid, 0)), pidFd (std::exchange (other.pidFd, -1)), waitsThroughPidFd (other.waitsThroughPidFd),
      reaped (std::exchange (other.reaped, true)), startTime (other.startTime)
{
}

HelperProcess& HelperProcess::operator= (HelperProcess&& other) noexcept
{
    std::swap (pid, other.pid);
    std::swap (pidFd, other.pidFd);
    std::swap (waitsThroughPidFd, other.waitsThroughPidFd);
    std::swap (reaped, other.reaped);
    std::swap (startTime, other.startTime);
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
    if (pidFd < 0 || ! waitsThroughPidFd)
        return reapThroughId();

    siginfo_t info {};
    int result;
    do
        result = waitid (P_PIDFD, (id_t) pidFd, &info, WEXITED | WNOHANG);
    while (result != 0 && errno == EINTR);

    // Kernels before 5.4 give pidfds but cannot wait through them: the plain id serves.
    if (result != 0 && errno != ECHILD)
    {
        waitsThroughPidFd = false;
        return reapThroughId();
    }

    if (result == 0 && info.si_pid == 0)
        return false; // still running

    // Reaped now, or already gone: a host that ignores SIGCHLD has its children reaped by the
    // kernel, and one that reaps its own children may have reaped it.
    release();
    return true;
}

void HelperProcess::reapReportedFailure()
{
    // It has written why it failed and called _exit. Unless a host that reaps its own children
    // reaped it in these microseconds (and then no child has the id), the id is still its own:
    // every other id would have to be used before the id could go to another process. So it is
    // waited for without asking /proc, which the host out of descriptors could not read.
    if (pidFd >= 0)
    {
        waitForExit (-1);
        return;
    }
    siginfo_t info {};
    while (waitid (P_PID, (id_t) pid, &info, WEXITED) != 0 && errno == EINTR)
    {
    }
    release();
}

bool HelperProcess::reapThroughId()
{
    // Looks first, leaving the child to be waited for: the id may name another child by now.
    siginfo_t info {};
    int result;
    do
        result = waitid (P_PID, (id_t) pid, &info, WEXITED | WNOHANG | WNOWAIT);
    while (result != 0 && errno == EINTR);

    // No child has the id (it was reaped by the kernel, for a host that ignores SIGCHLD, or by the
    // host): this process is gone.
    if (result != 0)
    {
        release();
        return true;
    }
    switch (whoHasTheId())
    {
        case IdHolder::another: // the host reaped this one, and the id went on
            release();
            return true;
        case IdHolder::unknown: // looked at again later: neither reaped nor given up
            return false;
        case IdHolder::thisProcess: break;
    }
    if (info.si_pid == 0)
        return false; // still running

    do
        result = waitid (P_PID, (id_t) pid, &info, WEXITED | WNOHANG);
    while (result != 0 && errno == EINTR);
    release();
    return true;
}

HelperProcess::IdHolder HelperProcess::whoHasTheId() const
{
    // A pidfd still names the process after the host has reaped it, and then finds no one.
    if (pidFd >= 0)
        return sendSignal (pidFd, 0) || errno != ESRCH ? IdHolder::thisProcess : IdHolder::another;
    // Without /proc (or with one of another namespace's) nothing can prove it, ever.
    if (startTime == 0)
        return IdHolder::unknown;
    const auto started = startTimeOf (pid);
    switch (started.answer)
    {
        case StartTime::Answer::started: return started.ticks == startTime ? IdHolder::thisProcess : IdHolder::another;
        case StartTime::Answer::gone: return IdHolder::another;
        case StartTime::Answer::couldNotLook: break;
    }
    return IdHolder::unknown;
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
    if (pidFd >= 0)
        return sendSignal (pidFd, SIGKILL);
    // Between the proof and the signal the process could still end, be reaped by the host and its
    // id go to a process started in that instant: not before every other id has been used.
    switch (whoHasTheId())
    {
        case IdHolder::another: release(); return false;
        case IdHolder::unknown: return false; // nothing sent: asked again later
        case IdHolder::thisProcess: break;
    }
    return ::kill (pid, SIGKILL) == 0;
}

void HelperProcess::release() noexcept
{
    reaped = true;
    if (pidFd >= 0)
        close (std::exchange (pidFd, -1));
}

// The web view helper's process: run from memory with exactly the descriptors it is handed, a
// start that leaves the host's memory writable and waits for no other child of the host's, a
// failed start that leaves the host's buffered output and exit handlers alone, and a process that
// is reaped once and never signalled after, on old kernels and hardened systems too.

#include "editor/webview/HelperProcess.h"
#include "support/RefusedSystemCalls.h"
#include "support/ScopedTempFolder.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
juce::MemoryBlock probeImage()
{
    juce::MemoryBlock image;
    juce::File (QUILLSCAN_HELPER_PROBE).loadFileAsData (image);
    return image;
}

// Reads until the other side stops writing.
std::string readAll (int fd)
{
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = read (fd, buffer, sizeof buffer)) > 0;)
        text.append (buffer, (size_t) got);
    return text;
}

struct SocketPair
{
    SocketPair() { EXPECT_EQ (socketpair (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0); }
    ~SocketPair()
    {
        closeOurs();
        closeTheirs();
    }
    void closeOurs()
    {
        if (ends[0] >= 0)
            close (std::exchange (ends[0], -1));
    }
    void closeTheirs()
    {
        if (ends[1] >= 0)
            close (std::exchange (ends[1], -1));
    }
    int ours() const { return ends[0]; }
    int theirs() const { return ends[1]; }

    int ends[2] { -1, -1 };
};

std::optional<HelperProcess> startProbe (const juce::MemoryBlock& image, const SocketPair& channel, int& error)
{
    return HelperProcess::start ({ static_cast<const unsigned char*> (image.getData()), image.getSize(), {} },
                                 { "Quillscan_WebView", std::to_string (channel.theirs()) }, { channel.theirs() }, error);
}
} // namespace

// Also on the systems the host may run on: kernels without close_range(CLOSE_RANGE_CLOEXEC)
// (before 5.11), kernels that hand out pidfds but cannot wait through them (5.3), and systems
// that run no program from memory (vm.memfd_noexec = 2, security modules), where the program's
// file runs instead.
TEST (HelperProcess, RunsWithOnlyTheDescriptorsItIsHandedAndIsReapedOnce)
{
    const auto image = probeImage();
    ASSERT_GT (image.getSize(), 0u);
    const struct System
    {
        const char* what;
        std::vector<RefusedSystemCall> refused;
    } systems[] = {
        { "a current kernel", {} },
        { "a kernel before 5.9", { { SYS_close_range, ENOSYS } } },
        { "a kernel 5.9 or 5.10", { { SYS_close_range, EINVAL, 2, CLOSE_RANGE_CLOEXEC } } },
        { "a kernel 5.3", { { SYS_waitid, EINVAL, 0, 0, P_PIDFD } } },
        { "a system that runs no program from memory", { { SYS_memfd_create, EACCES } } },
    };

    for (const auto& system : systems)
    {
        SCOPED_TRACE (system.what);
        ScopedTempFolder temporaryFolder;
        const auto previousTmpdir = juce::SystemStats::getEnvironmentVariable ("TMPDIR", {});
        setenv ("TMPDIR", temporaryFolder.get().getFullPathName().toRawUTF8(), 1);

        // Descriptors of the host's that nobody marked close-on-exec, as hosts leave them: the
        // helper's report of what it has open must not list them.
        int hostsPipe[2];
        ASSERT_EQ (pipe (hostsPipe), 0);

        const auto ran = runWithSystemCallsRefused (
            system.refused,
            [&]
            {
                SocketPair channel;
                const auto handed = juce::String (channel.theirs());
                int error = 0;
                auto helper = HelperProcess::start (
                    { static_cast<const unsigned char*> (image.getData()), image.getSize(), QUILLSCAN_HELPER_PROBE },
                    { "Quillscan_WebView", handed.toStdString() }, { channel.theirs() }, error);
                ASSERT_TRUE (helper.has_value()) << std::strerror (error);
                channel.closeTheirs();
                EXPECT_FALSE (helper->reapIfExited()) << "it runs until its channel closes";

                const auto report = juce::StringArray::fromLines (juce::String (readAll (channel.ours())).trim());
                EXPECT_EQ (report.joinIntoString ("|"), "arg Quillscan_WebView|arg " + handed + "|fd 0|fd 1|fd 2|fd " + handed);

                // Closing the channel ends it; it is reaped once, and never signalled after that.
                channel.closeOurs();
                EXPECT_TRUE (helper->waitForExit (10000));
                EXPECT_TRUE (helper->isReaped());
                EXPECT_FALSE (helper->kill());
            });
        setenv ("TMPDIR", previousTmpdir.toRawUTF8(), 1);
        close (hostsPipe[0]);
        close (hostsPipe[1]);
        EXPECT_TRUE (ran) << "this kernel cannot refuse system calls to a thread (seccomp)";
        // Nothing was written to the temporary folder to be run from there.
        EXPECT_EQ (temporaryFolder.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    }
}

TEST (HelperProcess, KillsAHelperThatDoesNotEndAndReapsItOnce)
{
    const auto image = probeImage();
    SocketPair channel;
    int error = 0;
    auto helper = startProbe (image, channel, error);
    ASSERT_TRUE (helper.has_value()) << std::strerror (error);

    EXPECT_FALSE (helper->reapIfExited());
    EXPECT_FALSE (helper->waitForExit (100)); // it waits for its channel, which stays open
    EXPECT_TRUE (helper->kill());
    EXPECT_TRUE (helper->waitForExit (10000));
    EXPECT_FALSE (helper->kill());
}

// Hosts fork on threads of their own whenever they like (crash reporters, sandboxes, script
// runners), and a child that has not called exec yet, or never does, keeps a copy of every
// descriptor the host had open at that moment, a starting helper's included. A start waits for
// no such child: the starts below end while every child forked meanwhile still lives.
TEST (HelperProcess, StartingOneWaitsForNoChildThatAnotherThreadForkedMeanwhile)
{
    const auto image = probeImage();
    std::atomic<bool> starting { true };
    std::mutex forkedLock;
    std::vector<pid_t> forked; // 0 once reaped
    std::thread forker (
        [&]
        {
            while (starting.load())
            {
                {
                    const std::scoped_lock lock (forkedLock);
                    if (forked.size() >= 1000)
                        break;
                }
                const pid_t child = fork();
                if (child == 0)
                {
                    // Alive until the test kills it, or until a start that waits for it has
                    // waited long enough to fail the test instead of hanging it.
                    alarm (120);
                    for (;;)
                        pause();
                }
                if (child > 0)
                {
                    const std::scoped_lock lock (forkedLock);
                    forked.push_back (child);
                }
                std::this_thread::sleep_for (std::chrono::microseconds (300));
            }
        });
    const auto forkedSoFar = [&]
    {
        const std::scoped_lock lock (forkedLock);
        return forked.size();
    };
    // How many children forked so far have ended (and are reaped now).
    const auto endedSoFar = [&]
    {
        const std::scoped_lock lock (forkedLock);
        int ended = 0;
        for (auto& child : forked)
            if (child != 0 && waitpid (child, nullptr, WNOHANG) == child)
            {
                child = 0;
                ++ended;
            }
        return ended;
    };

    // A fixed amount of work, not a fixed time: at least 100 starts, and more until the other
    // thread has forked 20 children meanwhile (a loaded machine may give it few turns). A start
    // that waited for a child to end ends the run.
    int started = 0, ended = 0, error = 0;
    bool allStarted = true;
    while ((started < 100 || forkedSoFar() < 20) && started < 5000 && ended == 0)
    {
        SocketPair channel;
        auto helper = startProbe (image, channel, error);
        if (! helper.has_value())
        {
            allStarted = false;
            break;
        }
        ++started;
        helper->kill();
        helper->waitForExit (10000);
        ended += endedSoFar();
    }
    starting = false;
    forker.join();
    ended += endedSoFar();

    for (const auto child : forked)
        if (child != 0)
        {
            kill (child, SIGKILL);
            waitpid (child, nullptr, 0);
        }
    EXPECT_TRUE (allStarted) << std::strerror (error);
    EXPECT_GE (started, 100);
    EXPECT_GE (forked.size(), 20u);
    EXPECT_EQ (ended, 0) << "a start waited for a child forked meanwhile to end";
}

long pageFaultsOfThisThread()
{
    rusage usage {};
    getrusage (RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

// A helper started as a copy of the host (fork) leaves every page of the host's memory
// write-protected: the host's next write to each one faults, an audio thread's included.
TEST (HelperProcess, StartingOneLeavesTheHostsMemoryWritable)
{
    const auto image = probeImage();
    const size_t pageSize = (size_t) sysconf (_SC_PAGESIZE);
    std::vector<unsigned char> hostMemory (4096 * pageSize, 1);
    const auto numPages = hostMemory.size() / pageSize;

    SocketPair channel;
    int error = 0;
    auto helper = startProbe (image, channel, error);
    ASSERT_TRUE (helper.has_value()) << std::strerror (error);

    const auto faultsBefore = pageFaultsOfThisThread();
    for (size_t page = 0; page < numPages; ++page)
        hostMemory[page * pageSize] = 2;
    EXPECT_LT (pageFaultsOfThisThread() - faultsBefore, (long) numPages / 10);

    channel.closeOurs();
    EXPECT_TRUE (helper->waitForExit (10000));
}

// A host that ignores SIGCHLD has its children reaped by the kernel: the helper is gone all the same.
TEST (HelperProcess, EndsInAHostThatIgnoresItsChildren)
{
    const auto image = probeImage();
    const auto previous = signal (SIGCHLD, SIG_IGN);
    {
        SocketPair channel;
        int error = 0;
        auto helper = startProbe (image, channel, error);
        ASSERT_TRUE (helper.has_value()) << std::strerror (error);
        channel.closeOurs();
        EXPECT_TRUE (helper->waitForExit (10000));
        EXPECT_FALSE (helper->kill());
    }
    signal (SIGCHLD, previous);
}

// A child whose exec fails must not go on as a copy of the host: exit() there would run the host's
// exit handlers and write out its buffered output a second time.
TEST (HelperProcess, AProgramThatCannotRunIsReportedAndLeavesTheHostsBuffersAlone)
{
    const unsigned char notAProgram[] = "this is not an executable";
    const struct Case
    {
        const char* what;
        HelperProcess::Program program;
        int error;
    } cases[] = {
        { "bytes that are no program", { notAProgram, sizeof notAProgram, {} }, ENOEXEC },
        { "a path to nothing", { nullptr, 0, "/nonexistent/Quillscan_WebView" }, ENOENT },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        int output[2];
        ASSERT_EQ (pipe (output), 0);
        auto* buffered = fdopen (output[1], "w");
        ASSERT_NE (buffered, nullptr);
        setvbuf (buffered, nullptr, _IOFBF, 4096);
        std::fputs ("written once", buffered); // still in the buffer when the child starts

        int error = 0;
        EXPECT_FALSE (HelperProcess::start (c.program, { "Quillscan_WebView" }, {}, error).has_value());
        EXPECT_EQ (error, c.error);

        std::fclose (buffered);
        EXPECT_EQ (readAll (output[0]), "written once");
        close (output[0]);
    }
}

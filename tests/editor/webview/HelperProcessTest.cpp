// The web view helper's process: run from memory with exactly the descriptors it is handed, a
// start that leaves the host's memory writable and waits for no other child of the host's, a
// failed start that leaves the host's buffered output and exit handlers alone, and a process that
// is reaped once and never signalled after, on old kernels and hardened systems too; nor is the
// child of the host's that took its id once the host reaped it. Without pidfds, a helper whose id
// /proc cannot tell for a while is signalled once it can, and one whose id can never be proved is
// left alone.

#include "editor/webview/HelperProcess.h"
#include "support/ProcessTree.h"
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
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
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
// As on kernels before 5.3. Nothing when this kernel cannot refuse system calls to a thread.
std::optional<HelperProcess> startProbeWithoutPidFds (const SocketPair& channel)
{
    const auto image = probeImage();
    std::optional<HelperProcess> helper;
    runWithSystemCallsRefused ({ { SYS_pidfd_open, ENOSYS } },
                               [&]
                               {
                                   int error = 0;
                                   helper = startProbe (image, channel, error);
                               });
    return helper;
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

namespace
{
const char* const kIdTakenVariable = "QUILLSCAN_HELPER_ID_TAKEN";

// When process `pid` started, in clock ticks: field 22 of /proc/<pid>/stat, the 20th after the
// parenthesised program name.
std::string startTimeOf (pid_t pid)
{
    std::string stat;
    if (auto* file = std::fopen (("/proc/" + std::to_string (pid) + "/stat").c_str(), "re"))
    {
        char buffer[1024];
        stat.assign (buffer, std::fread (buffer, 1, sizeof buffer, file));
        std::fclose (file);
    }
    const auto fields =
        juce::StringArray::fromTokens (juce::String (stat).fromLastOccurrenceOf (")", false, false).trim(), " ", "");
    return fields[19].toStdString();
}

// Starts a child that ends at once (`ends`) or waits until killed, under process id `wanted`
// (the namespace's last id is set just below it), or returns -1 after some tries: a thread
// started meanwhile may take the id first. The child starts in a later clock tick than
// `startedAfter`: two processes that had one id within the same tick (10 ms) look the same in
// /proc, which an id that comes round by itself, after every other id has been used, never does.
pid_t forkUnderId (pid_t wanted, bool ends, const std::string& startedAfter)
{
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const auto last = std::to_string (wanted - 1);
        const int setting = open ("/proc/sys/kernel/ns_last_pid", O_WRONLY | O_CLOEXEC);
        const bool set = setting >= 0 && write (setting, last.data(), last.size()) == (ssize_t) last.size();
        if (setting >= 0)
            close (setting);
        if (! set)
            return -1;
        const pid_t child = fork();
        if (child == 0)
        {
            if (ends)
                _exit (42);
            alarm (120); // so that a test that fails to end it does not leave it behind
            for (;;)
                pause();
        }
        if (child < 0 || (child == wanted && startTimeOf (child) != startedAfter))
            return child;
        ::kill (child, SIGKILL);
        waitpid (child, nullptr, 0);
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    return -1;
}

// Runs one test of this program as the first process of a process namespace of its own, with
// `variable` set, so that it runs there and nowhere else; /proc is the namespace's own with
// `ownProc`, else the one around it. Skips where the machine gives no namespace.
void runAsTheFirstProcessOfANamespace (const char* variable, const char* test, bool ownProc)
{
    if (geteuid() != 0 || std::system ("unshare --pid --fork --mount-proc true > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs root, for a process namespace of its own (CI runs as root)";

    juce::StringArray command { "unshare", "--pid", "--fork" };
    if (ownProc)
        command.add ("--mount-proc");
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    command.addArray ({ "env", juce::String (variable) + "=1", self.getFullPathName(), juce::String ("--gtest_filter=") + test });
    juce::ChildProcess child;
    ASSERT_TRUE (child.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
    // Read once it has ended: a signal can cut a read short, which JUCE's reader takes for the end.
    ASSERT_TRUE (child.waitForProcessToFinish (120000));
    const auto output = child.readAllProcessOutput();
    if (output.contains ("[  SKIPPED ]"))
        GTEST_SKIP() << output;
    EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
    EXPECT_EQ (child.getExitCode(), 0u) << output;
}

const char* const kWithoutProcVariable = "QUILLSCAN_HELPER_WITHOUT_PROC";
} // namespace

// Run by LeavesAHelperWhoseIdCanNeverBeProvedAlone below.
TEST (HelperProcessInANamespace, LeavesAHelperWhoseIdCanNeverBeProvedAlone)
{
    if (std::getenv (kWithoutProcVariable) == nullptr)
        GTEST_SKIP() << "run by HelperProcess.LeavesAHelperWhoseIdCanNeverBeProvedAlone";
    if (getpid() != 1)
        GTEST_SKIP() << "needs a process namespace of its own";

    SocketPair channel;
    auto helper = startProbeWithoutPidFds (channel);
    ASSERT_TRUE (helper.has_value()) << "this kernel cannot refuse system calls to a thread (seccomp)";
    EXPECT_FALSE (helper->canProveItsId());
    const pid_t id = helper->getPid();
    ASSERT_EQ (kill (id, SIGSTOP), 0);
    channel.closeOurs();
    {
        HelperReaperThread reaper;
        reaper.adopt (std::move (*helper));
        std::this_thread::sleep_for (HelperReaperThread::kGrace + std::chrono::seconds (1));
    }
    helper.reset();

    siginfo_t state {};
    EXPECT_EQ (waitid (P_PID, (id_t) id, &state, WEXITED | WNOHANG | WNOWAIT), 0) << "it was reaped";
    EXPECT_EQ (state.si_pid, 0) << "it was killed";
    kill (id, SIGKILL);
    waitpid (id, nullptr, 0);
}

// Run in a process namespace of its own by the next test, as its first process: there the next
// process id can be chosen, as it comes round by itself in a long session.
TEST (HelperProcessInANamespace, NeverTouchesTheChildThatTookTheIdOfAHelperTheHostReaped)
{
    if (std::getenv (kIdTakenVariable) == nullptr)
        GTEST_SKIP() << "run by NeverSignalsNorReapsTheChildThatTookTheIdOfAHelperTheHostReaped";
    if (getpid() != 1 || access ("/proc/sys/kernel/ns_last_pid", W_OK) != 0)
        GTEST_SKIP() << "needs a process namespace of its own whose next process id it can set";

    const auto image = probeImage();
    const struct Case
    {
        const char* what;
        bool otherEnds; // the other child has ended, and waits to be reaped by its parent
        std::function<void (std::optional<HelperProcess>&)> touch;
    } cases[] = {
        { "kill()", false, [] (auto& helper) { EXPECT_FALSE (helper->kill()); } },
        { "reapIfExited(), the other child running", false, [] (auto& helper) { EXPECT_TRUE (helper->reapIfExited()); } },
        { "reapIfExited(), the other child ended", true, [] (auto& helper) { EXPECT_TRUE (helper->reapIfExited()); } },
        { "the destructor, the other child running", false, [] (auto& helper) { helper.reset(); } },
        { "the destructor, the other child ended", true, [] (auto& helper) { helper.reset(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto ran = runWithSystemCallsRefused (
            { { SYS_pidfd_open, ENOSYS } }, // as on kernels before 5.3
            [&]
            {
                SocketPair channel;
                int error = 0;
                auto helper = startProbe (image, channel, error);
                ASSERT_TRUE (helper.has_value()) << std::strerror (error);
                const pid_t id = helper->getPid();
                const auto started = startTimeOf (id);
                ASSERT_FALSE (started.empty());

                // The helper ends, and the host, which reaps its own children, reaps it.
                channel.closeOurs();
                ASSERT_EQ (waitpid (id, nullptr, 0), id);

                const pid_t other = forkUnderId (id, c.otherEnds, started);
                ASSERT_EQ (other, id) << "could not start a child under the helper's id";
                siginfo_t ended {};
                if (c.otherEnds)
                {
                    ASSERT_EQ (waitid (P_PID, (id_t) other, &ended, WEXITED | WNOWAIT), 0);
                }

                c.touch (helper);
                helper.reset();

                int status = 0;
                if (c.otherEnds)
                {
                    EXPECT_EQ (waitpid (other, &status, WNOHANG), other) << "the other child was reaped";
                    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 42);
                }
                else
                {
                    EXPECT_EQ (waitpid (other, &status, WNOHANG), 0) << "the other child was signalled or reaped";
                    ::kill (other, SIGTERM);
                    waitpid (other, &status, 0);
                }
            });
        EXPECT_TRUE (ran) << "this kernel cannot refuse system calls to a thread (seccomp)";
    }
}

// A host that reaps its own children (waitpid (-1) in its SIGCHLD handler) may reap the helper; its
// id then goes to the next process started, in a long session another child of the host's. Without
// a pidfd, which names one process only, neither a signal nor a wait may reach that child.
TEST (HelperProcess, NeverSignalsNorReapsTheChildThatTookTheIdOfAHelperTheHostReaped)
{
    if (std::getenv (kIdTakenVariable) == nullptr)
        runAsTheFirstProcessOfANamespace (
            kIdTakenVariable, "HelperProcessInANamespace.NeverTouchesTheChildThatTookTheIdOfAHelperTheHostReaped", true);
}

// Without pidfds and without a /proc of the host's own (in a process namespace that sees the
// /proc around it, whose numbers name other processes), nothing can prove that an id is still the
// helper's: the reaper neither signals nor reaps it, whatever it costs.
TEST (HelperProcess, LeavesAHelperWhoseIdCanNeverBeProvedAlone)
{
    if (std::getenv (kWithoutProcVariable) == nullptr)
        runAsTheFirstProcessOfANamespace (kWithoutProcVariable,
                                          "HelperProcessInANamespace.LeavesAHelperWhoseIdCanNeverBeProvedAlone", false);
}

// A host need not run the plug-in's messages once its last editor has closed: the helpers of
// closed editors are reaped on the reaper's own thread, which nothing here drives. One that ends
// is reaped; one that does not (stopped here) is killed after the grace period and reaped; and
// what is left when the reaper goes (at JUCE's shutdown, before the module may be unloaded) is
// killed and reaped before its destructor returns. With pidfds, and without.
TEST (HelperProcess, AHelperHandedToTheReaperIsReapedWithoutTheMessageThread)
{
    const auto image = probeImage();
    const std::vector<RefusedSystemCall> withoutPidFds { { SYS_pidfd_open, ENOSYS } };
    const struct Case
    {
        const char* what;
        std::vector<RefusedSystemCall> refused;
        bool stopped;
        bool reaperGoesAtOnce;
    } cases[] = {
        { "it ends", {}, false, false },
        { "it is stopped", {}, true, false },
        { "it is stopped, and the reaper goes", {}, true, true },
        { "it ends, without pidfds", withoutPidFds, false, false },
        { "it is stopped, without pidfds", withoutPidFds, true, false },
        { "it is stopped, and the reaper goes, without pidfds", withoutPidFds, true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SocketPair channel;
        std::optional<HelperProcess> helper;
        ASSERT_TRUE (runWithSystemCallsRefused (c.refused,
                                                [&]
                                                {
                                                    int error = 0;
                                                    helper = startProbe (image, channel, error);
                                                }));
        ASSERT_TRUE (helper.has_value());
        EXPECT_EQ (helper->getPidFd() >= 0, c.refused.empty());

        // This test's own pidfd for the helper: once the helper is reaped, it finds no one.
        const pid_t id = helper->getPid();
        const int watch = (int) syscall (SYS_pidfd_open, id, 0u);
        ASSERT_GE (watch, 0) << std::strerror (errno);
        const auto isReaped = [watch] { return syscall (SYS_pidfd_send_signal, watch, 0, nullptr, 0u) != 0 && errno == ESRCH; };

        if (c.stopped)
        {
            ASSERT_EQ (kill (id, SIGSTOP), 0);
            siginfo_t stopped {};
            ASSERT_EQ (waitid (P_PID, (id_t) id, &stopped, WSTOPPED | WNOWAIT), 0);
        }
        channel.closeOurs();

        auto reaper = std::make_unique<HelperReaperThread>();
        reaper->adopt (std::move (*helper));
        if (c.reaperGoesAtOnce)
        {
            reaper.reset();
            EXPECT_TRUE (isReaped());
        }
        else
        {
            // The grace period is two seconds: this waits much longer, for a loaded machine.
            EXPECT_TRUE (processTree::waitFor (isReaped, 30000));
        }
        reaper.reset();
        close (watch);
    }
}

// Without pidfds, the reaper proves a helper's id by its start time in /proc, which a host at its
// descriptor limit cannot read. Not being able to look is no answer: the stopped helper of a closed
// editor is neither signalled nor given up while the host has no descriptor left, and once it has
// again, it is killed and reaped, and nothing is left.
TEST (HelperProcess, AHelperWhoseIdCannotBeProvedForAWhileIsKilledOnceItCanBe)
{
    SocketPair channel;
    auto helper = startProbeWithoutPidFds (channel);
    ASSERT_TRUE (helper.has_value()) << "this kernel cannot refuse system calls to a thread (seccomp)";
    ASSERT_EQ (helper->getPidFd(), -1);
    ASSERT_TRUE (helper->canProveItsId());

    const pid_t id = helper->getPid();
    const int watch = (int) syscall (SYS_pidfd_open, id, 0u);
    ASSERT_GE (watch, 0) << std::strerror (errno);
    const auto isReaped = [watch] { return syscall (SYS_pidfd_send_signal, watch, 0, nullptr, 0u) != 0 && errno == ESRCH; };
    ASSERT_EQ (kill (id, SIGSTOP), 0);
    siginfo_t stopped {};
    ASSERT_EQ (waitid (P_PID, (id_t) id, &stopped, WSTOPPED | WNOWAIT), 0);
    channel.closeOurs();

    HelperReaperThread reaper;
    reaper.adopt (std::move (*helper));

    // No descriptor can be opened for longer than the grace period (this test has a process of
    // its own: ctest runs each test alone).
    rlimit limit {};
    ASSERT_EQ (getrlimit (RLIMIT_NOFILE, &limit), 0);
    rlimit none = limit;
    none.rlim_cur = 0;
    ASSERT_EQ (setrlimit (RLIMIT_NOFILE, &none), 0);
    std::this_thread::sleep_for (HelperReaperThread::kGrace + std::chrono::seconds (1));
    const bool reapedWithoutProof = isReaped();
    ASSERT_EQ (setrlimit (RLIMIT_NOFILE, &limit), 0);
    EXPECT_FALSE (reapedWithoutProof);

    // The grace period is two seconds: this waits much longer, for a loaded machine.
    EXPECT_TRUE (processTree::waitFor (isReaped, 30000)) << "the stopped helper was given up";
    syscall (SYS_pidfd_send_signal, watch, SIGKILL, nullptr, 0u); // a helper given up holds ctest's output open
    close (watch);
}

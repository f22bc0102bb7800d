#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// One run of the web view's helper program: the child process in which the editor's page lives.
//
// The program runs from its bytes in memory (a sealed memory file), so no executable is written to
// the temporary folder: none is left behind when the host is killed, and a temporary folder
// mounted noexec does not matter. Where the system runs no program from memory, its file runs. The child gets exactly the
// descriptors it is handed; everything else the host has open is closed in it, so a helper never keeps the host's files, sockets
// or another editor's channel open. The child shares the host's memory until exec instead of copying it, so starting a helper
// neither holds up the starting thread in proportion to the host's size nor leaves the host's memory to fault on its next write
// (the audio thread's included). Until exec the child only makes system calls, and it ends at once when exec fails: it never runs
// the host's exit handlers nor flushes the host's buffered output a second time.
//
// The process is reaped exactly once and never signalled after that: by then its id may belong to
// another process. Signals and waits go through a pidfd, which names this process and no other.
// Without one (kernels before 5.3, or no descriptor left) the id serves, and a host that reaps its
// own children (waitpid (-1) in a SIGCHLD handler) may reap the helper first: its id then goes to
// the next process started, another child of the host's among them. So before each signal and
// each wait that reaps, the id is proved to name the helper still, by the start time that /proc
// gave for it when it started; one that no longer does is taken for gone, and left alone. When
// /proc cannot be read at that moment (no descriptor left), nothing is sent nor reaped, and the
// owner asks again later. Where it could not tell the start time at all (no /proc of the host's
// own), the id can never be proved: the process is then never signalled nor reaped by its id.
class HelperProcess
{
public:
    struct Program
    {
        // The executable's bytes, run from memory. The executable at `path` runs when there are
        // none, or when they cannot run.
        const unsigned char* image = nullptr;
        size_t imageSize = 0;
        std::string path;
    };

    // Starts `program` with `arguments` (argv[0] first). The descriptors in `inherited` stay open
    // in the child under the same numbers. Returns nothing when the program could not be run, with
    // the reason as an errno value in `error`.
    static std::optional<HelperProcess> start (const Program& program, const std::vector<std::string>& arguments,
                                               const std::vector<int>& inherited, int& error);

    HelperProcess (HelperProcess&& other) noexcept;
    HelperProcess& operator= (HelperProcess&& other) noexcept;
    HelperProcess (const HelperProcess&) = delete;
    HelperProcess& operator= (const HelperProcess&) = delete;
    // Kills and reaps a process still running, waiting up to half a second: owners that must not
    // wait hand the process on (see HelperReaper) instead of destroying it.
    ~HelperProcess();

    pid_t getPid() const noexcept { return pid; }
    // Readable once the process has ended (its pidfd); -1 without one, when only reapIfExited() tells.
    int getPidFd() const noexcept { return pidFd; }
    // True once the process is reaped, by this object or by someone else (the kernel for a host
    // that ignores SIGCHLD, a host that reaps its own children): either way it is no longer to be
    // waited for nor signalled.
    bool isReaped() const noexcept { return reaped; }

    // Whether its id can be told from another process's, when it has to be: false only without a
    // pidfd and without a start time from /proc. Such a process is never signalled nor reaped.
    bool canProveItsId() const noexcept { return pidFd >= 0 || startTime != 0; }

    // Reaps the process if it has ended; never blocks. True once it is reaped, or known to have
    // been reaped by someone else.
    bool reapIfExited();
    // Waits up to `timeoutMs` for the process to end and reaps it. True once it is reaped.
    bool waitForExit (int timeoutMs);
    // Sends SIGKILL. False when nothing was sent: the process has been reaped (isReaped() then
    // says so), or its id cannot be proved to be its own just now.
    bool kill();

private:
    enum class IdHolder
    {
        thisProcess,
        another, // or nobody: this process has been reaped
        unknown  // not proved either way
    };

    HelperProcess (pid_t pid, int pidFd) noexcept;
    static std::optional<HelperProcess> run (int imageFd, const std::string& path, char* const* argv,
                                             const std::vector<int>& inherited, int& error);
    void reapReportedFailure();
    bool reapThroughId();
    IdHolder whoHasTheId() const;
    void release() noexcept;

    pid_t pid = 0;
    int pidFd = -1;
    bool waitsThroughPidFd = true;
    bool reaped = true;
    // Without a pidfd: when the process started (field 22 of /proc/<pid>/stat); 0 when /proc
    // could not tell, and then never will.
    unsigned long long startTime = 0;
};

// Reaps the helpers of closed editors on a thread of its own (HelperReaper.cpp; the plug-in holds
// one in HelperReaper.h). A host need not run the plug-in's messages once its last editor has
// closed: JUCE's VST3 wrapper runs none in a host that lends its run loop only through the editor's
// frame, until the next opening. A helper reaped by a timer there stayed a zombie until then, and a
// stopped one stayed alive with its WebKit, hundreds of megabytes.
//
// A closed editor has closed its channel, and its helper ends by itself within milliseconds: it is
// reaped as soon as it does (its pidfd is polled; without one its id is looked at every 50 ms). One
// that has not ended after the grace period (stopped, or stuck in a driver) is killed, then reaped.
// Without a pidfd, a look that cannot read /proc proves nothing: the helper is looked at again
// until it can. One whose id can never be proved is not adopted.
// The thread starts with the first adoption, and sleeps without waking while it watches nothing.
class HelperReaperThread
{
public:
    static constexpr std::chrono::milliseconds kGrace { 2000 };

    HelperReaperThread() = default;
    // Ends the thread, then kills what is left and reaps it, waiting up to half a second in all.
    ~HelperReaperThread();
    HelperReaperThread (const HelperReaperThread&) = delete;
    HelperReaperThread& operator= (const HelperReaperThread&) = delete;

    // Any thread but the audio thread. Waits for no helper: only, at most, for the reaper's thread
    // to take the list of those adopted meanwhile, which it does without a system call.
    void adopt (HelperProcess process);

private:
    using Clock = std::chrono::steady_clock;
    struct Adopted
    {
        HelperProcess process;
        Clock::time_point killAfter;
        bool killed = false;
        bool throughPidFd = true; // whether its end is waited for through its pidfd
        bool ended = false;       // its pidfd said so at the last wait
    };

    void startThread();
    void run();
    void wake() const noexcept;

    std::mutex lock;
    std::vector<Adopted> arrived; // under the lock
    bool ending = false;          // under the lock
    std::vector<Adopted> watched; // the thread's, until it has ended
    int wakeFd = -1;
    std::thread thread;
};

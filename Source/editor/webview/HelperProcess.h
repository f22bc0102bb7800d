#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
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
// gave for it when it started; one that no longer does is taken for gone, and left alone.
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
    // True once the process is reaped, by this object or by someone else (the kernel for a host
    // that ignores SIGCHLD, a host that reaps its own children): either way it is no longer to be
    // waited for nor signalled.
    bool isReaped() const noexcept { return reaped; }

    // Reaps the process if it has ended; never blocks. True once it is reaped.
    bool reapIfExited();
    // Waits up to `timeoutMs` for the process to end and reaps it. True once it is reaped.
    bool waitForExit (int timeoutMs);
    // Sends SIGKILL, unless the process has been reaped (then nothing is sent and the answer is false).
    bool kill();

private:
    HelperProcess (pid_t pid, int pidFd) noexcept;
    static std::optional<HelperProcess> run (int imageFd, const std::string& path, char* const* argv,
                                             const std::vector<int>& inherited, int& error);
    bool reapThroughId();
    bool idNamesThisProcess() const;
    void release() noexcept;

    pid_t pid = 0;
    int pidFd = -1;
    bool waitsThroughPidFd = true;
    bool reaped = true;
    // Without a pidfd: when the process started (field 22 of /proc/<pid>/stat); 0 when /proc
    // could not tell.
    unsigned long long startTime = 0;
};

#include "HelperProcess.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <system_error>

namespace
{
// How often the ids of helpers without a pidfd are looked at: a zombie lasts at most this long.
constexpr std::chrono::milliseconds kLookEvery { 50 };
constexpr std::chrono::milliseconds kShutdownWait { 500 };
} // namespace

HelperReaperThread::~HelperReaperThread()
{
    {
        const std::scoped_lock guard (lock);
        ending = true;
    }
    wake();
    // The owner is deleted before the module that holds this code may be unloaded (the plug-in's
    // at JUCE's shutdown): none of it may run after that.
    if (thread.joinable())
        thread.join();

    // Killed all at once, then reaped: the shutdown waits for the slowest alone.
    for (auto* helpers : { &watched, &arrived })
        for (auto& helper : *helpers)
            helper.process.kill();
    const auto deadline = Clock::now() + kShutdownWait;
    for (auto* helpers : { &watched, &arrived })
        for (auto& helper : *helpers)
        {
            const auto left = std::chrono::ceil<std::chrono::milliseconds> (deadline - Clock::now()).count();
            helper.process.waitForExit ((int) std::max<long long> (left, 0));
        }

    if (wakeFd >= 0)
        close (wakeFd);
}

void HelperReaperThread::adopt (HelperProcess process)
{
    // One whose id can never be proved is left alone: its id may be another process's by the
    // time it would be signalled or reaped.
    if (process.reapIfExited() || ! process.canProveItsId())
        return;
    {
        const std::scoped_lock guard (lock);
        arrived.push_back ({ std::move (process), Clock::now() + kGrace });
        if (! thread.joinable())
            startThread();
    }
    wake();
}

void HelperReaperThread::startThread()
{
    // Without a descriptor to wake it, the thread looks at its helpers every kLookEvery instead.
    if (wakeFd < 0)
        wakeFd = eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK);

    // The host's signals are for the host's threads: this one starts with them all blocked.
    sigset_t all, previous;
    sigfillset (&all);
    pthread_sigmask (SIG_BLOCK, &all, &previous);
    try
    {
        thread = std::thread ([this] { run(); });
        pthread_setname_np (thread.native_handle(), "Helper reaper");
    }
    catch (const std::system_error&)
    {
        // No thread to be had (the process at its limit): the helpers wait for the next adoption
        // to start one, or for the shutdown.
    }
    pthread_sigmask (SIG_SETMASK, &previous, nullptr);
}

void HelperReaperThread::wake() const noexcept
{
    const std::uint64_t one = 1;
    if (wakeFd >= 0 && write (wakeFd, &one, sizeof one) < 0)
    {
        // Only a counter at its maximum refuses, and that wakes the thread all the same.
    }
}

void HelperReaperThread::run()
{
    std::vector<pollfd> waits;
    std::vector<size_t> waitedHelpers; // which helper each wait after the first is for

    for (;;)
    {
        // Taken in one swap, so that an adoption waits for no allocation of this thread's.
        std::vector<Adopted> taken;
        {
            const std::scoped_lock guard (lock);
            if (ending)
                return;
            taken.swap (arrived);
        }
        for (auto& helper : taken)
            watched.push_back (std::move (helper));

        const auto now = Clock::now();
        for (auto& helper : watched)
        {
            if (helper.process.reapIfExited())
                continue;
            // Its pidfd said it had ended, yet it could not be reaped (a debugger traces it, and
            // sees its end first): looked at from time to time instead of waking this thread at once
            // again and again.
            if (helper.ended)
                helper.throughPidFd = false;
            if (! helper.killed && now >= helper.killAfter)
            {
                if (helper.process.kill())
                {
                    helper.killed = true;
                    helper.process.reapIfExited();
                }
                else
                {
                    // Its id could not be proved just now (/proc unreadable, the host out of
                    // descriptors): asked again at the next look, never signalled unproved.
                    helper.killAfter = now + kLookEvery;
                }
            }
        }
        watched.erase (std::remove_if (watched.begin(), watched.end(), [] (const Adopted& h) { return h.process.isReaped(); }),
                       watched.end());

        // Sleeps until a helper ends, a grace period runs out, or the owner calls.
        waits.assign (1, { wakeFd, POLLIN, 0 });
        waitedHelpers.clear();
        auto wakeAt = wakeFd >= 0 ? Clock::time_point::max() : now + kLookEvery;
        for (size_t i = 0; i < watched.size(); ++i)
        {
            auto& helper = watched[i];
            helper.ended = false;
            if (! helper.killed)
                wakeAt = std::min (wakeAt, helper.killAfter);
            if (helper.throughPidFd && helper.process.getPidFd() >= 0)
            {
                waits.push_back ({ helper.process.getPidFd(), POLLIN, 0 });
                waitedHelpers.push_back (i);
            }
            else
            {
                wakeAt = std::min (wakeAt, now + kLookEvery);
            }
        }

        int timeoutMs = -1;
        if (wakeAt != Clock::time_point::max())
            timeoutMs = (int) std::clamp<long long> (std::chrono::ceil<std::chrono::milliseconds> (wakeAt - Clock::now()).count(),
                                                     0, kGrace.count());
        if (poll (waits.data(), (nfds_t) waits.size(), timeoutMs) <= 0)
            continue;

        if ((waits[0].revents & POLLIN) != 0)
        {
            std::uint64_t count = 0;
            if (read (wakeFd, &count, sizeof count) < 0)
            {
                // Nothing was waiting after all: another wake-up read it.
            }
        }
        for (size_t i = 1; i < waits.size(); ++i)
            if (waits[i].revents != 0)
                watched[waitedHelpers[i - 1]].ended = true;
    }
}

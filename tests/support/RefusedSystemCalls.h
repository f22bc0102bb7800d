#pragma once

#include <functional>
#include <vector>

// Runs code on a thread of its own where the kernel refuses some system calls with an error, as
// older kernels and hardened systems do: a seccomp filter, which the thread's children (and the
// programs they run) inherit, and which ends with the thread.
struct RefusedSystemCall
{
    long number;            // SYS_...
    int error;              // the errno value it fails with
    int argument = -1;      // with 0 to 5: only when that argument...
    unsigned long mask = 0; // ...has any of these bits set (with 0: equals `value`)
    unsigned long value = 0;
};

// False when the filter could not be installed (a kernel without seccomp); `work` then did not run.
bool runWithSystemCallsRefused (const std::vector<RefusedSystemCall>& refused, const std::function<void()>& work);

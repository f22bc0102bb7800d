/*
 * Turns a list of refusals into a seccomp BPF program and runs a callback on a new thread bound by
 * it. The program lets calls of another architecture through, then tests the entries in list
 * order; the first match returns its errno, and a call matching none is allowed.
 */
#include "support/RefusedSystemCalls.h"

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstddef>
#include <thread>

namespace
{
constexpr unsigned kAllow = SECCOMP_RET_ALLOW;

sock_filter statement (unsigned short code, unsigned k) { return BPF_STMT (code, k); }
sock_filter jump (unsigned short code, unsigned k, unsigned char ifTrue, unsigned char ifFalse)
{
    return BPF_JUMP (code, k, ifTrue, ifFalse);
}

// The low 32 bits of an argument (x86-64 is little-endian): enough for the flags and small values
// the tests look at.
unsigned argumentOffset (int argument) { return (unsigned) (offsetof (seccomp_data, args) + 8 * (size_t) argument); }

std::vector<sock_filter> program (const std::vector<RefusedSystemCall>& refused)
{
    std::vector<sock_filter> filter {
        statement (BPF_LD | BPF_W | BPF_ABS, offsetof (seccomp_data, arch)),
        jump (BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        statement (BPF_RET | BPF_K, kAllow),
    };
    for (const auto& call : refused)
    {
        const auto refusal = statement (BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ((unsigned) call.error & SECCOMP_RET_DATA));
        // Loaded afresh for each entry, since an earlier one may have left an argument in the
        // accumulator.
        filter.push_back (statement (BPF_LD | BPF_W | BPF_ABS, offsetof (seccomp_data, nr)));
        if (call.argument < 0)
        {
            filter.push_back (jump (BPF_JMP | BPF_JEQ | BPF_K, (unsigned) call.number, 0, 1));
            filter.push_back (refusal);
            continue;
        }
        // Jump counts are relative to the next instruction: 3 passes the load, the test and the
        // refusal, landing on the next entry. Adding an instruction here means changing it.
        filter.push_back (jump (BPF_JMP | BPF_JEQ | BPF_K, (unsigned) call.number, 0, 3));
        filter.push_back (statement (BPF_LD | BPF_W | BPF_ABS, argumentOffset (call.argument)));
        filter.push_back (call.mask != 0 ? jump (BPF_JMP | BPF_JSET | BPF_K, (unsigned) call.mask, 0, 1)
                                         : jump (BPF_JMP | BPF_JEQ | BPF_K, (unsigned) call.value, 0, 1));
        filter.push_back (refusal);
    }
    filter.push_back (statement (BPF_RET | BPF_K, kAllow));
    return filter;
}
} // namespace

bool runWithSystemCallsRefused (const std::vector<RefusedSystemCall>& refused, const std::function<void()>& work)
{
    bool installed = false;
    std::thread thread (
        [&]
        {
            auto filter = program (refused);
            const sock_fprog fprog { (unsigned short) filter.size(), filter.data() };
            // Without the flag only a privileged thread may install a filter; it binds this thread alone.
            installed =
                prctl (PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && syscall (SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0u, &fprog) == 0;
            if (installed)
                work();
        });
    // The lambda holds references to this frame, so the join must come before returning and before
    // reading installed.
    thread.join();
    return installed;
}

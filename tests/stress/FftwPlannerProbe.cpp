// FFTW as the transform stress test sees it: a library under the name JUCE's FFTW back end opens
// ("libfftw3f.so"), found through LD_LIBRARY_PATH before the system's, that hands every call on
// to the real FFTW. It also stands in for FFTW's threads library, which the plug-in opens as
// "libfftw3f_threads.so" (a link to the probe in the same folder, so one library answers to both
// names, as FFTW's two libraries share one planner).
//
// FFTW's planner is not thread-safe: every plan and destroy call reads and writes its global
// tables, inside a library that ThreadSanitizer cannot see into. The probe gives the planner state
// of its own that ThreadSanitizer does see: a plain variable that every planner call writes, so
// that two planner calls that no lock orders are reported as a race. A relaxed counter (relaxed,
// so that it orders nothing itself) also catches planner calls that did overlap, in builds
// without ThreadSanitizer.
//
// fftwf_make_planner_thread_safe makes the real FFTW take a lock of its threads library around
// every planner call, whoever makes it. The probe passes the call on, then takes a lock of its own
// around every planner call in the same way, where ThreadSanitizer sees it.

#include <fftw3.h>

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace
{
struct RealFftw
{
    decltype (&fftwf_plan_dft_1d) planDft;
    decltype (&fftwf_plan_dft_r2c_1d) planR2c;
    decltype (&fftwf_plan_dft_c2r_1d) planC2r;
    decltype (&fftwf_destroy_plan) destroyPlan;
    decltype (&fftwf_execute_dft) executeDft;
    decltype (&fftwf_execute_dft_r2c) executeR2c;
    decltype (&fftwf_execute_dft_c2r) executeC2r;
    decltype (&fftwf_alignment_of) alignmentOf;
};

void* openLibrary (const char* name)
{
    void* library = dlopen (name, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
    {
        std::fprintf (stderr, "FFTW probe: %s\n", dlerror());
        std::abort();
    }
    return library;
}

template <typename Function>
Function find (void* library, const char* name)
{
    auto* function = reinterpret_cast<Function> (dlsym (library, name));
    if (function == nullptr)
    {
        std::fprintf (stderr, "FFTW probe: %s not found\n", name);
        std::abort();
    }
    return function;
}

const RealFftw& real()
{
    static const RealFftw fftw = []
    {
        void* library = openLibrary ("libfftw3f.so.3");
        return RealFftw { find<decltype (&fftwf_plan_dft_1d)> (library, "fftwf_plan_dft_1d"),
                          find<decltype (&fftwf_plan_dft_r2c_1d)> (library, "fftwf_plan_dft_r2c_1d"),
                          find<decltype (&fftwf_plan_dft_c2r_1d)> (library, "fftwf_plan_dft_c2r_1d"),
                          find<decltype (&fftwf_destroy_plan)> (library, "fftwf_destroy_plan"),
                          find<decltype (&fftwf_execute_dft)> (library, "fftwf_execute_dft"),
                          find<decltype (&fftwf_execute_dft_r2c)> (library, "fftwf_execute_dft_r2c"),
                          find<decltype (&fftwf_execute_dft_c2r)> (library, "fftwf_execute_dft_c2r"),
                          find<decltype (&fftwf_alignment_of)> (library, "fftwf_alignment_of") };
    }();
    return fftw;
}

long plannerState = 0; // the planner's global tables, as far as ThreadSanitizer can tell
std::atomic<int> callsInPlanner { 0 };
std::atomic<long> plannerCalls { 0 }, overlappingCalls { 0 };

std::mutex plannerLock;
std::atomic<bool> plannerThreadSafe { false };
std::atomic<long> threadSafeCalls { 0 }, plannerCallsBeforeThreadSafe { -1 };

class PlannerCall
{
public:
    PlannerCall()
    {
        if (plannerThreadSafe.load (std::memory_order_relaxed))
            lock.lock();
        if (callsInPlanner.fetch_add (1, std::memory_order_relaxed) != 0)
            overlappingCalls.fetch_add (1, std::memory_order_relaxed);
        plannerCalls.fetch_add (1, std::memory_order_relaxed);
        ++plannerState;
    }

    ~PlannerCall() { callsInPlanner.fetch_sub (1, std::memory_order_relaxed); }

private:
    std::unique_lock<std::mutex> lock { plannerLock, std::defer_lock };
};
} // namespace

extern "C"
{
    fftwf_plan fftwf_plan_dft_1d (int n, fftwf_complex* in, fftwf_complex* out, int sign, unsigned flags)
    {
        const PlannerCall call;
        return real().planDft (n, in, out, sign, flags);
    }

    fftwf_plan fftwf_plan_dft_r2c_1d (int n, float* in, fftwf_complex* out, unsigned flags)
    {
        const PlannerCall call;
        return real().planR2c (n, in, out, flags);
    }

    fftwf_plan fftwf_plan_dft_c2r_1d (int n, fftwf_complex* in, float* out, unsigned flags)
    {
        const PlannerCall call;
        return real().planC2r (n, in, out, flags);
    }

    void fftwf_destroy_plan (fftwf_plan plan)
    {
        const PlannerCall call;
        real().destroyPlan (plan);
    }

    // Execution reads a finished plan only: FFTW runs it on any number of threads at once.
    void fftwf_execute_dft (const fftwf_plan plan, fftwf_complex* in, fftwf_complex* out) { real().executeDft (plan, in, out); }

    void fftwf_execute_dft_r2c (const fftwf_plan plan, float* in, fftwf_complex* out) { real().executeR2c (plan, in, out); }

    void fftwf_execute_dft_c2r (const fftwf_plan plan, fftwf_complex* in, float* out) { real().executeC2r (plan, in, out); }

    // Reads nothing but the address: it tells a call whether FFTW's plan may run on its buffers.
    int fftwf_alignment_of (float* p) { return real().alignmentOf (p); }

    // From FFTW's threads library.
    void fftwf_make_planner_thread_safe()
    {
        static const auto makeRealPlannerThreadSafe = find<decltype (&fftwf_make_planner_thread_safe)> (
            openLibrary ("libfftw3f_threads.so.3"), "fftwf_make_planner_thread_safe");
        makeRealPlannerThreadSafe();
        if (threadSafeCalls.fetch_add (1, std::memory_order_relaxed) == 0)
            plannerCallsBeforeThreadSafe.store (plannerCalls.load (std::memory_order_relaxed), std::memory_order_relaxed);
        plannerThreadSafe.store (true, std::memory_order_relaxed);
    }

    // What the test reads back.
    long quillscan_fftw_probe_planner_calls() { return plannerCalls.load(); }
    long quillscan_fftw_probe_overlapping_calls() { return overlappingCalls.load(); }
    long quillscan_fftw_probe_thread_safe_calls() { return threadSafeCalls.load(); }
    // -1 until the planner is made thread-safe.
    long quillscan_fftw_probe_planner_calls_before_thread_safe() { return plannerCallsBeforeThreadSafe.load(); }
}

#include "engine/TransformLibrary.h"

#include <dlfcn.h>

#include <mutex>

namespace
{
// JUCE's FFTW back end opens FFTW by its unversioned name; its threads library is opened the same
// way, so that both resolve alike (to the bundle's shims, or to a development package's names).
constexpr const char* kFftwName = "libfftw3f.so";
constexpr const char* kFftwThreadsName = "libfftw3f_threads.so";

// Puts a lock of FFTW's threads library around every plan and destroy call of this process's FFTW,
// whoever makes them. Returns why it could not, or an empty text.
juce::String makePlannerThreadSafe()
{
    // Never closed: from here on FFTW calls into this library around every plan, also after the
    // plug-in has gone and the host plans on. Resolved at once, so that a threads library that does
    // not fit the FFTW loaded in this process fails here rather than in the middle of a plan.
    void* threads = dlopen (kFftwThreadsName, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (threads == nullptr)
    {
        const char* error = dlerror();
        return error != nullptr ? error : kFftwThreadsName;
    }
    using MakePlannerThreadSafe = void (*)();
    auto* makeThreadSafe = reinterpret_cast<MakePlannerThreadSafe> (dlsym (threads, "fftwf_make_planner_thread_safe"));
    if (makeThreadSafe == nullptr)
        return "fftwf_make_planner_thread_safe missing (FFTW before 3.3.5)";
    makeThreadSafe();
    return {};
}

void keepTransformLibraryLoaded()
{
    static std::mutex lock;
    // Never destroyed: a destructor run at exit would call into this module after a host has
    // unloaded it in its own exit handlers (seen with JUCE's VST3 hosting). FFTW stays loaded.
    static auto& fftw = *new juce::DynamicLibrary();

    const std::scoped_lock scopedLock (lock);
    if (fftw.getNativeHandle() != nullptr || ! fftw.open (kFftwName))
        return;
    if (const auto whyNot = makePlannerThreadSafe(); whyNot.isNotEmpty())
        juce::Logger::writeToLog ("[Transforms] FFTW's planner is not thread-safe, other users of FFTW in this "
                                  "process may plan at the same time: "
                                  + whyNot);
}
} // namespace

juce::dsp::FFT makeTransform (int order)
{
    keepTransformLibraryLoaded();
    return juce::dsp::FFT (order);
}

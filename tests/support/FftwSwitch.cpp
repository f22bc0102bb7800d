/*
 * Puts a filter in front of the dynamic loader: __wrap_dlopen compares the requested name, answers
 * null for a hidden library and passes other requests to __real_dlopen. Process-wide atomics carry
 * the outcomes to the query functions, whichever thread did the loading.
 */
#include "support/FftwSwitch.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace
{
// The name JUCE's FFTW back end opens (juce_FFT.cpp), and the one of FFTW's threads library
// (engine/TransformLibrary.cpp).
constexpr const char* kJuceFftwName = "libfftw3f.so";
constexpr const char* kFftwThreadsName = "libfftw3f_threads.so";

// `hidden` is a count, not a flag: with two overlapping scopes it goes 1, 2, 1, 0, and FFTW stays
// hidden until the last ends.
std::atomic<int> hidden { 0 }, opened { 0 }, refused { 0 }, threadsRefused { 0 };

bool isHidden()
{
    // Read once, at the first call; changing the variable later has no effect.
    static const bool hiddenByEnvironment = std::getenv ("QUILLSCAN_HIDE_FFTW") != nullptr;
    return hiddenByEnvironment || hidden.load() > 0;
}

bool isThreadsLibraryHidden()
{
    static const bool hiddenByEnvironment = std::getenv ("QUILLSCAN_HIDE_FFTW_THREADS") != nullptr;
    return hiddenByEnvironment;
}
} // namespace

extern "C" void* __real_dlopen (const char* file, int mode);

// Every dlopen of the executable, JUCE's included, comes here (--wrap=dlopen).
extern "C" void* __wrap_dlopen (const char* file, int mode)
{
    const bool isFftw = file != nullptr && std::strcmp (file, kJuceFftwName) == 0;
    if (isFftw && isHidden())
    {
        refused.fetch_add (1);
        return nullptr;
    }
    if (file != nullptr && std::strcmp (file, kFftwThreadsName) == 0 && isThreadsLibraryHidden())
    {
        threadsRefused.fetch_add (1);
        return nullptr;
    }
    void* handle = __real_dlopen (file, mode);
    // A load that fails by itself counts as neither opened nor refused.
    if (isFftw && handle != nullptr)
        opened.fetch_add (1);
    return handle;
}

namespace fftwSwitch
{
ScopedHiddenFftw::ScopedHiddenFftw() { hidden.fetch_add (1); }
ScopedHiddenFftw::~ScopedHiddenFftw() { hidden.fetch_sub (1); }

int timesOpened() noexcept { return opened.load(); }
int timesRefused() noexcept { return refused.load(); }
int timesThreadsLibraryRefused() noexcept { return threadsRefused.load(); }

std::string availableVersion()
{
    if (isHidden())
        return {};
    // Bypasses the wrapper so that this probe leaves timesOpened unchanged, hence the explicit
    // isHidden check above.
    void* fftw = __real_dlopen (kJuceFftwName, RTLD_LAZY | RTLD_LOCAL);
    if (fftw == nullptr)
        return {};
    const auto* version = static_cast<const char*> (dlsym (fftw, "fftwf_version"));
    // Copied before dlclose, which may unmap the text.
    std::string text (version != nullptr ? version : "");
    dlclose (fftw);
    return text;
}
} // namespace fftwSwitch

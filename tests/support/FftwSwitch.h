#pragma once

#include <string>

// Which transform new juce::dsp::FFT objects get in a test or benchmark process. JUCE takes its
// FFTW back end when it can open "libfftw3f.so" and falls back to its own transform otherwise.
// The executables that link this file are linked with --wrap=dlopen, so that a test can refuse
// that one name in this process exactly as a machine without FFTW refuses it, and count how
// often JUCE opened it. QUILLSCAN_HIDE_FFTW (any value) in the environment hides it for the whole
// run. QUILLSCAN_HIDE_FFTW_THREADS hides FFTW's threads library ("libfftw3f_threads.so", which the
// plug-in opens to make FFTW's planner thread-safe) for the whole run, as on a machine whose FFTW
// has none.
namespace fftwSwitch
{
// While one lives, transform objects created on any thread use JUCE's own transform.
class ScopedHiddenFftw
{
public:
    ScopedHiddenFftw();
    ~ScopedHiddenFftw();
    ScopedHiddenFftw (const ScopedHiddenFftw&) = delete;
    ScopedHiddenFftw& operator= (const ScopedHiddenFftw&) = delete;
};

// How often this process has opened FFTW under JUCE's name, and how often it was refused.
int timesOpened() noexcept;
int timesRefused() noexcept;

// How often this process was refused FFTW's threads library.
int timesThreadsLibraryRefused() noexcept;

// The version text of the FFTW that JUCE would load ("fftw-3.3.10-sse2-avx"), or empty when this
// machine has none (or while it is hidden).
std::string availableVersion();
} // namespace fftwSwitch

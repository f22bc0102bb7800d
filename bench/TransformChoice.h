#pragma once

// The benchmarks that transform run twice in one run: on FFTW, what a machine with FFTW gets, and
// on JUCE's own transform, what a machine without it gets (FFTW hidden from this process, see
// tests/support/FftwSwitch.h), so that both figures come from the same machine at the same time.

#include "support/FftwSwitch.h"

#include <benchmark/benchmark.h>

#include <optional>

enum class Transform
{
    fftw,
    juce
};

// While one lives, juce::dsp::FFT objects created on any thread get the chosen transform. A run
// on FFTW where the machine has none is skipped with an error, rather than timing JUCE's twice.
class ScopedTransform
{
public:
    ScopedTransform (benchmark::State& state, Transform transform)
    {
        if (transform == Transform::juce)
            hidden.emplace();
        else if (fftwSwitch::availableVersion().empty())
            state.SkipWithError ("FFTW is not installed (libfftw3f.so)");
    }

private:
    std::optional<fftwSwitch::ScopedHiddenFftw> hidden;
};

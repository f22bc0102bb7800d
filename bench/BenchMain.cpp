// Benchmark entry point: JUCE is initialised for the whole run, as in a host, so that processor
// instances can be created on this (message) thread. The context names the FFTW that the "/fftw"
// benchmarks run on.

#include "support/FftwSwitch.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto fftw = fftwSwitch::availableVersion();
    benchmark::AddCustomContext ("fftw", fftw.empty() ? "not installed" : fftw);
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Engine benchmarks. Every figure is per unit of work, so that the report reads directly as a cost:
//   - building the five built-in banks cold, next to the same number of bare FFTs, each on FFTW
//     and on JUCE's own transform;
//   - rendering 16 voices at 48 kHz, in nanoseconds per voice-sample, in four playing modes;
//   - the block LFO, in nanoseconds per sample, free and locked to a host position.

#include "engine/BuiltInBanks.h"
#include "engine/WtLfo.h"
#include "engine/WtRenderContext.h"
#include "engine/WtSound.h"
#include "engine/WtVoice.h"

#include "TransformChoice.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
// Transforms in one cold build: each of the 128 spectral frames takes one
// inverse transform to measure its peak and eleven for its levels; each of the 32 "Drive" frames
// takes one forward transform more.
constexpr int kSpectralFrames = 4 * kBuiltInBankFrames;
constexpr int kDriveFrames = kBuiltInBankFrames;
constexpr int kInverseTransformsPerBuild = (kSpectralFrames + kDriveFrames) * (1 + kMipLevels);
constexpr int kForwardTransformsPerBuild = kDriveFrames;
constexpr int kTransformsPerBuild = kInverseTransformsPerBuild + kForwardTransformsPerBuild;
static_assert (kTransformsPerBuild == 1952);

void reportTransforms (benchmark::State& state)
{
    state.SetItemsProcessed (state.iterations() * kTransformsPerBuild);
    state.counters["per_transform"] =
        benchmark::Counter (kTransformsPerBuild, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// --- Bank building ------------------------------------------------------------------------------

// The transforms of one cold build on their own, the same number of order-11 real-only
// transforms. Each starts from a fresh copy of one spectrum (as the builder copies its spectrum
// before every level), which also keeps the repeated inverse scaling from running into denormals.
class BareTransforms
{
public:
    BareTransforms()
    {
        for (int h = 1; h < kFrameSize / 2; ++h)
            spectrum[(size_t) (2 * h + 1)] = -1024.0f / (float) h;
        for (int k = 0; k < kFrameSize; ++k)
            samples[(size_t) k] = (float) std::tanh (3.0 * std::sin (2.0 * 3.141592653589793 * k / kFrameSize));
    }

    void run()
    {
        for (int i = 0; i < kInverseTransformsPerBuild; ++i)
        {
            std::copy (spectrum.begin(), spectrum.end(), work.begin());
            fft.performRealOnlyInverseTransform (work.data());
            benchmark::DoNotOptimize (work.data());
        }
        for (int i = 0; i < kForwardTransformsPerBuild; ++i)
        {
            std::fill (work.begin(), work.end(), 0.0f);
            std::copy (samples.begin(), samples.end(), work.begin());
            fft.performRealOnlyForwardTransform (work.data());
            benchmark::DoNotOptimize (work.data());
        }
        benchmark::ClobberMemory();
    }

private:
    juce::dsp::FFT fft { 11 };
    std::vector<float> spectrum = std::vector<float> ((size_t) 2 * kFrameSize, 0.0f);
    std::vector<float> work = std::vector<float> ((size_t) 2 * kFrameSize, 0.0f);
    std::vector<float> samples = std::vector<float> ((size_t) kFrameSize, 0.0f);
};

double secondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

// What the first plug-in instance pays: the constructor, not the shared cache. The bare transforms
// run (untimed) next to every build, so that the counter "vs_bare", the build's time over theirs,
// compares two figures taken on the same machine at the same time; the target is 2 at most.
void BM_BuildBuiltInBanksCold (benchmark::State& state, Transform transform)
{
    const ScopedTransform scopedTransform (state, transform);
    BareTransforms bare;
    double buildSeconds = 0.0, bareSeconds = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        const auto bareStarted = std::chrono::steady_clock::now();
        bare.run();
        bareSeconds += secondsSince (bareStarted);
        state.ResumeTiming();

        const auto started = std::chrono::steady_clock::now();
        auto banks = std::make_unique<BuiltInBanks>();
        benchmark::DoNotOptimize (banks->banks[4].mipTables.data());
        benchmark::ClobberMemory();
        buildSeconds += secondsSince (started);

        state.PauseTiming();
        banks.reset(); // freed outside the timing: a host frees the banks long after building them
        state.ResumeTiming();
    }
    reportTransforms (state);
    state.counters["vs_bare"] = bareSeconds > 0.0 ? buildSeconds / bareSeconds : 0.0;
}
BENCHMARK_CAPTURE (BM_BuildBuiltInBanksCold, fftw, Transform::fftw)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (BM_BuildBuiltInBanksCold, juce, Transform::juce)->Unit (benchmark::kMillisecond);

void BM_BareFftSameCount (benchmark::State& state, Transform transform)
{
    const ScopedTransform scopedTransform (state, transform);
    BareTransforms bare;
    for (auto _ : state)
        bare.run();
    reportTransforms (state);
}
BENCHMARK_CAPTURE (BM_BareFftSameCount, fftw, Transform::fftw)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (BM_BareFftSameCount, juce, Transform::juce)->Unit (benchmark::kMillisecond);

// --- Voices ---------------------------------------------------------------------------------------

constexpr double kSampleRate = 48000.0;
constexpr int kVoices = 16;
constexpr int kBlock = 256;

const BuiltInBanks& builtIns()
{
    static const auto banks = std::make_unique<BuiltInBanks>();
    return *banks;
}

enum VoiceMode
{
    interpolationOn = 0,
    interpolationOff,
    quantised,   // bit_depth choice 8 (9 bits), interpolation on
    crossfading, // interpolation toggled before every block: every block starts a 5 ms crossfade
};

// Sixteen sustained notes from C2 up in minor thirds on "Pulse Width" (1023 harmonics at its
// narrowest), the position swept by the LFO at half depth around 0.4.
struct VoiceBench
{
    VoiceBench()
    {
        for (int k = 0; k < kBlock; ++k)
        {
            positions[(size_t) k] = 0.4f;
            lfoValues[(size_t) k] = (float) std::sin (2.0 * 3.141592653589793 * k / kBlock);
            lfoDepths[(size_t) k] = 0.5f;
            envAmounts[(size_t) k] = 0.0f;
        }
        context.positions = positions.data();
        context.lfoValues = lfoValues.data();
        context.lfoDepths = lfoDepths.data();
        context.envAmounts = envAmounts.data();
        context.currentBank = &builtIns().banks[2];

        const juce::ADSR::Parameters sustained { 0.0f, 0.0f, 1.0f, 0.1f };
        for (int v = 0; v < kVoices; ++v)
        {
            voices[(size_t) v] = std::make_unique<WtVoice> (&context);
            voices[(size_t) v]->prepare (kSampleRate, sustained, sustained);
            voices[(size_t) v]->startNote (36 + 3 * v, 0.8f, sound.get(), 8192);
        }
    }

    void renderBlock()
    {
        buffer.clear();
        for (auto& voice : voices)
            voice->renderNextBlock (buffer, 0, kBlock);
        benchmark::DoNotOptimize (buffer.getWritePointer (0));
    }

    std::array<float, kBlock> positions {}, lfoValues {}, lfoDepths {}, envAmounts {};
    WtRenderContext context;
    juce::SynthesiserSound::Ptr sound { new WtSound() };
    std::array<std::unique_ptr<WtVoice>, kVoices> voices;
    juce::AudioBuffer<float> buffer { 1, kBlock };
};

void BM_VoiceRender (benchmark::State& state)
{
    const auto mode = static_cast<VoiceMode> (state.range (0));
    VoiceBench bench;
    bench.context.interpolate = mode != interpolationOff;
    bench.context.bitDepthChoice = mode == quantised ? 8 : 0;
    bench.renderBlock(); // the first block of every note adopts its state without a crossfade

    for (auto _ : state)
    {
        if (mode == crossfading)
            bench.context.interpolate = ! bench.context.interpolate;
        bench.renderBlock();
    }

    state.SetItemsProcessed (state.iterations() * kVoices * kBlock);
    state.counters["per_voice_sample"] =
        benchmark::Counter (kVoices * kBlock, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_VoiceRender)
    ->ArgName ("mode")
    ->Arg (interpolationOn)
    ->Arg (interpolationOff)
    ->Arg (quantised)
    ->Arg (crossfading)
    ->Unit (benchmark::kMicrosecond);

// --- LFO ----------------------------------------------------------------------------------------

// Arguments: shape (0 sine, 1 triangle, 4 sample and hold), locked (0 free at 3.7 Hz, 1 tempo
// "1/16" locked to a host position that advances with every block).
void BM_LfoRender (benchmark::State& state)
{
    const int shape = (int) state.range (0);
    const bool locked = state.range (1) != 0;
    WtLfo lfo;
    lfo.prepare (kSampleRate, kBlock);

    LfoTiming timing;
    timing.hasBpm = true;
    timing.bpm = 128.0;
    timing.hasPpq = locked;
    const double beatsPerBlock = kBlock * timing.bpm / (60.0 * kSampleRate);

    for (auto _ : state)
    {
        benchmark::DoNotOptimize (lfo.render (kBlock, shape, locked, 3.7, 6, timing));
        timing.ppqPosition += beatsPerBlock;
    }

    state.SetItemsProcessed (state.iterations() * kBlock);
    state.counters["per_sample"] =
        benchmark::Counter (kBlock, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_LfoRender)->ArgNames ({ "shape", "locked" })->ArgsProduct ({ { 0, 1, 4 }, { 0, 1 } });
} // namespace

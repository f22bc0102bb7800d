// Audio import end to end: the bytes of a dropped 256-frame file to the bank installed in the
// processor (reader, decoding into frames, the "flac16" encoding for the state, the bank's build),
// next to the 3072 transforms that building that bank takes (256 frames, one forward and eleven
// inverse 2048-point transforms each), run before every import. The import's counter
// "vs_transforms" is its time over theirs; the target is 2 at most. Both run on FFTW and on
// JUCE's own transform.

#include "engine/WavetableBank.h"
#include "import/ImportLimits.h"
#include "processor/PluginProcessor.h"

#include "TransformChoice.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace
{
constexpr int kFrames = kMaxBankFrames;
constexpr int kTransforms = kFrames * (1 + kMipLevels);
static_assert (kTransforms == 3072);

// One pass of the bank build's transforms on their own, in seconds.
double runTransforms()
{
    juce::dsp::FFT fft (11);
    std::vector<float> spectrum ((size_t) 2 * kFrameSize, 0.0f), work ((size_t) 2 * kFrameSize, 0.0f);
    for (int h = 1; h < kFrameSize / 2; ++h)
        spectrum[(size_t) (2 * h + 1)] = -1024.0f / (float) h;

    const auto started = std::chrono::steady_clock::now();
    for (int frame = 0; frame < kFrames; ++frame)
    {
        std::copy (spectrum.begin(), spectrum.begin() + kFrameSize, work.begin());
        std::fill (work.begin() + kFrameSize, work.end(), 0.0f);
        fft.performRealOnlyForwardTransform (work.data());
        benchmark::DoNotOptimize (work.data());
        for (int level = 0; level < kMipLevels; ++level)
        {
            std::copy (spectrum.begin(), spectrum.end(), work.begin());
            fft.performRealOnlyInverseTransform (work.data());
            benchmark::DoNotOptimize (work.data());
        }
    }
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
}

void BM_ImportTransformsAlone (benchmark::State& state, Transform transform)
{
    const ScopedTransform scopedTransform (state, transform);
    for (auto _ : state)
        runTransforms();
    state.counters["per_transform"] =
        benchmark::Counter (kTransforms, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK_CAPTURE (BM_ImportTransformsAlone, fftw, Transform::fftw)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (BM_ImportTransformsAlone, juce, Transform::juce)->Unit (benchmark::kMillisecond);

enum Format
{
    wav16 = 0,
    flac16,
    oggVorbis
};

// 256 frames of a mono sound whose harmonics change from frame to frame.
juce::MemoryBlock fileOf (Format format)
{
    std::vector<float> samples ((size_t) kFrames * kFrameSize);
    for (size_t n = 0; n < samples.size(); ++n)
    {
        const double phase = 2.0 * 3.141592653589793 * (double) (n % kFrameSize) / kFrameSize;
        const double brightness = (double) (n / kFrameSize) / kFrames;
        samples[n] = (float) (0.5 * std::sin (phase) + 0.3 * brightness * std::sin (7.0 * phase) + 0.1 * std::sin (23.0 * phase));
    }

    std::unique_ptr<juce::AudioFormat> audioFormat;
    int bits = 16, quality = 0;
    if (format == wav16)
        audioFormat = std::make_unique<juce::WavAudioFormat>();
    else if (format == flac16)
        audioFormat = std::make_unique<juce::FlacAudioFormat>(), quality = 5;
    else
        audioFormat = std::make_unique<juce::OggVorbisAudioFormat>(), quality = 8;

    juce::MemoryBlock block;
    auto stream = std::make_unique<juce::MemoryOutputStream> (block, false);
    std::unique_ptr<juce::AudioFormatWriter> writer (audioFormat->createWriterFor (stream.get(), 44100.0, 1, bits, {}, quality));
    stream.release();
    const float* channels[] = { samples.data() };
    writer->writeFromFloatArrays (channels, 1, (int) samples.size());
    writer.reset();
    return block;
}

// Argument: the file's format (0 16-bit WAV, 1 16-bit FLAC, 2 Ogg Vorbis).
void BM_ImportEndToEnd (benchmark::State& state, Transform transform)
{
    const ScopedTransform scopedTransform (state, transform);
    const auto format = static_cast<Format> (state.range (0));
    const auto file = fileOf (format);
    // Keeps the built-in banks cached while the measured instances come and go. A fresh instance
    // per import: without a message loop, the banks an import replaces would never be freed.
    const QuillscanAudioProcessor keeper;
    int frames = 0;
    double importSeconds = 0.0, transformSeconds = 0.0;

    for (auto _ : state)
    {
        state.PauseTiming();
        // The transforms, timed next to every import, so that both see the same machine.
        transformSeconds += runTransforms();
        auto processor = std::make_unique<QuillscanAudioProcessor>();
        juce::MemoryBlock bytes (file);
        state.ResumeTiming();

        const auto started = std::chrono::steady_clock::now();
        processor->importAudioData ("bench", std::move (bytes)); // busy, then done or error
        while (processor->getImportStatusCounter() < 2)
            std::this_thread::sleep_for (std::chrono::microseconds (100));
        importSeconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();

        state.PauseTiming();
        const auto status = processor->getImportStatus();
        if (status.state != ImportState::done)
            state.SkipWithError (("import failed: " + status.error).toRawUTF8());
        frames = status.frames;
        processor.reset();
        state.ResumeTiming();
    }

    state.counters["frames"] = frames;
    state.counters["file_KiB"] = (double) file.getSize() / 1024.0;
    state.counters["vs_transforms"] = importSeconds / transformSeconds;
}
void everyFormat (benchmark::internal::Benchmark* registration)
{
    registration->ArgName ("format")->Arg (wav16)->Arg (flac16)->Arg (oggVorbis)->Unit (benchmark::kMillisecond)->UseRealTime();
}
BENCHMARK_CAPTURE (BM_ImportEndToEnd, fftw, Transform::fftw)->Apply (everyFormat);
BENCHMARK_CAPTURE (BM_ImportEndToEnd, juce, Transform::juce)->Apply (everyFormat);
} // namespace

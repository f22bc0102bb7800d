#include "import/ImportedBankCodec.h"
#include "processor/PluginProcessor.h"
#include "state/StateBlobs.h"

#include "TransformChoice.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <random>

// The host state with a full imported bank (256 frames): restoring it in each encoding, saving
// it, and, for scale, the transforms a restore cannot avoid: building the bank takes one forward
// and eleven inverse 2048-point transforms per frame. All figures are per state (per 256 frames
// of transforms), in milliseconds. The restore and its transforms run on FFTW and on JUCE's own
// transform.
// Then restore and save per MiB of the state restored, for that largest legitimate state and for
// the hostile shapes a damaged project can hold (tests/state/StateBlobs.h), each at two sizes
// a factor of 4 apart: time per MiB that stays the same from one size to the next is linear.

namespace
{
constexpr int kFrames = kMaxBankFrames;
constexpr int kTransformsPerFrame = 1 + kMipLevels;

// Frames that compress like real material: a few partials whose mix drifts from frame to frame,
// with a little noise.
std::vector<int16_t> realisticFrames()
{
    std::mt19937 random (42);
    std::normal_distribution<double> noise (0.0, 30.0);
    std::vector<int16_t> samples;
    samples.reserve ((size_t) kFrames * kFrameSize);
    for (int f = 0; f < kFrames; ++f)
        for (int n = 0; n < kFrameSize; ++n)
        {
            const double phase = 2.0 * 3.141592653589793 * n / kFrameSize;
            const double mix = (double) f / kFrames;
            const double value = 12000.0 * std::sin (phase) + 6000.0 * mix * std::sin (3.0 * phase)
                                 + 3000.0 * (1.0 - mix) * std::sin (7.0 * phase + mix) + noise (random);
            samples.push_back ((int16_t) std::lround (value));
        }
    return samples;
}

juce::MemoryBlock stateWithBank (const juce::String& encoding)
{
    const auto samples = realisticFrames();
    const auto data =
        encoding == "flac16" ? WavetableImporter::encodeFlac16 (samples) : WavetableImporter::encodePcm16Gz (samples);
    juce::XmlElement document ("PARAMETERS");
    document.setAttribute ("uiLanguage", "en");
    document.setAttribute ("currentPreset", "Init - Additive Build");
    auto* bank = document.createNewChildElement ("IMPORTED_BANK");
    bank->setAttribute ("version", 1);
    bank->setAttribute ("filename", "bench.wav");
    bank->setAttribute ("numFrames", kFrames);
    bank->setAttribute ("encoding", encoding);
    bank->setAttribute ("data", data);
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (document, blob);
    return blob;
}

void reportPerState (benchmark::State& state, std::size_t blobBytes)
{
    state.counters["blob_kB"] = benchmark::Counter ((double) blobBytes / 1024.0);
}

// Argument 0: "pcm16gz", 1: "flac16".
void BM_RestoreStateWithImportedBank (benchmark::State& state, Transform transform)
{
    const ScopedTransform scopedTransform (state, transform);
    const auto blob = stateWithBank (state.range (0) == 0 ? "pcm16gz" : "flac16");
    QuillscanAudioProcessor processor;
    for (auto _ : state)
    {
        processor.setStateInformation (blob.getData(), (int) blob.getSize());
        benchmark::DoNotOptimize (processor.getImportedBank().get());
    }
    if (processor.getImportStatus().frames != kFrames)
        state.SkipWithError ("the bank was not restored");
    reportPerState (state, blob.getSize());
}
BENCHMARK_CAPTURE (BM_RestoreStateWithImportedBank, fftw, Transform::fftw)
    ->ArgName ("flac16")
    ->Arg (0)
    ->Arg (1)
    ->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (BM_RestoreStateWithImportedBank, juce, Transform::juce)
    ->ArgName ("flac16")
    ->Arg (0)
    ->Arg (1)
    ->Unit (benchmark::kMillisecond);

// Restores the blob once, then saves it once per iteration, as a host's autosave does again and
// again; returns the last state saved.
juce::MemoryBlock saveAfterRestoring (benchmark::State& state, const juce::MemoryBlock& blob)
{
    QuillscanAudioProcessor processor;
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
    juce::MemoryBlock saved;
    for (auto _ : state)
    {
        processor.getStateInformation (saved);
        benchmark::DoNotOptimize (saved.getData());
    }
    return saved;
}

void BM_SaveStateWithImportedBank (benchmark::State& state)
{
    const auto saved = saveAfterRestoring (state, stateWithBank (state.range (0) == 0 ? "pcm16gz" : "flac16"));
    reportPerState (state, saved.getSize());
}
BENCHMARK (BM_SaveStateWithImportedBank)->ArgName ("flac16")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

// The transforms of one 256-frame restore on their own: per frame one forward transform of a
// time-domain cycle and eleven inverse transforms from fresh copies of its spectrum.
void BM_TransformsOfAFullBankRestore (benchmark::State& state, Transform transform)
{
    const ScopedTransform scopedTransform (state, transform);
    juce::dsp::FFT fft (11);
    const auto samples = realisticFrames();
    std::vector<float> spectrum ((size_t) 2 * kFrameSize), work ((size_t) 2 * kFrameSize);
    for (auto _ : state)
    {
        for (int f = 0; f < kFrames; ++f)
        {
            std::fill (spectrum.begin(), spectrum.end(), 0.0f);
            for (int n = 0; n < kFrameSize; ++n)
                spectrum[(size_t) n] = samples[(size_t) (f * kFrameSize + n)] / 32767.0f;
            fft.performRealOnlyForwardTransform (spectrum.data());
            for (int level = 0; level < kMipLevels; ++level)
            {
                std::copy (spectrum.begin(), spectrum.end(), work.begin());
                fft.performRealOnlyInverseTransform (work.data());
                benchmark::DoNotOptimize (work.data());
            }
        }
        benchmark::ClobberMemory();
    }
    state.counters["transforms"] = kFrames * kTransformsPerFrame;
}
BENCHMARK_CAPTURE (BM_TransformsOfAFullBankRestore, fftw, Transform::fftw)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (BM_TransformsOfAFullBankRestore, juce, Transform::juce)->Unit (benchmark::kMillisecond);

// Argument 0: the shape (0 the 256-frame bank in "pcm16gz", the larger encoding; 1 to 4 the
// hostile shapes in the order of stateBlobs::allShapes); argument 1: the hostile shapes' scale.
juce::MemoryBlock stateOfShape (benchmark::State& state)
{
    if (state.range (0) == 0)
        return stateWithBank ("pcm16gz");
    auto shapes = stateBlobs::allShapes ((int) state.range (1));
    auto& shape = shapes[(std::size_t) state.range (0) - 1];
    state.SetLabel (shape.name);
    return std::move (shape.blob);
}

void reportPerMiB (benchmark::State& state, std::size_t restoredBytes)
{
    const double mebibytes = (double) restoredBytes / (1024.0 * 1024.0);
    state.counters["state_MiB"] = mebibytes;
    state.counters["per_MiB"] =
        benchmark::Counter (mebibytes, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_RestorePerMiB (benchmark::State& state)
{
    const auto blob = stateOfShape (state);
    QuillscanAudioProcessor processor;
    for (auto _ : state)
        processor.setStateInformation (blob.getData(), (int) blob.getSize());
    reportPerMiB (state, blob.getSize());
}

void BM_SavePerMiB (benchmark::State& state)
{
    const auto blob = stateOfShape (state);
    const auto saved = saveAfterRestoring (state, blob);
    state.counters["saved_MiB"] = (double) saved.getSize() / (1024.0 * 1024.0);
    reportPerMiB (state, blob.getSize());
}

void stateShapes (benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgNames ({ "shape", "scale" })->Args ({ 0, 1 });
    for (int shape = 1; shape <= 4; ++shape)
        for (int scale : { 1, 4 })
            benchmark->Args ({ shape, scale });
    benchmark->Unit (benchmark::kMillisecond);
}
BENCHMARK (BM_RestorePerMiB)->Apply (stateShapes);
BENCHMARK (BM_SavePerMiB)->Apply (stateShapes);
} // namespace

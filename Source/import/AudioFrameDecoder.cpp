#include "import/AudioFrameDecoder.h"

#include "engine/TransformLibrary.h"
#include "import/ImportLimits.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

namespace WavetableImporter
{
namespace
{
constexpr int kFftOrder = 11;
static_assert (kFrameSize == 1 << kFftOrder, "the clean-up transform must span exactly one frame");
constexpr int kNyquistBin = kFrameSize / 2;

FrameDecodeResult failure (ImportError error) { return { error, {} }; }

// Removes the frame's mean and its component at the Nyquist frequency, exactly:
// x'[n] = x[n] - mean - c (-1)^n. `work` holds the frame in floats 0..kFrameSize - 1 and has room
// for the full spectrum.
void removeDcAndNyquist (juce::dsp::FFT& fft, std::vector<float>& work)
{
    fft.performRealOnlyForwardTransform (work.data());
    work[0] = work[1] = 0.0f;
    // Bin kNyquistBin and the upper half: the inverse rebuilds bins 1025..2047 as conjugates.
    std::fill (work.begin() + 2 * kNyquistBin, work.end(), 0.0f);
    fft.performRealOnlyInverseTransform (work.data());
}

// Scales the cleaned frame to 16 bits. Every value is finite: the samples read are bounded by
// kMaxSampleMagnitude, so neither their mix nor the clean-up's transform can overflow.
void storeFrame (const float* cleaned, int16_t* destination)
{
    float peak = 0.0f;
    for (int n = 0; n < kFrameSize; ++n)
        peak = std::max (peak, std::abs (cleaned[n]));

    const float gain = peak > 0.0f ? std::min (kMaxFrameGain, 1.0f / peak) : 0.0f;
    for (int n = 0; n < kFrameSize; ++n)
    {
        const float scaled = std::clamp (gain * cleaned[n], -1.0f, 1.0f);
        destination[n] = static_cast<int16_t> (std::lroundf (scaled * 32767.0f));
    }
}
} // namespace

juce::String importErrorName (ImportError error)
{
    switch (error)
    {
        case ImportError::unreadable: return "unreadable";
        case ImportError::tooShort: return "tooShort";
        case ImportError::tooLarge: return "tooLarge";
        case ImportError::cancelled: return "cancelled";
        case ImportError::ok: break;
    }
    return {};
}

FrameDecodeResult decodeAudioToFrames (juce::AudioFormatReader& reader, const juce::String& name,
                                       const std::function<bool()>& shouldCancel)
{
    const double sampleRate = reader.sampleRate;
    if (! std::isfinite (sampleRate) || sampleRate <= 0.0 || reader.numChannels < 1 || reader.lengthInSamples < 1)
        return failure (ImportError::unreadable);

    const auto length = std::min (reader.lengthInSamples, static_cast<juce::int64> (kMaxSourceSamples));
    if (length < kFrameSize)
        return failure (ImportError::tooShort);

    const int numFrames = static_cast<int> (length / kFrameSize);
    const int total = numFrames * kFrameSize;
    const int numMixed = static_cast<int> (std::min (reader.numChannels, static_cast<unsigned int> (kMaxMixChannels)));

    std::vector<float> sum (static_cast<std::size_t> (total), 0.0f);
    std::vector<bool> frameHasFiniteSample (static_cast<std::size_t> (numFrames), false);
    juce::AudioBuffer<float> block (numMixed, kReadBlockSamples);

    for (int start = 0; start < total; start += kReadBlockSamples)
    {
        if (shouldCancel())
            return failure (ImportError::cancelled);

        const int count = std::min (total - start, kReadBlockSamples);
        if (! reader.read (block.getArrayOfWritePointers(), numMixed, start, count))
            return failure (ImportError::unreadable);

        for (int channel = 0; channel < numMixed; ++channel)
        {
            const float* samples = block.getReadPointer (channel);
            float* destination = sum.data() + start;
            for (int i = 0; i < count; ++i)
            {
                if (! std::isfinite (samples[i]))
                    continue;
                if (std::abs (samples[i]) > kMaxSampleMagnitude)
                    return failure (ImportError::unreadable);
                destination[i] += samples[i];
                frameHasFiniteSample[static_cast<std::size_t> ((start + i) / kFrameSize)] = true;
            }
        }
    }

    // A frame whose every sample, in every mixed channel, is NaN or infinite is damaged data
    // (floats that are no audio), not silence: importing it silent would report a failure as
    // success. A stray non-finite sample among finite ones still counts as 0.
    if (std::find (frameHasFiniteSample.begin(), frameHasFiniteSample.end(), false) != frameHasFiniteSample.end())
        return failure (ImportError::unreadable);

    const float scale = 1.0f / static_cast<float> (numMixed);
    juce::dsp::FFT fft = makeTransform (kFftOrder);
    std::vector<float> work (2 * kFrameSize);

    FrameDecodeResult result;
    result.frames.name = name;
    result.frames.numFrames = numFrames;
    result.frames.samples.assign (static_cast<std::size_t> (total), 0);

    for (int frame = 0; frame < numFrames; ++frame)
    {
        if (shouldCancel())
            return failure (ImportError::cancelled);

        const float* mixed = sum.data() + static_cast<std::size_t> (frame) * kFrameSize;
        std::fill (work.begin(), work.end(), 0.0f);
        for (int n = 0; n < kFrameSize; ++n)
            work[(std::size_t) n] = scale * mixed[n];

        removeDcAndNyquist (fft, work);
        storeFrame (work.data(), result.frames.samples.data() + static_cast<std::size_t> (frame) * kFrameSize);
    }
    return result;
}
} // namespace WavetableImporter

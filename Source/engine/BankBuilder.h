#pragma once

#include "engine/TransformLibrary.h"
#include "engine/WavetableBank.h"

#include <juce_dsp/juce_dsp.h>

#include <memory>
#include <vector>

// Turns single frames into a bank's band-limited tables and previews. Scratch state for one
// thread at a time: every build creates its own builder. Creating one may load the transform
// library (TransformLibrary.h): never on the audio thread.
//
// Spectra use juce::dsp::FFT's real-only layout: bin k is the float pair (2k, 2k + 1). The
// forward transform is unscaled, the inverse divides by kFrameSize, so a bin h set to
// (0, -1024 a) comes back as a * sin(2 pi h n / 2048) and (1024 a, 0) as a * cos(...).
class BankBuilder
{
public:
    static constexpr int kSpectrumFloats = 2 * kFrameSize;

    // Stores one frame given as kSpectrumFloats floats: all eleven levels and the preview. Only
    // bins 1..1023 are used. Unless skipNormalise, the frame is scaled so that its full-band
    // (level 0) cycle peaks at 1. Null sources and frame indices outside the bank change nothing.
    void addFrameFromSpectrum (WavetableBank& bank, int frameIndex, const float* sourceSpectrum, bool skipNormalise);

    // Stores one frame given as kFrameSize time samples (its DC and Nyquist parts are dropped).
    void addTimeDomainFrame (WavetableBank& bank, int frameIndex, const float* samples, bool skipNormalise);

private:
    // Leaves the given level of `spectrum` as kFrameSize time samples in `work`.
    void makeMipLevel (int level);

    juce::dsp::FFT fft = makeTransform (11);
    std::vector<float> spectrum = std::vector<float> (kSpectrumFloats, 0.0f);
    std::vector<float> work = std::vector<float> (kSpectrumFloats, 0.0f);
};

// Builds a bank from `count` frames of kFrameSize floats laid back to back, without normalising.
// Returns null when frames is null or count is outside 1..kMaxBankFrames.
std::unique_ptr<WavetableBank> makeBankFromFloatFrames (const float* frames, int count, const juce::String& name);

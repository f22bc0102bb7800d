/*
 * Turns single-cycle frames into a bank's band-limited tables. Time samples are first transformed
 * into a spectrum, after which both kinds of input take the same road: cleaned, optionally scaled,
 * then inverse transformed once per level. `spectrum` holds the frame for that whole run, while
 * `work` is overwritten by each transform.
 */
#include "engine/BankBuilder.h"

#include <algorithm>
#include <cmath>

static_assert (kFrameSize == 1 << 11, "the builder's transform order must match the frame size");

namespace
{
constexpr int kNyquistBin = kFrameSize / 2;
constexpr int kHighestHarmonic = kNyquistBin - 1;

// Level 0 keeps every harmonic below Nyquist; level L keeps harmonics 1..(1024 >> L).
int highestHarmonicOfLevel (int level) { return level > 0 ? (kNyquistBin >> level) : kHighestHarmonic; }

// A non-finite value would spread through every transform into every level of the frame, so
// such input enters a bank as 0.
void copySanitised (const float* source, float* destination, int count)
{
    for (int i = 0; i < count; ++i)
        destination[i] = std::isfinite (source[i]) ? source[i] : 0.0f;
}
} // namespace

void BankBuilder::addFrameFromSpectrum (WavetableBank& bank, int frameIndex, const float* sourceSpectrum, bool skipNormalise)
{
    if (sourceSpectrum == nullptr || frameIndex < 0 || frameIndex >= bank.numFrames)
        return;

    // The source may be this builder's own `work`, passed in by addTimeDomainFrame, so it must be
    // copied out before a transform below overwrites it.
    copySanitised (sourceSpectrum, spectrum.data(), kSpectrumFloats);

    // No DC, no Nyquist; the inverse transform rebuilds bins 1025..2047 from bins 1..1023.
    spectrum[0] = spectrum[1] = 0.0f;
    std::fill (spectrum.begin() + 2 * kNyquistBin, spectrum.end(), 0.0f);

    if (! skipNormalise)
    {
        std::copy (spectrum.begin(), spectrum.end(), work.begin());
        fft.performRealOnlyInverseTransform (work.data());

        float peak = 0.0f;
        for (int i = 0; i < kFrameSize; ++i)
            peak = std::max (peak, std::abs (work[(size_t) i]));

        // A silent frame has no peak to divide by and stays silent.
        if (peak > 0.0f && std::isfinite (peak))
        {
            const float scale = 1.0f / peak;
            // Scaling the spectrum rather than the samples gives every level the same gain, so a
            // harmonic kept by two levels is equally strong in both.
            for (auto& value : spectrum)
                value *= scale;
        }
    }

    for (int level = 0; level < kMipLevels; ++level)
    {
        makeMipLevel (level);
        float* table = bank.table (level, frameIndex);
        std::copy_n (work.begin(), kFrameSize, table);
        // Guard sample for interpolation: a read between samples 2047 and 2048 blends towards the
        // start of the cycle.
        table[kFrameSize] = table[0];

        if (level == 0 && ! bank.previews.empty())
        {
            constexpr int stride = kFrameSize / kPreviewPoints;
            float* preview = bank.previews.data() + (size_t) frameIndex * kPreviewPoints;
            for (int m = 0; m < kPreviewPoints; ++m)
                preview[m] = table[m * stride];
        }
    }
}

void BankBuilder::makeMipLevel (int level)
{
    std::copy (spectrum.begin(), spectrum.end(), work.begin());

    // Level 3 keeps 1024 >> 3 = 128 harmonics, so bins 129..1023 (floats 258..2047) are cleared.
    const int keep = highestHarmonicOfLevel (level);
    if (keep < kHighestHarmonic)
        std::fill (work.begin() + 2 * (keep + 1), work.begin() + 2 * kNyquistBin, 0.0f);

    fft.performRealOnlyInverseTransform (work.data());
}

void BankBuilder::addTimeDomainFrame (WavetableBank& bank, int frameIndex, const float* samples, bool skipNormalise)
{
    if (samples == nullptr)
        return;

    std::fill (work.begin(), work.end(), 0.0f);
    copySanitised (samples, work.data(), kFrameSize);
    fft.performRealOnlyForwardTransform (work.data());
    addFrameFromSpectrum (bank, frameIndex, work.data(), skipNormalise);
}

std::unique_ptr<WavetableBank> makeBankFromFloatFrames (const float* frames, int count, const juce::String& name)
{
    if (frames == nullptr || count < 1 || count > kMaxBankFrames)
        return {};

    auto bank = std::make_unique<WavetableBank>();
    bank->name = name;
    // The size must be set before frames are added: addFrameFromSpectrum drops indices at or above
    // numFrames.
    bank->setNumFrames (count);

    BankBuilder builder;
    for (int i = 0; i < count; ++i)
        builder.addTimeDomainFrame (*bank, i, frames + (size_t) i * kFrameSize, true);

    return bank;
}

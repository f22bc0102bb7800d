#include "editor/CycleAnalyser.h"

#include "engine/TableLookup.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int kDecimation = kFrameSize / CycleSnapshot::kCyclePoints;
constexpr float kSilentPeak = 1.0e-12f;

bool isUsablePeak (float peak) noexcept { return std::isfinite (peak) && peak > kSilentPeak; }
} // namespace

void renderCycleFrame (const WavetableBank& bank, int level, bool interpolate, float position, int frameIndex,
                       const WtQuantiser& quantiser, float* output, float* preQuantOutput) noexcept
{
    for (int i = 0; i < kFrameSize; ++i)
    {
        // i / 2048 is exact in binary, so every read lands on stored sample i with fraction 0.
        float s = readBankSample (bank, level, static_cast<double> (i) / kFrameSize, interpolate, position, frameIndex);
        if (preQuantOutput != nullptr)
            preQuantOutput[i] = s;
        if (quantiser.isActive())
            s = quantiser.apply (s);
        output[i] = s;
    }
}

void fillHarmonicsFloor (float* output) noexcept
{
    std::fill (output, output + CycleSnapshot::kHarmonics, CycleAnalyser::kFloorDb);
}

void CycleAnalyser::computeSpectrum (const float* input) noexcept
{
    // The complex transform, not the real-only one: where juce::dsp::FFT runs on FFTW, its
    // real-only transforms take a scratch buffer from the heap on every call, and the analysis
    // runs on every editor tick without allocating. With all imaginary parts 0, the bins are
    // those of the real-only transform.
    for (int n = 0; n < kFrameSize; ++n)
        transformInput[(size_t) n] = { input[n], 0.0f };
    auto* bins = reinterpret_cast<juce::dsp::Complex<float>*> (spectrum.data());
    fft.perform (transformInput.data(), bins, false);

    // Magnitudes in place: float k overlaps bin k / 2, which has been read by then.
    for (int k = 0; k <= kFrameSize / 2; ++k)
        spectrum[(size_t) k] = std::abs (bins[k]);
    std::fill (spectrum.begin() + kFrameSize / 2 + 1, spectrum.end(), 0.0f);
}

float CycleAnalyser::peakMagnitude() const noexcept
{
    float peak = 0.0f;
    for (int k = 1; k < kFrameSize / 2; ++k)
        if (std::isfinite (spectrum[(size_t) k]) && spectrum[(size_t) k] > peak)
            peak = spectrum[(size_t) k];
    return peak;
}

void CycleAnalyser::harmonicLevelsDb (float peak, float* output) const noexcept
{
    for (int k = 1; k <= CycleSnapshot::kHarmonics; ++k)
    {
        float levelDb = kFloorDb;
        const float magnitude = spectrum[(size_t) k];
        if (isUsablePeak (peak) && std::isfinite (magnitude) && magnitude > 0.0f)
        {
            const double db = 20.0 * std::log10 (static_cast<double> (magnitude) / static_cast<double> (peak));
            if (std::isfinite (db))
                levelDb = std::clamp (static_cast<float> (db), kFloorDb, 0.0f);
        }
        output[k - 1] = levelDb;
    }
}

void CycleAnalyser::computeCyclePayload (const WavetableBank* bank, int level, bool interpolate, float position, int frameIndex,
                                         int bitDepthIndex, CycleSnapshot& out)
{
    WtQuantiser quantiser;
    quantiser.setBitDepthChoice (bitDepthIndex);
    out.hasPreQ = bitDepthIndex > 0;

    if (bank == nullptr || bank->numFrames < 1)
    {
        out.emptyBank = true;
        out.cycle.fill (0.0f);
        out.preQ.fill (0.0f);
        fillHarmonicsFloor (out.harmonics.data());
        fillHarmonicsFloor (out.harmonicsRaw.data());
        return;
    }

    out.emptyBank = false;
    const int clampedLevel = std::clamp (level, 0, kMipLevels - 1);

    renderCycleFrame (*bank, clampedLevel, interpolate, position, frameIndex, quantiser, frame.data(), preQuant.data());
    for (int k = 0; k < CycleSnapshot::kCyclePoints; ++k)
    {
        out.cycle[(size_t) k] = frame[(size_t) (kDecimation * k)];
        out.preQ[(size_t) k] = preQuant[(size_t) (kDecimation * k)];
    }

    computeSpectrum (frame.data());
    const float peak = peakMagnitude();
    harmonicLevelsDb (peak, out.harmonics.data());

    if (clampedLevel == 0)
    {
        out.harmonicsRaw = out.harmonics;
        return;
    }

    // The full-band render is measured against the band-limited cycle's peak, so both arrays
    // share one scale and the harmonics the band-limiting removed show as ghosts. When the
    // band-limited cycle is silent (a frame without low harmonics at a high level), that scale
    // does not exist: the full-band render is measured against its own peak instead.
    renderCycleFrame (*bank, 0, interpolate, position, frameIndex, quantiser, fullBand.data(), nullptr);
    computeSpectrum (fullBand.data());
    harmonicLevelsDb (isUsablePeak (peak) ? peak : peakMagnitude(), out.harmonicsRaw.data());
}

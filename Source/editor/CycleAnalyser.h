#pragma once

#include "engine/TransformLibrary.h"
#include "engine/WavetableBank.h"
#include "engine/WtQuantiser.h"
#include "processor/CycleSnapshot.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

// The analysis behind the page's cycle and harmonics views: one frame rendered exactly as a voice
// reads it (quantiser included), thinned to the snapshot's 256 points, and the levels of its first
// 32 harmonics in dB relative to its strongest partial, floored at -60 dB.
//
// Work buffers only: every call overwrites what it reads, nothing carries over between calls.
// The processor owns one; it is used on the message thread only and allocates nothing after
// construction. Creating one may load the transform library (engine/TransformLibrary.h): never on
// the audio thread.
class CycleAnalyser
{
public:
    static constexpr int kSpectrumFloats = 2 * kFrameSize;
    static constexpr float kFloorDb = -60.0f;

    // Fills cycle, preQ, harmonics, harmonicsRaw, hasPreQ and emptyBank of `out` for frame
    // `frameIndex` (or, with `interpolate`, the blend at `position`) of `bank` at band-limit
    // `level`, through the quantiser of bit-depth choice `bitDepthIndex` (0: off). A null bank or
    // one without frames gives silence and -60 dB everywhere.
    void computeCyclePayload (const WavetableBank* bank, int level, bool interpolate, float position, int frameIndex,
                              int bitDepthIndex, CycleSnapshot& out);

    // Leaves the magnitudes of bins 0..1024 of the kFrameSize samples at `input` in the spectrum
    // (unnormalised: a full-scale sine at harmonic k gives 1024 in bin k); the rest is 0.
    void computeSpectrum (const float* input) noexcept;
    // The largest finite magnitude of bins 1..1023, at least 0: DC and Nyquist never count.
    float peakMagnitude() const noexcept;
    // Levels of bins 1..32 in dB relative to `peak`, clamped to -60..0; -60 where the peak or
    // the bin is not a finite positive value.
    void harmonicLevelsDb (float peak, float* output) const noexcept;

private:
    juce::dsp::FFT fft = makeTransform (11);
    std::array<float, kSpectrumFloats> spectrum {};
    std::array<float, kFrameSize> frame {};    // the rendered cycle, after the quantiser
    std::array<float, kFrameSize> preQuant {}; // the same before the quantiser
    std::array<float, kFrameSize> fullBand {}; // the level-0 render behind harmonicsRaw
    // The samples computeSpectrum transforms, as complex values.
    std::array<juce::dsp::Complex<float>, kFrameSize> transformInput {};
};

// One cycle of kFrameSize samples read from `bank` exactly as a voice reads it, through
// `quantiser` when it is active; `preQuantOutput` (optional) receives the samples before it.
void renderCycleFrame (const WavetableBank& bank, int level, bool interpolate, float position, int frameIndex,
                       const WtQuantiser& quantiser, float* output, float* preQuantOutput) noexcept;

// The level of a harmonic that is not there: all 32 values -60 dB.
void fillHarmonicsFloor (float* output) noexcept;

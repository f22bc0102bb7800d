/*
 * Fills a block of LFO values, one per sample, in a buffer that prepare sizes. render takes one of
 * two paths: the locked one works out each sample's phase afresh from the host position, the free
 * one adds up an increment. Both share phase, cycleIndex and heldValue, so when the host position
 * disappears the free path carries on from where the locked one stopped.
 */
#include "engine/WtLfo.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr double kDefaultBpm = 120.0;

// Beyond this many cycles a 64-bit cycle index cannot hold floor(position) exactly (and the
// conversion of a larger or non-finite value is undefined), so such a position counts as absent.
constexpr double kMaxLockedCycles = 9.0e15;
} // namespace

bool WtLfo::canLockTo (double ppqPosition, double bpm, double beats, int count) const noexcept
{
    // The position moves linearly over the call, so its two ends bound everything between them. A
    // NaN fails the comparison and so refuses the lock.
    const double first = ppqPosition / beats;
    const double last = (count * (bpm / (sampleRate * 60.0)) + ppqPosition) / beats;
    return std::abs (first) < kMaxLockedCycles && std::abs (last) < kMaxLockedCycles;
}

void WtLfo::prepare (double newSampleRate, int maxSamplesPerCall)
{
    sampleRate = (std::isfinite (newSampleRate) && newSampleRate > 0.0) ? newSampleRate : 44100.0;
    output.assign ((size_t) std::max (1, maxSamplesPerCall), 0.0f);
    phase = 0.0;
    cycleIndex = 0;
    // heldValue belongs to cycleIndex, so the two are set together.
    heldValue = sampleHoldValue (0);
}

float WtLfo::sampleHoldValue (std::int64_t cycle) const noexcept
{
    // SplitMix64's finaliser over the golden-ratio multiple of the index, modulo 2^64.
    std::uint64_t z = (static_cast<std::uint64_t> (cycle) * 0x9E3779B97F4A7C15ull) ^ seed;
    z ^= z >> 30;
    z *= 0xBF58476D1CE4E5B9ull;
    z ^= z >> 27;
    z *= 0x94D049BB133111EBull;
    z ^= z >> 31;
    // The top 24 bits convert to float without rounding up to 1: 0 gives -1, 2^23 gives 0.
    return static_cast<float> (static_cast<double> (z >> 40) * (1.0 / 16777216.0) * 2.0 - 1.0);
}

float WtLfo::shapeValue (int shape, double p) const noexcept
{
    switch (static_cast<LfoShape> (shape))
    {
        case LfoShape::sine: return static_cast<float> (std::sin (2.0 * kPi * p));
        // Starts at 0 and rises like the sine: 1 at p = 0.25, 0 at 0.5, -1 at 0.75.
        case LfoShape::triangle: return static_cast<float> (p < 0.25 ? 4.0 * p : p < 0.75 ? 2.0 - 4.0 * p : 4.0 * p - 4.0);
        case LfoShape::saw: return static_cast<float> (2.0 * p - 1.0);
        case LfoShape::square: return p < 0.5 ? 1.0f : -1.0f;
        case LfoShape::sampleAndHold: return heldValue;
    }
    return 0.0f;
}

const float* WtLfo::render (int numSamples, int shape, bool sync, double rateHz, int divisionIndex, const LfoTiming& timing)
{
    const int count = std::clamp (numSamples, 0, getCapacity());

    if (! sync)
    {
        renderFree (count, shape, rateHz);
        return output.data();
    }

    const double beats = kLfoDivisionBeats[(size_t) std::clamp (divisionIndex, 0, (int) kLfoDivisionBeats.size() - 1)];
    const double bpm = timing.hasBpm ? timing.bpm : kDefaultBpm;

    if (timing.hasPpq && canLockTo (timing.ppqPosition, bpm, beats, count))
    {
        renderLocked (count, shape, beats, bpm, timing.ppqPosition);
        return output.data();
    }

    // At 120 bpm and 4 beats per cycle this is 0.5 Hz.
    renderFree (count, shape, bpm / 60.0 / beats);
    return output.data();
}

void WtLfo::renderLocked (int count, int shape, double beats, double bpm, double ppqPosition)
{
    const double beatsPerSample = bpm / (sampleRate * 60.0);

    for (int k = 0; k < count; ++k)
    {
        // Multiplied out from k instead of summed, so rounding errors do not build up. A position
        // before the start works too: -0.25 cycles gives index -1 and phase 0.75.
        const double cycles = (k * beatsPerSample + ppqPosition) / beats;
        const double whole = std::floor (cycles);
        const auto index = static_cast<std::int64_t> (whole);
        if (index != cycleIndex)
        {
            cycleIndex = index;
            heldValue = sampleHoldValue (index);
        }
        phase = cycles - whole;
        output[(size_t) k] = shapeValue (shape, phase);
    }

    if (count > 0)
    {
        const double next = beatsPerSample / beats + phase;
        phase = next - std::floor (next);
    }
}

void WtLfo::renderFree (int count, int shape, double rateHz)
{
    const double rate = std::isfinite (rateHz) ? rateHz : 0.0;
    // At most half a cycle per sample, so a step wraps once at most. A negative rate holds the
    // phase still.
    const double increment = std::clamp (rate / sampleRate, 0.0, 0.5);

    for (int k = 0; k < count; ++k)
    {
        output[(size_t) k] = shapeValue (shape, phase);
        phase += increment;
        if (phase >= 1.0)
        {
            phase -= std::floor (phase);
            ++cycleIndex;
            heldValue = sampleHoldValue (cycleIndex);
        }
    }
}

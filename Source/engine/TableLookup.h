#pragma once

#include "engine/WavetableBank.h"

#include <algorithm>
#include <cmath>

// Per-sample reads of a bank and of frozen cycles, the band-limited level for a pitch and the
// frame for a scan position. Pure and allocation-free: the voices call them on the audio thread,
// the display code on the message thread.

namespace tableLookupDetail
{
struct TablePoint
{
    int index;
    float fraction;
};

// Phase outside [0, 1) (NaN included) reads at phase 0.
inline TablePoint tablePointForPhase (double phase) noexcept
{
    if (! (phase >= 0.0 && phase < 1.0))
        phase = 0.0;
    const double x = phase * kFrameSize;
    const int i = std::min (static_cast<int> (x), kFrameSize - 1);
    return { i, static_cast<float> (x - i) };
}

inline float readTable (const float* table, TablePoint point) noexcept
{
    return (table[point.index + 1] - table[point.index]) * point.fraction + table[point.index];
}

inline float clampUnit (float value) noexcept { return value >= 0.0f ? std::min (value, 1.0f) : 0.0f; }
} // namespace tableLookupDetail

// One sample of `bank` at `phase` (cycles). With interpolate, the two frames around
// `position` (0..1 across the bank) are blended linearly; without, frame `frameIndex` is read.
inline float readBankSample (const WavetableBank& bank, int level, double phase, bool interpolate, float position,
                             int frameIndex) noexcept
{
    using namespace tableLookupDetail;

    const int n = bank.numFrames;
    if (n < 1)
        return 0.0f;

    const int clampedLevel = std::clamp (level, 0, kMipLevels - 1);
    const auto point = tablePointForPhase (phase);

    if (! interpolate)
        return readTable (bank.table (clampedLevel, std::clamp (frameIndex, 0, n - 1)), point);

    const float m = static_cast<float> (n - 1) * clampUnit (position);
    const int lo = std::min (static_cast<int> (m), n - 1);
    const int hi = lo + 1 < n ? lo + 1 : n - 1;
    const float a = readTable (bank.table (clampedLevel, lo), point);
    const float b = readTable (bank.table (clampedLevel, hi), point);
    return (b - a) * (m - static_cast<float> (lo)) + a;
}

// One sample of a single-cycle buffer of kTableSize floats whose last element repeats the first.
inline float readCycleBuffer (const float* buffer, double phase) noexcept
{
    return tableLookupDetail::readTable (buffer, tableLookupDetail::tablePointForPhase (phase));
}

// The richest band-limited level whose highest harmonic stays at or below half the sample rate:
// level L keeps harmonics up to 1024 >> L. Without band-limiting, level 0 (harmonics 1..1023).
inline int mipLevelFor (double frequency, double sampleRate, bool bandLimited) noexcept
{
    if (! bandLimited)
        return 0;
    if (! (sampleRate > 0.0))
        return kMipLevels - 1;

    const double tableStep = frequency * kFrameSize / sampleRate;
    if (! (tableStep > 0.0))
        return 1;
    if (! (tableStep < kFrameSize / 2))
        return kMipLevels - 1;

    return std::clamp (static_cast<int> (std::ceil (std::log2 (tableStep))), 1, kMipLevels - 1);
}

// The frame nearest to `position` (0..1 across the bank), halves rounded away from zero.
inline int frameIndexForPosition (float position, int frameCount) noexcept
{
    if (frameCount <= 1)
        return 0;
    const float p = tableLookupDetail::clampUnit (position);
    return std::clamp (static_cast<int> (std::lroundf (static_cast<float> (frameCount - 1) * p)), 0, frameCount - 1);
}

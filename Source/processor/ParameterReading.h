#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

// How every reader turns a raw (plain-unit) parameter value into something safe to use: hosts
// and restored states can deliver NaN, infinities or values outside the range. Non-finite
// floats fall back to their defaults, except where noted.
namespace ParameterReading
{
// A float of 0 or more, limited to 1; anything else (negative, NaN) 0. For position and LFO depth.
inline float unit (float value) noexcept { return value >= 0.0f ? std::min (value, 1.0f) : 0.0f; }

// Switches: on at 0.5 or more; a non-finite value counts as on.
inline bool switchOn (float value) noexcept { return ! std::isfinite (value) || value >= 0.5f; }

inline float clampedOr (float value, float low, float high, float fallback) noexcept
{
    return std::isfinite (value) ? std::clamp (value, low, high) : fallback;
}

inline float envAmount (float value) noexcept { return clampedOr (value, -1.0f, 1.0f, 0.0f); }

inline double lfoRateHz (float value) noexcept { return clampedOr (value, 0.01f, 20.0f, 0.5f); }

// Output level in dB to a linear gain: -60 dB and below is silence.
inline float outputGain (float levelDb) noexcept
{
    const float db = std::isfinite (levelDb) ? std::min (levelDb, 6.0f) : -6.0f;
    return db > -60.0f ? std::pow (10.0f, db * 0.05f) : 0.0f;
}

inline juce::ADSR::Parameters ampEnvelope (float attack, float decay, float sustain, float release) noexcept
{
    return { clampedOr (attack, 0.001f, 5.0f, 0.005f), clampedOr (decay, 0.001f, 5.0f, 0.3f),
             clampedOr (sustain, 0.0f, 1.0f, 0.8f), clampedOr (release, 0.001f, 5.0f, 0.2f) };
}

inline juce::ADSR::Parameters modEnvelope (float attack, float decay, float sustain, float release) noexcept
{
    return { clampedOr (attack, 0.001f, 10.0f, 0.5f), clampedOr (decay, 0.001f, 10.0f, 1.0f),
             clampedOr (sustain, 0.0f, 1.0f, 0.0f), clampedOr (release, 0.001f, 10.0f, 0.5f) };
}
} // namespace ParameterReading

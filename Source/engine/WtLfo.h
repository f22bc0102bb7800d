#pragma once

#include <array>
#include <cstdint>
#include <vector>

// Host timing for one LFO render call.
struct LfoTiming
{
    bool hasBpm = false;      // bpm holds a valid host tempo
    bool hasPpq = false;      // ppqPosition holds the host's musical position
    double ppqPosition = 0.0; // quarter notes at the first sample of the call
    double bpm = 120.0;       // quarter notes per minute
};

enum class LfoShape
{
    sine = 0,
    triangle,
    saw,
    square,
    sampleAndHold
};

// Quarter notes per LFO cycle, by lfo_div choice index: whole-note multiples, dotted, triplets.
inline constexpr std::array<double, 16> kLfoDivisionBeats { 16.0, 8.0, 4.0,  2.0,   1.0,       0.5,       0.25,      0.125,
                                                            3.0,  1.5, 0.75, 0.375, 4.0 / 3.0, 2.0 / 3.0, 1.0 / 3.0, 1.0 / 6.0 };

// "QscnSH-1" in ASCII, most significant byte first: the same cycle index gives the same
// sample-and-hold value in every instance and every run, so a tempo-synced bar always repeats.
inline constexpr std::uint64_t kSampleHoldSeed = 0x5173636E53482D31ull;

// One LFO per processor, rendered once per sub-block for all voices. Runs free at a rate in Hz,
// or in tempo divisions, locked to the host's musical position when the host gives one.
class WtLfo
{
public:
    // Sets the rate, sizes the output for `maxSamplesPerCall` and restarts at phase 0, cycle 0.
    // Allocates: call while no audio runs.
    void prepare (double newSampleRate, int maxSamplesPerCall);

    // Writes min(numSamples, prepared size) values and returns the first. Audio thread, no allocation.
    const float* render (int numSamples, int shape, bool sync, double rateHz, int divisionIndex, const LfoTiming& timing);

    // -1 up to (excluding) 1, a hash of the cycle index and the seed.
    float sampleHoldValue (std::int64_t cycle) const noexcept;

    const float* getOutput() const noexcept { return output.data(); }
    double getSampleRate() const noexcept { return sampleRate; }
    int getCapacity() const noexcept { return static_cast<int> (output.size()); }

private:
    float shapeValue (int shape, double p) const noexcept;
    // Whether every cycle index of the call fits a 64-bit integer exactly (false for non-finite input).
    bool canLockTo (double ppqPosition, double bpm, double beats, int count) const noexcept;
    void renderLocked (int count, int shape, double beats, double bpm, double ppqPosition);
    void renderFree (int count, int shape, double rateHz);

    double sampleRate = 44100.0;
    double phase = 0.0;
    std::int64_t cycleIndex = 0;
    float heldValue = 0.0f;
    std::uint64_t seed = kSampleHoldSeed;
    std::vector<float> output;
};

#include "engine/BankBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double kTwoPi = 6.283185307179586;

std::vector<float> emptySpectrum() { return std::vector<float> (BankBuilder::kSpectrumFloats, 0.0f); }

WavetableBank bankWithFrames (int frames)
{
    WavetableBank bank;
    bank.setNumFrames (frames);
    return bank;
}
} // namespace

TEST (BankBuilder, OneBinSpectrumBecomesExactSineOrCosine)
{
    struct Case
    {
        int harmonic;
        bool sine;
        double amplitude;
    };
    for (const Case c : { Case { 1, true, 1.0 }, Case { 3, false, 0.5 }, Case { 17, true, 0.25 }, Case { 1023, false, 0.75 } })
    {
        auto spectrum = emptySpectrum();
        if (c.sine)
            spectrum[(size_t) (2 * c.harmonic + 1)] = (float) (-1024.0 * c.amplitude);
        else
            spectrum[(size_t) (2 * c.harmonic)] = (float) (1024.0 * c.amplitude);

        auto bank = bankWithFrames (1);
        BankBuilder().addFrameFromSpectrum (bank, 0, spectrum.data(), true);

        const float* level0 = bank.table (0, 0);
        for (int n = 0; n < kFrameSize; ++n)
        {
            const double angle = kTwoPi * c.harmonic * n / kFrameSize;
            const double expected = c.amplitude * (c.sine ? std::sin (angle) : std::cos (angle));
            ASSERT_NEAR (level0[n], expected, 1e-5) << "harmonic " << c.harmonic << " sample " << n;
        }
    }
}

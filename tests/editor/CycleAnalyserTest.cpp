#include "editor/CycleAnalyser.h"
#include "engine/BuiltInBanks.h"
#include "engine/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

// The cycle display's analysis against closed forms: harmonic levels of known frames in dB, the
// bit-depth quantiser's outputs, frame blending, and the empty and silent cases.

using namespace engineTest;

namespace
{
constexpr float kFloor = -60.0f;
constexpr double kDbTolerance = 0.002; // well inside the page's two decimals

const BuiltInBanks& builtIns()
{
    static const auto banks = std::make_unique<BuiltInBanks>();
    return *banks;
}

// "Sine->Saw" frame 31: harmonics 1..32 with amplitudes 1/h.
const WavetableBank& sawBank() { return builtIns().banks[0]; }

double sawLevelDb (int harmonic) { return -20.0 * std::log10 ((double) harmonic); }

// The 3-bit quantiser written out: four steps of 0.25 per polarity, outputs at their middles.
float threeBitQuantised (float x)
{
    const float magnitude = std::min (std::trunc (std::abs (x) * 4.0f), 3.0f);
    const float y = (magnitude + 0.5f) * 0.25f;
    return x < 0.0f ? -y : y;
}

class CycleAnalyserTest : public ::testing::Test
{
protected:
    // Analyses frame `frame` of `bank` at `level`, frames not blended.
    void analyse (const WavetableBank* bank, int level, int frame, int bitDepthIndex = 0)
    {
        analyser->computeCyclePayload (bank, level, false, 0.0f, frame, bitDepthIndex, out);
    }

    std::unique_ptr<CycleAnalyser> analyser = std::make_unique<CycleAnalyser>();
    CycleSnapshot out;
};
} // namespace

TEST_F (CycleAnalyserTest, NoUsableBankShowsSilenceOnTheFloor)
{
    WavetableBank empty;
    for (const WavetableBank* bank : std::initializer_list<const WavetableBank*> { nullptr, &empty })
    {
        out.cycle.fill (0.7f); // whatever the last call left
        out.preQ.fill (0.7f);
        analyse (bank, 3, 0, 14);
        EXPECT_TRUE (out.emptyBank);
        EXPECT_TRUE (out.hasPreQ) << "decided by the bit depth, before the bank";
        for (int k = 0; k < CycleSnapshot::kCyclePoints; ++k)
        {
            EXPECT_EQ (out.cycle[(size_t) k], 0.0f);
            EXPECT_EQ (out.preQ[(size_t) k], 0.0f);
        }
        for (int h = 0; h < CycleSnapshot::kHarmonics; ++h)
        {
            EXPECT_EQ (out.harmonics[(size_t) h], kFloor);
            EXPECT_EQ (out.harmonicsRaw[(size_t) h], kFloor);
        }
    }
    analyse (nullptr, 0, 0, 0);
    EXPECT_FALSE (out.hasPreQ);
}

TEST_F (CycleAnalyserTest, SawFrameLevelsAreMinusTwentyLogH)
{
    analyse (&sawBank(), 0, 31);
    EXPECT_FALSE (out.emptyBank);
    for (int h = 1; h <= 32; ++h)
    {
        EXPECT_NEAR (out.harmonics[(size_t) h - 1], sawLevelDb (h), kDbTolerance) << "harmonic " << h;
        EXPECT_EQ (out.harmonicsRaw[(size_t) h - 1], out.harmonics[(size_t) h - 1]) << "level 0 copies, harmonic " << h;
    }

    // Level 6 keeps harmonics 1..16; the full band still shows all 32, on the same scale.
    analyse (&sawBank(), 6, 31);
    for (int h = 1; h <= 32; ++h)
    {
        if (h <= 16)
            EXPECT_NEAR (out.harmonics[(size_t) h - 1], sawLevelDb (h), kDbTolerance) << "harmonic " << h;
        else
            EXPECT_EQ (out.harmonics[(size_t) h - 1], kFloor) << "harmonic " << h;
        EXPECT_NEAR (out.harmonicsRaw[(size_t) h - 1], sawLevelDb (h), kDbTolerance) << "harmonic " << h;
    }
}

TEST_F (CycleAnalyserTest, PureAndSilentFrames)
{
    const auto sine = bankFromSpectra ({ sineSpectrum (1, 0.8) });
    analyse (sine.get(), 0, 0);
    EXPECT_NEAR (out.harmonics[0], 0.0f, kDbTolerance);
    for (int h = 2; h <= 32; ++h)
        EXPECT_EQ (out.harmonics[(size_t) h - 1], kFloor) << "harmonic " << h;

    const auto silent = bankFromSpectra ({ emptySpectrum() });
    for (const int level : { 0, 4 })
    {
        analyse (silent.get(), level, 0);
        EXPECT_FALSE (out.emptyBank);
        for (int h = 0; h < 32; ++h)
        {
            EXPECT_EQ (out.harmonics[(size_t) h], kFloor);
            EXPECT_EQ (out.harmonicsRaw[(size_t) h], kFloor);
        }
    }
}

TEST_F (CycleAnalyserTest, FullBandPartialAboveTheBandLimitedPeakShowsZero)
{
    // Harmonic 20 (removed at level 6, which keeps 1..16) is ten times the kept fundamental:
    // +20 dB against the band-limited peak, shown clamped at 0.
    auto spectrum = sineSpectrum (1, 0.1);
    addSine (spectrum, 20, 1.0);
    const auto bank = bankFromSpectra ({ spectrum });
    analyse (bank.get(), 6, 0);
    EXPECT_NEAR (out.harmonics[0], 0.0f, kDbTolerance);
    EXPECT_EQ (out.harmonics[19], kFloor);
    EXPECT_NEAR (out.harmonicsRaw[0], 0.0f, kDbTolerance);
    EXPECT_EQ (out.harmonicsRaw[19], 0.0f);
}

TEST_F (CycleAnalyserTest, FullBandOfASilentBandLimitedCycleUsesItsOwnPeak)
{
    // Level 10 keeps harmonic 1 only, which this frame lacks: the band-limited cycle is silent
    // (or, through the quantiser, a constant), yet the full-band frame is not. Its ghosts are
    // measured against its own strongest partial instead of vanishing.
    auto spectrum = sineSpectrum (2, 0.5);
    addSine (spectrum, 3, 0.25);
    const auto bank = bankFromSpectra ({ spectrum });

    for (const int bitDepthIndex : { 0, 1 })
    {
        analyse (bank.get(), 10, 0, bitDepthIndex);
        for (int h = 1; h <= 32; ++h)
            EXPECT_EQ (out.harmonics[(size_t) h - 1], kFloor) << "harmonic " << h;
        EXPECT_NEAR (out.harmonicsRaw[1], 0.0, kDbTolerance);
        EXPECT_NEAR (out.harmonicsRaw[2], 20.0 * std::log10 (0.5), kDbTolerance);
        EXPECT_EQ (out.harmonicsRaw[0], kFloor);
        for (int h = 4; h <= 32; ++h)
            EXPECT_EQ (out.harmonicsRaw[(size_t) h - 1], kFloor) << "harmonic " << h << ", bit depth " << bitDepthIndex;
    }
}

TEST_F (CycleAnalyserTest, PointsAreEveryEighthSampleBeforeAndAfterTheQuantiser)
{
    const float* table = sawBank().table (2, 20);
    analyse (&sawBank(), 2, 20, 14);
    EXPECT_TRUE (out.hasPreQ);
    for (int k = 0; k < CycleSnapshot::kCyclePoints; ++k)
    {
        const float stored = table[8 * k]; // cycle[255] is sample 2040
        EXPECT_EQ (out.preQ[(size_t) k], stored) << k;
        EXPECT_EQ (out.cycle[(size_t) k], threeBitQuantised (stored)) << k;
        const float magnitude = std::abs (out.cycle[(size_t) k]);
        EXPECT_TRUE (magnitude == 0.125f || magnitude == 0.375f || magnitude == 0.625f || magnitude == 0.875f) << k;
    }

    // A silent frame through 3 bits: every point sits on the first step above zero.
    const auto silent = bankFromSpectra ({ emptySpectrum() });
    analyse (silent.get(), 0, 0, 14);
    for (int k = 0; k < CycleSnapshot::kCyclePoints; ++k)
    {
        EXPECT_EQ (out.cycle[(size_t) k], 0.125f);
        EXPECT_EQ (out.preQ[(size_t) k], 0.0f);
    }

    // Without the quantiser both arrays hold the stored samples.
    analyse (&sawBank(), 0, 5);
    EXPECT_FALSE (out.hasPreQ);
    for (int k = 0; k < CycleSnapshot::kCyclePoints; ++k)
    {
        EXPECT_EQ (out.cycle[(size_t) k], sawBank().table (0, 5)[8 * k]);
        EXPECT_EQ (out.preQ[(size_t) k], out.cycle[(size_t) k]);
    }
}

TEST_F (CycleAnalyserTest, InterpolationShowsTheBlendAtThePosition)
{
    analyser->computeCyclePayload (&sawBank(), 0, true, 0.5f, 0, 0, out);
    const float* a = sawBank().table (0, 15);
    const float* b = sawBank().table (0, 16);
    for (int k = 0; k < CycleSnapshot::kCyclePoints; ++k)
        EXPECT_NEAR (out.cycle[(size_t) k], 0.5f * (a[8 * k] + b[8 * k]), 1.0e-6f) << k;

    // Frames 15 and 16 share harmonics 1..16 at 1/h (16 has harmonic 17 too, neither has 18).
    for (int h = 1; h <= 16; ++h)
        EXPECT_NEAR (out.harmonics[(size_t) h - 1], sawLevelDb (h), kDbTolerance) << "harmonic " << h;
    EXPECT_GT (out.harmonics[16], kFloor);
    EXPECT_EQ (out.harmonics[17], kFloor);
}

#include "engine/BuiltInBanks.h"
#include "processor/DisplaySnapshots.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

// How the cycle snapshot chooses what to show: the frame under the position knob while silent,
// what the newest voice plays while sounding, and the readouts, from raw parameter values and a
// voice display record filled here by hand.

namespace
{
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

const WavetableBank& sawBank()
{
    static const auto banks = std::make_unique<BuiltInBanks>();
    return banks->banks[0]; // 32 frames; frame f holds harmonics 1..f + 1
}

class CycleSnapshotTest : public ::testing::Test
{
protected:
    void fill (const WavetableBank* bank = &sawBank()) { fillCycleSnapshotFrom (bank, parameters, voice, *analyser, snapshot); }

    void sound (float position, int level, int frameIndex)
    {
        voice.sounding.store (true);
        voice.position.store (position);
        voice.mipLevel.store (level);
        voice.frameIndex.store (frameIndex);
        voice.note.store (60);
        voice.frequency.store (261.6256f);
    }

    // The points of the stored table of `level` and `frame` of the saw bank.
    void expectCycleOf (int level, int frame)
    {
        const float* table = sawBank().table (level, frame);
        for (int k = 0; k < CycleSnapshot::kCyclePoints; ++k)
            ASSERT_EQ (snapshot.cycle[(size_t) k], table[8 * k]) << "level " << level << ", frame " << frame << ", point " << k;
    }

    CycleDisplayParameters parameters;
    VoiceDisplaySnapshot voice;
    std::unique_ptr<CycleAnalyser> analyser = std::make_unique<CycleAnalyser>();
    CycleSnapshot snapshot;
};
} // namespace

TEST_F (CycleSnapshotTest, SilentShowsTheFrameUnderThePositionAtFullBand)
{
    parameters.position = 0.5f; // 31 x 0.5 = 15.5, rounded away from zero
    fill();
    EXPECT_FALSE (snapshot.sounding);
    EXPECT_EQ (snapshot.frame, 16);
    EXPECT_EQ (snapshot.pos, 0.5f);
    EXPECT_EQ (snapshot.level, 0);
    EXPECT_EQ (snapshot.kmax, 1023);
    EXPECT_EQ (snapshot.note, -1);
    EXPECT_EQ (snapshot.f0, 0.0f);
    EXPECT_EQ (snapshot.nyquistH, 0.0f);
    EXPECT_FALSE (snapshot.emptyBank);
    EXPECT_EQ (snapshot.harmonicsRaw, snapshot.harmonics);
    expectCycleOf (0, 16);

    struct Case
    {
        float position;
        float expectedPos;
        int expectedFrame;
    };
    for (const auto& c : { Case { kNaN, 0.0f, 0 }, Case { kInf, 0.0f, 0 }, Case { -0.2f, 0.0f, 0 }, Case { 1.7f, 1.0f, 31 } })
    {
        parameters.position = c.position;
        fill();
        EXPECT_EQ (snapshot.pos, c.expectedPos) << c.position;
        EXPECT_EQ (snapshot.frame, c.expectedFrame) << c.position;
    }
}

TEST_F (CycleSnapshotTest, SwitchesAreReadDefensively)
{
    struct Case
    {
        float interp, bitDepth;
        bool expectInterpolated, expectPreQ;
    };
    const Case cases[] = {
        { 0.0f, 0.0f, false, false }, { 0.49f, 0.4f, false, false }, { 0.5f, 0.6f, true, true },
        { kNaN, kNaN, true, false },  { 1.0f, 14.6f, true, true },   { 0.0f, -3.0f, false, false },
    };
    for (const auto& c : cases)
    {
        parameters.interp = c.interp;
        parameters.bitDepth = c.bitDepth;
        fill();
        EXPECT_EQ (snapshot.frame == -1, c.expectInterpolated) << c.interp;
        EXPECT_EQ (snapshot.hasPreQ, c.expectPreQ) << c.bitDepth;
    }

    // 14.6 is the last choice, 3 bits: four steps of 0.25 per polarity.
    parameters.bitDepth = 14.6f;
    fill();
    for (const float point : snapshot.cycle)
        EXPECT_EQ (std::fmod (std::abs (point) - 0.125f, 0.25f), 0.0f) << point;
}

TEST_F (CycleSnapshotTest, SoundingShowsWhatTheNewestVoicePlays)
{
    sound (0.25f, 5, 7);
    fill();
    EXPECT_TRUE (snapshot.sounding);
    EXPECT_EQ (snapshot.pos, 0.25f);
    EXPECT_EQ (snapshot.frame, 7);
    EXPECT_EQ (snapshot.level, 5);
    EXPECT_EQ (snapshot.kmax, 32);
    EXPECT_EQ (snapshot.note, 60);
    expectCycleOf (5, 7);

    struct Case
    {
        int level, expectedLevel, expectedKmax;
    };
    for (const auto& c : { Case { 12, 10, 1 }, Case { 1, 1, 512 }, Case { 0, 0, 1023 }, Case { -3, 0, 1023 } })
    {
        sound (0.0f, c.level, 3);
        fill();
        EXPECT_EQ (snapshot.level, c.expectedLevel) << c.level;
        EXPECT_EQ (snapshot.kmax, c.expectedKmax) << c.level;
    }

    // The voice's position is shown as it played it; a NaN shows 0.
    sound (kNaN, 2, 3);
    fill();
    EXPECT_EQ (snapshot.pos, 0.0f);
}

TEST_F (CycleSnapshotTest, FrameOfAnotherBankIsLimitedToTheBankShown)
{
    // A voice still reporting frame 200 of a 256-frame import after a switch to a 32-frame bank
    // (or -5 from a bad write): the snapshot and its analysis both show a frame of this bank.
    sound (1.0f, 3, 200);
    fill();
    EXPECT_EQ (snapshot.frame, 31);
    expectCycleOf (3, 31);

    sound (0.0f, 3, -5);
    fill();
    EXPECT_EQ (snapshot.frame, 0);
    expectCycleOf (3, 0);

    // No usable bank, frames not blended: frame 0 and the empty analysis.
    WavetableBank empty;
    sound (0.0f, 3, 200);
    for (const WavetableBank* bank : std::initializer_list<const WavetableBank*> { nullptr, &empty })
    {
        fill (bank);
        EXPECT_EQ (snapshot.frame, 0);
        EXPECT_TRUE (snapshot.emptyBank);
    }
}

TEST_F (CycleSnapshotTest, PitchReadouts)
{
    sound (0.0f, 5, 0);
    voice.sampleRate.store (48000.0);
    voice.frequency.store (440.0f);
    voice.note.store (69);
    fill();
    EXPECT_EQ (snapshot.f0, 440.0f);
    EXPECT_EQ (snapshot.nyquistH, 54.545456f); // float of 24000 / 440

    for (const float frequency : { kNaN, kInf, 0.0f, -5.0f })
    {
        voice.frequency.store (frequency);
        fill();
        EXPECT_EQ (snapshot.f0, 0.0f) << frequency;
        EXPECT_EQ (snapshot.nyquistH, 0.0f) << frequency;
        EXPECT_EQ (snapshot.note, 69) << "still the voice's note";
    }

    voice.frequency.store (440.0f);
    voice.sampleRate.store (0.0);
    fill();
    EXPECT_EQ (snapshot.nyquistH, 0.0f);
}

TEST_F (CycleSnapshotTest, ModulationReadouts)
{
    voice.lfoValue.store (-0.6f);
    voice.modEnvLevel.store (0.4f);
    voice.ampEnvLevel.store (0.2f);

    struct Case
    {
        float depth, expectedLfo;
    };
    for (const auto& c : { Case { 0.0f, 0.0f }, Case { kNaN, 0.0f }, Case { -1.0f, 0.0f }, Case { 0.01f, -0.6f } })
    {
        parameters.lfoDepth = c.depth;
        fill();
        EXPECT_EQ (snapshot.lfo, c.expectedLfo) << c.depth;
    }
    // The envelope levels are shown whether a voice sounds or not (the audio thread zeroes them).
    EXPECT_EQ (snapshot.menv, 0.4f);
    EXPECT_EQ (snapshot.amp, 0.2f);
}

// Per-sample table reads, level choice, frame choice and the bit-depth quantiser.

#include "engine/TableLookup.h"
#include "engine/WtQuantiser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <vector>

namespace
{
// NaN compares false with everything, itself included, so a range check written as "reject if too
// small or too large" lets it through. The tests below feed it in as phase, position, pitch and
// sample rate for that reason.
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr float kNanF = std::numeric_limits<float>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Sample i of level L, frame F: F * 8 + L * 0.5 + i / 4096, every value exact in float, so reads
// can be predicted exactly. The guard repeats sample 0 as the layout demands.
float rampValue (int level, int frame, int i) { return (float) frame * 8.0f + (float) level * 0.5f + (float) i / 4096.0f; }

// The value alone tells which table and sample it came from: i / 4096 stays below 0.5, one level
// step, and the levels up to 10 add at most 5, below the 8 of one frame step. A read from a wrong
// level or frame therefore cannot match by accident.
WavetableBank rampBank (int frames)
{
    WavetableBank bank;
    bank.setNumFrames (frames);
    for (int level = 0; level < kMipLevels; ++level)
        for (int frame = 0; frame < frames; ++frame)
        {
            float* table = bank.table (level, frame);
            for (int i = 0; i < kFrameSize; ++i)
                table[i] = rampValue (level, frame, i);
            // With the guard at index kFrameSize, a read past the last sample can take its right
            // neighbour without wrapping the index.
            table[kFrameSize] = table[0];
        }
    return bank;
}

// The expected read of one table at phase (i + fraction) / 2048, fraction a binary fraction.
float expectedRead (int level, int frame, int i, float fraction)
{
    const float a = rampValue (level, frame, i);
    // The last sample runs towards sample 0, not upwards. For level 0, frame 0, i = 2047 and
    // fraction 0.5, the read is half of 2047 / 4096, about 0.2499.
    const float b = i + 1 < kFrameSize ? rampValue (level, frame, i + 1) : rampValue (level, frame, 0);
    // Each step is exact for the fractions used: they need at most four binary places, so even
    // frame 3 at level 10 fits in a float's 24 bits. That is what allows EXPECT_EQ; a fraction
    // such as 0.1 would need a tolerance.
    return (b - a) * fraction + a;
}
} // namespace

TEST (TableLookup, EmptyBankReadsSilence)
{
    // No frame count is set here, so the zero has to come back although level 3 and frame 2 name a
    // table that does not exist.
    WavetableBank empty;
    for (double phase : { 0.0, 0.3, 0.999, kNan })
        for (bool interpolate : { false, true })
            EXPECT_EQ (readBankSample (empty, 3, phase, interpolate, 0.5f, 2), 0.0f);
}

TEST (TableLookup, ReadsInterpolateLinearlyBetweenSamplesAndUseTheGuard)
{
    const auto bank = rampBank (4);
    struct Case
    {
        int i;
        float fraction;
    };
    // The pairs cover a hit on a sample, points between samples, the last ordinary interval (2046)
    // and the one that reaches the guard (2047).
    for (const Case c : { Case { 0, 0.0f }, Case { 0, 0.25f }, Case { 100, 0.5f }, Case { 1023, 0.75f }, Case { 2046, 0.5f },
                          Case { 2047, 0.0f }, Case { 2047, 0.5f }, Case { 2047, 0.9375f } })
    {
        // Dividing by a power of two is exact in double, so the reader can get i and the fraction
        // back without rounding.
        const double phase = (c.i + (double) c.fraction) / kFrameSize;
        for (int level : { 0, 4, 10 })
        {
            EXPECT_EQ (readBankSample (bank, level, phase, false, 0.0f, 2), expectedRead (level, 2, c.i, c.fraction))
                << "i " << c.i << " fraction " << c.fraction << " level " << level;
            // This overload of the read gets a bare table pointer and no level or frame, so it
            // depends on the caller's table having kFrameSize + 1 entries.
            EXPECT_EQ (readCycleBuffer (bank.table (level, 1), phase), expectedRead (level, 1, c.i, c.fraction));
        }
    }
}

TEST (TableLookup, PhaseOutsideTheCycleReadsPhaseZero)
{
    // The valid range is 0 up to but not including 1. Phases beyond it are not wrapped: 1.5 gives
    // sample 0, not the sample at 0.5, and -1e-12 does not land at the end of the cycle.
    const auto bank = rampBank (2);
    const float atZero = rampValue (3, 1, 0);
    for (double phase : { 1.0, 1.5, -0.25, -1e-12, kNan, kInf, -kInf })
    {
        EXPECT_EQ (readBankSample (bank, 3, phase, false, 0.0f, 1), atZero) << phase;
        // With two frames, position 1 blends fully to frame 1, so the result equals the read
        // above. Frame index 0 is passed to show that it plays no part.
        EXPECT_EQ (readBankSample (bank, 3, phase, true, 1.0f, 0), atZero) << phase;
        EXPECT_EQ (readCycleBuffer (bank.table (3, 1), phase), atZero) << phase;
    }
}

TEST (TableLookup, LevelIsClamped)
{
    const auto bank = rampBank (1);
    const double phase = 10.0 / kFrameSize;
    // Levels are held to 0..10. Phase 10 / 2048 falls on sample 10, so level 0 gives 10 / 4096 and
    // both oversized levels give 5 + 10 / 4096.
    EXPECT_EQ (readBankSample (bank, -4, phase, false, 0.0f, 0), rampValue (0, 0, 10));
    EXPECT_EQ (readBankSample (bank, 11, phase, false, 0.0f, 0), rampValue (10, 0, 10));
    EXPECT_EQ (readBankSample (bank, 1000, phase, true, 0.0f, 0), rampValue (10, 0, 10));
}

TEST (TableLookup, FrameChoiceWithoutInterpolation)
{
    const auto bank = rampBank (32);
    // The phase falls exactly on sample 64, which leaves the frame choice as the only thing that
    // can change the result.
    const double phase = 64.0 / kFrameSize;
    struct Case
    {
        int frameIndex, expectedFrame;
    };
    // Indices are held to 0..31. The position 0.77 would point near frame 24 (0.77 * 31 = 23.87),
    // so a read that used it would fail in every case here.
    for (const Case c : { Case { 0, 0 }, Case { 7, 7 }, Case { 31, 31 }, Case { 32, 31 }, Case { 40, 31 }, Case { -3, 0 },
                          Case { std::numeric_limits<int>::min(), 0 } })
        EXPECT_EQ (readBankSample (bank, 2, phase, false, 0.77f, c.frameIndex), rampValue (2, c.expectedFrame, 64))
            << c.frameIndex;
}

TEST (TableLookup, FrameBlendingWithInterpolation)
{
    const auto bank = rampBank (32);
    const double phase = 64.0 / kFrameSize;
    const auto frameValue = [] (int frame) { return rampValue (1, frame, 64); };
    struct Case
    {
        float position;
        float expected;
    };
    // The position is held to 0..1 and scaled by frames - 1, giving m; the two frames around m are
    // mixed by its fractional part. NaN counts as 0 and infinity as 1. At m = 31 there is no frame
    // 32 to mix in, so the last frame must come out alone.
    const Case cases[] = {
        { 0.0f, frameValue (0) },
        { 0.5f, 0.5f * frameValue (15) + 0.5f * frameValue (16) }, // m = 15.5
        { 1.0f, frameValue (31) },                                 // the last frame reached exactly
        { 1.0f / 31.0f, frameValue (1) },
        { 2.0f, frameValue (31) },
        { -0.5f, frameValue (0) },
        { kNanF, frameValue (0) },
        { std::numeric_limits<float>::infinity(), frameValue (31) },
    };
    for (const auto& c : cases)
    {
        // The frame index is ignored while interpolating.
        EXPECT_NEAR (readBankSample (bank, 1, phase, true, c.position, 3), c.expected, 1e-4f) << c.position;
        // The tolerance is needed because 1 / 31 is rounded in float, so m can miss 1 slightly.
        // The negative index shows that not even its clamping matters in this mode.
        EXPECT_NEAR (readBankSample (bank, 1, phase, true, c.position, -9), c.expected, 1e-4f) << c.position;
    }
}

TEST (TableLookup, OneFrameBankIgnoresPositionAndFrameIndex)
{
    const auto bank = rampBank (1);
    const double phase = (300.0 + 0.5) / kFrameSize;
    // The value is 3 + 300.5 / 4096. It is compared exactly, so handling a single frame must add
    // no rounding of its own, and a NaN position must not reach the arithmetic.
    const float expected = expectedRead (6, 0, 300, 0.5f);
    for (float position : { 0.0f, 0.3f, 1.0f, kNanF })
        for (int frameIndex : { 0, 5, -2 })
        {
            EXPECT_EQ (readBankSample (bank, 6, phase, true, position, frameIndex), expected);
            EXPECT_EQ (readBankSample (bank, 6, phase, false, position, frameIndex), expected);
        }
}

TEST (TableLookup, MipLevelForPitch)
{
    struct Case
    {
        double frequency, sampleRate;
        bool bandLimited;
        int expected;
    };
    // With x as below, the result is the smallest level L from 1 to 10 with x <= 2^L: 18.77 needs
    // 32, hence level 5. Equality still counts as fitting, so x = 8 stays at level 3. The off
    // switch is decided first, ahead of a NaN pitch and a zero sample rate. Infinite pitch counts
    // as very high, not as unusable.
    const Case cases[] = {
        // Band-limiting off: level 0 at any pitch.
        { 20.0, 48000.0, false, 0 },
        { 20000.0, 48000.0, false, 0 },
        { kNan, 0.0, false, 0 },
        // No usable sample rate: the poorest level.
        { 440.0, 0.0, true, 10 },
        { 440.0, -48000.0, true, 10 },
        { 440.0, kNan, true, 10 },
        // No usable pitch: level 1.
        { 0.0, 48000.0, true, 1 },
        { -100.0, 48000.0, true, 1 },
        { kNan, 48000.0, true, 1 },
        // x = f * 2048 / sr.
        { 440.0, 48000.0, true, 5 },     // x = 18.77
        { 110.0, 44100.0, true, 3 },     // x = 5.11
        { 187.5, 48000.0, true, 3 },     // x = 8 exactly: 128 harmonics, the top one at sr / 2
        { 187.50001, 48000.0, true, 4 }, // just above
        { 23.4375, 48000.0, true, 1 },   // x = 1
        { 46.875, 48000.0, true, 1 },    // x = 2
        { 46.876, 48000.0, true, 2 },    // just above 2
        { 12000.0, 48000.0, true, 9 },   // x = 512
        { 12001.0, 48000.0, true, 10 },  // just above 512
        { 24000.0, 48000.0, true, 10 },  // x = 1024
        { 30000.0, 48000.0, true, 10 },
        { kInf, 48000.0, true, 10 },
        { 1.0, 48000.0, true, 1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (mipLevelFor (c.frequency, c.sampleRate, c.bandLimited), c.expected)
            << c.frequency << " Hz at " << c.sampleRate;
}

TEST (TableLookup, ChosenLevelKeepsEveryHarmonicBelowHalfTheSampleRate)
{
    // The sweep stops below half the sample rate because level 10 still holds one harmonic, the
    // fundamental, which above that point could not fit at any level.
    for (double sampleRate : { 44100.0, 48000.0, 96000.0 })
        for (double f = 5.0; f < sampleRate / 2; f *= 1.01)
        {
            const int level = mipLevelFor (f, sampleRate, true);
            const int highest = 1024 >> level;
            // At 440 Hz and 48 kHz level 5 keeps 32 harmonics, the top one at 14080 Hz. The tiny
            // factor leaves room for rounding when a harmonic lands on the limit.
            ASSERT_LE (highest * f, sampleRate / 2 * (1 + 1e-12)) << f;
            // ... and it is the richest such level (level 1 is the richest band-limited one).
            if (level > 1)
            {
                // One level richer doubles the harmonics, and the top one must then be too high:
                // 64 * 440 = 28160 Hz, above 24000. Together with the check above this fixes the
                // level exactly.
                ASSERT_GT ((1024 >> (level - 1)) * f, sampleRate / 2) << f;
            }
        }
}

TEST (TableLookup, FrameIndexForPosition)
{
    struct Case
    {
        float position;
        int frames, expected;
    };
    // The position is held to 0..1, multiplied by frames - 1 and rounded. 0.5 with two frames is
    // the telling tie: 0.5 goes up to 1, where rounding to even would give 0. Frame counts of 1
    // and below give 0, so the result does not turn negative.
    const Case cases[] = {
        { 0.5f, 32, 16 },                                      // 15.5 rounds away from zero
        { 0.5f, 2, 1 },   { 0.5f, 3, 1 },   { 0.48f, 32, 15 }, // 14.88
        { 0.0f, 32, 0 },  { 1.0f, 32, 31 }, { 1.5f, 32, 31 },  { -1.0f, 32, 0 },     { kNanF, 32, 0 },
        { 0.7f, 1, 0 },   { 0.7f, 0, 0 },   { 0.7f, -4, 0 },   { 0.999f, 256, 255 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (frameIndexForPosition (c.position, c.frames), c.expected) << c.position << " of " << c.frames;
}

// --- Quantiser ------------------------------------------------------------------------------

TEST (WtQuantiser, BitDepthChoices)
{
    struct Case
    {
        int choice, bits, levels;
    };
    // Choices 1 to 14 follow bits = 17 - choice and levels = 2^(bits - 1), the number of steps on
    // each side of zero. Choice 13 gives 4 bits and 8 levels. Larger choices stay at 3 bits.
    for (const Case c : { Case { 1, 16, 32768 }, Case { 2, 15, 16384 }, Case { 8, 9, 256 }, Case { 13, 4, 8 }, Case { 14, 3, 4 },
                          Case { 20, 3, 4 } })
    {
        WtQuantiser q;
        q.setBitDepthChoice (c.choice);
        EXPECT_EQ (q.bits, c.bits) << c.choice;
        EXPECT_EQ (q.levels, c.levels) << c.choice;
        EXPECT_EQ (q.scale, (float) c.levels) << c.choice;
        // levels is a power of two, so the reciprocal is exact and equality is a fair test.
        EXPECT_EQ (q.step, 1.0f / (float) c.levels) << c.choice;
        EXPECT_TRUE (q.isActive());
    }

    WtQuantiser fresh;
    EXPECT_EQ (fresh.bits, 0);
    EXPECT_EQ (fresh.levels, 0);
    EXPECT_FALSE (fresh.isActive());

    // Off leaves the other fields as they were.
    for (int off : { 0, -1, std::numeric_limits<int>::min() })
    {
        WtQuantiser q;
        q.setBitDepthChoice (14);
        q.setBitDepthChoice (off);
        EXPECT_EQ (q.bits, 0);
        EXPECT_FALSE (q.isActive());
        // Since levels and step outlive switching off, code must ask isActive() or bits, not
        // levels, whether the quantiser is on.
        EXPECT_EQ (q.levels, 4);
        EXPECT_EQ (q.step, 0.25f);
    }
}

TEST (WtQuantiser, ThreeBitOutputs)
{
    WtQuantiser q;
    q.setBitDepthChoice (14);
    struct Case
    {
        float in, out;
    };
    // Each input falls into a cell of width 0.25 and comes out as the cell's centre: 0.3 lies in
    // 0.25..0.5 and gives 0.375. The lower edge belongs to the cell, so 0.25 gives 0.375 too. Zero
    // is an edge, not a centre, so silence becomes 0.125. Inputs beyond the range take the
    // outermost centre, 0.875 in size.
    for (const Case c :
         { Case { 0.0f, 0.125f }, Case { -0.0f, 0.125f }, Case { -0.1f, -0.125f }, Case { 0.3f, 0.375f }, Case { 0.25f, 0.375f },
           Case { 0.2499f, 0.125f }, Case { 0.74f, 0.625f }, Case { 0.75f, 0.875f }, Case { 1.0f, 0.875f }, Case { 2.0f, 0.875f },
           Case { -2.0f, -0.875f }, Case { -0.6f, -0.625f }, Case { std::numeric_limits<float>::infinity(), 0.875f } })
        EXPECT_EQ (q.apply (c.in), c.out) << c.in;
}

TEST (WtQuantiser, EveryBitDepthGivesTwoToTheBitsSymmetricValues)
{
    // Choices below 8 are left out because the sweep has to hit every cell. At choice 8 a cell is
    // 1 / 256 wide and gets about 78 inputs; at choice 1 it is 1 / 32768, finer than the input
    // spacing of 1 / 20000.
    for (int choice = 8; choice <= 14; ++choice)
    {
        WtQuantiser q;
        q.setBitDepthChoice (choice);
        std::set<float> outputs;
        // Inputs run from -2 to 2, so the size check also catches an extra value produced by
        // overload.
        for (int i = -40000; i <= 40000; ++i)
            outputs.insert (q.apply ((float) i / 20000.0f));

        EXPECT_EQ (outputs.size(), (size_t) 1 << q.bits) << choice;
        for (float v : outputs)
        {
            // Odd multiples of step / 2, within +-(levels - 0.5) step.
            const float halfSteps = v / (q.step * 0.5f);
            // step is a power of two, so the quotient is exact and needs no tolerance. An odd
            // result rules out zero as an output.
            EXPECT_EQ (halfSteps, std::round (halfSteps));
            EXPECT_EQ (std::fmod (std::abs (halfSteps), 2.0f), 1.0f);
            EXPECT_LE (std::abs (v), (q.levels - 0.5f) * q.step);
            // The lookup works on exact floats: a negative value that differed from its positive
            // twin by one bit would be missed.
            EXPECT_EQ (outputs.count (-v), 1u);
        }
    }
}

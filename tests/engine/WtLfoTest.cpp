// The block LFO: shapes, free and tempo-locked timing, sample and hold.

#include "engine/WtLfo.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace
{
constexpr double kPi = 3.14159265358979323846;
// These are the shape numbers render() takes. Numbers outside 0..4 are legal too and give zeros,
// as the shape test checks.
constexpr int kShapeSine = 0, kShapeTriangle = 1, kShapeSaw = 2, kShapeSquare = 3, kShapeSampleHold = 4;

// SplitMix64's finaliser written out on its own: the state is (index times the golden-ratio
// increment) XOR the seed, everything modulo 2^64.
float independentSampleHold (std::int64_t index)
{
    constexpr std::uint64_t seed = 0x5173636E53482D31ull; // "QscnSH-1"
    // The conversion wraps modulo 2^64, so negative cycles, which occur before the song start, are
    // well defined: -1 becomes 2^64 - 1.
    std::uint64_t x = std::uint64_t (index);
    x = x * 0x9E3779B97F4A7C15ull;
    x = x ^ seed;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    x = x ^ (x >> 31);
    const auto top24 = (std::uint32_t) (x >> 40);
    // The divisor is 2^23, so the 24-bit number maps to -1 up to 1 - 2^-23 and 1 itself is not
    // reached. Every result fits a float exactly, which makes equality tests possible. For cycle
    // 0, 0xf2ee3c is 15920700 and gives about 0.898.
    return (float) ((double) top24 / 8388608.0 - 1.0);
}

// A tempo for which one quarter note at 48 kHz is exactly 2^14 samples, so cycle boundaries can be
// predicted to the sample: 48000 * 60 / 16384.
constexpr double kExactBpm = 175.78125;
constexpr int kSamplesPerBeat = 16384;

// Fills in both flags, so a sync render with this timing is locked to the position. Tests that
// want only a tempo clear hasPpq or build their own timing.
LfoTiming hostAt (double ppq, double bpm = kExactBpm)
{
    LfoTiming t;
    t.hasBpm = true;
    t.hasPpq = true;
    t.ppqPosition = ppq;
    t.bpm = bpm;
    return t;
}

// The LFO must have been prepared for at least block samples. render() cuts larger counts to its
// capacity, and the copy below would then read n values where fewer were rendered.
std::vector<float> renderFree (WtLfo& lfo, int samples, int shape, double rate, int block = 512)
{
    std::vector<float> out;
    for (int done = 0; done < samples; done += block)
    {
        const int n = std::min (block, samples - done);
        const float* values = lfo.render (n, shape, false, rate, 0, LfoTiming {});
        // The values are copied out at once because the pointer belongs to the LFO and a later
        // render may overwrite what it points to.
        out.insert (out.end(), values, values + n);
    }
    return out;
}

// Sample indices at which a rising saw wraps around (a drop).
std::vector<int> wrapsOf (const std::vector<float>& saw)
{
    std::vector<int> wraps;
    // The index stored is the first sample of the new cycle, so the distance between two entries
    // is a whole number of cycles. A constant saw gives no entries.
    for (size_t k = 1; k < saw.size(); ++k)
        if (saw[k] < saw[k - 1])
            wraps.push_back ((int) k);
    return wraps;
}
} // namespace

TEST (WtLfo, SampleHoldValuesAreFixedAcrossRuns)
{
    // prepare() is not called: the value depends on the cycle index alone, not on sample rate or
    // state.
    WtLfo lfo;
    // Values computed outside this program with arbitrary-precision integers (top 24 bits of the
    // hash): they pin the seed and the hash for every run and every build.
    struct Case
    {
        std::int64_t index;
        std::uint32_t top24;
    };
    // The list takes in negative cycles and both ends of the 64-bit range, where a signed
    // multiplication would overflow.
    const Case pinned[] = {
        { 0, 0xf2ee3c },
        { 1, 0x8888bd },
        { 2, 0xb5d676 },
        { -1, 0xdb658e },
        { -2, 0x52b432 },
        { 12345, 0x89e0a5 },
        { 1000000007, 0xc0b188 },
        { std::numeric_limits<std::int64_t>::max(), 0xa079e7 },
        { std::numeric_limits<std::int64_t>::min(), 0x248dcb },
    };
    for (const auto& c : pinned)
    {
        const float expected = (float) ((double) c.top24 / 8388608.0 - 1.0);
        EXPECT_EQ (lfo.sampleHoldValue (c.index), expected) << c.index;
        // The local copy of the hash is pinned as well, because the other sample-and-hold tests
        // use it as their reference.
        EXPECT_EQ (independentSampleHold (c.index), expected) << c.index;
    }

    for (std::int64_t i = -1000; i <= 1000; ++i)
    {
        const float v = lfo.sampleHoldValue (i);
        ASSERT_EQ (v, independentSampleHold (i)) << i;
        ASSERT_GE (v, -1.0f);
        ASSERT_LT (v, 1.0f);
    }
}

TEST (WtLfo, HeldValueAfterPrepareIsThatOfCycleZero)
{
    WtLfo lfo;
    lfo.prepare (48000.0, 64);
    // At 1 Hz, 64 samples cover only a tiny part of a cycle, so no wrap happens. The held value
    // has to be right from the first sample, without waiting for a wrap to load it.
    const float* out = lfo.render (64, kShapeSampleHold, false, 1.0, 0, {});
    for (int k = 0; k < 64; ++k)
        ASSERT_EQ (out[k], independentSampleHold (0));
}

TEST (WtLfo, ShapesOverOneCycle)
{
    // Rate sr / 8: phases 0, 1/8, ... 7/8 exactly.
    struct Case
    {
        int shape;
        std::vector<double> expected;
    };
    const double s = std::sqrt (0.5);
    // The sine and triangle start at 0 and rise, the saw starts at -1, and the square is high for
    // the first half including phase 0 and low from phase 0.5 on. Unknown shapes give zeros.
    const Case cases[] = {
        { kShapeSine, { 0, s, 1, s, 0, -s, -1, -s } },
        { kShapeTriangle, { 0, 0.5, 1, 0.5, 0, -0.5, -1, -0.5 } },
        { kShapeSaw, { -1, -0.75, -0.5, -0.25, 0, 0.25, 0.5, 0.75 } },
        { kShapeSquare, { 1, 1, 1, 1, -1, -1, -1, -1 } },
        { 5, { 0, 0, 0, 0, 0, 0, 0, 0 } },
        { 7, { 0, 0, 0, 0, 0, 0, 0, 0 } },
        { -1, { 0, 0, 0, 0, 0, 0, 0, 0 } },
    };
    for (const auto& c : cases)
    {
        WtLfo lfo;
        lfo.prepare (48000.0, 16);
        // Sixteen samples are two cycles, so the comparison by k % 8 also checks that the phase
        // returns to 0 without drift.
        const float* out = lfo.render (16, c.shape, false, 6000.0, 0, {});
        for (int k = 0; k < 16; ++k)
            EXPECT_NEAR (out[k], c.expected[(size_t) (k % 8)], 1e-7) << "shape " << c.shape << " sample " << k;
    }
}

TEST (WtLfo, SampleHoldChangesFromTheSampleAfterAWrap)
{
    WtLfo lfo;
    lfo.prepare (48000.0, 64);
    const float* out = lfo.render (20, kShapeSampleHold, false, 12000.0, 0, {}); // increment 0.25
    // Four samples make one cycle, so k / 4 is the cycle number: samples 0 to 3 hold the value of
    // cycle 0, and sample 4, where the phase is back at 0, already has that of cycle 1.
    for (int k = 0; k < 20; ++k)
        EXPECT_EQ (out[k], independentSampleHold (k / 4)) << k;
}

TEST (WtLfo, FreeRunningSawHasThePeriodOfItsRate)
{
    struct Case
    {
        double sampleRate, rate;
    };
    for (const Case c : { Case { 48000.0, 1.0 }, Case { 48000.0, 100.0 }, Case { 44100.0, 7.3 }, Case { 96000.0, 1000.0 } })
    {
        WtLfo lfo;
        lfo.prepare (c.sampleRate, 512);
        // 3.2 seconds are what the slowest case needs: at 1 Hz the saw wraps at about 1, 2 and 3
        // seconds, the three wraps asked for below.
        const int samples = (int) (c.sampleRate * 3.2);
        const auto saw = renderFree (lfo, samples, kShapeSaw, c.rate);
        const auto wraps = wrapsOf (saw);
        ASSERT_GE (wraps.size(), 3u) << c.rate;
        // Wraps fall on whole samples while the true period may not (44100 / 7.3 is about 6041.1),
        // so the length is averaged over all full cycles.
        const double period = (double) (wraps.back() - wraps.front()) / (double) (wraps.size() - 1);
        EXPECT_NEAR (period, c.sampleRate / c.rate, 1.0 + 1e-3 * c.sampleRate / c.rate) << c.rate;
        // Within a cycle the saw is exactly 2 p - 1 of a phase growing by rate / sr per sample.
        EXPECT_NEAR (saw[1] - saw[0], 2.0 * c.rate / c.sampleRate, 1e-6);
    }
}

TEST (WtLfo, FreeRateEdgeCases)
{
    struct Case
    {
        const char* name;
        double rate;
        std::vector<float> expectedSaw;
    };
    // A held phase stays at 0, where the saw is -1. Infinity holds as well instead of being
    // capped. A finite rate that is too high is limited to half a cycle per sample: 40000 / 48000
    // would be 0.83, and with 0.5 the phase alternates between 0 and 0.5, so the saw gives -1 and
    // 0.
    const Case cases[] = {
        { "rate 0 holds", 0.0, { -1, -1, -1, -1, -1, -1 } },
        { "negative rate holds", -50.0, { -1, -1, -1, -1, -1, -1 } },
        { "NaN rate holds", std::numeric_limits<double>::quiet_NaN(), { -1, -1, -1, -1, -1, -1 } },
        { "infinite rate holds", std::numeric_limits<double>::infinity(), { -1, -1, -1, -1, -1, -1 } },
        { "increment capped at 0.5", 40000.0, { -1, 0, -1, 0, -1, 0 } },
        { "increment of exactly 0.5", 24000.0, { -1, 0, -1, 0, -1, 0 } },
    };
    for (const auto& c : cases)
    {
        WtLfo lfo;
        lfo.prepare (48000.0, 8);
        const float* out = lfo.render (6, kShapeSaw, false, c.rate, 0, {});
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ (out[k], c.expectedSaw[(size_t) k]) << c.name << ", sample " << k;
    }
}

TEST (WtLfo, SyncWithoutHostPositionRunsFreeAtTheTempoRate)
{
    struct Case
    {
        bool hasBpm;
        double bpm;
        int division;
        double expectedHz;
    };
    // The rate is bpm / 60 divided by the beats in one cycle. At 90 bpm there are 1.5 beats per
    // second, and with 0.5 beats per cycle that makes 3 Hz.
    const Case cases[] = {
        { false, 0.0, 4, 2.0 },                             // no tempo: 120 bpm, "1/4" -> 2 Hz
        { true, 120.0, 4, 2.0 },    { true, 90.0, 5, 3.0 }, // "1/8": 0.5 beats
        { true, 120.0, 2, 0.5 },                            // "1/1"
        { true, 120.0, 15, 12.0 },                          // "1/16T": 1/6 beat
        { true, 120.0, 20, 12.0 },                          // clamped to 15
        { true, 120.0, -5, 0.125 },                         // clamped to 0: 16 beats
    };
    for (const auto& c : cases)
    {
        WtLfo lfo;
        lfo.prepare (48000.0, 48000);
        LfoTiming timing;
        timing.hasBpm = c.hasBpm;
        timing.bpm = c.bpm;
        std::vector<float> saw;
        // Twenty seconds are needed for the slowest case: 0.125 Hz takes 8 seconds per cycle and
        // so wraps only twice. The phase has to carry over from block to block; a restart each
        // second would show up as a far too short period.
        for (int block = 0; block < 20; ++block)
        {
            // The free rate of 99 Hz is far from every expected value, so a render that used it in
            // sync mode would fail.
            const float* out = lfo.render (48000, kShapeSaw, true, 99.0, c.division, timing);
            saw.insert (saw.end(), out, out + 48000);
        }
        const auto wraps = wrapsOf (saw);
        ASSERT_GE (wraps.size(), 2u) << c.division;
        const double period = (double) (wraps.back() - wraps.front()) / (double) (wraps.size() - 1);
        EXPECT_NEAR (period, 48000.0 / c.expectedHz, 1.0) << "division " << c.division << ", bpm " << c.bpm;
    }
}

TEST (WtLfo, TempoLockPutsCycleBoundariesWhereTheHostPositionSays)
{
    struct Case
    {
        const char* name;
        double ppq;
        int division;
        double firstPhase;
        std::int64_t firstCycle;
        int boundary; // first sample of cycle firstCycle + 1
    };
    // The position divided by the beats per cycle splits into a whole cycle number and a phase.
    // 401 quarter notes at 2 beats per cycle is 200.5: cycle 200, phase 0.5, and one more beat to
    // the boundary. The split rounds down, so -0.5 is cycle -1 at phase 0.5, not cycle 0 at a
    // negative phase.
    const Case cases[] = {
        { "3.5 quarter notes, 1/1", 3.5, 2, 0.875, 0, kSamplesPerBeat / 2 },
        { "0.75 quarter notes, 1/4", 0.75, 4, 0.75, 0, kSamplesPerBeat / 4 },
        { "before the song start, 1/4", -0.5, 4, 0.5, -1, kSamplesPerBeat / 2 },
        { "bar 101, 1/2", 401.0, 3, 0.5, 200, kSamplesPerBeat },
        { "on a boundary, 1/8", 2.0, 5, 0.0, 4, kSamplesPerBeat / 2 },
    };
    for (const auto& c : cases)
    {
        // The saw shows the phase and sample and hold shows the cycle number; each could be wrong
        // while the other is right.
        for (int shape : { kShapeSaw, kShapeSampleHold })
        {
            WtLfo lfo;
            lfo.prepare (48000.0, 4 * kSamplesPerBeat);
            // The extra 100 samples make sure the boundary sample itself is rendered, and the
            // count stays within the prepared size.
            const int count = c.boundary + 100;
            const float* out = lfo.render (count, shape, true, 1.0, c.division, hostAt (c.ppq));
            if (shape == kShapeSaw)
            {
                EXPECT_EQ (out[0], (float) (2.0 * c.firstPhase - 1.0)) << c.name;
                EXPECT_GT (out[c.boundary - 1], 0.99f) << c.name;
                // Exactly -1 means a phase of exactly 0 on this sample. That holds because the
                // tempo makes a beat a power of two in samples; another tempo would put the
                // boundary between samples.
                EXPECT_EQ (out[c.boundary], -1.0f) << c.name;
            }
            else
            {
                EXPECT_EQ (out[0], independentSampleHold (c.firstCycle)) << c.name;
                EXPECT_EQ (out[c.boundary - 1], independentSampleHold (c.firstCycle)) << c.name;
                EXPECT_EQ (out[c.boundary], independentSampleHold (c.firstCycle + 1)) << c.name;
            }
        }
    }
}

TEST (WtLfo, TempoLockAcrossSubBlocksFollowsEachBlocksPosition)
{
    // The host gives the position of every sub-block; blocks of 1000 samples from 3.5 quarter notes.
    WtLfo lfo;
    lfo.prepare (48000.0, 1000);
    std::vector<float> values;
    for (int start = 0; start < 3 * kSamplesPerBeat; start += 1000)
    {
        // The start is divided by 2^14, so every block position is exact and no rounding can move
        // the boundary by a sample.
        const double ppq = 3.5 + (double) start / kSamplesPerBeat;
        const float* out = lfo.render (1000, kShapeSampleHold, true, 1.0, 2, hostAt (ppq));
        values.insert (values.end(), out, out + 1000);
    }
    for (int k = 0; k < (int) values.size(); ++k)
    {
        // With 4 beats per cycle, the boundary falls inside the block that starts at 8000, at its
        // sample 192, so the value has to change in the middle of a block. The render ends near
        // position 6.55, before cycle 2 begins at 8.
        const std::int64_t cycle = k < kSamplesPerBeat / 2 ? 0 : 1; // position 4.0 at sample 8192
        ASSERT_EQ (values[(size_t) k], independentSampleHold (cycle)) << k;
    }

    // A jump of the transport jumps the cycle (and its value) with it.
    const float* out = lfo.render (10, kShapeSampleHold, true, 1.0, 2, hostAt (-7.0));
    // -7 / 4 is -1.75, which rounds down to cycle -2; cutting towards zero would give -1.
    EXPECT_EQ (out[0], independentSampleHold (-2));
}

TEST (WtLfo, DivisionIndexIsClamped)
{
    for (const auto& pair : { std::pair { 20, 15 }, std::pair { 16, 15 }, std::pair { -5, 0 }, std::pair { -1, 0 } })
    {
        WtLfo a, b;
        a.prepare (48000.0, 4096);
        b.prepare (48000.0, 4096);
        // Both LFOs get the same position and an uneven tempo, so any difference can only come
        // from the division index.
        const float* outA = a.render (4096, kShapeSaw, true, 1.0, pair.first, hostAt (1.3, 133.0));
        const float* outB = b.render (4096, kShapeSaw, true, 1.0, pair.second, hostAt (1.3, 133.0));
        for (int k = 0; k < 4096; ++k)
            ASSERT_EQ (outA[k], outB[k]) << pair.first << " sample " << k;
    }
}

TEST (WtLfo, UnusableHostPositionsCountAsAbsent)
{
    // The finite entries matter because the cycle number is a 64-bit integer. 9.3e18 lies just
    // past its limit of 2^63, about 9.22e18, and converting a double beyond that range is
    // undefined.
    const double positions[] = {
        std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(),
        1e300,
        -1e300,
        1e19,
        9.3e18,
    };
    for (double ppq : positions)
    {
        WtLfo locked, free;
        locked.prepare (48000.0, 2048);
        free.prepare (48000.0, 2048);
        // The reference LFO has the same tempo but no position, so it runs free at the tempo rate.
        // Matching it shows that a bad position does not also throw away the good tempo.
        LfoTiming noPosition;
        noPosition.hasBpm = true;
        noPosition.bpm = 140.0;
        // At 140 bpm a beat lasts about 20571 samples, so the 61440 samples rendered span almost
        // three beats. The comparison therefore covers the phase carried between blocks, not just
        // the first one.
        for (int block = 0; block < 30; ++block)
        {
            const float* a = locked.render (2048, kShapeSampleHold, true, 1.0, 6, hostAt (ppq, 140.0));
            const float* b = free.render (2048, kShapeSampleHold, true, 1.0, 6, noPosition);
            for (int k = 0; k < 2048; ++k)
                ASSERT_EQ (a[k], b[k]) << ppq << ", block " << block << " sample " << k;
        }
    }
}

TEST (WtLfo, UnusableTemposKeepTheOutputInRange)
{
    // A host tempo should always be valid when hasBpm is set; if not, nothing may break.
    const double tempos[] = { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), -120.0, 0.0,
                              1e300 };
    // Only finiteness and range are checked, not which rate is used for a bad tempo. Both hasPpq
    // values are needed, since the locked and the free path each derive their timing from the
    // tempo.
    for (double bpm : tempos)
        for (bool hasPpq : { false, true })
            for (int shape : { kShapeSine, kShapeSaw, kShapeSampleHold })
            {
                WtLfo lfo;
                lfo.prepare (48000.0, 1024);
                LfoTiming timing = hostAt (7.25, bpm);
                timing.hasPpq = hasPpq;
                // Several blocks run on the same LFO, so a NaN left in its phase by one block
                // would show up in the next.
                for (int block = 0; block < 4; ++block)
                {
                    const float* out = lfo.render (1024, shape, true, 1.0, 4, timing);
                    for (int k = 0; k < 1024; ++k)
                    {
                        ASSERT_TRUE (std::isfinite (out[k])) << bpm;
                        ASSERT_LE (std::abs (out[k]), 1.0f) << bpm;
                    }
                }
            }
}

TEST (WtLfo, CountsAreCutToThePreparedSize)
{
    WtLfo unprepared;
    EXPECT_EQ (unprepared.getCapacity(), 0);
    unprepared.render (64, kShapeSine, false, 1.0, 0, {}); // writes nothing, must not crash

    WtLfo lfo;
    lfo.prepare (48000.0, 0);
    // A size of 0 is raised to 1, so a prepared LFO can deliver at least one sample.
    EXPECT_EQ (lfo.getCapacity(), 1);
    lfo.prepare (48000.0, 32);
    EXPECT_EQ (lfo.getCapacity(), 32);

    // 100 asked, 32 rendered: the phase advances by 32 increments only.
    lfo.render (100, kShapeSaw, false, 480.0, 0, {}); // increment 0.01
    const float* out = lfo.render (1, kShapeSaw, false, 480.0, 0, {});
    // Phase 0.32 gives -0.36. Had the phase moved on by the 100 samples asked for, it would have
    // wrapped to about 0 and the saw would be near -1 instead.
    EXPECT_NEAR (out[0], 2.0 * 0.32 - 1.0, 1e-6);

    // A negative count renders nothing and keeps the phase.
    lfo.render (-5, kShapeSaw, false, 480.0, 0, {});
    out = lfo.render (1, kShapeSaw, false, 480.0, 0, {});
    // The phase is 0.33 because the one-sample render above moved it by 0.01; the negative count
    // added nothing and did not move it back.
    EXPECT_NEAR (out[0], 2.0 * 0.33 - 1.0, 1e-6);

    // A bad sample rate falls back to 44100.
    WtLfo fallback;
    fallback.prepare (std::numeric_limits<double>::quiet_NaN(), 8);
    out = fallback.render (2, kShapeSaw, false, 441.0, 0, {});
    // 441 / 44100 is 0.01 of a cycle per sample, and the saw rises by twice the phase step.
    EXPECT_NEAR (out[1] - out[0], 0.02, 1e-6);
}

TEST (WtLfo, RenderDoesNotAllocate)
{
    WtLfo lfo;
    // The buffer is prepared before counting starts, because only render() has to be free of
    // allocations.
    lfo.prepare (48000.0, 512);
    ScopedAllocationCounter counter;
    // Each shape, including the unknown 5, goes through the free run, sync without a tempo, the
    // lock to the host and the fallback for an unusable position, since each branch could allocate
    // on its own.
    for (int shape = 0; shape <= 5; ++shape)
    {
        lfo.render (512, shape, false, 3.7, 0, {});
        lfo.render (512, shape, true, 3.7, 4, {});
        lfo.render (512, shape, true, 3.7, 9, hostAt (12.25));
        lfo.render (512, shape, true, 3.7, 9, hostAt (std::numeric_limits<double>::quiet_NaN()));
    }
    EXPECT_EQ (counter.allocations(), 0u);
    EXPECT_EQ (counter.deallocations(), 0u);
}

// The bank layout, the builder's transform conventions and its levels.

#include "engine/BankBuilder.h"
#include "engine/EngineTestSupport.h"
#include "engine/WavetableBank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <vector>

using namespace engineTest;

namespace
{
// The frames start as zeros on every level, because setNumFrames clears what it sizes. A test can
// therefore tell a frame that was added from one that was not.
WavetableBank bankWithFrames (int frames)
{
    WavetableBank bank;
    bank.setNumFrames (frames);
    return bank;
}

// Halves with each level: 512 at level 1, 32 at level 5, 4 at level 8 and 1 at level 10. Level 0
// is the exception, since the formula would give 1024, and the builder drops that harmonic along
// with the mean.
int highestHarmonicOf (int level) { return level == 0 ? 1023 : (1024 >> level); }

// Every float of the spectrum random, including bin 0, bin 1024 and the mirrored half that the
// builder must ignore.
std::vector<float> randomFullSpectrum (std::uint64_t seed)
{
    // The seed fixes the sequence, so a failure repeats with the same bins.
    TestRandom random (seed);
    auto spectrum = emptySpectrum();
    // The factor 1024 is half the frame size, which is the bin value of a partial of amplitude 1,
    // so the random bins are as large as those of real partials.
    for (auto& value : spectrum)
        value = (float) (1024.0 * random.next());
    return spectrum;
}

template <typename Floats>
bool allFinite (const Floats& values)
{
    return std::all_of (values.begin(), values.end(), [] (float v) { return std::isfinite (v); });
}

// A NaN is passed over here: std::max (result, NaN) compares false and returns result. A peak of 0
// therefore does not show that the samples are finite, which is why allFinite is asked separately.
float peakOf (const float* samples, int count)
{
    float result = 0.0f;
    for (int i = 0; i < count; ++i)
        result = std::max (result, std::abs (samples[i]));
    return result;
}

// The samples minus their mean and minus their component at harmonic 1024, in double.
std::vector<double> withoutDcAndNyquist (const std::vector<float>& samples)
{
    // Harmonic 1024 of a 2048-sample cycle alternates +1, -1, +1 and so on, so averaging the
    // samples against that pattern gives its amplitude. For samples alternating 0.5 and -0.5 the
    // mean is 0, nyquist is 0.5, and the result is 0 throughout.
    double mean = 0.0, nyquist = 0.0;
    for (int n = 0; n < kFrameSize; ++n)
    {
        mean += samples[(size_t) n];
        nyquist += (n % 2 == 0 ? 1.0 : -1.0) * samples[(size_t) n];
    }
    mean /= kFrameSize;
    nyquist /= kFrameSize;

    std::vector<double> result ((size_t) kFrameSize);
    for (int n = 0; n < kFrameSize; ++n)
        result[(size_t) n] = samples[(size_t) n] - mean - (n % 2 == 0 ? 1.0 : -1.0) * nyquist;
    return result;
}
} // namespace

// Fixes the sign and scale of the spectrum format: bin k holds its real part at float 2k and its
// imaginary part at 2k + 1, a cosine of amplitude a is a real part of 1024 a, and a sine is an
// imaginary part of -1024 a.
TEST (BankBuilder, OneBinSpectrumBecomesExactSineOrCosine)
{
    struct Case
    {
        int harmonic;
        bool sine;
        double amplitude;
    };
    // Harmonics 1 and 1023 are the lowest and highest that level 0 keeps. For harmonic 17 at
    // amplitude 0.25, float 35 is set to -256 and the table must read 0.25 sin.
    for (const Case c : { Case { 1, true, 1.0 }, Case { 3, false, 0.5 }, Case { 17, true, 0.25 }, Case { 1023, false, 0.75 } })
    {
        auto spectrum = emptySpectrum();
        if (c.sine)
            spectrum[(size_t) (2 * c.harmonic + 1)] = (float) (-1024.0 * c.amplitude);
        else
            spectrum[(size_t) (2 * c.harmonic)] = (float) (1024.0 * c.amplitude);

        auto bank = bankWithFrames (1);
        // The last argument skips normalising. Without it each of these single partials would be
        // scaled to a peak of about 1 and the amplitudes could not be compared.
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

TEST (BankBuilder, EachLevelKeepsExactlyItsHarmonics)
{
    const auto source = randomFullSpectrum (0x1234);
    // Two frames, with only the second one added, so a table written at the wrong frame offset
    // shows up either in the bins of frame 1 or as sound in frame 0.
    auto bank = bankWithFrames (2);
    BankBuilder().addFrameFromSpectrum (bank, 1, source.data(), true);

    for (int level = 0; level < kMipLevels; ++level)
    {
        const float* table = bank.table (level, 1);
        const auto bins = dftOfCycle (table);
        const int keep = highestHarmonicOf (level);

        // In bin units (the source bins are up to 1024): float rounding through one inverse transform.
        constexpr double tolerance = 0.05;
        for (int k = 0; k <= 1024; ++k)
        {
            // Bins 0 and 1024 are expected to be 0 although the source holds random values there,
            // and so are the bins above the level's limit. At level 5, for example, bins 1 to 32
            // come back as they went in and bins 33 to 1024 are empty.
            std::complex<double> expected = 0.0;
            if (k >= 1 && k <= keep)
                expected = { source[(size_t) (2 * k)], source[(size_t) (2 * k + 1)] };
            ASSERT_LT (std::abs (bins[(size_t) k] - expected), tolerance) << "level " << level << " bin " << k;
        }

        // The extra sample after the cycle must be an exact copy of the first, hence no tolerance.
        ASSERT_EQ (table[kFrameSize], table[0]) << "guard of level " << level;
    }

    // Frame 0 was never added and stays silent on every level.
    for (int level = 0; level < kMipLevels; ++level)
        ASSERT_EQ (peakOf (bank.table (level, 0), kTableSize), 0.0f) << "level " << level;
}

TEST (BankBuilder, NormalisingScalesTheWholeSpectrumToAFullBandPeakOfOne)
{
    // A few partials whose sum peaks well above 1; the peak is taken on the full band.
    auto spectrum = emptySpectrum();
    addSine (spectrum, 1, 1.0);
    addCosine (spectrum, 3, 0.7);
    addSine (spectrum, 600, 0.4);

    // The expected peak is computed from the formula at the same 2048 points as the table. A peak
    // between the points would be higher and would not match what the builder can measure.
    double peak = 0.0;
    for (int n = 0; n < kFrameSize; ++n)
    {
        const double t = (double) n / kFrameSize;
        const double v = std::sin (kTwoPi * t) + 0.7 * std::cos (kTwoPi * 3 * t) + 0.4 * std::sin (kTwoPi * 600 * t);
        peak = std::max (peak, std::abs (v));
    }
    // Makes sure the scaling is large enough to notice: with a peak near 1, a builder that did not
    // normalise would pass as well.
    ASSERT_GT (peak, 1.5);

    auto bank = bankWithFrames (1);
    BankBuilder().addFrameFromSpectrum (bank, 0, spectrum.data(), false);

    EXPECT_NEAR (peakOf (bank.table (0, 0), kFrameSize), 1.0f, 2e-6f);

    // Every level carries the same scaled partials (levels are not normalised on their own).
    for (int level : { 0, 1, 5, 10 })
    {
        const auto bins = dftOfCycle (bank.table (level, 0), 1024);
        const int keep = highestHarmonicOf (level);
        // The divisor is the full-band peak even where the level has lost a partial. Level 1 stops
        // at harmonic 512, so 600 is expected to be 0 there, while harmonics 1 and 3 keep the same
        // values as on level 0. A level normalised by its own peak would fail this.
        const auto expectBin = [&] (int h, std::complex<double> unscaled)
        {
            const auto expected = h <= keep ? unscaled / peak : std::complex<double> (0.0);
            EXPECT_LT (std::abs (bins[(size_t) h] - expected), 0.01) << "level " << level << " harmonic " << h;
        };
        expectBin (1, { 0.0, -1024.0 });
        expectBin (3, { 1024.0 * 0.7, 0.0 });
        expectBin (600, { 0.0, -1024.0 * 0.4 });
    }
}

TEST (BankBuilder, SilentSpectrumStaysSilentAndIsNotScaled)
{
    const auto silent = emptySpectrum();
    auto bank = bankWithFrames (1);
    // Normalising is asked for here on purpose: the peak is 0, and dividing by it would fill the
    // tables with NaN.
    BankBuilder().addFrameFromSpectrum (bank, 0, silent.data(), false);

    EXPECT_TRUE (allFinite (bank.mipTables));
    EXPECT_EQ (peakOf (bank.mipTables.data(), (int) bank.mipTables.size()), 0.0f);
    EXPECT_EQ (peakOf (bank.previews.data(), (int) bank.previews.size()), 0.0f);
}

TEST (BankBuilder, TimeDomainFrameComesBackWithoutMeanAndHarmonic1024)
{
    struct Case
    {
        const char* name;
        // A plain function pointer, which lambdas without captures convert to. The generator comes
        // in by reference so that it moves on from one sample to the next.
        double (*sample) (int n, TestRandom& random);
    };
    const Case cases[] = {
        { "random", [] (int, TestRandom& r) { return 0.8 * r.next(); } },
        { "random plus DC", [] (int, TestRandom& r) { return 0.3 + 0.5 * r.next(); } },
        { "sine plus Nyquist",
          [] (int n, TestRandom&) { return 0.6 * std::sin (kTwoPi * 5 * n / kFrameSize) + (n % 2 ? -0.2 : 0.2); } },
        { "constant", [] (int, TestRandom&) { return 0.75; } },
        { "Nyquist only", [] (int n, TestRandom&) { return n % 2 ? -0.5 : 0.5; } },
        { "large square", [] (int n, TestRandom&) { return n < kFrameSize / 2 ? 3.0 : -3.0; } },
    };

    for (const auto& c : cases)
    {
        // Each case starts the generator afresh, so its samples do not depend on the cases before
        // it.
        TestRandom random (99);
        std::vector<float> samples ((size_t) kFrameSize);
        for (int n = 0; n < kFrameSize; ++n)
            samples[(size_t) n] = (float) c.sample (n, random);

        auto bank = bankWithFrames (1);
        BankBuilder().addTimeDomainFrame (bank, 0, samples.data(), true);

        const auto expected = withoutDcAndNyquist (samples);
        const float* level0 = bank.table (0, 0);
        // Float rounding grows with the signal, so the tolerance follows the peak: the square of
        // height 3 is allowed 6e-6. Signals below 1 keep the plain 2e-6.
        const double scale = std::max (1.0, (double) peakOf (samples.data(), kFrameSize));
        for (int n = 0; n < kFrameSize; ++n)
            ASSERT_NEAR (level0[n], expected[(size_t) n], 2e-6 * scale) << c.name << ", sample " << n;
        EXPECT_EQ (level0[kFrameSize], level0[0]) << c.name;
    }
}

// Previews are stored frame after frame with 128 points each, unlike the tables, which are grouped
// by level. Point m is sample 16 m, so the last one, 127, is sample 2032 and the guard sample is
// not used.
TEST (BankBuilder, PreviewsAreLevelZeroSamplesEvery16)
{
    // Three different seeds make the frames differ, so previews stored under the wrong frame would
    // not match.
    const auto bank = bankFromSpectra ({ randomFullSpectrum (1), randomFullSpectrum (2), randomFullSpectrum (3) }, false);

    ASSERT_EQ (bank->previews.size(), (size_t) (3 * kPreviewPoints));
    for (int frame = 0; frame < 3; ++frame)
    {
        const float* level0 = bank->table (0, frame);
        for (int m = 0; m < kPreviewPoints; ++m)
            ASSERT_EQ (bank->previews[(size_t) (frame * kPreviewPoints + m)], level0[16 * m])
                << "frame " << frame << " point " << m;
    }
}

TEST (BankBuilder, BankWithoutPreviewsStillGetsEveryLevel)
{
    const auto source = randomFullSpectrum (7);

    auto withPreviews = bankWithFrames (1);
    BankBuilder().addFrameFromSpectrum (withPreviews, 0, source.data(), false);

    auto withoutPreviews = bankWithFrames (1);
    // An emptied preview vector marks a bank that wants none. The builder must neither write into
    // it nor resize it, and the tables must come out bit for bit the same.
    withoutPreviews.previews.clear();
    BankBuilder().addFrameFromSpectrum (withoutPreviews, 0, source.data(), false);

    EXPECT_TRUE (withoutPreviews.previews.empty());
    EXPECT_EQ (withoutPreviews.mipTables, withPreviews.mipTables);
}

// Counts are clamped to 0 to 256 here, whereas makeBankFromFloatFrames refuses a count outside its
// range.
TEST (WavetableBank, SetNumFramesClampsAndClears)
{
    struct Case
    {
        int requested, expected;
    };
    for (const Case c :
         { Case { 300, 256 }, Case { 257, 256 }, Case { 256, 256 }, Case { 3, 3 }, Case { 1, 1 }, Case { 0, 0 }, Case { -5, 0 } })
    {
        WavetableBank bank;
        bank.setNumFrames (2);
        // The old contents are set to 1 because resizing a vector keeps what it held. Going from 2
        // frames to 1 or 3 would then leave old ones behind unless the call clears them.
        std::fill (bank.mipTables.begin(), bank.mipTables.end(), 1.0f);
        std::fill (bank.previews.begin(), bank.previews.end(), 1.0f);

        bank.setNumFrames (c.requested);

        EXPECT_EQ (bank.numFrames, c.expected) << c.requested;
        // Per frame, 11 levels of 2049 floats make 22539.
        EXPECT_EQ (bank.mipTables.size(), (size_t) c.expected * 22539u) << c.requested;
        EXPECT_EQ (bank.previews.size(), (size_t) c.expected * 128u) << c.requested;
        EXPECT_TRUE (std::all_of (bank.mipTables.begin(), bank.mipTables.end(), [] (float v) { return v == 0.0f; }));
        EXPECT_TRUE (std::all_of (bank.previews.begin(), bank.previews.end(), [] (float v) { return v == 0.0f; }));
    }
}

// All frames of one level lie together, so a table starts at (level * numFrames + frame) * 2049.
// With 5 frames, level 10 of frame 4 is table 54, the last of 55, and its end is the end of the
// storage.
TEST (WavetableBank, TablesAreLevelMajor)
{
    WavetableBank bank;
    bank.setNumFrames (5);
    EXPECT_EQ (bank.table (0, 0), bank.mipTables.data());
    EXPECT_EQ (bank.table (0, 1) - bank.mipTables.data(), 2049);
    EXPECT_EQ (bank.table (1, 0) - bank.mipTables.data(), 5 * 2049);
    EXPECT_EQ (bank.table (10, 4) - bank.mipTables.data(), (5 * 10 + 4) * 2049);
    EXPECT_EQ (bank.table (10, 4) + kTableSize, bank.mipTables.data() + bank.mipTables.size());
}

// A bank of 2 frames accepts indices 0 and 1 only. Other indices and null input must leave the
// bank as it was, whether or not normalising is asked for.
TEST (BankBuilder, RefusedFramesChangeNothing)
{
    const auto spectrum = sineSpectrum();
    const std::vector<float> samples ((size_t) kFrameSize, 0.5f);

    struct Case
    {
        const char* name;
        void (*add) (BankBuilder&, WavetableBank&, const std::vector<float>&, const std::vector<float>&);
    };
    const Case cases[] = {
        { "spectrum at index == numFrames",
          [] (BankBuilder& b, WavetableBank& bank, auto& s, auto&) { b.addFrameFromSpectrum (bank, 2, s.data(), false); } },
        { "spectrum at index 300",
          [] (BankBuilder& b, WavetableBank& bank, auto& s, auto&) { b.addFrameFromSpectrum (bank, 300, s.data(), true); } },
        { "spectrum at index -1",
          [] (BankBuilder& b, WavetableBank& bank, auto& s, auto&) { b.addFrameFromSpectrum (bank, -1, s.data(), false); } },
        { "null spectrum",
          [] (BankBuilder& b, WavetableBank& bank, auto&, auto&) { b.addFrameFromSpectrum (bank, 0, nullptr, false); } },
        { "samples at index == numFrames",
          [] (BankBuilder& b, WavetableBank& bank, auto&, auto& t) { b.addTimeDomainFrame (bank, 2, t.data(), true); } },
        { "samples at index -1",
          [] (BankBuilder& b, WavetableBank& bank, auto&, auto& t) { b.addTimeDomainFrame (bank, -1, t.data(), false); } },
        { "null samples",
          [] (BankBuilder& b, WavetableBank& bank, auto&, auto&) { b.addTimeDomainFrame (bank, 0, nullptr, true); } },
    };

    for (const auto& c : cases)
    {
        auto bank = bankWithFrames (2);
        BankBuilder builder;
        c.add (builder, bank, spectrum, samples);
        EXPECT_EQ (peakOf (bank.mipTables.data(), (int) bank.mipTables.size()), 0.0f) << c.name;
        EXPECT_EQ (peakOf (bank.previews.data(), (int) bank.previews.size()), 0.0f) << c.name;
        EXPECT_EQ (bank.numFrames, 2) << c.name;
    }

    // With no frames at all, even index 0 is out of range, and the builder must not grow the bank
    // to fit it.
    auto empty = bankWithFrames (0);
    BankBuilder().addFrameFromSpectrum (empty, 0, spectrum.data(), false);
    EXPECT_TRUE (empty.mipTables.empty());
}

// Where float frames enter a bank, NaN and infinities count as 0, so one bad value cannot poison
// every level (and the quantiser would turn a NaN into a near full-scale value).
TEST (BankBuilder, NonFiniteInputIsSanitisedToZero)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();

    struct Case
    {
        const char* name;
        bool timeDomain;
        int index; // sample index, or float index in the spectrum
        float value;
        bool skipNormalise;
    };
    // In a spectrum, float 10 is the real part of bin 5, float 7 the imaginary part of bin 3, and
    // float 3000 belongs to bin 1500, above the 1024 that are used. The normalised cases matter
    // because an infinite peak would spoil the scale of the whole frame.
    const Case cases[] = {
        { "NaN sample", true, 100, nan, true },
        { "+inf sample", true, 7, inf, true },
        { "-inf sample, normalised", true, 2047, -inf, false },
        { "NaN real part of bin 5", false, 10, nan, true },
        { "inf imaginary part of bin 3, normalised", false, 7, inf, false },
        { "NaN in the ignored mirror half", false, 3000, nan, false },
    };

    for (const auto& c : cases)
    {
        // Sine at harmonic 1 plus a cosine at harmonic 4: both must survive.
        std::vector<float> input;
        if (c.timeDomain)
        {
            input.resize ((size_t) kFrameSize);
            for (int n = 0; n < kFrameSize; ++n)
                input[(size_t) n] =
                    (float) (0.5 * std::sin (kTwoPi * n / kFrameSize) + 0.25 * std::cos (kTwoPi * 4 * n / kFrameSize));
        }
        else
        {
            input = emptySpectrum();
            addSine (input, 1, 0.5);
            addCosine (input, 4, 0.25);
        }
        // The reference is the same frame with a 0 where the bad value goes. Building both must
        // give identical tables, so the replacement has to happen before the transform and the
        // peak.
        auto sanitised = input;
        input[(size_t) c.index] = c.value;
        sanitised[(size_t) c.index] = 0.0f;

        const auto build = [&] (const std::vector<float>& frame)
        {
            auto bank = bankWithFrames (1);
            BankBuilder builder;
            if (c.timeDomain)
                builder.addTimeDomainFrame (bank, 0, frame.data(), c.skipNormalise);
            else
                builder.addFrameFromSpectrum (bank, 0, frame.data(), c.skipNormalise);
            return bank;
        };

        const auto bank = build (input);
        EXPECT_TRUE (allFinite (bank.mipTables)) << c.name;
        EXPECT_TRUE (allFinite (bank.previews)) << c.name;
        EXPECT_EQ (bank.mipTables, build (sanitised).mipTables) << c.name;

        // The other harmonics are still there, in the right proportion, on the levels that keep them.
        for (int level : { 0, 5, 8 })
        {
            const auto bins = dftOfCycle (bank.table (level, 0), 8);
            const double h1 = std::abs (bins[1]);
            const double h4 = std::abs (bins[4]);
            EXPECT_GT (h1, 100.0) << c.name << ", level " << level;
            // The ratio is 0.25 / 0.5 whether or not the frame was normalised, since scaling
            // changes both alike. Zeroing one sample of at most 0.75 hardly moves bins of about
            // 512 and 256.
            EXPECT_NEAR (h4 / h1, 0.5, 0.01) << c.name << ", level " << level;
        }
        EXPECT_LT (std::abs (dftOfCycle (bank.table (9, 0), 8)[4]), 0.01) << c.name; // level 9 keeps harmonics 1 and 2
    }
}

TEST (BankBuilder, MakeBankFromFloatFramesRefusesBadInput)
{
    const std::vector<float> frames ((size_t) kFrameSize * 2, 0.25f);
    EXPECT_EQ (makeBankFromFloatFrames (nullptr, 1, "x"), nullptr);
    EXPECT_EQ (makeBankFromFloatFrames (frames.data(), 0, "x"), nullptr);
    EXPECT_EQ (makeBankFromFloatFrames (frames.data(), -3, "x"), nullptr);
    // The buffer holds two frames only, so a count of 257 has to be refused before anything is
    // read.
    EXPECT_EQ (makeBankFromFloatFrames (frames.data(), 257, "x"), nullptr);
}

TEST (BankBuilder, MakeBankFromFloatFramesKeepsLevelsUnnormalised)
{
    constexpr int count = 3;
    std::vector<float> frames ((size_t) kFrameSize * count);
    TestRandom random (5);
    // Each frame has its own harmonic and amplitude, 0.1, 0.2 and 0.3, so swapped or normalised
    // frames would be noticed. The offset of 0.05 is there to be removed.
    for (int f = 0; f < count; ++f)
        for (int n = 0; n < kFrameSize; ++n)
            frames[(size_t) (f * kFrameSize + n)] =
                (float) (0.1 * (f + 1) * std::sin (kTwoPi * (f + 1) * n / kFrameSize) + 0.05 + 0.01 * random.next());

    const auto bank = makeBankFromFloatFrames (frames.data(), count, "My Table");
    ASSERT_NE (bank, nullptr);
    EXPECT_EQ (bank->name, juce::String ("My Table"));
    EXPECT_EQ (bank->numFrames, count);

    for (int f = 0; f < count; ++f)
    {
        const std::vector<float> frame (frames.begin() + f * kFrameSize, frames.begin() + (f + 1) * kFrameSize);
        const auto expected = withoutDcAndNyquist (frame);
        const float* level0 = bank->table (0, f);
        for (int n = 0; n < kFrameSize; ++n)
            ASSERT_NEAR (level0[n], expected[(size_t) n], 1e-6) << "frame " << f << " sample " << n;
        EXPECT_EQ (level0[kFrameSize], level0[0]);
        // One point per frame is enough to show that the previews were filled and start at the
        // right offset.
        EXPECT_EQ (bank->previews[(size_t) (f * kPreviewPoints + 1)], level0[16]);
    }

    // 256 frames is the largest count accepted, one below the refused 257. Silent frames are valid
    // input too.
    const std::vector<float> full ((size_t) kFrameSize * kMaxBankFrames, 0.0f);
    const auto largest = makeBankFromFloatFrames (full.data(), kMaxBankFrames, "full");
    ASSERT_NE (largest, nullptr);
    EXPECT_EQ (largest->numFrames, kMaxBankFrames);
}

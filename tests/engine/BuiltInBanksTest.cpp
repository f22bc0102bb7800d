// The five built-in recipes and the process-wide cache. Expected waveforms are computed here in
// double precision from the recipe formulas, written out again rather than taken from the
// engine's helpers.

#include "engine/BuiltInBanks.h"
#include "engine/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <functional>
#include <latch>
#include <thread>
#include <vector>

using namespace engineTest;

namespace
{
// Built directly, not through the cache, so that the cache tests below see no holder of ours.
const BuiltInBanks& builtIns()
{
    // Built on first use and kept until the process ends. Initialising a function's static is
    // thread-safe, and the tests that share the set only read it.
    static const auto banks = std::make_unique<BuiltInBanks>();
    return *banks;
}

// The values index both `banks` and `builtInBankName`, so their order must match the list in
// NamesAndSizes: `formant` is 3, the bank named "Formant".
enum Recipe
{
    saw = 0,
    square,
    pulse,
    formant,
    drive
};

// --- The recipes again, independently ------------------------------------------------------------

struct Partial
{
    // Whole cycles per frame of 2048 samples; 1 is the fundamental.
    int harmonic;
    double amplitude;
    bool sine; // else cosine
};

// The vowel table: breakpoint frame number, F1, F2, F3.
constexpr double kVowelTable[5][4] = {
    { 1.0, 730, 1090, 2440 },  { 8.75, 530, 1840, 2480 }, { 16.5, 270, 2290, 3010 },
    { 24.25, 570, 840, 2410 }, { 32.0, 300, 870, 2240 },
};

// Interpolates geometrically between neighbouring vowels: each formant moves in equal ratios, not
// equal steps in Hz. Outside 1..32 the first or last row holds.
std::array<double, 3> expectedFormants (double x)
{
    const auto row = [] (int s) { return std::array<double, 3> { kVowelTable[s][1], kVowelTable[s][2], kVowelTable[s][3] }; };
    if (x <= 1.0)
        return row (0);
    if (x >= 32.0)
        return row (4);
    // Finds the segment that holds x. Stopping at s = 3 keeps row s + 1 inside the five rows. At a
    // breakpoint the strict comparison stays in the segment before it: x = 8.75 gives s = 0 and t
    // = 1, which is row 1 up to rounding. For x = 9, s = 1 and t = 0.25 / 7.75.
    int s = 0;
    while (s < 3 && x > kVowelTable[s + 1][0])
        ++s;
    const double t = (x - kVowelTable[s][0]) / (kVowelTable[s + 1][0] - kVowelTable[s][0]);
    std::array<double, 3> f {};
    for (int j = 0; j < 3; ++j)
        f[(size_t) j] = std::pow (kVowelTable[s][j + 1], 1.0 - t) * std::pow (kVowelTable[s + 1][j + 1], t);
    return f;
}

// Gain of a two-pole resonance, scaled to exactly 1 at 0 Hz, where d equals the numerator. At the
// centre it is roughly centre / bandwidth: 730 Hz with a 90 Hz bandwidth gives about 8.1.
double resonance (double f, double centre, double bandwidth)
{
    const double c = bandwidth * bandwidth / 4.0;
    const double d = std::sqrt (((f + centre) * (f + centre) + c) * ((f - centre) * (f - centre) + c));
    return d > 0.0 ? (centre * centre + c) / d : 0.0;
}

// Partials of frame i of a spectral recipe, amplitudes rounded through float like the stored bins.
std::vector<Partial> recipePartials (int recipe, int i)
{
    // The formulas count frames from 1 to 32, while i runs from 0 to 31.
    const double n = i + 1;
    std::vector<Partial> partials;
    switch (recipe)
    {
        case saw:
            // Frame i holds harmonics 1 to i + 1, so frame 0 is a pure sine and frame 31 has 32
            // partials.
            for (int h = 1; h <= i + 1; ++h)
                partials.push_back ({ h, 1.0 / h, true });
            break;
        case square:
        {
            // b is a fractional count of odd harmonics, rising from 1 to 16. The clamp gives full
            // weight to the whole ones and the remainder to the next. For i = 2, b = 1 + 30/31:
            // harmonic 1 has weight 1, harmonic 3 has 30/31, and harmonic 5 is left out.
            const double b = 1.0 + 15.0 * (n - 1.0) / 31.0;
            for (int k = 1; k <= 16; ++k)
            {
                const double w = std::clamp (b - (k - 1), 0.0, 1.0);
                if (w > 0.0)
                    partials.push_back ({ 2 * k - 1, w / (2 * k - 1), true });
            }
            break;
        }
        case pulse:
        {
            // The duty falls geometrically from 0.5 in the first frame to 0.5 * 0.0625 = 0.03125
            // in the last.
            const double duty = 0.5 * std::pow (0.0625, (n - 1.0) / 31.0);
            // Fourier series of a pulse without its DC term. Flipping the sign of odd harmonics
            // shifts it by half a cycle, so the pulse is centred on sample 1024. At duty 0.5 the
            // sine factor vanishes for even h. The series stops at 1023, one short of the Nyquist
            // bin.
            for (int h = 1; h <= 1023; ++h)
                partials.push_back ({ h, (2.0 / (kPi * h)) * std::sin (kPi * h * duty) * (h % 2 ? -1.0 : 1.0), false });
            break;
        }
        case formant:
        {
            // The partials are harmonics of 110 Hz, each falling as 1/h and shaped by the product
            // of three resonances; the 48th lies at 5280 Hz.
            const auto f = expectedFormants (n);
            for (int h = 1; h <= 48; ++h)
            {
                const double hz = 110.0 * h;
                partials.push_back (
                    { h, (1.0 / h) * resonance (hz, f[0], 90) * resonance (hz, f[1], 110) * resonance (hz, f[2], 170), true });
            }
            break;
        }
        // `drive` has no partial list: `recipeCycle` computes its samples directly and returns
        // before asking for one.
        default: break;
    }
    // A bin stores 1024 times the amplitude, so the rounding is done at that scale. Dividing by
    // 1024, a power of two, adds no further error.
    for (auto& p : partials)
        p.amplitude = (double) (float) (1024.0 * p.amplitude) / 1024.0;
    return partials;
}

// The 2048 samples of frame i before normalisation, in double.
std::vector<double> recipeCycle (int recipe, int i)
{
    std::vector<double> x ((size_t) kFrameSize, 0.0);
    if (recipe == drive)
    {
        // The gain rises geometrically from 0.25 to 25. Dividing by tanh (g) puts the crest at 1
        // for each gain, reached at k = 512 where the sine is 1.
        const double g = 0.25 * std::pow (100.0, i / 31.0);
        for (int k = 0; k < kFrameSize; ++k)
            x[(size_t) k] = (float) (std::tanh (std::sin (kTwoPi * k / kFrameSize) * g) / std::tanh (g));
        // The builder drops the mean and the harmonic 1024 of a time-domain frame.
        double mean = 0.0, nyquist = 0.0;
        for (int k = 0; k < kFrameSize; ++k)
        {
            mean += x[(size_t) k];
            // Correlating with +1, -1, +1, ... gives bin 1024 of the transform. Its share of
            // sample k is that sum / 2048 with alternating sign, which the next loop subtracts
            // along with the mean.
            nyquist += (k % 2 ? -1.0 : 1.0) * x[(size_t) k];
        }
        for (int k = 0; k < kFrameSize; ++k)
            x[(size_t) k] -= mean / kFrameSize + (k % 2 ? -1.0 : 1.0) * nyquist / kFrameSize;
        return x;
    }

    for (const auto& p : recipePartials (recipe, i))
        for (int k = 0; k < kFrameSize; ++k)
        {
            // Reducing the phase index modulo 2048 in integers keeps the angle within one turn, so
            // high harmonics lose no precision. The largest product, 1023 * 2047, fits easily in
            // an int.
            const double angle = kTwoPi * ((p.harmonic * k) % kFrameSize) / kFrameSize;
            x[(size_t) k] += p.amplitude * (p.sine ? std::sin (angle) : std::cos (angle));
        }
    return x;
}

// Divides by the largest magnitude among the 2048 samples, of either sign, so the result compares
// directly with a stored level 0 table.
std::vector<double> normalisedRecipeCycle (int recipe, int i)
{
    auto x = recipeCycle (recipe, i);
    double peak = 0.0;
    for (double v : x)
        peak = std::max (peak, std::abs (v));
    for (double& v : x)
        v /= peak;
    return x;
}

// The cache tests need to be the only holders. Another test of the same process that keeps a
// processor (and so the shared set) alive would make them meaningless, so they skip then.
bool anotherHolderExists()
{
    // The probe counts as one holder itself, so only a count above 1 means someone else has the
    // set. If there was none, the call builds one, which goes again when the probe does.
    const auto probe = getSharedBuiltInBanks();
    return probe.use_count() > 1;
}

float peakOfTable (const float* table)
{
    // The guard sample is left out: it repeats sample 0 and cannot raise the peak.
    float result = 0.0f;
    for (int n = 0; n < kFrameSize; ++n)
        result = std::max (result, std::abs (table[n]));
    return result;
}
} // namespace

// --- Names and shapes -----------------------------------------------------------------------

TEST (BuiltInBanks, NamesAndSizes)
{
    const char* names[] = { "Sine->Saw", "Sine->Square", "Pulse Width", "Formant", "Drive" };
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (builtInBankName (i), juce::String (names[i]));
        const auto& bank = builtIns().banks[(size_t) i];
        EXPECT_EQ (bank.name, juce::String (names[i]));
        EXPECT_EQ (bank.numFrames, 32);
        // 11 levels * 32 frames * 2049 floats, where 2049 is 2048 samples plus the guard. The
        // previews are 32 frames * 128 points.
        EXPECT_EQ (bank.mipTables.size(), 721248u);
        EXPECT_EQ (bank.previews.size(), 4096u);
    }
    // 5 is the first index past the end; the others check that negative and extreme values are
    // also caught.
    for (int other : { 5, -1, 100, std::numeric_limits<int>::min() })
        EXPECT_EQ (builtInBankName (other), juce::String ("Unknown")) << other;
}

TEST (BuiltInBanks, EveryTableEndsWithACopyOfItsFirstSample)
{
    for (const auto& bank : builtIns().banks)
        for (int level = 0; level < kMipLevels; ++level)
            for (int frame = 0; frame < bank.numFrames; ++frame)
            {
                // Index 2048 is the guard sample. With it, blending a sample with its successor
                // works at 2047 without wrapping. The comparison is exact because the guard must
                // be a copy, not a value computed again.
                const float* table = bank.table (level, frame);
                ASSERT_EQ (table[kFrameSize], table[0]) << bank.name << " level " << level << " frame " << frame;
            }
}

TEST (BuiltInBanks, EveryFrameIsNormalisedToAPeakOfOne)
{
    for (const auto& bank : builtIns().banks)
        for (int frame = 0; frame < bank.numFrames; ++frame)
        {
            const float* level0 = bank.table (0, frame);
            ASSERT_NEAR (peakOfTable (level0), 1.0f, 2e-6f) << bank.name << " frame " << frame;
            // A preview is every 16th sample of the level 0 table, taken after normalisation,
            // hence the exact comparison.
            for (int m = 0; m < kPreviewPoints; ++m)
                ASSERT_EQ (bank.previews[(size_t) (frame * kPreviewPoints + m)], level0[16 * m]);
        }
}

TEST (BuiltInBanks, FrameZeroOfSawAndSquareIsAUnitSineOnEveryLevel)
{
    for (int recipe : { saw, square })
        for (int level = 0; level < kMipLevels; ++level)
        {
            const float* table = builtIns().banks[(size_t) recipe].table (level, 0);
            // Frame 0 has only harmonic 1, which even the highest level keeps, so band-limiting
            // must not change it. The loop runs to 2048 inclusive to cover the guard.
            for (int n = 0; n <= kFrameSize; ++n)
                ASSERT_NEAR (table[n], std::sin (kTwoPi * n / kFrameSize), 1e-6)
                    << builtInBankName (recipe) << " level " << level << " sample " << n;
        }
}

TEST (BuiltInBanks, LevelZeroMatchesTheRecipeFormulas)
{
    struct Case
    {
        int recipe, frame;
    };
    // First and last frames plus some in between. Square 17 has a partly weighted harmonic (b is
    // about 9.23, so harmonic 19 has weight 0.23), and formant 8 and 16 are frame numbers 9 and
    // 17, just past a breakpoint.
    const Case cases[] = {
        { saw, 0 },      { saw, 5 },    { saw, 31 },   { square, 2 },  { square, 17 }, { square, 31 },
        { pulse, 0 },    { pulse, 15 }, { pulse, 31 }, { formant, 0 }, { formant, 8 }, { formant, 16 },
        { formant, 31 }, { drive, 0 },  { drive, 12 }, { drive, 31 },
    };

    for (const auto& c : cases)
    {
        const auto expected = normalisedRecipeCycle (c.recipe, c.frame);
        const float* table = builtIns().banks[(size_t) c.recipe].table (0, c.frame);
        for (int n = 0; n < kFrameSize; ++n)
            ASSERT_NEAR (table[n], expected[(size_t) n], 1e-5)
                << builtInBankName (c.recipe) << " frame " << c.frame << " sample " << n;
    }
}

TEST (BuiltInBanks, RecipeFormulasAtTheirBreakpoints)
{
    // These helpers take frame numbers counted from 1, unlike the table calls, which count from 0.
    EXPECT_NEAR (squareHarmonicCount (1), 1.0, 1e-12);
    EXPECT_NEAR (squareHarmonicCount (3), 1.0 + 30.0 / 31.0, 1e-12);
    EXPECT_NEAR (squareHarmonicCount (32), 16.0, 1e-12);
    EXPECT_NEAR (pulseDuty (1), 0.5, 1e-15);
    EXPECT_NEAR (pulseDuty (32), 0.03125, 1e-15);
    EXPECT_NEAR (driveAmount (1), 0.25, 1e-15);
    EXPECT_NEAR (driveAmount (32), 25.0, 1e-12);

    // Vowels are reached exactly at their breakpoints; below 1 and above 32 the ends hold.
    const double breakpoints[] = { 1.0, 8.75, 16.5, 24.25, 32.0 };
    for (int v = 0; v < 5; ++v)
    {
        // Equality is exact here: at a breakpoint the engine must return the table's own values,
        // without rounding from a power.
        const auto f = vowelFormants (breakpoints[v]);
        EXPECT_EQ (f.f1, kVowelTable[v][1]) << v;
        EXPECT_EQ (f.f2, kVowelTable[v][2]) << v;
        EXPECT_EQ (f.f3, kVowelTable[v][3]) << v;
    }
    EXPECT_EQ (vowelFormants (-3).f2, 1090.0);
    EXPECT_EQ (vowelFormants (40).f3, 2240.0);

    // Quarter steps are exact in binary, so the loop lands precisely on each breakpoint and on 32.
    // The tolerance is relative because the formants range from 270 to 3010 Hz.
    for (double x = 1.0; x <= 32.0; x += 0.25)
    {
        const auto f = vowelFormants (x);
        const auto e = expectedFormants (x);
        EXPECT_NEAR (f.f1, e[0], 1e-9 * e[0]) << x;
        EXPECT_NEAR (f.f2, e[1], 1e-9 * e[1]) << x;
        EXPECT_NEAR (f.f3, e[2], 1e-9 * e[2]) << x;
    }

    // Frame number 9 is the first past E: a quarter frame of the 7.75 from E to I.
    const auto nine = vowelFormants (9.0);
    EXPECT_NEAR (nine.f1, 530.0 * std::pow (270.0 / 530.0, 0.25 / 7.75), 1e-9);

    EXPECT_NEAR (formantResonance (0.0, 730.0, 90.0), 1.0, 1e-12);
    EXPECT_GT (formantResonance (730.0, 730.0, 90.0), 5.0);
}

TEST (BuiltInBanks, HarmonicContentOfChosenFrames)
{
    // The bins are unscaled: a partial of amplitude a has magnitude 1024 a. Dividing by the
    // fundamental cancels both that factor and the frame's normalisation gain.
    const auto binsOf = [] (int recipe, int frame, int level, int highest)
    { return dftOfCycle (builtIns().banks[(size_t) recipe].table (level, frame), highest); };

    // "Sine->Square" frame 2: harmonic 3 at 30/31 of its full 1/3, nothing else.
    {
        const auto bins = binsOf (square, 2, 0, 40);
        const double h1 = std::abs (bins[1]);
        EXPECT_NEAR (std::abs (bins[3]) / h1, (30.0 / 31.0) / 3.0, 1e-6);
        for (int k = 0; k <= 40; ++k)
            if (k != 1 && k != 3)
            {
                EXPECT_LT (std::abs (bins[(size_t) k]), 1e-3) << k;
            }
    }

    // "Sine->Square" frame 31: all sixteen odd harmonics at full weight 1/h, no even ones.
    {
        const auto bins = binsOf (square, 31, 0, 64);
        const double h1 = std::abs (bins[1]);
        for (int k = 2; k <= 64; ++k)
        {
            // Harmonics 3, 5, ..., 31 must be the fundamental divided by their number; even bins
            // and those above 31 must be empty.
            const double expected = (k % 2 == 1 && k <= 31) ? h1 / k : 0.0;
            EXPECT_NEAR (std::abs (bins[(size_t) k]), expected, 1e-3) << k;
        }
    }

    // "Pulse Width" frame 0 is a square wave: no even harmonics at all.
    {
        const auto bins = binsOf (pulse, 0, 0, 1024);
        const double h1 = std::abs (bins[1]);
        for (int k = 2; k <= 1024; k += 2)
            ASSERT_LT (std::abs (bins[(size_t) k]), 1e-5 * h1) << k;
        EXPECT_NEAR (std::abs (bins[3]) / h1, 1.0 / 3.0, 1e-5);
    }

    // "Pulse Width" frame 31 holds all 1023 harmonics; every level keeps exactly its share.
    for (int level = 0; level < kMipLevels; ++level)
    {
        const auto bins = binsOf (pulse, 31, level, 1024);
        // Each level halves the band: 512 harmonics at level 1, 2 at level 9, 1 at level 10. Level
        // 0 is the exception, as 1024 would include the Nyquist bin, which the builder drops.
        const int keep = level == 0 ? 1023 : (1024 >> level);
        const auto reference = binsOf (pulse, 31, 0, 1024);
        for (int k = 0; k <= 1024; ++k)
        {
            const double expected = (k >= 1 && k <= keep) ? std::abs (reference[(size_t) k]) : 0.0;
            // Comparing with level 0's magnitudes also shows that a level keeps the same gain: it
            // is not normalised again after losing harmonics.
            ASSERT_NEAR (std::abs (bins[(size_t) k]), expected, 0.02) << "level " << level << " bin " << k;
        }
    }
}

// --- The shared cache -------------------------------------------------------------------------

TEST (BuiltInBankCache, TwoHoldersShareOneSet)
{
    const auto first = getSharedBuiltInBanks();
    const auto second = getSharedBuiltInBanks();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first.get(), second.get());
    EXPECT_EQ (first->banks[3].name, juce::String ("Formant"));
    EXPECT_EQ (first->banks[4].numFrames, 32);
}

TEST (BuiltInBankCache, ANewSetIsBuiltAfterTheLastHolderGoes)
{
    if (anotherHolderExists())
        GTEST_SKIP() << "another test still holds the shared set";
    // A weak pointer watches the set without keeping it alive.
    std::weak_ptr<BuiltInBanks> observed;
    {
        auto first = getSharedBuiltInBanks();
        auto second = getSharedBuiltInBanks();
        observed = first;
        first.reset();
        // `second` still owns the set here; it goes at the closing brace, leaving no holder.
        EXPECT_FALSE (observed.expired()) << "one holder is left";
    }
    // The cache holds no strong reference of its own: the set is gone with its last holder.
    EXPECT_TRUE (observed.expired());

    const auto fresh = getSharedBuiltInBanks();
    ASSERT_NE (fresh, nullptr);
    // Asking the old weak pointer is more reliable than comparing addresses, since a new set may
    // be allocated where the old one was.
    EXPECT_TRUE (observed.expired()) << "the new set is a different object";
    EXPECT_EQ (fresh.use_count(), 1);
    EXPECT_EQ (fresh->banks[0].name, juce::String ("Sine->Saw"));
    // A rebuild must give the same floats exactly, so dropping and rebuilding the set can't change
    // the sound.
    EXPECT_EQ (fresh->banks[0].mipTables, builtIns().banks[0].mipTables);
}

TEST (BuiltInBankCache, ConcurrentCallersGetASingleSet)
{
    if (anotherHolderExists())
        GTEST_SKIP() << "another test still holds the shared set";
    constexpr int threads = 8;
    std::vector<std::shared_ptr<BuiltInBanks>> results ((size_t) threads);
    // Holds the threads until all eight have arrived, so that their calls overlap as much as
    // possible.
    std::latch start (threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back (
            [&, t]
            {
                start.arrive_and_wait();
                // Each thread writes only its own element of a vector that is not resized
                // meanwhile, so no lock is needed.
                results[(size_t) t] = getSharedBuiltInBanks();
            });
    // Joining makes the workers' writes visible to this thread and must come before the results
    // are read.
    for (auto& w : workers)
        w.join();

    // All holders are still alive here, so a second build would show as a different pointer.
    ASSERT_NE (results[0], nullptr);
    for (const auto& r : results)
        EXPECT_EQ (r.get(), results[0].get());
    // Exactly the eight results own the set: the cache adds no strong reference, and no worker
    // left a copy behind.
    EXPECT_EQ (results[0].use_count(), threads);
}

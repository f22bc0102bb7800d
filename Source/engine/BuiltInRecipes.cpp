/*
 * Computes the built-in banks frame by frame from closed formulas. Four recipes write harmonic
 * amplitudes straight into a spectrum, while the drive recipe shapes time samples; the builder
 * then normalises either kind and derives the levels. The frame number n, running from 1 to 32, is
 * what moves each recipe along its morph.
 */
#include "engine/BuiltInRecipes.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
using Spectrum = std::array<float, BankBuilder::kSpectrumFloats>;

// Bin layout and scaling: see BankBuilder. Both write a partial of amplitude a.
void setBinImag (Spectrum& spectrum, int harmonic, double amplitude)
{
    // The factor is half of kFrameSize: the inverse divides by 2048, and the mirrored bin supplies
    // the other half of the amplitude.
    spectrum[(size_t) (2 * harmonic + 1)] = static_cast<float> (-1024.0 * amplitude);
}

void setBinReal (Spectrum& spectrum, int harmonic, double amplitude)
{
    spectrum[(size_t) (2 * harmonic)] = static_cast<float> (1024.0 * amplitude);
}

constexpr double kPi = 3.14159265358979323846;

struct Vowel
{
    double breakpoint;
    Formants formants;
};

// Breakpoints lie 7.75 apart, which splits the 31 steps from frame 1 to 32 into four equal
// segments.
constexpr std::array<Vowel, 5> kVowels { {
    { 1.0, { 730.0, 1090.0, 2440.0 } },  // A
    { 8.75, { 530.0, 1840.0, 2480.0 } }, // E
    { 16.5, { 270.0, 2290.0, 3010.0 } }, // I
    { 24.25, { 570.0, 840.0, 2410.0 } }, // O
    { 32.0, { 300.0, 870.0, 2240.0 } },  // U
} };

constexpr double kFormantPitchHz = 110.0;
// 48 harmonics of 110 Hz reach 5280 Hz, well above the highest formant centre of 3010 Hz.
constexpr int kFormantHarmonics = 48;

// Both ends must be positive. Halfway from 100 to 400 gives 200, the same ratio to either side.
double logInterp (double a, double b, double t) { return std::exp (std::log (a) * (1.0 - t) + std::log (b) * t); }

void buildSawFrame (Spectrum& spectrum, int frame)
{
    // Takes the zero-based index: frame 0 is a lone sine, frame 31 has 32 harmonics.
    for (int h = 1; h <= frame + 1; ++h)
        setBinImag (spectrum, h, 1.0 / h);
}

void buildSquareFrame (Spectrum& spectrum, double n)
{
    const double count = squareHarmonicCount (n);
    for (int k = 1; k <= 16; ++k)
    {
        // The last odd harmonic fades in instead of switching on. At n = 2 the count is about
        // 1.48, so harmonic 1 has full weight and harmonic 3 enters at 0.48 / 3 = 0.16.
        const double weight = std::clamp (count - (k - 1), 0.0, 1.0);
        if (weight > 0.0)
            setBinImag (spectrum, 2 * k - 1, weight / (2 * k - 1));
    }
}

// A pulse of width `duty` (a fraction of the cycle) centred at mid-cycle, without its DC part.
void buildPulseFrame (Spectrum& spectrum, double n)
{
    const double duty = pulseDuty (n);
    for (int h = 1; h < kFrameSize / 2; ++h)
    {
        // Alternating signs shift the cosine series by half a cycle, which puts the pulse's centre
        // at mid-cycle.
        const double sign = (h % 2 == 1) ? -1.0 : 1.0;
        setBinReal (spectrum, h, (2.0 / (kPi * h)) * std::sin (kPi * h * duty) * sign);
    }
}

void buildFormantFrame (Spectrum& spectrum, double n)
{
    const auto formants = vowelFormants (n);
    for (int h = 1; h <= kFormantHarmonics; ++h)
        setBinImag (spectrum, h, formantHarmonicAmplitude (h, formants));
}

// A sine driven into tanh, rescaled so that its peak stays near 1 before normalisation.
void buildDriveFrame (std::array<float, kFrameSize>& samples, double n)
{
    const double drive = driveAmount (n);
    // Drive is at least 0.25 over the built-in frames, so this never divides by zero.
    const double makeUp = 1.0 / std::tanh (drive);
    for (int k = 0; k < kFrameSize; ++k)
        samples[(size_t) k] = static_cast<float> (makeUp * std::tanh (std::sin (2.0 * kPi * k / kFrameSize) * drive));
}
} // namespace

juce::String builtInBankName (int recipeIndex)
{
    switch (recipeIndex)
    {
        case 0: return "Sine->Saw";
        case 1: return "Sine->Square";
        case 2: return "Pulse Width";
        case 3: return "Formant";
        case 4: return "Drive";
        default: return "Unknown";
    }
}

double squareHarmonicCount (double n) { return 1.0 + 15.0 * (n - 1.0) / 31.0; }

// Falls by a constant ratio per frame: 0.125 at the midpoint n = 16.5.
double pulseDuty (double n) { return 0.5 * std::pow (0.0625, (n - 1.0) / 31.0); }

double driveAmount (double n) { return 0.25 * std::pow (100.0, (n - 1.0) / 31.0); }

Formants vowelFormants (double x)
{
    // Written as a negation so that NaN also ends here, at the first vowel.
    if (! (x > kVowels.front().breakpoint))
        return kVowels.front().formants;
    if (x >= kVowels.back().breakpoint)
        return kVowels.back().formants;

    // A breakpoint belongs to the segment that ends there: x = 8.75 picks segment 0 with t = 1 and
    // returns E's stored values, free of the rounding of log and exp.
    const size_t segment = x > kVowels[3].breakpoint ? 3 : x > kVowels[2].breakpoint ? 2 : x > kVowels[1].breakpoint ? 1 : 0;
    const auto& from = kVowels[segment];
    const auto& to = kVowels[segment + 1];
    const double t = (x - from.breakpoint) / (to.breakpoint - from.breakpoint);

    if (t <= 0.0)
        return from.formants;
    if (t >= 1.0)
        return to.formants;

    return { logInterp (from.formants.f1, to.formants.f1, t), logInterp (from.formants.f2, to.formants.f2, t),
             logInterp (from.formants.f3, to.formants.f3, t) };
}

double formantResonance (double f, double centre, double bandwidth)
{
    // The numerator equals d at f = 0, hence the gain of 1 there. At the centre the gain is
    // roughly centre / bandwidth, about 8.1 for 730 Hz and 90 Hz.
    const double c = (bandwidth / 2.0) * (bandwidth / 2.0);
    const double d = std::sqrt (((f + centre) * (f + centre) + c) * ((f - centre) * (f - centre) + c));
    return d > 0.0 ? (centre * centre + c) / d : 0.0;
}

double formantHarmonicAmplitude (int harmonic, const Formants& formants)
{
    const double f = kFormantPitchHz * harmonic;
    return (1.0 / harmonic) * formantResonance (f, formants.f1, 90.0) * formantResonance (f, formants.f2, 110.0)
           * formantResonance (f, formants.f3, 170.0);
}

void buildBuiltInBank (int recipeIndex, WavetableBank& bank, BankBuilder& builder)
{
    bank.name = builtInBankName (recipeIndex);
    bank.setNumFrames (kBuiltInBankFrames);

    Spectrum spectrum {};
    std::array<float, kFrameSize> samples {};

    for (int frame = 0; frame < kBuiltInBankFrames; ++frame)
    {
        const double n = frame + 1;
        // Recipes write only the bins they use, so each frame starts from silence to depend on n
        // alone.
        spectrum.fill (0.0f);

        switch (recipeIndex)
        {
            case 0: buildSawFrame (spectrum, frame); break;
            case 1: buildSquareFrame (spectrum, n); break;
            case 2: buildPulseFrame (spectrum, n); break;
            case 3: buildFormantFrame (spectrum, n); break;
            case 4:
                buildDriveFrame (samples, n);
                builder.addTimeDomainFrame (bank, frame, samples.data(), false);
                // This frame is already stored; falling through to the call below would overwrite
                // it with the empty spectrum.
                continue;
            // An unknown index leaves the spectrum empty and so yields silent frames.
            default: break;
        }

        builder.addFrameFromSpectrum (bank, frame, spectrum.data(), false);
    }
}

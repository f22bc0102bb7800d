#pragma once

#include "engine/BankBuilder.h"

// The five computed banks. Each is a 32-frame morph from a (nearly) pure sine towards a rich
// wave, so that the Position parameter scans from simple to complex. Recipe arithmetic is done
// in double precision; every stored value is rounded to float.

inline constexpr int kBuiltInBankCount = 5;
inline constexpr int kBuiltInBankFrames = 32;

// "Sine->Saw", "Sine->Square", "Pulse Width", "Formant", "Drive"; "Unknown" for other indices.
juce::String builtInBankName (int recipeIndex);

// Names the bank, gives it kBuiltInBankFrames silent frames and fills them with recipe
// `recipeIndex`, every frame normalised to a level-0 peak of 1.
void buildBuiltInBank (int recipeIndex, WavetableBank& bank, BankBuilder& builder);

// The recipe formulas, by frame number n = frame index + 1.
double squareHarmonicCount (double n); // 1 at n = 1 up to 16 at n = 32
double pulseDuty (double n);           // 0.5 at n = 1 down to 0.03125 at n = 32
double driveAmount (double n);         // 0.25 at n = 1 up to 25 at n = 32

struct Formants
{
    double f1, f2, f3;
};

// The vowels A, E, I, O, U are reached exactly at frame numbers 1, 8.75, 16.5, 24.25 and 32;
// formant frequencies are interpolated geometrically between them.
Formants vowelFormants (double frameNumber);

// Gain of a resonance of centre F and bandwidth B at frequency f: 1 at f = 0, peaking near F.
double formantResonance (double f, double centre, double bandwidth);

// Amplitude of harmonic h of the "Formant" recipe: a sawtooth series as if sounding at 110 Hz,
// shaped by the three resonances of `formants`.
double formantHarmonicAmplitude (int harmonic, const Formants& formants);

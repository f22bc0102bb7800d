#pragma once

#include "editor/CycleAnalyser.h"
#include "processor/BankSnapshot.h"
#include "processor/CycleSnapshot.h"
#include "processor/VoiceDisplaySnapshot.h"

#include <juce_core/juce_core.h>

// How the display snapshots are filled once the bank to show has been chosen. The processor's
// fillBankSnapshot and fillCycleSnapshot choose the bank (and copy the imported one under
// bankLock), then hand over to these. Message thread only; neither allocates while the
// snapshot's reserved room suffices.

// Bank `bankIndex` (0..5) as `bank` holds it. `bank` may be null (no imported bank); `filename`
// is shown only for the imported bank. Keeps the capacity of snapshot.frames.
void fillBankSnapshotFrom (BankSnapshot& snapshot, int bankIndex, const WavetableBank* bank, const juce::String& filename);

// The raw (plain-unit) parameter values the cycle display depends on, as the processor reads them.
struct CycleDisplayParameters
{
    float position = 0.0f;
    float interp = 0.0f;
    float bitDepth = 0.0f;
    float lfoDepth = 0.0f;
};

// What the newest sounding voice plays (or, when none sounds, the frame under the position knob
// at full band) from `bank` (null or empty: no usable bank), analysed by `analyser`. Fills every
// field of `snapshot`.
void fillCycleSnapshotFrom (const WavetableBank* bank, const CycleDisplayParameters& parameters,
                            const VoiceDisplaySnapshot& voice, CycleAnalyser& analyser, CycleSnapshot& snapshot);

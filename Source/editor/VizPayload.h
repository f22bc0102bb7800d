#pragma once

#include "import/ImportStatus.h"
#include "processor/BankSnapshot.h"
#include "processor/CycleSnapshot.h"

#include <juce_core/juce_core.h>

#include <cstdint>

// The payloads of the events the editor sends to the page, built from the display snapshots.
// Pure functions of their input, for the message thread.
//
// Every number the page gets is rounded to a fixed number of decimals per field, halves away
// from zero; the change hashes (VizHash.h) cover the same rounded values, so a change below the
// sent precision sends nothing. Objects are ExactDecimalObjects: serialised with juce::JSON (as
// WebBrowserComponent::emitEventIfBrowserIsVisible does), their numbers print at their rounded
// decimals.
namespace VizPayload
{
inline constexpr int kCycleDecimals = 4;    // cycle, preQ
inline constexpr int kHarmonicDecimals = 2; // harmonics, harmonicsRaw (dB)
inline constexpr int kReadoutDecimals = 4;  // pos, nyquistH, f0
inline constexpr int kLevelDecimals = 3;    // lfo, menv, amp
inline constexpr int kPreviewDecimals = 3;  // the bank's preview points

// x scaled by 10^decimals (decimals clamped to 0..6) and rounded to the nearest integer, halves
// away from zero, in double precision. Non-finite x, and results of magnitude 9e15 or more, give 0.
std::int64_t roundScaled (double x, int decimals) noexcept;

// roundScaled (x, decimals) / 10^decimals: the number the page gets.
double roundedValue (double x, int decimals) noexcept;

// An array of `count` rounded numbers.
juce::var floatsToVar (const float* values, int count, int decimals);

// The "cycleUpdate" object: cycle, harmonics, harmonicsRaw, preQ (only while hasPreQ), pos,
// frame, level, kmax, nyquistH, note, f0, lfo, menv, amp, sounding.
juce::var cycleToVar (const CycleSnapshot& snapshot);

// The "bankUpdate" object: bank, imported, numFrames, filename, frames (one array of
// kPreviewPoints numbers per frame). numFrames is limited to the frames the points hold.
juce::var bankToVar (const BankSnapshot& snapshot);

// The "importStatus" object: state ("idle", "busy", "done", "error"; any other value "idle"),
// filename, frames, error.
juce::var importStatusToVar (const ImportStatus& status);

// The "presetState" object: the active preset's name ("" when none), its factory id ("" for a
// user preset), whether it is a factory preset, and whether it is modified.
juce::var presetStateToVar (const juce::String& name, const juce::String& factoryId, bool factory, bool modified);
} // namespace VizPayload

/*
 * Folds the fields of a display snapshot, one after another, into a single 64-bit value that
 * stands for what the page would be shown. Floats enter as the integers their payload rounding
 * gives, so the decimals used here must match those of the payload builders. The order of the
 * fields is part of the result.
 */
#include "editor/VizHash.h"

#include "editor/VizPayload.h"

namespace VizPayload
{
namespace
{
template <typename Values>
void addAllRounded (Fnv1a64& hash, const Values& values, int decimals) noexcept
{
    for (const float value : values)
        hash.addRounded (value, decimals);
}
} // namespace

// At 3 decimals 0.1234 and 0.1231 both enter as 123, so moving between them leaves the hash as it
// was.
void Fnv1a64::addRounded (double value, int decimals) noexcept { addInt64 (roundScaled (value, decimals)); }

std::uint64_t cycleHash (const CycleSnapshot& snapshot) noexcept
{
    Fnv1a64 hash;
    addAllRounded (hash, snapshot.cycle, kCycleDecimals);
    addAllRounded (hash, snapshot.harmonics, kHarmonicDecimals);
    addAllRounded (hash, snapshot.harmonicsRaw, kHarmonicDecimals);
    // The flag goes in even when preQ is skipped, so that stale preQ values cannot affect the hash
    // while switching preQ on or off still does.
    hash.addInt64 (snapshot.hasPreQ ? 1 : 0);
    if (snapshot.hasPreQ)
        addAllRounded (hash, snapshot.preQ, kCycleDecimals);
    hash.addRounded (snapshot.pos, kReadoutDecimals);
    hash.addInt64 (snapshot.frame);
    hash.addInt64 (snapshot.level);
    hash.addInt64 (snapshot.kmax);
    hash.addRounded (snapshot.nyquistH, kReadoutDecimals);
    hash.addInt64 (snapshot.note);
    hash.addRounded (snapshot.f0, kReadoutDecimals);
    hash.addRounded (snapshot.lfo, kLevelDecimals);
    hash.addRounded (snapshot.menv, kLevelDecimals);
    hash.addRounded (snapshot.amp, kLevelDecimals);
    hash.addInt64 (snapshot.sounding ? 1 : 0);
    return hash.getValue();
}

std::uint64_t bankHash (const BankSnapshot& snapshot) noexcept
{
    Fnv1a64 hash;
    hash.addInt64 (snapshot.bank);
    hash.addInt64 (snapshot.imported ? 1 : 0);
    hash.addInt64 (snapshot.numFrames);
    // juce::String stores UTF-8: no conversion, no allocation.
    const auto nameBytes = snapshot.filename.getNumBytesAsUTF8();
    const char* name = snapshot.filename.toRawUTF8();
    // The length goes first to mark where the name ends and the preview points begin.
    hash.addUInt64 (nameBytes);
    for (size_t i = 0; i < nameBytes; ++i)
        hash.addByte (static_cast<std::uint8_t> (name[i]));
    addAllRounded (hash, snapshot.frames, kPreviewDecimals);
    return hash.getValue();
}
} // namespace VizPayload

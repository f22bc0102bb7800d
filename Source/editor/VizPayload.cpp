/*
 * Builds the values the page receives from snapshots and statuses, and holds the rounding they
 * share with the change hashes. A float passes through roundScaled to become an integer and is
 * then divided back, so the number sent and the number hashed come from the same step. The
 * builders for cycle, bank, import and preset state each fill a fresh object and keep no state
 * between calls.
 */
#include "editor/VizPayload.h"

#include "editor/ExactDecimalObject.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace VizPayload
{
namespace
{
// Exact doubles: dividing by them gives the double nearest to the rounded decimal.
constexpr std::array<double, 7> kScales { 1.0, 10.0, 100.0, 1000.0, 10000.0, 100000.0, 1000000.0 };
constexpr double kLargestScaled = 9.0e15; // below 2^53: every integer up to it is exact

// The clamp keeps the index inside the table: 9 decimals scale like 6, and a negative count like
// 0.
double scaleFor (int decimals) noexcept { return kScales[(size_t) std::clamp (decimals, 0, 6)]; }

// Identifiers are looked up in the framework's string pool once, not per payload.
namespace keys
{
// These names are the property keys the page reads, so renaming one changes the contract with the
// page.
const juce::Identifier cycle ("cycle"), harmonics ("harmonics"), harmonicsRaw ("harmonicsRaw"), preQ ("preQ"), pos ("pos"),
    frame ("frame"), level ("level"), kmax ("kmax"), nyquistH ("nyquistH"), note ("note"), f0 ("f0"), lfo ("lfo"), menv ("menv"),
    amp ("amp"), sounding ("sounding"), bank ("bank"), imported ("imported"), numFrames ("numFrames"), filename ("filename"),
    frames ("frames"), state ("state"), error ("error"), name ("name"), id ("id"), factory ("factory"), modified ("modified");
} // namespace keys

template <size_t N>
juce::var arrayToVar (const std::array<float, N>& values, int decimals)
{
    return floatsToVar (values.data(), (int) N, decimals);
}

const char* importStateName (ImportState state) noexcept
{
    switch (state)
    {
        case ImportState::busy: return "busy";
        case ImportState::done: return "done";
        case ImportState::error: return "error";
        case ImportState::idle:
        default: return "idle";
    }
}
} // namespace

// With 3 decimals, 0.3125 scales to 312.5 and gives 313, and -0.3125 gives -313.
std::int64_t roundScaled (double x, int decimals) noexcept
{
    if (! std::isfinite (x))
        return 0;
    const double r = std::round (x * scaleFor (decimals)); // std::round: halves away from zero
    // A large finite x can still overflow to infinity when scaled. The negated comparison catches
    // that along with every result too large, before a cast to an integer that could not hold it.
    if (! (std::abs (r) < kLargestScaled))
        return 0;
    return static_cast<std::int64_t> (r);
}

// 0.3125 at 3 decimals gives 313 / 1000 = 0.313. Going through an integer also loses the sign of
// zero: -0.0001 becomes plain 0, not -0.
double roundedValue (double x, int decimals) noexcept
{
    return static_cast<double> (roundScaled (x, decimals)) / scaleFor (decimals);
}

// The caller vouches for `count` readable floats. A count of 0 reads nothing and gives an empty
// array rather than a void value.
juce::var floatsToVar (const float* values, int count, int decimals)
{
    juce::Array<juce::var> array;
    array.ensureStorageAllocated (count);
    for (int i = 0; i < count; ++i)
        array.add (roundedValue (values[i], decimals));
    return juce::var (std::move (array));
}

juce::var cycleToVar (const CycleSnapshot& snapshot)
{
    auto* object = new ExactDecimalObject();
    // The var takes the reference that keeps the object alive and frees it in the end; the raw
    // pointer serves only to fill it in while the var exists. The other builders do the same.
    const juce::var result (object);
    object->setProperty (keys::cycle, arrayToVar (snapshot.cycle, kCycleDecimals));
    object->setProperty (keys::harmonics, arrayToVar (snapshot.harmonics, kHarmonicDecimals));
    object->setProperty (keys::harmonicsRaw, arrayToVar (snapshot.harmonicsRaw, kHarmonicDecimals));
    // Without preQ the property is absent, not empty or null, so the page can test for its
    // presence.
    if (snapshot.hasPreQ)
        object->setProperty (keys::preQ, arrayToVar (snapshot.preQ, kCycleDecimals));
    object->setProperty (keys::pos, roundedValue (snapshot.pos, kReadoutDecimals));
    object->setProperty (keys::frame, snapshot.frame);
    object->setProperty (keys::level, snapshot.level);
    object->setProperty (keys::kmax, snapshot.kmax);
    object->setProperty (keys::nyquistH, roundedValue (snapshot.nyquistH, kReadoutDecimals));
    object->setProperty (keys::note, snapshot.note);
    object->setProperty (keys::f0, roundedValue (snapshot.f0, kReadoutDecimals));
    object->setProperty (keys::lfo, roundedValue (snapshot.lfo, kLevelDecimals));
    object->setProperty (keys::menv, roundedValue (snapshot.menv, kLevelDecimals));
    object->setProperty (keys::amp, roundedValue (snapshot.amp, kLevelDecimals));
    object->setProperty (keys::sounding, snapshot.sounding);
    return result;
}

juce::var bankToVar (const BankSnapshot& snapshot)
{
    // The integer division drops an incomplete last frame. If numFrames says 8 but the points fill
    // only 5 frames, 5 are sent; a negative numFrames sends none. This keeps the loop below from
    // reading past the end of the points.
    const int framesHeld = (int) (snapshot.frames.size() / (size_t) kPreviewPoints);
    const int numFrames = std::clamp (snapshot.numFrames, 0, framesHeld);

    juce::Array<juce::var> frames;
    frames.ensureStorageAllocated (numFrames);
    // Frames lie one after another in the flat vector, so frame f starts at f * kPreviewPoints.
    for (int f = 0; f < numFrames; ++f)
        frames.add (floatsToVar (snapshot.frames.data() + (size_t) f * kPreviewPoints, kPreviewPoints, kPreviewDecimals));

    auto* object = new ExactDecimalObject();
    const juce::var result (object);
    object->setProperty (keys::bank, snapshot.bank);
    object->setProperty (keys::imported, snapshot.imported);
    // The limited number is sent, not the stored one, so that it equals the length of the frames
    // array.
    object->setProperty (keys::numFrames, numFrames);
    object->setProperty (keys::filename, snapshot.filename);
    object->setProperty (keys::frames, std::move (frames));
    return result;
}

// All four properties are set whatever the state, so the page never has to check whether filename
// or error exists.
juce::var importStatusToVar (const ImportStatus& status)
{
    auto* object = new ExactDecimalObject();
    const juce::var result (object);
    object->setProperty (keys::state, importStateName (status.state));
    object->setProperty (keys::filename, status.filename);
    object->setProperty (keys::frames, status.frames);
    object->setProperty (keys::error, status.error);
    return result;
}

// The arguments go out as given: nothing here checks that the id agrees with the factory flag.
juce::var presetStateToVar (const juce::String& name, const juce::String& factoryId, bool factory, bool modified)
{
    auto* object = new ExactDecimalObject();
    const juce::var result (object);
    object->setProperty (keys::name, name);
    object->setProperty (keys::id, factoryId);
    object->setProperty (keys::factory, factory);
    object->setProperty (keys::modified, modified);
    return result;
}
} // namespace VizPayload

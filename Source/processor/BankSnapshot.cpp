/*
 * Copies a bank's preview points into a snapshot that owns its data, so the snapshot stays
 * readable after the bank is gone.
 */
#include "processor/BankSnapshot.h"

#include "processor/ParameterLayout.h"

#include <algorithm>

void fillBankSnapshotFrom (BankSnapshot& snapshot, int bankIndex, const WavetableBank* bank, const juce::String& filename)
{
    snapshot.bank = bankIndex;
    snapshot.imported = bankIndex == kImportedBankIndex;

    if (bank == nullptr || bank->numFrames < 1)
    {
        snapshot.numFrames = 0;
        snapshot.filename = {};
        // Clearing keeps the vector's capacity, so the room reserved by the constructor is still
        // there for the next refill.
        snapshot.frames.clear();
        return;
    }

    // A bank's previews hold numFrames x kPreviewPoints values; never read past what is there.
    const auto points = std::min (static_cast<std::size_t> (bank->numFrames) * kPreviewPoints, bank->previews.size());
    snapshot.numFrames = bank->numFrames;
    snapshot.filename = snapshot.imported ? filename : juce::String();
    snapshot.frames.assign (bank->previews.begin(), bank->previews.begin() + static_cast<std::ptrdiff_t> (points));
}

/*
 * Sizes a bank's sample storage for a clamped frame count and fills it with silence.
 */
#include "engine/WavetableBank.h"

#include <algorithm>

void WavetableBank::setNumFrames (int n)
{
    numFrames = std::clamp (n, 0, kMaxBankFrames);
    const auto frames = static_cast<std::size_t> (numFrames);
    mipTables.assign (frames * kMipLevels * kTableSize, 0.0f);
    previews.assign (frames * kPreviewPoints, 0.0f);
}

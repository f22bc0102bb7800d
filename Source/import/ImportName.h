#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace WavetableImporter
{
// The display name of an imported file: the last path component (after the last "/", then after
// the last backslash, whichever system the name came from), without hidden code points, trimmed,
// at most kMaxImportNameLength code points; "imported" when nothing is left.
juce::String sanitiseImportName (const juce::String& text);

// True for code points that must not reach a displayed name: controls, bidirectional controls,
// invisible joiners and marks, line separators, surrogates, non-characters, values beyond
// Unicode and tag characters. They could hide or reorder what the user sees of a name.
bool isHiddenCodePoint (uint32_t codePoint) noexcept;
} // namespace WavetableImporter

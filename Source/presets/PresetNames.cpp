#include "presets/PresetNames.h"

#include <vector>

namespace
{
// The most code points of a name that cleaning looks at, 16 times what it keeps
// (kMaxPresetNameLength): cutting first changes only a name padded with hundreds of characters
// that cleaning removes, and bounds the work on one that a damaged or hostile state makes
// megabytes long.
constexpr int kMaxNameCodePointsRead = 1024;

bool isDroppedCodePoint (juce::juce_wchar c) noexcept
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) // control characters
           || c == 0x200e || c == 0x200f        // left-to-right and right-to-left marks
           || (c >= 0x202a && c <= 0x202e)      // embeddings and overrides
           || (c >= 0x2066 && c <= 0x2069);     // isolates
}

// Built in one pass, as code points, and made a string once.
juce::String withoutDroppedCodePoints (const juce::String& text)
{
    std::vector<juce::juce_wchar> kept;
    kept.reserve ((std::size_t) kMaxNameCodePointsRead + 1);
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        if (const auto c = p.getAndAdvance(); ! isDroppedCodePoint (c))
            kept.push_back (c);
    kept.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (kept.data()));
}

// Leading white space, dots and '~' in any mix.
juce::String withoutLeadingDotsOrTilde (const juce::String& text)
{
    auto p = text.getCharPointer();
    while (p.isWhitespace() || *p == '.' || *p == '~')
        ++p;
    return juce::String (p);
}
} // namespace

juce::String sanitisePresetName (const juce::String& text)
{
    const auto cleaned =
        juce::File::createLegalFileName (withoutDroppedCodePoints (text.substring (0, kMaxNameCodePointsRead).trim()));
    return withoutLeadingDotsOrTilde (cleaned).substring (0, kMaxPresetNameLength).trimEnd();
}

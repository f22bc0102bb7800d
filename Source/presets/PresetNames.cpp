#include "presets/PresetNames.h"

namespace
{
bool isDroppedCodePoint (juce::juce_wchar c) noexcept
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) // control characters
           || c == 0x200e || c == 0x200f        // left-to-right and right-to-left marks
           || (c >= 0x202a && c <= 0x202e)      // embeddings and overrides
           || (c >= 0x2066 && c <= 0x2069);     // isolates
}

juce::String withoutDroppedCodePoints (const juce::String& text)
{
    juce::String kept;
    kept.preallocateBytes (text.getNumBytesAsUTF8());
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (! isDroppedCodePoint (c))
            kept += juce::String::charToString (c);
    }
    return kept;
}
} // namespace

juce::String sanitisePresetName (const juce::String& text)
{
    auto name = juce::File::createLegalFileName (withoutDroppedCodePoints (text.trim()));

    for (;;)
    {
        const auto stripped = name.trimStart().trimCharactersAtStart (".").trimCharactersAtStart ("~");
        if (stripped == name)
            break;
        name = stripped;
    }

    return name.substring (0, kMaxPresetNameLength).trimEnd();
}

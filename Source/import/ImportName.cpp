#include "import/ImportName.h"

#include "import/ImportLimits.h"

namespace WavetableImporter
{
bool isHiddenCodePoint (uint32_t c) noexcept
{
    const auto within = [c] (uint32_t first, uint32_t last) { return c >= first && c <= last; };

    return within (0x0000, 0x001F) || within (0x007F, 0x009F)                                                 // controls
           || c == 0x061C || c == 0x200E || c == 0x200F || within (0x202A, 0x202E) || within (0x2066, 0x2069) // bidi
           || c == 0x200B || c == 0x2060 || c == 0xFEFF                                                       // zero-width, BOM
           || c == 0x2028 || c == 0x2029                                                                      // separators
           || within (0xD800, 0xDFFF) || c == 0xFFFE || c == 0xFFFF || c > 0x10FFFF                           // invalid
           || within (0xE0000, 0xE007F);                                                                      // tags
}

juce::String sanitiseImportName (const juce::String& text)
{
    const auto lastComponent = text.fromLastOccurrenceOf ("/", false, false).fromLastOccurrenceOf ("\\", false, false);

    juce::String visible;
    visible.preallocateBytes (lastComponent.getNumBytesAsUTF8());
    for (auto p = lastComponent.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (! isHiddenCodePoint (static_cast<uint32_t> (c)))
            visible += c;
    }

    // Cut after trimming, and do not trim again: the cut keeps exactly the first code points.
    const auto name = visible.trim().substring (0, kMaxImportNameLength);
    return name.isEmpty() ? juce::String ("imported") : name;
}
} // namespace WavetableImporter

#include "import/ImportName.h"

#include "import/ImportLimits.h"

#include <vector>

namespace WavetableImporter
{
namespace
{
// The most code points of a file name's last component that cleaning looks at, 8 times what a
// display name keeps (kMaxImportNameLength): cutting first changes only a name padded with
// hundreds of hidden code points or blanks, and bounds the work on one that a damaged or hostile
// state makes megabytes long.
constexpr int kMaxNameCodePointsRead = 1024;
} // namespace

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

    // Built in one pass, as code points, from at most kMaxNameCodePointsRead of them.
    std::vector<juce::juce_wchar> visible;
    visible.reserve ((std::size_t) kMaxNameCodePointsRead + 1);
    auto p = lastComponent.getCharPointer();
    for (int read = 0; read < kMaxNameCodePointsRead && ! p.isEmpty(); ++read)
        if (const auto c = p.getAndAdvance(); ! isHiddenCodePoint (static_cast<uint32_t> (c)))
            visible.push_back (c);
    visible.push_back (0);

    // Cut after trimming, and do not trim again: the cut keeps exactly the first code points.
    const auto name = juce::String (juce::CharPointer_UTF32 (visible.data())).trim().substring (0, kMaxImportNameLength);
    return name.isEmpty() ? juce::String ("imported") : name;
}
} // namespace WavetableImporter

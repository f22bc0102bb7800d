/*
 * Decides, one tag at a time, which stretches of a state document's text to cut, then copies out
 * the rest. Start tags either match a known element or draw on a shared budget of unknown items,
 * and what is refused is recorded as a pair of pointers into the scanned text. That text must
 * therefore outlive the pruner's use, and tags must arrive in document order, with each end tag
 * reported at the level of its start tag.
 */
#include "state/StateDocumentPruner.h"

#include <algorithm>
#include <span>
#include <utility>

namespace
{
using namespace std::string_view_literals;

constexpr std::array kRootAttributes { "uiLanguage"sv, "currentPreset"sv };
constexpr std::array kParameterAttributes { "id"sv, "value"sv };
constexpr std::array kBankAttributes { "version"sv, "filename"sv, "numFrames"sv, "encoding"sv, "data"sv };

// The parameter a PARAM child names by its first `id`, or -1.
int parameterIndexOf (const std::vector<StateDocumentPruner::Attribute>& attributes)
{
    const auto id = std::find_if (attributes.begin(), attributes.end(), [] (const auto& a) { return a.name == "id"sv; });
    if (id == attributes.end())
        return -1;
    const auto parameter = std::find (kParameterIds.begin(), kParameterIds.end(), id->value);
    return parameter == kParameterIds.end() ? -1 : (int) (parameter - kParameterIds.begin());
}
} // namespace

// All or nothing: a refusal leaves the budget as it was, so a smaller item later may still fit.
// With 3 left, an element with 4 attributes asks for 5 and is refused, yet a lone attribute after
// it is still kept.
bool StateDocumentPruner::takeUnknown (int items) noexcept
{
    if (items > unknownLeft)
    {
        ++dropped;
        return false;
    }
    unknownLeft -= items;
    return true;
}

void StateDocumentPruner::leaveOutElement (int level, const char* start, const char* end, bool selfClosing)
{
    if (selfClosing)
    {
        leftOut.push_back ({ start, end, false });
        return;
    }
    // The element's end is not known yet, so the span is added only by endTag. Levels start at 1,
    // which leaves 0 free to mean that nothing is being left out.
    leftOutLevel = level;
    leftOutStart = start;
}

void StateDocumentPruner::startTag (int level, std::string_view name, const std::vector<Attribute>& attributes, const char* start,
                                    const char* end, bool selfClosing)
{
    if (leftOutLevel != 0)
        return; // inside an element left out whole

    std::span<const std::string_view> knownAttributes;
    bool known = false;
    if (level == 1)
    {
        // The root counts as known whatever its name, so only its attributes can be cut.
        known = true;
        knownAttributes = kRootAttributes;
    }
    else if (level == 2 && name == "IMPORTED_BANK"sv)
    {
        // Only the first is restored; the rest have never outlived a restore.
        if (std::exchange (bankSeen, true))
        {
            leaveOutElement (level, start, end, selfClosing);
            return;
        }
        known = true;
        knownAttributes = kBankAttributes;
    }
    else if (level == 2 && name == "PARAM"sv)
    {
        const int parameter = parameterIndexOf (attributes);
        if (parameter >= 0 && ! parameterSeen[(std::size_t) parameter])
        {
            parameterSeen[(std::size_t) parameter] = true;
            known = true;
            knownAttributes = kParameterAttributes;
        }
    }

    // Everything from level 3 down lands here, as does a second PARAM for the same parameter,
    // which with just `id` and `value` costs 3 items.
    if (! known)
    {
        // Kept with all its attributes, or not at all.
        if (! takeUnknown (1 + (int) attributes.size()))
            leaveOutElement (level, start, end, selfClosing);
        return;
    }

    // A known name counts as known once per element; a repeat of it is unknown.
    std::vector<std::string_view> knownSeen;
    for (const auto& attribute : attributes)
    {
        const bool isKnown = std::find (knownAttributes.begin(), knownAttributes.end(), attribute.name) != knownAttributes.end();
        if (isKnown && std::find (knownSeen.begin(), knownSeen.end(), attribute.name) == knownSeen.end())
        {
            knownSeen.push_back (attribute.name);
            continue;
        }
        if (! takeUnknown (1))
            leftOut.push_back ({ attribute.from, attribute.to, true });
    }
}

void StateDocumentPruner::endTag (int level, const char* end)
{
    // Elements nested inside end at deeper levels and do not match. They recorded no spans either,
    // so leftOut stays ordered and free of overlaps, as keptText needs.
    if (leftOutLevel != 0 && level == leftOutLevel)
    {
        leftOut.push_back ({ leftOutStart, end, false });
        leftOutLevel = 0;
    }
}

juce::String StateDocumentPruner::keptText (const char* text, const char* end) const
{
    juce::MemoryOutputStream kept;
    const char* from = text;
    for (const auto& span : leftOut)
    {
        kept.write (from, (std::size_t) (span.from - from));
        if (span.attribute)
            kept.writeByte (' ');
        from = span.to;
    }
    kept.write (from, (std::size_t) (end - from));
    return juce::String::fromUTF8 (static_cast<const char*> (kept.getData()), (int) kept.getDataSize());
}

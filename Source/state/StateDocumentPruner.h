#pragma once

#include "processor/ParameterLayout.h"

#include <juce_core/juce_core.h>

#include <array>
#include <string_view>
#include <vector>

// Beyond what this version reads, a restored state keeps at most this many attributes and
// elements. They are a newer version's additions, which a save by this version writes back; but
// a damaged or hostile project can hold them by the ten thousand, and every save would write
// them all again (the framework sets each attribute of an element by searching those before it),
// while reading them costs time growing with the square of the number of distinct names (the
// framework keeps names in one sorted array).
inline constexpr int kMaxUnknownStateItems = 1024;

// What a restore keeps of a state document's text, decided tag by tag as the screening scan meets
// them, before the framework parses anything. Kept always: the root with its `uiLanguage` and
// `currentPreset`, one PARAM child per parameter with its `id` and `value`, and the first
// IMPORTED_BANK child with its five attributes. Left out always: every later IMPORTED_BANK child,
// which the restore has never kept. Everything else is unknown to this version and kept in
// document order while kMaxUnknownStateItems last: an unknown element with all its attributes or
// not at all (and then with all it contains), an unknown attribute of a known element on its own. Names and values are compared
// as their bytes stand, references not decoded, so a name written with references is simply unknown.
class StateDocumentPruner
{
public:
    struct Attribute
    {
        std::string_view name, value; // the raw bytes between the quotes
        const char* from;             // where the white space before it starts
        const char* to;               // past its closing quote
    };

    // At the end of each start tag. Level 1 is the root; `start` is the tag's '<', `end` is past
    // its closing '>' (of a self-closing tag, past its "/>").
    void startTag (int level, std::string_view name, const std::vector<Attribute>& attributes, const char* start, const char* end,
                   bool selfClosing);
    // Past the end tag of an element of `level`.
    void endTag (int level, const char* end);

    // The text between `text` and `end` without what was left out; a left-out attribute leaves
    // one blank, so that its neighbours stay apart.
    juce::String keptText (const char* text, const char* end) const;

    bool leavesOutAnything() const noexcept { return ! leftOut.empty(); }

    // Unknown attributes and elements left out for want of room (an element counts once, whatever
    // it contains); later IMPORTED_BANK children are not counted.
    int droppedUnknownItems() const noexcept { return dropped; }

private:
    struct Span
    {
        const char* from;
        const char* to;
        bool attribute;
    };

    bool takeUnknown (int items) noexcept;
    void leaveOutElement (int level, const char* start, const char* end, bool selfClosing);

    std::vector<Span> leftOut;
    int unknownLeft = kMaxUnknownStateItems;
    int dropped = 0;
    bool bankSeen = false;
    std::array<bool, kNumParameters> parameterSeen {};
    // While inside a left-out element: its level and its '<'.
    int leftOutLevel = 0;
    const char* leftOutStart = nullptr;
};

#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

// Reading the host's state blob, which is outside input: a project file can hold anything.
// The framework's XML parser recurses once per level of nesting (a blob nested 30,000 levels deep
// overflows the stack, and the value tree's own recursion takes seconds on much less), expands
// entities that a document type declaration defines, loops for ever on a processing instruction
// followed by text inside an element, and its number reading overflows a signed int on long
// exponents. So a blob reaches the parser only once a strict scan has found it
// well-formed within what this plug-in writes, and numbers are read here.

// Deeper than any document this plug-in writes (two levels, a few more inside an imported-bank
// element of a newer version that is held unchanged).
inline constexpr int kMaxStateNesting = 16;

struct StateDocument
{
    std::unique_ptr<juce::XmlElement> root; // null when the blob is refused
    // Attributes and elements this version does not read, left out beyond kMaxUnknownStateItems
    // (see StateDocumentPruner).
    int droppedUnknownItems = 0;
};

// The document of a blob in the framework's binary XML wrapper ("VC2!", the text's length as a
// signed 32-bit number, the UTF-8 text), or no root when the wrapper or the text is refused: a
// size of 8 bytes or less, another magic number, a length below 1, text that is not UTF-8 (up to
// its first zero byte), text that is not well-formed XML of the plain kind this plug-in writes
// (elements, attributes, text, the five named entities and numeric character references,
// comments, CDATA, processing instructions before the root only; no document type declaration),
// nesting deeper than kMaxStateNesting, or an attribute value of more than 4096 characters that
// holds more than 16 references or characters the framework escapes when it writes them (the
// parser reads such a value in time that grows with their count times its length). Of an
// accepted text, the parser sees only what StateDocumentPruner keeps.
StateDocument readStateDocument (const void* data, int sizeInBytes);

// A decimal integer as the state stores it: leading white space skipped, an optional sign, then
// digits up to the first other character; no digits give 0, values beyond 32 bits the nearest limit.
int readSaturatingInt (const juce::String& text) noexcept;

// A parameter's stored value: leading white space skipped, then the longest decimal number (as
// the framework reads it, locale-independent); no number at all reads as 0. Nothing when the
// value is NaN, an infinity or beyond the range of a double.
std::optional<double> readFiniteNumber (const juce::String& text) noexcept;

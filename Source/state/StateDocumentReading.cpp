#include "state/StateDocumentReading.h"

#include "state/StateDocumentPruner.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

namespace
{
constexpr juce::uint32 kXmlMagic = 0x21324356; // "VC2!"
constexpr int kHeaderBytes = 8;
constexpr std::size_t kMaxEscapedValueLength = 4096;
constexpr std::size_t kMaxEscapesInALongValue = 16;

// A strict, non-recursive scan of XML text over its bytes: it accepts only what the framework's
// parser reads the same way, so that the nesting it counts is the nesting the parser will meet.
// Anything else is refused, which costs nothing: this plug-in's documents are plain XML. It shows
// the pruner every start tag with its attributes and every end tag.
class PlainXmlScanner
{
public:
    PlainXmlScanner (const char* text, std::size_t length, int maxNestingToAllow, StateDocumentPruner& prunerToTell)
        : p (text), end (text + length), maxNesting (maxNestingToAllow), pruner (prunerToTell)
    {
    }

    bool scan()
    {
        if (! skipMisc() || ! startsWith ("<"))
            return false;

        for (int depth = 0;;)
        {
            // p is at the '<' of a start tag.
            const char* tagStart = p;
            bool selfClosing = false;
            if (! readStartTag (selfClosing))
                return false;
            pruner.startTag (depth + 1, tagName, attributes, tagStart, p, selfClosing);
            if (selfClosing && depth == 0)
                return true; // the parser reads one root element and ignores what follows it
            if (! selfClosing && ++depth > maxNesting)
                return false;

            if (! readContentUpToStartTag (depth))
                return false;
            if (depth == 0)
                return true;
        }
    }

private:
    static bool isWhiteSpace (char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }
    static bool isHexDigit (char c) noexcept { return juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) c) >= 0; }
    static bool isNameChar (char c) noexcept
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == ':'
               || c == '.';
    }

    bool startsWith (const char* prefix) const noexcept
    {
        const auto length = std::strlen (prefix);
        return static_cast<std::size_t> (end - p) >= length && std::memcmp (p, prefix, length) == 0;
    }

    bool startsWithIgnoringCase (const char* prefix) const noexcept
    {
        const auto length = std::strlen (prefix);
        if (static_cast<std::size_t> (end - p) < length)
            return false;
        for (std::size_t i = 0; i < length; ++i)
            if (juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) p[i]) != (juce::juce_wchar) prefix[i])
                return false;
        return true;
    }

    bool skipPast (const char* terminator) noexcept
    {
        const auto length = std::strlen (terminator);
        for (; static_cast<std::size_t> (end - p) >= length; ++p)
        {
            if (std::memcmp (p, terminator, length) == 0)
            {
                p += length;
                return true;
            }
        }
        return false;
    }

    // What the parser skips before the root element and inside tags: white space, comments and
    // processing instructions.
    bool skipMisc() noexcept
    {
        for (;;)
        {
            while (p < end && isWhiteSpace (*p))
                ++p;
            if (startsWith ("<!--"))
            {
                p += 4;
                if (! skipPast ("-->"))
                    return false;
            }
            else if (startsWith ("<?"))
            {
                p += 2;
                if (! skipPast ("?>"))
                    return false;
            }
            else
            {
                return true;
            }
        }
    }

    bool readName() noexcept
    {
        const auto* start = p;
        while (p < end && isNameChar (*p))
            ++p;
        return p > start;
    }

    // At '&': the five named entities (the parser ignores their case) and character references
    // of a code point. The parser would look anything else up in a document type declaration,
    // expand it and parse the expansion as elements.
    bool readEntity() noexcept
    {
        ++p;
        for (const char* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
        {
            if (startsWithIgnoringCase (name))
            {
                p += std::strlen (name);
                return true;
            }
        }

        if (! startsWith ("#"))
            return false;
        ++p;
        const bool hex = p < end && (*p == 'x' || *p == 'X');
        if (hex)
            ++p;

        juce::int64 codePoint = 0;
        const auto* digits = p;
        for (; p < end && (hex ? isHexDigit (*p) : (*p >= '0' && *p <= '9')); ++p)
        {
            codePoint = codePoint * (hex ? 16 : 10) + juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) *p);
            if (codePoint > 0x10ffff)
                return false;
        }
        if (p == digits || codePoint == 0 || ! startsWith (";"))
            return false;
        ++p;
        return true;
    }

    // The characters the framework writes into an attribute value as they are; it writes every
    // other one as a reference.
    static bool isWrittenUnescaped (char c) noexcept
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
               || std::strchr (" .,;:-()_+=?!$#@[]/|*%~{}'\\", c) != nullptr;
    }

    // The parser builds an attribute value by appending each piece between references to a
    // string that grows by exactly that piece, so every reference copies the whole value read so
    // far: a long value full of references takes minutes. A value of more than
    // kMaxEscapedValueLength characters may therefore hold at most kMaxEscapesInALongValue
    // references or characters that the next save writes as references (counting the latter
    // keeps a saved state readable). This plug-in's own long values (a bank's base64 text) hold
    // none; a damaged one with a line break still reaches the bank's own checks.
    bool readQuotedValue() noexcept
    {
        if (! (startsWith ("\"") || startsWith ("'")))
            return false;
        const char quote = *p++;
        std::size_t characters = 0, escapes = 0;
        while (p < end && *p != quote)
        {
            if (*p == '&')
            {
                if (! readEntity())
                    return false;
                ++escapes;
                ++characters;
            }
            else
            {
                const auto byte = static_cast<unsigned char> (*p++);
                if (! isWrittenUnescaped (static_cast<char> (byte))) // non-ASCII included
                    ++escapes;
                if ((byte & 0xc0) != 0x80) // not a UTF-8 continuation byte
                    ++characters;
            }
            if (characters > kMaxEscapedValueLength && escapes > kMaxEscapesInALongValue)
                return false;
        }
        if (p == end)
            return false;
        ++p;
        return true;
    }

    // At '<': the name right after it, then name="value" attributes, then '>' or "/>". The name
    // and the attributes are left in tagName and attributes.
    bool readStartTag (bool& selfClosing)
    {
        ++p;
        const auto* nameStart = p;
        if (! readName())
            return false;
        tagName = { nameStart, (std::size_t) (p - nameStart) };
        attributes.clear();

        for (;;)
        {
            const auto* attributeStart = p;
            if (! skipMisc() || p == end)
                return false;
            if (startsWith ("/>"))
            {
                p += 2;
                selfClosing = true;
                return true;
            }
            if (*p == '>')
            {
                ++p;
                selfClosing = false;
                return true;
            }
            const auto* attributeName = p;
            if (! readName())
                return false;
            const std::string_view name (attributeName, (std::size_t) (p - attributeName));
            if (! skipMisc() || ! startsWith ("="))
                return false;
            ++p;
            if (! skipMisc())
                return false;
            const auto* quote = p;
            if (! readQuotedValue())
                return false;
            attributes.push_back ({ name, { quote + 1, (std::size_t) (p - quote - 2) }, attributeStart, p });
        }
    }

    // At "</": the name, optional white space, '>'.
    bool readEndTag() noexcept
    {
        p += 2;
        if (! readName())
            return false;
        while (p < end && isWhiteSpace (*p))
            ++p;
        if (! startsWith (">"))
            return false;
        ++p;
        return true;
    }

    // Text, comments, processing instructions, CDATA and end tags of the open elements, until the
    // next start tag (p left at its '<') or until the root element is closed (depth 0).
    bool readContentUpToStartTag (int& depth) noexcept
    {
        while (p < end)
        {
            if (*p == '&')
            {
                if (! readEntity())
                    return false;
                continue;
            }
            if (*p != '<')
            {
                ++p;
                continue;
            }

            if (startsWith ("<!--"))
            {
                p += 4;
                if (! skipPast ("-->"))
                    return false;
            }
            else if (startsWith ("<?"))
            {
                // The parser skips a processing instruction here, finds text, steps back to read
                // the text and stops at the instruction's '<': it loops for ever.
                return false;
            }
            else if (startsWith ("<![CDATA["))
            {
                p += 9;
                if (! skipPast ("]]>"))
                    return false;
            }
            else if (startsWith ("</"))
            {
                if (! readEndTag())
                    return false;
                pruner.endTag (depth, p);
                if (--depth == 0)
                    return true;
            }
            else if (startsWith ("<!"))
            {
                return false; // a document type or other declaration
            }
            else
            {
                return true;
            }
        }
        return false; // open elements at the end of the text
    }

    const char* p;
    const char* end;
    int maxNesting;
    StateDocumentPruner& pruner;
    std::string_view tagName;
    std::vector<StateDocumentPruner::Attribute> attributes;
};
} // namespace

StateDocument readStateDocument (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= kHeaderBytes)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != kXmlMagic)
        return {};
    const auto textLength = static_cast<int> (juce::ByteOrder::littleEndianInt (bytes + 4));
    if (textLength < 1)
        return {};

    // Bytes that are not UTF-8 would be read as code points beyond Unicode, which a save writes
    // back as character references the scan refuses: the state would be lost one save later.
    // This plug-in writes only ASCII.
    const auto textBytes = std::min (sizeInBytes - kHeaderBytes, textLength);
    if (! juce::CharPointer_UTF8::isValidString (bytes + kHeaderBytes, textBytes))
        return {};

    // The raw bytes up to the first zero, exactly what the parser walks; only ASCII bytes take
    // part in the structure, and no byte of a UTF-8 sequence (valid or not) is ASCII.
    const auto text = juce::String::fromUTF8 (bytes + kHeaderBytes, textBytes);
    const auto* raw = text.toRawUTF8();
    const auto* rawEnd = raw + std::strlen (raw);
    StateDocumentPruner pruner;
    if (! PlainXmlScanner (raw, (std::size_t) (rawEnd - raw), kMaxStateNesting, pruner).scan())
        return {};
    return { juce::parseXML (pruner.leavesOutAnything() ? pruner.keptText (raw, rawEnd) : text), pruner.droppedUnknownItems() };
}

int readSaturatingInt (const juce::String& text) noexcept
{
    constexpr juce::int64 limit = static_cast<juce::int64> (std::numeric_limits<int>::max()) + 1;

    auto p = text.getCharPointer().findEndOfWhitespace();
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;

    juce::int64 magnitude = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        magnitude = std::min (limit, magnitude * 10 + (*p - '0'));

    const auto value = negative ? -magnitude : magnitude;
    return static_cast<int> (std::clamp<juce::int64> (value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

std::optional<double> readFiniteNumber (const juce::String& text) noexcept
{
    const auto* start = text.getCharPointer().findEndOfWhitespace().getAddress();
    const auto* end = start + std::strlen (start);

    const bool negative = start < end && *start == '-';
    if (start < end && (*start == '-' || *start == '+'))
        ++start;
    if (start < end && (*start == '-' || *start == '+'))
        return 0.0; // one sign only, as the framework reads it

    double value = 0.0;
    const auto error = std::from_chars (start, end, value).ec;
    if (error == std::errc::invalid_argument)
        return 0.0;
    if (error == std::errc::result_out_of_range || ! std::isfinite (value))
        return std::nullopt;
    return negative ? -value : value;
}

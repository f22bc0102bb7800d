#include "presets/PresetDocuments.h"

#include "preset-manager/PresetFiles.h"

#include <algorithm>
#include <cstring>

namespace
{
// The framework's JSON parser reads the digits of a number into a 64-bit integer before it looks
// for a fraction (19 digits may overflow it), and an exponent into an int with no limit on its
// digits (10 may). Both are undefined behaviour, so such numbers never reach it.
constexpr int kMaxIntegerDigits = 18;
constexpr int kMaxExponentDigits = 9;

bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }

// The digit run starting at `run` belongs to an exponent: it follows an 'e' or 'E', with or without a sign.
bool isExponentRun (const char* begin, const char* run) noexcept
{
    if (run > begin && (run[-1] == '+' || run[-1] == '-'))
        --run;
    return run > begin && (run[-1] == 'e' || run[-1] == 'E');
}

// True when nothing in the text can make the parser recurse deeper than kMaxPresetNesting or
// overflow on a number. Brackets and digits inside strings (either quote, which the parser
// accepts for values) do not count. Where this scan and the parser could disagree, the parser has
// already stopped at a syntax error, so the scan never sees less than the parser would.
bool isSafeToParse (const char* begin, const char* end)
{
    int depth = 0;
    for (auto* p = begin; p < end;)
    {
        const char c = *p;
        if (c == '"' || c == '\'')
        {
            for (++p; p < end && *p != c; ++p)
                if (*p == '\\' && p + 1 < end)
                    ++p;
            ++p;
            continue;
        }

        if (isDigit (c))
        {
            auto* run = p;
            while (p < end && isDigit (*p))
                ++p;
            const auto digits = p - run;
            const bool exponent = isExponentRun (begin, run);
            const bool fraction = ! exponent && run > begin && run[-1] == '.'; // read without overflow
            if ((exponent && digits > kMaxExponentDigits) || (! exponent && ! fraction && digits > kMaxIntegerDigits))
                return false;
            continue;
        }

        if (c == '[' || c == '{')
        {
            if (++depth > kMaxPresetNesting)
                return false;
        }
        else if (c == ']' || c == '}')
        {
            depth = std::max (0, depth - 1);
        }
        ++p;
    }
    return true;
}
} // namespace

juce::var parsePresetText (const juce::String& text)
{
    // The raw bytes up to the first zero, exactly what the parser walks. Only UTF-8: the
    // framework's reader takes a stray continuation byte for the ASCII character of its low bits
    // (0xA2 reads as a quote), so the parser would see other strings than the scan, and nesting
    // the scan never counted. This plug-in writes only UTF-8.
    const auto* utf8 = text.toRawUTF8();
    const auto length = std::strlen (utf8);
    if (! juce::CharPointer_UTF8::isValidString (utf8, static_cast<int> (length)) || ! isSafeToParse (utf8, utf8 + length))
        return {};
    return juce::JSON::parse (text);
}

juce::var readPresetFile (const juce::File& file)
{
    const auto text = PresetFiles::readTextFile (file, kMaxPresetFileBytes);
    return text ? parsePresetText (*text) : juce::var();
}

bool parsePresetDocument (const juce::var& document, PresetValueSet& values)
{
    values = makeEmptyPresetValueSet();

    const auto* root = document.getDynamicObject();
    if (root == nullptr)
        return false;
    const auto& parametersVar = root->getProperty ("parameters");
    const auto* parameters = parametersVar.getDynamicObject();
    if (parameters == nullptr)
        return false;

    for (int i = 0; i < kNumStoredParameters; ++i)
    {
        const auto& value = parameters->getProperty (kParameterIds[(size_t) i]);
        if (value.isDouble() || value.isInt() || value.isInt64() || value.isBool())
            values[(size_t) i] = static_cast<float> (static_cast<double> (value));
    }
    return true;
}

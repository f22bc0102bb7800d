/*
 * Checks how an untrusted file name or path becomes a short display name, and which code points
 * count as hidden. The expected results fix an order of steps: take the last path component,
 * remove hidden code points, trim, then cut to the length limit. A name with nothing left becomes
 * "imported". Changing that order breaks the cases that combine two steps.
 */
#include "import/ImportName.h"
#include "import/ImportLimits.h"

#include <gtest/gtest.h>

using WavetableImporter::isHiddenCodePoint;
using WavetableImporter::sanitiseImportName;

namespace
{
// Builds text from numbers, so that invisible characters can be seen in the test source.
juce::String fromCodePoints (std::initializer_list<juce::juce_wchar> codePoints)
{
    juce::String text;
    for (const auto c : codePoints)
        text += c;
    return text;
}
} // namespace

TEST (ImportName, KeepsTheLastPathComponentOfEitherSystem)
{
    struct Case
    {
        const char* text;
        const char* expected;
    };
    // Both separators count on every platform, whichever comes last: "a/b\c.wav" is cut at the
    // backslash and "a\b/c.wav" at the slash. "folder/" has nothing after its separator, so the
    // fallback name is used.
    for (const Case c :
         { Case { "C:\\Music\\loop.wav", "loop.wav" }, Case { "a/b\\c.wav", "c.wav" }, Case { "/home/user/pad.flac", "pad.flac" },
           Case { "a\\b/c.wav", "c.wav" }, Case { "plain.ogg", "plain.ogg" }, Case { "  spaced name.wav  ", "spaced name.wav" },
           Case { "folder/", "imported" } })
        EXPECT_EQ (sanitiseImportName (c.text), juce::String (c.expected)) << c.text;
}

TEST (ImportName, NothingVisibleLeftGivesImported)
{
    // Spaces are not hidden code points, so these cases need both removal and trimming. In the
    // last one the component after the final backslash is a space and a tab; the result must not
    // fall back to "Music".
    for (const auto& text : { juce::String(), juce::String ("   "), fromCodePoints ({ ' ', 0x01, '\t', 0x1f, 0x7f, ' ' }),
                              fromCodePoints ({ 0x200b, 0xfeff, 0x202e }), juce::String ("C:\\Music\\ \t") })
        EXPECT_EQ (sanitiseImportName (text), "imported");
}

TEST (ImportName, RemovesHiddenCodePointsAndKeepsLettersOfAnyScript)
{
    // A right-to-left override would show "loop.wav" as "vaw.pool"-like text; zero-width
    // characters would make two different-looking names equal.
    EXPECT_EQ (sanitiseImportName (fromCodePoints ({ 'e', 'v', 'i', 'l', 0x202e, 'v', 'a', 'w', '.', 'x', 'e' })), "evilvaw.xe");
    // Ten code points go in and three come out, with no space or other mark where one was removed.
    EXPECT_EQ (sanitiseImportName (fromCodePoints ({ 'a', 0x200b, 'b', 0x2060, 'c', 0xfeff, 0x200e, 0x2066, 0xe0041, 0x2028 })),
               "abc");

    // The bytes are wrapped as UTF-8 explicitly because a plain char literal is taken as ASCII by
    // juce::String. The four-byte sequence covers a code point above 0xffff.
    const auto accentsAndHan =
        juce::String (juce::CharPointer_UTF8 ("Pr\xc3\xa9r\xc3\xa9glage \xe4\xb8\xad\xe6\x96\x87 \xf0\x9f\x8e\xb5.wav"));
    EXPECT_EQ (sanitiseImportName (accentsAndHan), accentsAndHan);
}

TEST (ImportName, LongNamesKeepTheirFirstCodePointsUntrimmed)
{
    EXPECT_EQ (sanitiseImportName (juce::String::repeatedString ("x", 200)),
               juce::String::repeatedString ("x", WavetableImporter::kMaxImportNameLength));

    // The cut counts code points, not bytes, and nothing is trimmed after it.
    const auto han = juce::String (juce::CharPointer_UTF8 ("\xe4\xb8\xad"));
    // 127 characters plus the space make 128, so the cut falls right after the space and the
    // result ends in it. Trimming after the cut would give 127.
    const auto name = sanitiseImportName (juce::String::repeatedString (han, 127) + " tail");
    EXPECT_EQ (name.length(), WavetableImporter::kMaxImportNameLength);
    EXPECT_EQ (name, juce::String::repeatedString (han, 127) + " ");

    // Hidden code points are removed before the count.
    const auto padded = juce::String::repeatedString (fromCodePoints ({ 0x200b }), 50) + juce::String::repeatedString ("y", 128);
    // Counting first would spend 50 of the 128 places on hidden code points and leave only 78 of
    // the letters.
    EXPECT_EQ (sanitiseImportName (padded), juce::String::repeatedString ("y", 128));

    // A megabyte of name or of path, as a damaged state can hold.
    EXPECT_EQ (sanitiseImportName (juce::String::repeatedString ("loop ", 200000)),
               juce::String::repeatedString ("loop ", 26).substring (0, 128));
    // The path is over a million characters long, yet its last component is short. Cutting before
    // the split would lose "take.wav".
    EXPECT_EQ (sanitiseImportName (juce::String::repeatedString ("dir/", 250000) + "take.wav"), "take.wav");
}

TEST (ImportName, HiddenCodePointRangesEndExactlyAtTheirBounds)
{
    struct Case
    {
        // Unsigned and 32 bits wide, so the table can go past 0x10ffff, the last Unicode code
        // point, up to 0xffffffff.
        uint32_t codePoint;
        bool hidden;
    };
    // Values sit on both sides of a bound, so a range that is off by one fails: 0x2027 stays and
    // 0x2028 goes, 0x202e goes and 0x202f stays. Gaps inside a block matter too, as 0x200c is kept
    // between the hidden 0x200b and 0x200e. Surrogates, 0xd800 to 0xdfff, are hidden because they
    // are not characters on their own.
    for (const Case c : { Case { 0x00, true },      Case { 0x1f, true },     Case { 0x20, false },     Case { 0x7e, false },
                          Case { 0x7f, true },      Case { 0x9f, true },     Case { 0xa0, false },     Case { 0x61b, false },
                          Case { 0x61c, true },     Case { 0x200a, false },  Case { 0x200b, true },    Case { 0x200c, false },
                          Case { 0x200e, true },    Case { 0x200f, true },   Case { 0x2027, false },   Case { 0x2028, true },
                          Case { 0x2029, true },    Case { 0x202a, true },   Case { 0x202e, true },    Case { 0x202f, false },
                          Case { 0x205f, false },   Case { 0x2060, true },   Case { 0x2065, false },   Case { 0x2066, true },
                          Case { 0x2069, true },    Case { 0x206a, false },  Case { 0xd7ff, false },   Case { 0xd800, true },
                          Case { 0xdfff, true },    Case { 0xe000, false },  Case { 0xfefe, false },   Case { 0xfeff, true },
                          Case { 0xfffd, false },   Case { 0xfffe, true },   Case { 0xffff, true },    Case { 0x10000, false },
                          Case { 0xdffff, false },  Case { 0xe0000, true },  Case { 0xe007f, true },   Case { 0xe0080, false },
                          Case { 0x10ffff, false }, Case { 0x110000, true }, Case { 0xffffffff, true } })
        EXPECT_EQ (isHiddenCodePoint (c.codePoint), c.hidden) << std::hex << c.codePoint;
}

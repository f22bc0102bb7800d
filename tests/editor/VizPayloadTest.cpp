#include "editor/VizPayload.h"
#include "editor/ExactDecimalObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

// The event payloads as the page receives them: the text juce::JSON makes of them with the
// options WebBrowserComponent::emitEventIfBrowserIsVisible uses (one line), key order, decimals,
// and the keys present only in some states.

namespace
{
using namespace VizPayload;

// The text the page receives for an event's payload.
std::string pageText (const juce::var& payload) { return juce::JSON::toString (payload, true).toStdString(); }

// "[a, a, ... a]" with `count` copies of `value`, after `prefix` values.
std::string jsonArray (const std::vector<std::string>& prefix, const std::string& value, int count)
{
    std::string text = "[";
    for (int i = 0; i < count; ++i)
    {
        if (i > 0)
            text += ", ";
        text += i < (int) prefix.size() ? prefix[(size_t) i] : value;
    }
    return text + "]";
}
} // namespace

TEST (VizPayload, RoundScaledEdgeCases)
{
    struct Case
    {
        double x;
        int decimals;
        std::int64_t expected;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        { 2.5, 0, 3 }, // halves away from zero
        { -2.5, 0, -3 },
        { 0.125, 2, 13 }, // 12.5 exactly
        { -0.125, 2, -13 },
        { 0.12345, 4, 1235 }, // scales to exactly 1234.5
        { -0.00004, 4, 0 },   // travels as 0, never as -0
        { 0.00005, 4, 1 },
        { 1.0e12, 4, 0 }, // 1e16 is beyond 9e15
        { 8.9e11, 4, 8900000000000000 },
        { -8.9e11, 4, -8900000000000000 },
        { 9.0e15, 0, 0 }, // exactly the limit: 0
        { std::nan (""), 3, 0 },
        { inf, 3, 0 },
        { -inf, 0, 0 },
        { 1.23456789, 9, 1234568 }, // d = 9 behaves as 6
        { 1.23456789, -1, 1 },      // d = -1 behaves as 0
        { 60.0, 2, 6000 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (roundScaled (c.x, c.decimals), c.expected) << c.x << " with " << c.decimals << " decimals";

    // A float input is widened first: 0.1f is 0.100000001490116..., still 1000 at 4 decimals.
    EXPECT_EQ (roundScaled (0.1f, 4), 1000);
}

TEST (VizPayload, RoundedNumbersPrintAtTheirDecimals)
{
    // Values whose nearest double the framework alone would print with its representation error
    // (fixed 15 decimals: -30.100000000000001): inside a payload each reaches the page with its
    // rounded decimals only.
    const float values[] = { -30.1f, 440.1234f, 54.545456f, 0.3f, -0.25f, 16.0f, 0.0f, -0.00004f, 12345.6789f, 3.0e-4f };
    const auto numbers = floatsToVar (values, (int) std::size (values), 4);
    auto* object = new ExactDecimalObject();
    const juce::var payload (object);
    object->setProperty ("v", numbers);
    EXPECT_EQ (pageText (payload), "{\"v\": [-30.1, 440.1234, 54.5455, 0.3, -0.25, 16.0, 0.0, 0.0, 12345.6787, 0.0003]}");

    // In C++ the numbers are plain doubles, equal to the rounded decimal's nearest double.
    ASSERT_TRUE (numbers[0].isDouble());
    EXPECT_EQ ((double) numbers[0], -30.1);
    EXPECT_EQ ((double) numbers[2], 54.5455);
}

TEST (VizPayload, WrittenLikeTheFrameworkApartFromNumbers)
{
    // Everything but the numbers' digits is the framework's own JSON: compared with a plain
    // DynamicObject holding the same values (numbers exact in binary, where both agree).
    const auto fill = [] (juce::DynamicObject& object)
    {
        juce::Array<juce::var> inner { 0.5, -2.25, 16.0, 3, true };
        juce::Array<juce::var> outer { juce::var (inner), juce::var (juce::Array<juce::var>()), juce::String ("x") };
        object.setProperty ("text",
                            juce::String::fromUTF8 ("Pr\xc3\xa9r\xc3\xa9glage \xe2\x86\x92 \"\xe4\xb8\xad\xe6\x96\x87\"\n\\"));
        object.setProperty ("nested", outer);
        object.setProperty ("flag", false);
        object.setProperty ("count", -7);
        object.setProperty ("big", (juce::int64) 1 << 40);
        object.setProperty ("empty", juce::var (new juce::DynamicObject()));
    };
    auto* exact = new ExactDecimalObject();
    auto* plain = new juce::DynamicObject();
    const juce::var exactVar (exact), plainVar (plain);
    fill (*exact);
    fill (*plain);

    using Spacing = juce::JSON::Spacing;
    using Encoding = juce::JSON::Encoding;
    for (const auto spacing : { Spacing::none, Spacing::singleLine, Spacing::multiLine })
        for (const auto encoding : { Encoding::utf8, Encoding::ascii })
        {
            const auto options = juce::JSON::FormatOptions {}.withSpacing (spacing).withEncoding (encoding);
            EXPECT_EQ (juce::JSON::toString (exactVar, options), juce::JSON::toString (plainVar, options))
                << "spacing " << (int) spacing << ", encoding " << (int) encoding;
        }

    // A clone keeps the exact number text.
    const juce::var copy = exactVar.clone();
    copy.getDynamicObject()->setProperty ("n", -30.1);
    EXPECT_NE (pageText (copy).find ("\"n\": -30.1}"), std::string::npos) << pageText (copy);
}

TEST (VizPayload, CycleUpdateText)
{
    CycleSnapshot snapshot;
    snapshot.cycle.fill (0.0f);
    snapshot.cycle[0] = 0.12345f;
    snapshot.cycle[1] = -0.00004f;
    snapshot.cycle[2] = 1.0f;
    snapshot.cycle[255] = -0.875f;
    snapshot.preQ.fill (0.5f);
    snapshot.preQ[0] = -0.33333f;
    snapshot.harmonics.fill (-60.0f);
    snapshot.harmonics[0] = 0.0f;
    snapshot.harmonics[1] = -30.1f;
    snapshot.harmonics[2] = -6.0206f;
    snapshot.harmonicsRaw.fill (-60.0f);
    snapshot.harmonicsRaw[31] = -29.994f;
    snapshot.pos = 0.5f;
    snapshot.frame = 16;
    snapshot.level = 5;
    snapshot.kmax = 32;
    snapshot.nyquistH = 54.545456f;
    snapshot.note = 69;
    snapshot.f0 = 440.0f;
    snapshot.lfo = -0.2504f;
    snapshot.menv = 0.75f;
    snapshot.amp = 1.0f;
    snapshot.sounding = true;
    snapshot.emptyBank = true; // never sent

    std::vector<std::string> cyclePrefix (256, "0.0");
    cyclePrefix[0] = "0.1235";
    cyclePrefix[2] = "1.0";
    cyclePrefix[255] = "-0.875";
    const auto cycle = jsonArray (cyclePrefix, "0.0", 256);
    const auto harmonics = jsonArray ({ "0.0", "-30.1", "-6.02" }, "-60.0", 32);
    std::vector<std::string> rawPrefix (32, "-60.0");
    rawPrefix[31] = "-29.99";
    const auto harmonicsRaw = jsonArray (rawPrefix, "-60.0", 32);
    const auto preQ = jsonArray ({ "-0.3333" }, "0.5", 256);
    const std::string readouts = "\"pos\": 0.5, \"frame\": 16, \"level\": 5, \"kmax\": 32, \"nyquistH\": 54.5455, "
                                 "\"note\": 69, \"f0\": 440.0, \"lfo\": -0.25, \"menv\": 0.75, \"amp\": 1.0, \"sounding\": true}";

    // Without the quantiser there is no "preQ" key at all.
    EXPECT_EQ (pageText (cycleToVar (snapshot)), "{\"cycle\": " + cycle + ", \"harmonics\": " + harmonics
                                                     + ", \"harmonicsRaw\": " + harmonicsRaw + ", " + readouts);

    snapshot.hasPreQ = true;
    EXPECT_EQ (pageText (cycleToVar (snapshot)), "{\"cycle\": " + cycle + ", \"harmonics\": " + harmonics + ", \"harmonicsRaw\": "
                                                     + harmonicsRaw + ", \"preQ\": " + preQ + ", " + readouts);
}

TEST (VizPayload, SilentCycleUpdateText)
{
    // A freshly constructed snapshot: frame -1, kmax 1023, note -1, everything else zero.
    const CycleSnapshot snapshot;
    const auto zeros256 = jsonArray ({}, "0.0", 256);
    const auto zeros32 = jsonArray ({}, "0.0", 32);
    EXPECT_EQ (pageText (cycleToVar (snapshot)),
               "{\"cycle\": " + zeros256 + ", \"harmonics\": " + zeros32 + ", \"harmonicsRaw\": " + zeros32
                   + ", \"pos\": 0.0, \"frame\": -1, \"level\": 0, \"kmax\": 1023, \"nyquistH\": 0.0, \"note\": -1, "
                     "\"f0\": 0.0, \"lfo\": 0.0, \"menv\": 0.0, \"amp\": 0.0, \"sounding\": false}");
}

TEST (VizPayload, BankUpdateText)
{
    BankSnapshot snapshot;
    snapshot.bank = 5;
    snapshot.imported = true;
    snapshot.numFrames = 2;
    snapshot.filename = juce::String::fromUTF8 ("caf\xc3\xa9 \"loop\".wav");
    snapshot.frames.assign (2 * kPreviewPoints, 0.0f);
    snapshot.frames[0] = 0.70711f;
    snapshot.frames[127] = -1.0f;
    snapshot.frames[128] = 0.0005f; // a half at 3 decimals: away from zero
    snapshot.frames[255] = 0.1f;

    std::vector<std::string> first (128, "0.0"), second (128, "0.0");
    first[0] = "0.707";
    first[127] = "-1.0";
    second[0] = "0.001";
    second[127] = "0.1";
    const std::string expected =
        "{\"bank\": 5, \"imported\": true, \"numFrames\": 2, \"filename\": \"caf\xc3\xa9 \\\"loop\\\".wav\", "
        "\"frames\": ["
        + jsonArray (first, "", 128) + ", " + jsonArray (second, "", 128) + "]}";
    EXPECT_EQ (pageText (bankToVar (snapshot)), expected);

    // numFrames is limited to the frames the points hold; a negative count sends none.
    snapshot.numFrames = 3;
    EXPECT_EQ (pageText (bankToVar (snapshot)), expected);
    snapshot.numFrames = -1;
    EXPECT_EQ (
        pageText (bankToVar (snapshot)),
        "{\"bank\": 5, \"imported\": true, \"numFrames\": 0, \"filename\": \"caf\xc3\xa9 \\\"loop\\\".wav\", \"frames\": []}");

    // No bank: the snapshot as fillBankSnapshot leaves it.
    BankSnapshot none;
    none.bank = 5;
    none.imported = true;
    EXPECT_EQ (pageText (bankToVar (none)),
               "{\"bank\": 5, \"imported\": true, \"numFrames\": 0, \"filename\": \"\", \"frames\": []}");
}

TEST (VizPayload, ImportStatusText)
{
    struct Case
    {
        ImportStatus status;
        const char* expected;
    };
    const Case cases[] = {
        { {}, R"({"state": "idle", "filename": "", "frames": 0, "error": ""})" },
        { { ImportState::busy, "take.wav", 0, {} }, R"({"state": "busy", "filename": "take.wav", "frames": 0, "error": ""})" },
        { { ImportState::done, "take.wav", 256, {} },
          R"({"state": "done", "filename": "take.wav", "frames": 256, "error": ""})" },
        { { ImportState::error, "short.wav", 0, "tooShort" },
          R"({"state": "error", "filename": "short.wav", "frames": 0, "error": "tooShort"})" },
        { { static_cast<ImportState> (7), "odd.wav", 0, {} },
          R"({"state": "idle", "filename": "odd.wav", "frames": 0, "error": ""})" },
        { { static_cast<ImportState> (-1), "", 0, {} }, R"({"state": "idle", "filename": "", "frames": 0, "error": ""})" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (pageText (importStatusToVar (c.status)), c.expected);
}

TEST (VizPayload, PresetStateText)
{
    EXPECT_EQ (pageText (presetStateToVar ({}, {}, false, false)),
               R"({"name": "", "id": "", "factory": false, "modified": false})");
    EXPECT_EQ (pageText (presetStateToVar ("Smooth Scan", "smoothScan", true, true)),
               R"({"name": "Smooth Scan", "id": "smoothScan", "factory": true, "modified": true})");
    // A user preset's name is outside text: it reaches the page as an escaped JSON string.
    EXPECT_EQ (pageText (presetStateToVar ("<b>\"mine\"</b>", {}, false, false)),
               R"({"name": "<b>\"mine\"</b>", "id": "", "factory": false, "modified": false})");
}

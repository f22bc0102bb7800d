/*
 * Pins down how parameters are ordered, converted and shown as text, mainly through tables of
 * inputs and expected results. One test builds a real processor and walks its parameter list; the
 * others call the conversion functions directly. Together they fix the outcome for values beyond a
 * range, for NaN and infinities, and for text that is not a number.
 */
#include "processor/ParameterLayout.h"
#include "processor/ParameterReading.h"
#include "processor/PluginProcessor.h"
#include "support/MessageThread.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace
{
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
} // namespace

TEST (ParameterLayout, TreeOrderIsTheParameterIndexOrder)
{
    std::unique_ptr<QuillscanAudioProcessor> host;
    runOnMessageThread ([&] { host = std::make_unique<QuillscanAudioProcessor>(); });

    const auto& parameters = host->getParameters();
    ASSERT_EQ (parameters.size(), kNumParameters);
    for (int i = 0; i < kNumParameters; ++i)
    {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameters[i]);
        ASSERT_NE (withId, nullptr);
        // The bank lookup below indexes the list by ParamIndex::bank, which finds the right entry
        // only while the list and the id table agree position by position.
        EXPECT_EQ (withId->getParameterID(), kParameterIds[(size_t) i]);
        EXPECT_EQ (withId->getVersionHint(), 1);
    }

    // The arrows are U+2192, the only non-ASCII text among the parameters.
    auto* bank = dynamic_cast<juce::AudioParameterChoice*> (parameters[ParamIndex::bank]);
    ASSERT_NE (bank, nullptr);
    EXPECT_EQ (bank->choices[0], juce::String (juce::CharPointer_UTF8 ("Sine \xe2\x86\x92 Saw")));
    // toUTF32 counts characters, not bytes: "Sine " fills 0 to 4, so the three-byte arrow is the
    // single character at 5.
    EXPECT_EQ (bank->choices[0].toUTF32()[5], (juce::juce_wchar) 0x2192);

    runOnMessageThread ([&] { host.reset(); });
}

TEST (ParameterLayout, ChoiceIndexClampsAndRoundsHalfAwayFromZero)
{
    struct Case
    {
        float value;
        int count, expected;
    };
    // Halves expose the rounding mode: 4.5 gives 5, where half-to-even would give 4. Finite values
    // clamp to 0 and count - 1, yet infinity gives 0 instead of 5.
    for (const Case c : { Case { 2.5f, 16, 3 }, Case { 2.49f, 16, 2 }, Case { -1.0f, 6, 0 }, Case { 99.0f, 6, 5 },
                          Case { 4.5f, 6, 5 }, Case { kNaN, 6, 0 }, Case { kInf, 6, 0 }, Case { -kInf, 6, 0 } })
        EXPECT_EQ (choiceIndex (c.value, c.count), c.expected) << c.value << " of " << c.count;
}

TEST (ParameterLayout, OutputLevelTexts)
{
    struct ToText
    {
        float value;
        int maximumLength;
        const char* expected;
    };
    // -59.95 would round to -60.0, so it already reads "-inf". A maximum length of 0 sets no
    // limit, while 3 cuts "-6.0" to "-6.".
    for (const ToText c : { ToText { -60.0f, 0, "-inf" }, ToText { -59.95f, 0, "-inf" }, ToText { -59.94f, 0, "-59.9" },
                            ToText { -6.0f, 0, "-6.0" }, ToText { 6.0f, 0, "6.0" }, ToText { -6.0f, 3, "-6." } })
        EXPECT_EQ (outputLevelToText (c.value, c.maximumLength), c.expected) << c.value;

    struct FromText
    {
        const char* text;
        float expected;
    };
    // Numbers clamp to -60 and 6 dB, so "12" and "inf" both give 6. Text without a usable number
    // gives 0 dB, not the floor.
    for (const FromText c : { FromText { "-inf", -60.0f }, FromText { "   -INF dB", -60.0f }, FromText { "-Infinity", -60.0f },
                              FromText { "-6 dB", -6.0f }, FromText { "12", 6.0f }, FromText { "-100", -60.0f },
                              FromText { "loud", 0.0f }, FromText { "nan", 0.0f }, FromText { "inf", 6.0f } })
    {
        const float value = outputLevelFromText (c.text);
        EXPECT_FALSE (std::isnan (value)) << c.text;
        EXPECT_FLOAT_EQ (value, c.expected) << c.text;
    }
}

TEST (ParameterLayout, DecimalTexts)
{
    EXPECT_EQ (valueToTextWithDecimals (0.5f, 0, 2), "0.50");
    EXPECT_EQ (valueToTextWithDecimals (0.25f, 0, 3), "0.250");
    EXPECT_EQ (valueToTextWithDecimals (0.005f, 0, 3), "0.005");
    EXPECT_EQ (valueToTextWithDecimals (0.25f, 3, 3), "0.2");
}

TEST (ParameterReading, NonFiniteAndOutOfRangeValuesAreMadeSafe)
{
    EXPECT_TRUE (ParameterReading::switchOn (kNaN));
    EXPECT_TRUE (ParameterReading::switchOn (0.5f));
    EXPECT_FALSE (ParameterReading::switchOn (0.49f));

    EXPECT_EQ (ParameterReading::unit (kNaN), 0.0f);
    EXPECT_EQ (ParameterReading::unit (-0.5f), 0.0f);
    EXPECT_EQ (ParameterReading::unit (kInf), 1.0f);
    EXPECT_EQ (ParameterReading::envAmount (kNaN), 0.0f);
    EXPECT_EQ (ParameterReading::envAmount (-3.0f), -1.0f);
    EXPECT_EQ (ParameterReading::lfoRateHz (kNaN), 0.5);
    EXPECT_EQ (ParameterReading::lfoRateHz (100.0f), 20.0);

    // The floor is a true zero, not the 0.001 that 10^(-60/20) would give. NaN falls back to -6 dB
    // (0.501187), and 20 dB clamps to 6 dB (1.995262).
    EXPECT_EQ (ParameterReading::outputGain (-60.0f), 0.0f);
    EXPECT_EQ (ParameterReading::outputGain (-70.0f), 0.0f);
    EXPECT_NEAR (ParameterReading::outputGain (-59.9f), 0.00101158f, 1e-7f);
    EXPECT_NEAR (ParameterReading::outputGain (kNaN), 0.501187f, 1e-6f);
    EXPECT_NEAR (ParameterReading::outputGain (20.0f), 1.995262f, 1e-5f);

    const auto amp = ParameterReading::ampEnvelope (kNaN, kNaN, kNaN, kNaN);
    EXPECT_EQ (amp.attack, 0.005f);
    EXPECT_EQ (amp.decay, 0.3f);
    EXPECT_EQ (amp.sustain, 0.8f);
    EXPECT_EQ (amp.release, 0.2f);
    // An infinite release takes the fallback of 0.5, while the finite decay of 50 clamps to its
    // limit of 10.
    const auto mod = ParameterReading::modEnvelope (0.0f, 50.0f, -1.0f, kInf);
    EXPECT_EQ (mod.attack, 0.001f);
    EXPECT_EQ (mod.decay, 10.0f);
    EXPECT_EQ (mod.sustain, 0.0f);
    EXPECT_EQ (mod.release, 0.5f);
}

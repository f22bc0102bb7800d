/*
 * Builds the parameter tree's layout and converts between plain values and text.
 * createParameterLayout adds the parameters in the order of kParameterIds, through small helpers
 * that look up the ID by index. The float ranges and defaults appear again as limits and fallbacks
 * in ParameterReading.h, so a change here needs the same change there. The output level has its
 * own pair of text functions because its floor stands for silence.
 */
#include "processor/ParameterLayout.h"

#include <cmath>

namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

// JUCE's version hint, which Audio Unit hosts use to keep the parameter order stable; a parameter
// added in a later release takes a higher one.
constexpr int kParameterVersion = 1;
constexpr float kOutputLevelFloorDb = -60.0f;
constexpr float kOutputLevelCeilingDb = 6.0f;

juce::ParameterID idOf (int index) { return { kParameterIds[(size_t) index], kParameterVersion }; }

// juce::String expects plain ASCII from a bare char pointer, so the multi-byte arrow in the bank
// names has to be marked as UTF-8.
juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

void addChoiceParameter (Layout& layout, int index, const char* name, const juce::StringArray& choices, int defaultIndex)
{
    layout.add (std::make_unique<juce::AudioParameterChoice> (idOf (index), name, choices, defaultIndex));
}

// The switches start on, which is also how ParameterReading::switchOn reads a non-finite value.
void addBoolParameter (Layout& layout, int index, const char* name)
{
    layout.add (std::make_unique<juce::AudioParameterBool> (idOf (index), name, true));
}

void addFloatParameter (Layout& layout, int index, const char* name, juce::NormalisableRange<float> range, float defaultValue,
                        juce::AudioParameterFloatAttributes attributes)
{
    layout.add (std::make_unique<juce::AudioParameterFloat> (idOf (index), name, range, defaultValue, std::move (attributes)));
}

juce::AudioParameterFloatAttributes makeDecimalAttributes (int decimals, const char* label)
{
    // The lambda holds its own copy of decimals because the parameter calls it long after this
    // function has returned. No reader is set, so typed text goes through JUCE's default number
    // parsing.
    return juce::AudioParameterFloatAttributes().withLabel (label).withStringFromValueFunction (
        [decimals] (float value, int maximumLength) { return valueToTextWithDecimals (value, maximumLength, decimals); });
}

juce::AudioParameterFloatAttributes makeOutputLevelAttributes()
{
    return juce::AudioParameterFloatAttributes()
        .withLabel ("dB")
        .withStringFromValueFunction (outputLevelToText)
        .withValueFromStringFunction (outputLevelFromText);
}

// A limit of 3 turns "-12.0" into "-12".
juce::String cutToLength (juce::String text, int maximumLength)
{
    return maximumLength > 0 ? text.substring (0, maximumLength) : text;
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    using namespace ParamIndex;
    const juce::NormalisableRange<float> unitRange { 0.0f, 1.0f };
    // The third value is the step (0: continuous), the fourth the skew. A skew below 1 gives short
    // times more of the knob's travel: at the middle, 0.5 to the power 1/0.3 is about 0.099, so
    // the knob reads about 0.99 s instead of 5 s. The amp range below gives about 0.69 s there.
    const juce::NormalisableRange<float> modTimeRange { 0.001f, 10.0f, 0.0f, 0.3f };
    const juce::NormalisableRange<float> ampTimeRange { 0.001f, 5.0f, 0.0f, 0.35f };
    const juce::NormalisableRange<float> bipolarRange { -1.0f, 1.0f };

    Layout layout;
    addChoiceParameter (
        layout, bank, "Bank",
        { utf8 ("Sine \xe2\x86\x92 Saw"), utf8 ("Sine \xe2\x86\x92 Square"), "Pulse Width", "Formant", "Drive", "Imported" }, 0);
    addFloatParameter (layout, position, "Position", unitRange, 0.0f, makeDecimalAttributes (3, ""));
    addBoolParameter (layout, interp, "Interpolation");
    addBoolParameter (layout, bandlimit, "Band-limiting");
    // From index 1 on, the label is 17 minus the index: index 1 is "16" and index 14 is "3". The
    // list length must stay equal to kBitDepthChoices.
    addChoiceParameter (layout, bitDepth, "Bit Depth",
                        { "Full", "16", "15", "14", "13", "12", "11", "10", "9", "8", "7", "6", "5", "4", "3" }, 0);
    addFloatParameter (layout, lfoRate, "LFO Rate", { 0.01f, 20.0f, 0.0f, 0.3f }, 0.5f, makeDecimalAttributes (2, "Hz"));
    addChoiceParameter (layout, lfoSync, "LFO Sync", { "Free", "Tempo" }, 0);
    // Straight lengths come first, dotted ones start at index 8 and triplets at 12; the default,
    // index 2, is "1/1". States and presets that refer to an index depend on this order.
    addChoiceParameter (layout, lfoDiv, "LFO Division",
                        { "4 bars", "2 bars", "1/1", "1/2", "1/4", "1/8", "1/16", "1/32", "1/2.", "1/4.", "1/8.", "1/16.", "1/2T",
                          "1/4T", "1/8T", "1/16T" },
                        2);
    addChoiceParameter (layout, lfoShape, "LFO Shape", { "Sine", "Triangle", "Saw", "Square", "S&H" }, 1);
    addFloatParameter (layout, lfoDepth, "LFO Depth", unitRange, 0.0f, makeDecimalAttributes (3, ""));
    addFloatParameter (layout, menvAttack, "Mod Env Attack", modTimeRange, 0.5f, makeDecimalAttributes (3, "s"));
    addFloatParameter (layout, menvDecay, "Mod Env Decay", modTimeRange, 1.0f, makeDecimalAttributes (3, "s"));
    addFloatParameter (layout, menvSustain, "Mod Env Sustain", unitRange, 0.0f, makeDecimalAttributes (3, ""));
    addFloatParameter (layout, menvRelease, "Mod Env Release", modTimeRange, 0.5f, makeDecimalAttributes (3, "s"));
    addFloatParameter (layout, envAmount, "Env Amount", bipolarRange, 0.0f, makeDecimalAttributes (3, ""));
    addFloatParameter (layout, ampAttack, "Amp Attack", ampTimeRange, 0.005f, makeDecimalAttributes (3, "s"));
    addFloatParameter (layout, ampDecay, "Amp Decay", ampTimeRange, 0.3f, makeDecimalAttributes (3, "s"));
    addFloatParameter (layout, ampSustain, "Amp Sustain", unitRange, 0.8f, makeDecimalAttributes (3, ""));
    addFloatParameter (layout, ampRelease, "Amp Release", ampTimeRange, 0.2f, makeDecimalAttributes (3, "s"));
    addChoiceParameter (layout, voiceMode, "Voice Mode", { "Poly", "Mono" }, 0);
    // Steps of 0.1 dB put the first value above the floor at -59.9, so only the floor itself falls
    // under the -59.95 limit in outputLevelToText.
    addFloatParameter (layout, outputLevel, "Output Level", { kOutputLevelFloorDb, kOutputLevelCeilingDb, 0.1f }, -6.0f,
                       makeOutputLevelAttributes());
    return layout;
}

int choiceIndex (float value, int count) noexcept
{
    // A count below 1 would put the upper bound under the lower one, which std::clamp does not
    // allow.
    if (! std::isfinite (value) || count < 1)
        return 0;
    // Limited before rounding, so that a huge value cannot overflow the integer conversion. With a
    // count of 6, 99 gives 5 and 2.5 gives 3.
    const float clamped = std::clamp (value, 0.0f, static_cast<float> (count - 1));
    return std::clamp (static_cast<int> (std::lround (clamped)), 0, count - 1);
}

juce::String valueToTextWithDecimals (float value, int maximumLength, int decimals)
{
    return cutToLength (juce::String (value, decimals), maximumLength);
}

juce::String outputLevelToText (float value, int maximumLength)
{
    // The lowest step shows as silence: at -60 dB the output gain is 0.
    return cutToLength (value <= -59.95f ? juce::String ("-inf") : juce::String (value, 1), maximumLength);
}

float outputLevelFromText (const juce::String& text)
{
    // Leading spaces would otherwise defeat the prefix test below.
    const auto trimmed = text.trim();
    // Accepts what outputLevelToText shows, also with a unit behind it, so "-inf dB" returns to
    // the floor.
    if (trimmed.startsWithIgnoreCase ("-inf"))
        return kOutputLevelFloorDb;

    // JUCE's number reader accepts "nan": a text that is not a level reads as 0 dB, like any
    // text without a leading number, so the parameter never receives a NaN.
    const float value = trimmed.getFloatValue();
    if (std::isnan (value))
        return 0.0f;
    // Typed levels outside the range land on its ends: "12" gives 6 dB and "-80" gives -60 dB.
    return std::clamp (value, kOutputLevelFloorDb, kOutputLevelCeilingDb);
}

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

// The 21 automatable parameters. An index into kParameterIds is a parameter index everywhere:
// raw parameter handles, preset values, state restore, gesture tracking.
inline constexpr std::array<const char*, 21> kParameterIds {
    "bank",       "position",   "interp",    "bandlimit",   "bit_depth",   "lfo_rate",     "lfo_sync",
    "lfo_div",    "lfo_shape",  "lfo_depth", "menv_attack", "menv_decay",  "menv_sustain", "menv_release",
    "env_amount", "amp_attack", "amp_decay", "amp_sustain", "amp_release", "voice_mode",   "output_level",
};

inline constexpr int kNumParameters = static_cast<int> (kParameterIds.size());

// Named indices into kParameterIds.
namespace ParamIndex
{
enum : int
{
    bank,
    position,
    interp,
    bandlimit,
    bitDepth,
    lfoRate,
    lfoSync,
    lfoDiv,
    lfoShape,
    lfoDepth,
    menvAttack,
    menvDecay,
    menvSustain,
    menvRelease,
    envAmount,
    ampAttack,
    ampDecay,
    ampSustain,
    ampRelease,
    voiceMode,
    outputLevel,
};
} // namespace ParamIndex

// Choice counts of the six choice parameters.
inline constexpr int kBankChoices = 6; // index 5 is the imported bank
inline constexpr int kImportedBankIndex = 5;
inline constexpr int kBitDepthChoices = 15;
inline constexpr int kLfoSyncChoices = 2;
inline constexpr int kLfoDivChoices = 16;
inline constexpr int kLfoShapeChoices = 5;
inline constexpr int kVoiceModeChoices = 2;

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

// The defensive reading of a choice's plain value: clamped to 0..count - 1 and rounded half
// away from zero; a non-finite value gives 0.
int choiceIndex (float value, int count) noexcept;

// Text functions of the float parameters (value, maximum length; a length of 0 or less: no cut).
juce::String valueToTextWithDecimals (float value, int maximumLength, int decimals);
juce::String outputLevelToText (float value, int maximumLength);
float outputLevelFromText (const juce::String& text);

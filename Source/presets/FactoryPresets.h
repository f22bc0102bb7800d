#pragma once

#include <juce_core/juce_core.h>

#include <array>

// The nine factory presets compiled into the plug-in. Their ids are stable (the page's lessons and
// the preset catalog refer to them); the display names are what the preset list shows and the
// names of their files in the factory folder. Every stored parameter a preset does not name takes
// its default when the preset is applied; output_level is never part of one.

// One value of a factory preset, in the parameter's plain units (choice index, 0/1 for a switch,
// seconds, Hz, or the raw value of the 0..1 and -1..1 parameters).
struct ParameterOverride
{
    const char* paramId;
    float value;
};

struct FactoryPreset
{
    const char* id;
    const char* displayName;
    const ParameterOverride* overrides;
    int numOverrides;
};

namespace FactoryPresetValues
{
inline constexpr ParameterOverride kInit[] { { "bank", 0.0f } };
inline constexpr ParameterOverride kSteppedScan[] { { "bank", 0.0f },     { "position", 0.5f },  { "interp", 0.0f },
                                                    { "lfo_sync", 0.0f }, { "lfo_shape", 2.0f }, { "lfo_rate", 0.25f },
                                                    { "lfo_depth", 1.0f } };
inline constexpr ParameterOverride kSmoothScan[] { { "bank", 0.0f },      { "position", 0.5f },  { "lfo_sync", 0.0f },
                                                   { "lfo_shape", 2.0f }, { "lfo_rate", 0.25f }, { "lfo_depth", 1.0f } };
inline constexpr ParameterOverride kAliasDemo[] { { "bank", 4.0f }, { "position", 1.0f }, { "bandlimit", 0.0f } };
inline constexpr ParameterOverride kDriveSweep[] { { "bank", 4.0f },         { "position", 0.0f },   { "env_amount", 1.0f },
                                                   { "menv_attack", 0.01f }, { "menv_decay", 1.5f }, { "menv_sustain", 0.0f },
                                                   { "menv_release", 0.8f } };
inline constexpr ParameterOverride kVowelPad[] { { "bank", 3.0f },       { "position", 0.5f },   { "lfo_sync", 0.0f },
                                                 { "lfo_shape", 1.0f },  { "lfo_rate", 0.1f },   { "lfo_depth", 1.0f },
                                                 { "amp_attack", 0.6f }, { "amp_release", 1.4f } };
inline constexpr ParameterOverride kPulseNarrowing[] { { "bank", 2.0f }, { "env_amount", 0.8f } };
inline constexpr ParameterOverride k8BitPpg[] { { "bank", 1.0f },      { "position", 0.6f }, { "interp", 0.0f },
                                                { "bit_depth", 9.0f }, { "lfo_sync", 0.0f }, { "lfo_shape", 4.0f },
                                                { "lfo_rate", 4.0f },  { "lfo_depth", 0.4f } };
inline constexpr ParameterOverride k4BitPpg[] { { "bank", 1.0f },       { "position", 0.6f }, { "interp", 0.0f },
                                                { "bit_depth", 13.0f }, { "lfo_sync", 0.0f }, { "lfo_shape", 4.0f },
                                                { "lfo_rate", 4.0f },   { "lfo_depth", 0.4f } };

template <std::size_t N>
constexpr FactoryPreset row (const char* id, const char* displayName, const ParameterOverride (&overrides)[N])
{
    return { id, displayName, overrides, static_cast<int> (N) };
}
} // namespace FactoryPresetValues

// In table order: the order of the preset list, the catalog and the factory files.
inline constexpr std::array<FactoryPreset, 9> kFactoryPresets {
    FactoryPresetValues::row ("init", "Init - Additive Build", FactoryPresetValues::kInit),
    FactoryPresetValues::row ("steppedSmooth", "Stepped Scan", FactoryPresetValues::kSteppedScan),
    FactoryPresetValues::row ("smoothScan", "Smooth Scan", FactoryPresetValues::kSmoothScan),
    FactoryPresetValues::row ("aliasDemo", "Alias Demo", FactoryPresetValues::kAliasDemo),
    FactoryPresetValues::row ("driveSweep", "Drive Sweep", FactoryPresetValues::kDriveSweep),
    FactoryPresetValues::row ("vowelPad", "Vowel Pad", FactoryPresetValues::kVowelPad),
    FactoryPresetValues::row ("pulseNarrowing", "Pulse Narrowing", FactoryPresetValues::kPulseNarrowing),
    FactoryPresetValues::row ("ppg8bit", "8-bit PPG", FactoryPresetValues::k8BitPpg),
    FactoryPresetValues::row ("ppg4bit", "4-bit PPG", FactoryPresetValues::k4BitPpg),
};

// The first row whose display name equals `name` ignoring case; null for an empty name or none.
// Nothing is trimmed.
const FactoryPreset* findFactoryPresetByName (const juce::String& name);

// The row whose id equals `id` byte for byte; null when none.
const FactoryPreset* findFactoryPresetById (const juce::String& id);

#pragma once

#include "processor/ParameterLayout.h"

#include <array>
#include <limits>

// The one form in which every preset operation handles parameter values: one normalised value
// (0..1) per parameter, indexed like kParameterIds; NaN where the set holds no value. The last
// parameter, output_level, is never part of a preset: its entry is always NaN and never read.
using PresetValueSet = std::array<float, kNumParameters>;

// The parameters a preset stores: every one before output_level.
inline constexpr int kNumStoredParameters = ParamIndex::outputLevel;

inline PresetValueSet makeEmptyPresetValueSet() noexcept
{
    PresetValueSet values;
    values.fill (std::numeric_limits<float>::quiet_NaN());
    return values;
}

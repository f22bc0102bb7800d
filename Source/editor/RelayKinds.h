#pragma once

#include "processor/ParameterLayout.h"

// The kind of web relay (and parameter attachment) that carries each parameter to the page: the
// page's controls look a parameter up by id with the getter of that kind.
enum class RelayKind
{
    slider,
    toggleButton,
    comboBox,
};

constexpr RelayKind relayKindFor (int parameterIndex) noexcept
{
    switch (parameterIndex)
    {
        case ParamIndex::bank:
        case ParamIndex::bitDepth:
        case ParamIndex::lfoSync:
        case ParamIndex::lfoDiv:
        case ParamIndex::lfoShape:
        case ParamIndex::voiceMode: return RelayKind::comboBox;
        case ParamIndex::interp:
        case ParamIndex::bandlimit: return RelayKind::toggleButton;
        default: return RelayKind::slider;
    }
}

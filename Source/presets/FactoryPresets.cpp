/*
 * Searches the constant preset table row by row and returns pointers into it, which callers must
 * not free.
 */
#include "presets/FactoryPresets.h"

const FactoryPreset* findFactoryPresetByName (const juce::String& name)
{
    if (name.isEmpty())
        return nullptr;
    for (const auto& preset : kFactoryPresets)
        if (name.compareIgnoreCase (preset.displayName) == 0)
            return &preset;
    return nullptr;
}

const FactoryPreset* findFactoryPresetById (const juce::String& id)
{
    // An empty id matches no row, so it ends at null.
    for (const auto& preset : kFactoryPresets)
        if (id == preset.id)
            return &preset;
    return nullptr;
}

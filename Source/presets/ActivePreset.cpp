#include "processor/PluginProcessor.h"

#include "presets/PresetDocuments.h"
#include "presets/PresetNames.h"

#include <cmath>

// Preset values and the active preset: the name of the preset last applied, loaded, saved or
// restored, the normalised values the stored parameters had then (its baseline), and whether that
// baseline is known. The page learns of every change through presetStateCounter.

namespace
{
// A parameter within this of its target is left alone by an apply.
constexpr float kApplyTolerance = 1.0e-6f;
// A stored parameter further than this from the baseline makes the preset "modified".
constexpr float kModifiedTolerance = 1.0e-4f;
} // namespace

PresetValueSet QuillscanAudioProcessor::factoryPresetToNormalised (const FactoryPreset& preset) const
{
    auto values = makeEmptyPresetValueSet();
    for (int entry = 0; entry < preset.numOverrides; ++entry)
    {
        const auto& override = preset.overrides[entry];
        for (int i = 0; i < kNumStoredParameters; ++i)
            if (juce::String (kParameterIds[(size_t) i]) == override.paramId)
                if (auto* parameter = valueTreeState.getParameter (kParameterIds[(size_t) i]))
                    values[(size_t) i] = parameter->convertTo0to1 (override.value);
    }
    return values;
}

PresetValueSet QuillscanAudioProcessor::makePresetSnapshot (const PresetValueSet& values) const
{
    auto snapshot = makeEmptyPresetValueSet();
    for (int i = 0; i < kNumStoredParameters; ++i)
    {
        auto* parameter = valueTreeState.getParameter (kParameterIds[(size_t) i]);
        if (parameter == nullptr)
            continue;
        const float value = values[(size_t) i];
        const float normalised = std::isfinite (value) ? std::clamp (value, 0.0f, 1.0f) : parameter->getDefaultValue();
        // Through the plain range and back: a choice or switch lands on its exact step.
        snapshot[(size_t) i] = parameter->convertTo0to1 (parameter->convertFrom0to1 (normalised));
    }
    return snapshot;
}

PresetValueSet QuillscanAudioProcessor::captureParameterValues() const
{
    auto values = makeEmptyPresetValueSet();
    for (int i = 0; i < kNumStoredParameters; ++i)
        if (auto* parameter = valueTreeState.getParameter (kParameterIds[(size_t) i]))
            values[(size_t) i] = parameter->getValue();
    return values;
}

void QuillscanAudioProcessor::setActivePreset (const juce::String& name, const PresetValueSet& baseline, bool valid, bool pending)
{
    {
        const juce::ScopedLock lock (presetLock);
        activePresetName = name;
        presetBaseline = baseline;
        presetBaselineValid = valid;
        presetBaselinePending = pending;
    }
    presetStateCounter.fetch_add (1);
}

juce::String QuillscanAudioProcessor::getActivePresetName() const
{
    const juce::ScopedLock lock (presetLock);
    return activePresetName;
}

bool QuillscanAudioProcessor::isActivePresetFactory() const { return findFactoryPresetByName (getActivePresetName()) != nullptr; }

juce::String QuillscanAudioProcessor::getActivePresetFactoryId() const
{
    const auto* preset = findFactoryPresetByName (getActivePresetName());
    return preset != nullptr ? juce::String (preset->id) : juce::String();
}

bool QuillscanAudioProcessor::applyPresetValues (const PresetValueSet& values)
{
    {
        // The preset's bank stands: a switch to "Imported" that a finished import queued and the
        // message thread has not made yet is dropped.
        const juce::ScopedLock lock (bankLock);
        switchToImportedPending = false;
    }

    const auto snapshot = makePresetSnapshot (values);
    for (int i = 0; i < kNumStoredParameters; ++i)
    {
        auto* parameter = valueTreeState.getParameter (kParameterIds[(size_t) i]);
        if (parameter == nullptr || std::abs (parameter->getValue() - snapshot[(size_t) i]) < kApplyTolerance)
            continue;
        gestures.begin (i);
        parameter->setValueNotifyingHost (snapshot[(size_t) i]);
        gestures.end (i);
    }
    return true;
}

bool QuillscanAudioProcessor::applyFactoryPresetById (const juce::String& id)
{
    const auto* preset = findFactoryPresetById (id);
    if (preset == nullptr)
        return false;

    const auto values = factoryPresetToNormalised (*preset);
    applyPresetValues (values);
    setActivePreset (preset->displayName, makePresetSnapshot (values), true, false);
    return true;
}

bool QuillscanAudioProcessor::isActivePresetModified() const
{
    PresetValueSet baseline;
    {
        const juce::ScopedLock lock (presetLock);
        if (activePresetName.isEmpty() || ! presetBaselineValid)
            return false;
        baseline = presetBaseline;
    }

    for (int i = 0; i < kNumStoredParameters; ++i)
    {
        const float reference = baseline[(size_t) i];
        auto* parameter = valueTreeState.getParameter (kParameterIds[(size_t) i]);
        if (! std::isfinite (reference) || parameter == nullptr)
            continue;
        if (std::abs (parameter->getValue() - reference) > kModifiedTolerance)
            return true;
    }
    return false;
}

void QuillscanAudioProcessor::refreshPendingPresetBaseline()
{
    juce::String name;
    {
        const juce::ScopedLock lock (presetLock);
        if (! presetBaselinePending)
            return;
        // Cleared whatever the outcome: the file is read once.
        presetBaselinePending = false;
        name = activePresetName;
    }
    if (name.isEmpty())
        return;

    auto values = makeEmptyPresetValueSet();
    if (! parsePresetDocument (readPresetFile (userPresetFile (name)), values))
        return;
    const auto snapshot = makePresetSnapshot (values);

    {
        // Another preset may have become active since, or its baseline become known.
        const juce::ScopedLock lock (presetLock);
        if (activePresetName != name || presetBaselineValid)
            return;
        presetBaseline = snapshot;
        presetBaselineValid = true;
    }
    presetStateCounter.fetch_add (1);
}

void QuillscanAudioProcessor::restoreActivePreset (const juce::String& name)
{
    const auto clean = sanitisePresetName (name);
    if (const auto* preset = findFactoryPresetByName (clean))
    {
        setActivePreset (preset->displayName, makePresetSnapshot (factoryPresetToNormalised (*preset)), true, false);
        return;
    }

    PresetValueSet noBaseline {};
    setActivePreset (clean, noBaseline, false, clean.isNotEmpty());
}

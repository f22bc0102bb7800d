#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

// The preset folders and the user's preset files of one plug-in instance.
//
// Folders: the user's home folder, then "Library", the plug-in's name and "Presets", holding
// "Factory" and "User". A preset is one JSON document on one line (keys "parameters", optionally
// "customState", "version", "plugin"; factory documents end with "factory": true). A name in the
// factory folder protects that name: it can be neither saved over nor deleted.
//
// Message thread only. Every save, refusal to overwrite or delete a factory preset, and the
// writing of the factory files leaves one log line beginning "[PresetManager] ".
class TamblorPresetManager
{
public:
    static constexpr const char* kDocumentVersion = "1.0.2";

    TamblorPresetManager (juce::AudioProcessorValueTreeState* valueTreeState, juce::String pluginName,
                          juce::String currentPresetName);

    juce::File getPresetsDirectory() const;
    juce::File getFactoryDirectory() const;
    juce::File getUserDirectory() const;

    // True when the factory folder holds a file (not a folder) for this name.
    bool isFactoryPreset (const juce::String& name) const;

    // The user document for the current values of every parameter, in the processor's order.
    juce::var createPresetDocument() const;

    // Writes the user file of `name` ('/', '\' and ':' become '_'); false for an empty name, a name
    // protected by the factory folder, or a failed write (the old file then stays as it was).
    bool savePreset (const juce::String& name);

    // Deletes the user file that is called exactly `name` plus ".json", as the preset list shows
    // it; false when there is none, when it cannot be deleted, or when the name is protected.
    bool deletePreset (const juce::String& name);

    // The file name (without ".json") of the last preset saved; "Default" when none or deleted.
    const juce::String& getCurrentPresetName() const noexcept { return currentPresetName; }
    const juce::String& getPluginName() const noexcept { return pluginName; }

    // When set, every user document carries "customState" with the provider's value.
    void setCustomStateProvider (std::function<juce::var()> provider) { customStateProvider = std::move (provider); }

    // A preset name as a file name: each '/', '\' and ':' replaced by '_'.
    static juce::String toFileSafeName (const juce::String& name);

    // Writes a document as the framework's one-line JSON (at most 15 decimals) through the safe
    // replace; true when the file now holds it.
    static bool writeDocument (const juce::File& file, const juce::var& document);

    // One line through the framework's logger, prefixed "[PresetManager] ".
    static void writeToLog (const juce::String& event);

private:
    static constexpr const char* kDefaultPresetName = "Default";

    juce::AudioProcessorValueTreeState* valueTreeState;
    juce::String pluginName;
    juce::String currentPresetName;
    std::function<juce::var()> customStateProvider;
};

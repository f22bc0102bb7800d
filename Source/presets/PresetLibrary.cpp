#include "processor/PluginProcessor.h"

#include "preset-manager/PresetFiles.h"
#include "presets/PresetDocuments.h"
#include "presets/PresetNames.h"

#include <map>

// The preset folders as the page's preset bar sees them: the factory files written once per
// instance, the user presets saved, loaded and deleted by name, and the preset list (the nine
// factory presets, then the user presets in the user folder). Every name from the page is outside
// input: a name only ever reaches a file through PresetFiles::childFileNamed.

namespace
{
const juce::String kExtension (".json");
const juce::String kVersionMarker (".factory-version");
constexpr int kNumFactoryPresets = static_cast<int> (kFactoryPresets.size());

// What a factory file holds: the display name and the stored parameters' values, ordered by id
// (code point order).
struct FactoryPresetRecord
{
    juce::String name;
    std::map<juce::String, float> values;
};

juce::var makeFactoryDocument (const FactoryPresetRecord& record, const juce::String& pluginName)
{
    auto* parameters = new juce::DynamicObject();
    juce::var parametersVar (parameters);
    for (const auto& [id, value] : record.values)
        parameters->setProperty (id, static_cast<double> (value));

    auto* root = new juce::DynamicObject();
    juce::var document (root);
    root->setProperty ("parameters", parametersVar);
    root->setProperty ("version", TamblorPresetManager::kDocumentVersion);
    root->setProperty ("plugin", pluginName);
    root->setProperty ("factory", true);
    return document;
}
} // namespace

juce::File QuillscanAudioProcessor::userPresetFile (const juce::String& name) const
{
    return PresetFiles::childFileNamed (presetManager.getUserDirectory(), name + kExtension);
}

void QuillscanAudioProcessor::ensureFactoryPresets()
{
    // Once per instance, whatever the outcome: a failed write is not retried until the next one.
    if (factoryPresetsChecked)
        return;
    factoryPresetsChecked = true;

    const auto folder = presetManager.getFactoryDirectory();
    const auto marker = PresetFiles::childFileNamed (folder, kVersionMarker);
    if (const auto version = PresetFiles::readTextFile (marker, kMaxPresetFileBytes);
        version && version->trim() == TamblorPresetManager::kDocumentVersion)
        return;

    folder.createDirectory(); // a failure shows as failed writes, which are ignored
    for (const auto& preset : kFactoryPresets)
    {
        FactoryPresetRecord record { preset.displayName, {} };
        const auto values = makePresetSnapshot (factoryPresetToNormalised (preset));
        for (int i = 0; i < kNumStoredParameters; ++i)
            if (std::isfinite (values[(size_t) i]))
                record.values[kParameterIds[(size_t) i]] = values[(size_t) i];

        const auto file = PresetFiles::childFileNamed (folder, TamblorPresetManager::toFileSafeName (record.name) + kExtension);
        TamblorPresetManager::writeDocument (file, makeFactoryDocument (record, presetManager.getPluginName()));
    }
    PresetFiles::replaceWithTextSafely (marker, TamblorPresetManager::kDocumentVersion);

    TamblorPresetManager::writeToLog ("Factory presets initialized: " + juce::String (kNumFactoryPresets));
}

juce::StringArray QuillscanAudioProcessor::buildPresetList() const
{
    juce::StringArray list;
    for (const auto& preset : kFactoryPresets)
        list.add (preset.displayName);

    const auto folder = presetManager.getUserDirectory();
    if (! folder.isDirectory())
        return list;

    juce::StringArray userNames;
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*" + kExtension))
        // The framework's wildcard ignores case, but on Linux "Pad.JSON" is not the file that
        // loading or deleting "Pad" reaches: such a file is left out.
        if (file.getFileName().endsWith (kExtension))
            userNames.add (file.getFileNameWithoutExtension());
    std::sort (userNames.begin(), userNames.end(),
               [] (const juce::String& a, const juce::String& b) { return a.compareIgnoreCase (b) < 0; });

    for (const auto& name : userNames)
        if (name.isNotEmpty() && findFactoryPresetByName (name) == nullptr && ! list.contains (name, true))
            list.add (name);
    return list;
}

juce::var QuillscanAudioProcessor::buildPresetCatalog() const
{
    juce::Array<juce::var> factory;
    for (const auto& preset : kFactoryPresets)
    {
        auto* entry = new juce::DynamicObject();
        entry->setProperty ("name", preset.displayName);
        entry->setProperty ("id", preset.id);
        factory.add (juce::var (entry));
    }

    juce::Array<juce::var> user;
    const auto list = buildPresetList();
    for (int i = kNumFactoryPresets; i < list.size(); ++i)
        user.add (list[i]);

    auto* catalog = new juce::DynamicObject();
    juce::var result (catalog);
    catalog->setProperty ("factory", factory);
    catalog->setProperty ("user", user);
    return result;
}

juce::String QuillscanAudioProcessor::getAdjacentPresetName (int direction) const
{
    const auto active = getActivePresetName();
    const auto list = buildPresetList();
    const int count = list.size();
    const int step = direction < 0 ? -1 : 1;

    if (active.isNotEmpty())
    {
        int index = list.indexOf (active, false);
        if (index < 0)
            index = list.indexOf (active, true);
        if (index >= 0)
            return list[(index + step + count) % count];
    }
    return step < 0 ? list[count - 1] : list[0];
}

bool QuillscanAudioProcessor::loadPresetByName (const juce::String& name)
{
    if (const auto* preset = findFactoryPresetByName (name))
        return applyFactoryPresetById (preset->id);
    if (name.isEmpty())
        return false;

    const auto list = buildPresetList();
    const int index = list.indexOf (name, false);
    if (index < kNumFactoryPresets)
        return false;

    auto values = makeEmptyPresetValueSet();
    if (! parsePresetDocument (readPresetFile (userPresetFile (list[index])), values))
        return false;

    applyPresetValues (values);
    setActivePreset (list[index], makePresetSnapshot (values), true, false);
    return true;
}

bool QuillscanAudioProcessor::saveUserPreset (const juce::String& name)
{
    const auto clean = sanitisePresetName (name);
    if (clean.isEmpty() || findFactoryPresetByName (clean) != nullptr)
        return false;
    if (! presetManager.savePreset (clean))
        return false;

    setActivePreset (presetManager.getCurrentPresetName(), makePresetSnapshot (captureParameterValues()), true, false);
    return true;
}

bool QuillscanAudioProcessor::deleteUserPreset (const juce::String& name)
{
    if (name.isEmpty() || findFactoryPresetByName (name) != nullptr)
        return false;

    const auto list = buildPresetList();
    const int index = list.indexOf (name, false);
    if (index < kNumFactoryPresets)
        return false;

    const auto entry = list[index];
    if (! presetManager.deletePreset (entry))
        return false;

    bool wasActive = false;
    {
        const juce::ScopedLock lock (presetLock);
        wasActive = entry == activePresetName;
    }
    if (wasActive)
        setActivePreset ({}, PresetValueSet {}, false, false);
    else
        presetStateCounter.fetch_add (1); // the page re-reads its list
    return true;
}

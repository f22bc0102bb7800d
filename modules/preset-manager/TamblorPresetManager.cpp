/*
 * Turns the current parameter values into a JSON document and keeps it as a file in the user
 * folder. Saving and deleting both ask the factory folder first and stop if it holds the name.
 * File paths for presets come from PresetFiles::childFileNamed, whose invalid File for a rejected
 * name makes the later existence test or write fail. The current preset name changes only after
 * the disk operation has succeeded.
 */
#include "preset-manager/TamblorPresetManager.h"

#include "preset-manager/PresetFiles.h"

namespace
{
const juce::String kLogPrefix ("[PresetManager] ");
const juce::String kExtension (".json");
// Enough for a typical float to survive the text: 0.1f is written as 0.100000001490116, far finer
// than the gap of about 0.000000007 to its neighbours.
constexpr int kDocumentDecimals = 15;
} // namespace

TamblorPresetManager::TamblorPresetManager (juce::AudioProcessorValueTreeState* treeToUse, juce::String name,
                                            juce::String initialPresetName)
    : valueTreeState (treeToUse), pluginName (std::move (name)), currentPresetName (std::move (initialPresetName))
{
}

juce::File TamblorPresetManager::getPresetsDirectory() const
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory)
        .getChildFile ("Library")
        .getChildFile (pluginName)
        .getChildFile ("Presets");
}

juce::File TamblorPresetManager::getFactoryDirectory() const { return getPresetsDirectory().getChildFile ("Factory"); }

juce::File TamblorPresetManager::getUserDirectory() const { return getPresetsDirectory().getChildFile ("User"); }

juce::String TamblorPresetManager::toFileSafeName (const juce::String& name)
{
    return name.replaceCharacter ('/', '_').replaceCharacter ('\\', '_').replaceCharacter (':', '_');
}

bool TamblorPresetManager::isFactoryPreset (const juce::String& name) const
{
    return PresetFiles::childFileNamed (getFactoryDirectory(), toFileSafeName (name) + kExtension).existsAsFile();
}

juce::var TamblorPresetManager::createPresetDocument() const
{
    auto* parameters = new juce::DynamicObject();
    // The var takes shared ownership of the new object at once; the raw pointer is valid only
    // while a var still holds it.
    juce::var parametersVar (parameters);
    if (valueTreeState != nullptr)
        for (auto* parameter : valueTreeState->processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                parameters->setProperty (ranged->paramID, static_cast<double> (ranged->getValue()));

    auto* root = new juce::DynamicObject();
    juce::var document (root);
    root->setProperty ("parameters", parametersVar);
    if (customStateProvider)
        root->setProperty ("customState", customStateProvider());
    root->setProperty ("version", kDocumentVersion);
    root->setProperty ("plugin", pluginName);
    return document;
}

bool TamblorPresetManager::writeDocument (const juce::File& file, const juce::var& document)
{
    return PresetFiles::replaceWithTextSafely (file, juce::JSON::toString (document, true, kDocumentDecimals));
}

void TamblorPresetManager::writeToLog (const juce::String& event) { juce::Logger::writeToLog (kLogPrefix + event); }

bool TamblorPresetManager::savePreset (const juce::String& name)
{
    if (name.isEmpty())
        return false;

    if (isFactoryPreset (name))
    {
        writeToLog ("Cannot overwrite factory preset: " + name);
        return false;
    }

    const auto userFolder = getUserDirectory();
    userFolder.createDirectory(); // a failure shows as the failed write below

    const auto fileSafeName = toFileSafeName (name);
    // Names that map alike share one file: saving "a:b" replaces an earlier "a_b".
    if (! writeDocument (PresetFiles::childFileNamed (userFolder, fileSafeName + kExtension), createPresetDocument()))
        return false;

    // Holds the mapped name, so after saving "Bass/1" it is "Bass_1", the name deletePreset needs
    // to find the file and to match here.
    currentPresetName = fileSafeName;
    writeToLog ("Preset saved: " + fileSafeName);
    return true;
}

bool TamblorPresetManager::deletePreset (const juce::String& name)
{
    if (name.isEmpty())
        return false;

    if (isFactoryPreset (name))
    {
        writeToLog ("Cannot delete factory preset: " + name);
        return false;
    }

    // No character mapping here: ':' and '\' are legal in file names on Linux, and the listed
    // name "a:b" must delete "a:b.json", never a different preset saved as "a_b.json".
    const auto file = PresetFiles::childFileNamed (getUserDirectory(), name + kExtension);
    // The existence test comes first because deleteFile also reports success for a missing file,
    // and could remove an empty folder.
    if (! file.existsAsFile() || ! file.deleteFile())
        return false;

    if (currentPresetName == name)
        currentPresetName = kDefaultPresetName;
    return true;
}

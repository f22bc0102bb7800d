#include "processor/PluginProcessor.h"

// The host state: the parameter tree ("PARAMETERS" with one PARAM child per parameter) and the
// interface language, in the framework's binary XML wrapper.

namespace
{
const juce::Identifier kUiLanguage ("uiLanguage");
const juce::Identifier kParamType ("PARAM");
const juce::Identifier kIdAttribute ("id");
const juce::Identifier kValueAttribute ("value");

juce::String uiLanguageCode (int index)
{
    switch (index)
    {
        case 1: return "fr";
        case 2: return "zh-Hans";
        default: return "en";
    }
}

int uiLanguageFromCode (const juce::String& code)
{
    if (code == "zh-Hans")
        return 2;
    if (code == "fr")
        return 1;
    return 0;
}

bool hasChildWithId (const juce::ValueTree& tree, const char* id)
{
    for (const auto& child : tree)
        if (child.getProperty (kIdAttribute).toString() == id)
            return true;
    return false;
}
} // namespace

void QuillscanAudioProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    auto state = valueTreeState.copyState();
    state.setProperty (kUiLanguage, uiLanguageCode (uiLanguageIndex.load()), nullptr);

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destination);
}

void QuillscanAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr)
        return;

    auto state = juce::ValueTree::fromXml (*xml);
    if (! state.isValid() || state.getType() != valueTreeState.state.getType())
        return; // not this plug-in's document: ignored whole

    if (state.hasProperty (kUiLanguage))
        uiLanguageIndex.store (uiLanguageFromCode (state.getProperty (kUiLanguage).toString()));

    // A parameter missing from an older document returns to its default instead of keeping
    // whatever value it had before the restore.
    for (const auto* id : kParameterIds)
    {
        auto* parameter = valueTreeState.getParameter (id);
        if (parameter == nullptr || hasChildWithId (state, id))
            continue;
        juce::ValueTree child (kParamType);
        child.setProperty (kIdAttribute, id, nullptr);
        child.setProperty (kValueAttribute, parameter->convertFrom0to1 (parameter->getDefaultValue()), nullptr);
        state.appendChild (child, nullptr);
    }

    valueTreeState.replaceState (state);
}

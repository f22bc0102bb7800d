#pragma once

#include "support/MessageThread.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// The plug-in loaded from the built bundle as a DAW loads it: the bundle scanned on the message
// thread, an instance of the one plug-in found, prepared to play. Null when the bundle does not
// hold exactly one plug-in or the instance cannot be made. Call it off the message thread: JUCE
// hands the creation to the message thread and waits for it.
inline std::unique_ptr<juce::AudioPluginInstance> instantiateBuiltBundle (const juce::File& bundle, double sampleRate,
                                                                          int blockSize)
{
    std::unique_ptr<juce::PluginDescription> description;
    runOnMessageThread (
        [&]
        {
            juce::VST3PluginFormat format;
            juce::OwnedArray<juce::PluginDescription> found;
            format.findAllTypesForFile (found, bundle.getFullPathName());
            if (found.size() == 1)
                description = std::make_unique<juce::PluginDescription> (*found[0]);
        });
    if (description == nullptr)
        return nullptr;
    juce::VST3PluginFormat format;
    juce::String error;
    auto instance = format.createInstanceFromDescription (*description, sampleRate, blockSize, error);
    if (instance != nullptr)
        runOnMessageThread ([&] { instance->prepareToPlay (sampleRate, blockSize); });
    return instance;
}

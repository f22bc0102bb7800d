#pragma once

#include "support/MessageThread.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

// The plug-ins a bundle holds, scanned on the message thread as a host's plug-in scanner does.
// Call it off the message thread.
inline std::vector<juce::PluginDescription> scanBundle (const juce::File& bundle)
{
    std::vector<juce::PluginDescription> found;
    runOnMessageThread (
        [&]
        {
            juce::VST3PluginFormat format;
            juce::OwnedArray<juce::PluginDescription> results;
            format.findAllTypesForFile (results, bundle.getFullPathName());
            for (auto* description : results)
                found.push_back (*description);
        });
    return found;
}

// The plug-in loaded from the built bundle as a DAW loads it: the bundle scanned, an instance of
// the one plug-in found, prepared to play. Null when the bundle does not hold exactly one plug-in
// or the instance cannot be made. Call it off the message thread: JUCE hands the creation to the
// message thread and waits for it.
inline std::unique_ptr<juce::AudioPluginInstance> instantiateBuiltBundle (const juce::File& bundle, double sampleRate,
                                                                          int blockSize)
{
    const auto found = scanBundle (bundle);
    if (found.size() != 1)
        return nullptr;
    juce::VST3PluginFormat format;
    juce::String error;
    auto instance = format.createInstanceFromDescription (found.front(), sampleRate, blockSize, error);
    if (instance != nullptr)
        runOnMessageThread ([&] { instance->prepareToPlay (sampleRate, blockSize); });
    return instance;
}

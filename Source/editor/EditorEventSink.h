#pragma once

#include <juce_core/juce_core.h>

// Where the editor's events go: the web view in the plug-in, a recording sink in tests.
class EditorEventSink
{
public:
    virtual ~EditorEventSink() = default;
    virtual void emitEvent (const juce::Identifier& eventId, const juce::var& payload) = 0;
};

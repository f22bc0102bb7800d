#pragma once

#include "editor/EditorBridge.h"
#include "processor/ProcessorFixture.h"
#include "support/ScopedHomeFolder.h"

#include <memory>
#include <vector>

// Arguments of a native function call as the page passes them. (juce::Array has no list
// constructor: a braced pair such as { "id", 1 } would be taken as a pointer and a count.)
template <typename... Values>
juce::Array<juce::var> args (Values&&... values)
{
    juce::Array<juce::var> arguments;
    (arguments.add (juce::var (std::forward<Values> (values))), ...);
    return arguments;
}

// Records the events an EditorBridge sends, in order.
struct RecordingEventSink final : EditorEventSink
{
    struct Event
    {
        juce::String id;
        juce::var payload;
    };

    void emitEvent (const juce::Identifier& eventId, const juce::var& payload) override
    {
        events.push_back ({ eventId.toString(), payload });
    }

    juce::StringArray ids() const
    {
        juce::StringArray result;
        for (const auto& event : events)
            result.add (event.id);
        return result;
    }

    std::vector<Event> events;
};

// A processor with an editor bridge on it, as the editor wires one, but without a window: events
// go to a recording sink, the import dialog to a stand-in that only counts its openings, and the
// preset folders into a temporary home folder.
class EditorBridgeFixture : public ProcessorFixture
{
protected:
    struct Answer
    {
        int completions = 0;
        juce::var value;
    };

    void SetUp() override
    {
        ProcessorFixture::SetUp();
        // A host runs audio before it opens the editor; the first block records the bank in use.
        render (kBlockSize);
        runOnMessageThread (
            [this]
            {
                bridge = std::make_unique<EditorBridge> (*processor, sink);
                bridge->setChooserLauncher ([this] (juce::FileChooser&, int, auto) { ++dialogsOpened; });
                bridge->takeCurrentStateAsSeen();
            });
    }

    void TearDown() override
    {
        runOnMessageThread ([this] { bridge.reset(); });
        ProcessorFixture::TearDown();
    }

    // Calls the native function `name` as the page does, on the message thread.
    Answer call (const char* name, const juce::Array<juce::var>& arguments = {})
    {
        Answer answer;
        runOnMessageThread (
            [&]
            {
                for (const auto& function : EditorBridge::nativeFunctions())
                {
                    if (juce::String (function.name) == name)
                    {
                        bridge->call (function, arguments,
                                      [&answer] (juce::var value)
                                      {
                                          ++answer.completions;
                                          answer.value = value;
                                      });
                        return;
                    }
                }
                ADD_FAILURE() << "no native function " << name;
            });
        return answer;
    }

    // One editor tick, as the editor's timer runs it; returns the ids of the events it sent.
    juce::StringArray tick()
    {
        sink.events.clear();
        runOnMessageThread ([this] { bridge->tick(); });
        return sink.ids();
    }

    ScopedHomeFolder home;
    RecordingEventSink sink;
    std::unique_ptr<EditorBridge> bridge;
    int dialogsOpened = 0;
};

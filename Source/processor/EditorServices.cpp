/*
 * Queues the page's notes for the audio callback and keeps a table of those still down, so that
 * releaseAllUiNotes can lift them together. A knob drag passes through stepKnobDrag as begin,
 * move, end, with an open flag per knob deciding whether a move or an end is accepted. That flag
 * and the counted gesture in ParameterGestures change together, and endKnobDrags closes whatever
 * drag is still open by the same two steps.
 */
#include "processor/PluginProcessor.h"

#include <cmath>

// Services the editor calls on the message thread: notes from the page's keyboards, and stepped
// knob drags carried to the host as one gesture each.

namespace
{
constexpr float kDefaultUiVelocity = 0.8f;

enum DragPhase
{
    dragBegin = 0,
    dragMove = 1,
    dragEnd = 2,
};
} // namespace

void QuillscanAudioProcessor::uiMidi (int note, bool on, float velocity)
{
    note = std::clamp (note, 0, 127);
    // Must come before the conversion below: std::clamp lets a NaN through, and lround gives no
    // defined result for one. The default of 0.8 becomes 101.6 and so velocity 102.
    if (! std::isfinite (velocity))
        velocity = kDefaultUiVelocity;

    auto message =
        on ? juce::MidiMessage::noteOn (1, note, (juce::uint8) std::lround (std::clamp (velocity, 0.0f, 1.0f) * 127.0f))
           : juce::MidiMessage::noteOff (1, note, (juce::uint8) 0);
    // The collector places the note in the next block by this time stamp.
    message.setTimeStamp (juce::Time::getMillisecondCounterHiRes() * 0.001);
    midiCollector.addMessageToQueue (message);

    uiHeldNotes[note] = on && velocity > 0.0f;
}

int QuillscanAudioProcessor::releaseAllUiNotes()
{
    int released = 0;
    for (int note = 0; note < 128; ++note)
    {
        if (uiHeldNotes[note])
        {
            // uiMidi also clears the entry, so a second call finds nothing held and returns 0.
            uiMidi (note, false, 0.0f);
            ++released;
        }
    }
    return released;
}

bool* QuillscanAudioProcessor::dragFlagFor (const juce::String& parameterId) noexcept
{
    if (parameterId == kParameterIds[ParamIndex::bitDepth])
        return &bitDepthDragOpen;
    if (parameterId == kParameterIds[ParamIndex::lfoDiv])
        return &lfoDivDragOpen;
    return nullptr;
}

bool QuillscanAudioProcessor::stepKnobDrag (const juce::String& parameterId, int phase, int index)
{
    bool* dragOpen = dragFlagFor (parameterId);
    if (dragOpen == nullptr)
        return false;

    auto* choice = dynamic_cast<juce::AudioParameterChoice*> (valueTreeState.getParameter (parameterId));
    if (choice == nullptr || choice->choices.isEmpty())
        return false;
    const int parameterIndex = parameterId == kParameterIds[ParamIndex::bitDepth] ? ParamIndex::bitDepth : ParamIndex::lfoDiv;

    switch (phase)
    {
        case dragBegin:
            // A repeated begin is accepted without raising the gesture count again, since a single
            // end must be enough to close the drag.
            if (! *dragOpen)
            {
                gestures.begin (parameterIndex);
                *dragOpen = true;
            }
            return true;

        case dragMove:
        {
            if (! *dragOpen)
                return false;
            // Bit depth has 15 choices: an index of 20 is held at 14, which convertTo0to1 turns
            // into 1.0.
            const int target = std::clamp (index, 0, choice->choices.size() - 1);
            if (target != choice->getIndex())
                choice->setValueNotifyingHost (choice->convertTo0to1 (static_cast<float> (target)));
            return true;
        }

        case dragEnd:
            if (! *dragOpen)
                return false;
            gestures.end (parameterIndex);
            *dragOpen = false;
            return true;

        default: return false;
    }
}

void QuillscanAudioProcessor::endKnobDrags()
{
    for (const int index : { ParamIndex::bitDepth, ParamIndex::lfoDiv })
    {
        // Not null here: dragFlagFor knows both indices of this loop.
        bool* dragOpen = dragFlagFor (kParameterIds[(size_t) index]);
        if (! *dragOpen)
            continue;
        gestures.end (index);
        *dragOpen = false;
    }
}

#pragma once

#include "processor/ParameterLayout.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

// The host gestures the processor opens on its parameters (a preset applied, a stepped-knob drag,
// the switch of the bank to "Imported"). Hosts expect begin and end to alternate on a parameter,
// but these can overlap: a preset applied while a stepped-knob drag holds the same parameter, or
// while a control of the page holds a gesture of its own. So the processor's gestures are counted
// per parameter and only the outermost pair reaches the host, and none is opened while a gesture
// begun elsewhere is already open; a change made then belongs to that gesture.
//
// begin and end run on the message thread; the gesture listener may be called on any thread.
class ParameterGestures final : private juce::AudioProcessorParameter::Listener
{
public:
    explicit ParameterGestures (juce::AudioProcessorValueTreeState& state);
    ~ParameterGestures() override;

    // By index into kParameterIds; an index the tree has no parameter for is ignored.
    void begin (int parameterIndex);
    void end (int parameterIndex);

    // Gestures the processor holds on the parameter.
    int held (int parameterIndex) const noexcept { return heldCounts[(size_t) parameterIndex]; }

private:
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int processorParameterIndex, bool gestureIsStarting) override;

    std::array<juce::RangedAudioParameter*, kNumParameters> parameters {};
    std::array<int, kNumParameters> heldCounts {};
    // Whether the processor's outermost begin reached the host (no other gesture was open then).
    std::array<bool, kNumParameters> beganHostGesture {};
    // Whether the host has an open gesture on the parameter, whoever began it.
    std::array<std::atomic<bool>, kNumParameters> hostGestureOpen {};

    JUCE_DECLARE_NON_COPYABLE (ParameterGestures)
};

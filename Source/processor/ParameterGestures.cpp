/*
 * Counts nested begins per parameter and passes only the outer pair on, using its own listener
 * callback to learn whether a gesture is already open.
 */
#include "processor/ParameterGestures.h"

ParameterGestures::ParameterGestures (juce::AudioProcessorValueTreeState& state)
{
    for (int i = 0; i < kNumParameters; ++i)
        if ((parameters[(size_t) i] = state.getParameter (kParameterIds[(size_t) i])) != nullptr)
            parameters[(size_t) i]->addListener (this);
}

ParameterGestures::~ParameterGestures()
{
    for (auto* parameter : parameters)
        if (parameter != nullptr)
            parameter->removeListener (this);
}

void ParameterGestures::begin (int index)
{
    auto* parameter = parameters[(size_t) index];
    if (parameter == nullptr || heldCounts[(size_t) index]++ > 0)
        return;

    // Read before beginChangeGesture, which calls this object's listener and so sets the flag
    // itself; read afterwards, our own gesture would look like one begun elsewhere.
    beganHostGesture[(size_t) index] = ! hostGestureOpen[(size_t) index].load();
    if (beganHostGesture[(size_t) index])
        parameter->beginChangeGesture();
}

void ParameterGestures::end (int index)
{
    auto* parameter = parameters[(size_t) index];
    // With a count of 2 the first end only lowers it to 1. An end without a begin stops at the
    // zero test, so the count does not go negative.
    if (parameter == nullptr || heldCounts[(size_t) index] == 0 || --heldCounts[(size_t) index] > 0)
        return;

    if (beganHostGesture[(size_t) index])
        parameter->endChangeGesture();
    beganHostGesture[(size_t) index] = false;
}

void ParameterGestures::parameterGestureChanged (int processorParameterIndex, bool gestureIsStarting)
{
    for (size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i] != nullptr && parameters[i]->getParameterIndex() == processorParameterIndex)
            hostGestureOpen[i].store (gestureIsStarting);
}

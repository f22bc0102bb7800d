#pragma once

#include <juce_events/juce_events.h>

#include <functional>

// Runs `work` on JUCE's message thread and waits for it. Tests run on a worker thread (see
// TestMain.cpp); this is how they act as the message thread would.
inline void runOnMessageThread (std::function<void()> work)
{
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        work();
        return;
    }
    juce::WaitableEvent done;
    juce::MessageManager::callAsync (
        [&]
        {
            work();
            done.signal();
        });
    done.wait();
}

#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <thread>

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

// False while the message thread is held up, by a write that waits for instance.
inline bool messageThreadAnswersWithin (int milliseconds)
{
    auto answered = std::make_shared<juce::WaitableEvent>();
    juce::MessageManager::callAsync ([answered] { answered->signal(); });
    return answered->wait (milliseconds);
}

// JUCE started on a thread of its own, which runs the dispatch loop (timers, asynchronous updates)
// until the end of the scope, as a host's message thread does: for programs whose main thread is
// busy elsewhere, such as a fuzz runner's child. Work reaches it through runOnMessageThread. One
// at a time: a process has one message manager.
class ScopedMessageThread
{
public:
    ScopedMessageThread()
        : thread (
            [this]
            {
                const juce::ScopedJuceInitialiser_GUI juce;
                started.signal();
                juce::MessageManager::getInstance()->runDispatchLoop();
            })
    {
        started.wait();
    }

    ~ScopedMessageThread()
    {
        juce::MessageManager::getInstance()->stopDispatchLoop();
        thread.join();
    }

    ScopedMessageThread (const ScopedMessageThread&) = delete;
    ScopedMessageThread& operator= (const ScopedMessageThread&) = delete;

private:
    juce::WaitableEvent started;
    std::thread thread;
};

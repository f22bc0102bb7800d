#pragma once

#include <juce_events/juce_events.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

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

// How long a loaded machine may keep the message thread from answering: a thread held up until
// something else happens (a process it waits for runs again) does not answer at all.
inline constexpr int kMessageThreadDeadlineMs = 15000;

// The message thread's answers to a run of asks, for comparing a stretch in which something may
// hold it up with the same run while nothing does, in the same process: whatever else the machine
// is doing slows both alike.
struct MessageThreadAnswers
{
    std::vector<double> milliseconds; // each answered ask's time to its answer, in order
    bool allAnswered = true;          // false when an ask went unanswered: the run stopped there

    // The time that three answers in four stay within: the few slow ones that a loaded machine
    // gives any thread now and then do not move it; a thread held up at many of the asks does.
    double mostWithin() const
    {
        if (milliseconds.empty())
            return 0.0;
        auto sorted = milliseconds;
        const auto rank = sorted.begin() + (std::ptrdiff_t) (sorted.size() * 3 / 4);
        std::nth_element (sorted.begin(), rank, sorted.end());
        return *rank;
    }
};

// Asks the message thread to answer `asks` times, `beforeEach` (work queued for it, say) run
// before each ask and `pauseMs` between an answer and the next ask. An ask unanswered after
// kMessageThreadDeadlineMs ends the run.
inline MessageThreadAnswers askTheMessageThread (int asks, int pauseMs, const std::function<void()>& beforeEach = {})
{
    MessageThreadAnswers answers;
    for (int ask = 0; ask < asks; ++ask)
    {
        if (beforeEach)
            beforeEach();
        const auto asked = juce::Time::getMillisecondCounterHiRes();
        if (! messageThreadAnswersWithin (kMessageThreadDeadlineMs))
        {
            answers.allAnswered = false;
            break;
        }
        answers.milliseconds.push_back (juce::Time::getMillisecondCounterHiRes() - asked);
        juce::Thread::sleep (pauseMs);
    }
    return answers;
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

/*
 * Installs itself as JUCE's current logger and appends each message under a lock, so that one
 * thread can log while another reads.
 */
#pragma once

#include <juce_core/juce_core.h>

// Collects what goes through the framework's logger while it is in scope.
class LogCapture final : public juce::Logger
{
public:
    LogCapture() { juce::Logger::setCurrentLogger (this); }
    // Leaves no logger installed, whichever was current before, so captures must not nest.
    ~LogCapture() override { juce::Logger::setCurrentLogger (nullptr); }

    juce::StringArray lines() const
    {
        const juce::ScopedLock lock (linesLock);
        return captured;
    }

    void clear()
    {
        const juce::ScopedLock lock (linesLock);
        captured.clear();
    }

private:
    void logMessage (const juce::String& message) override
    {
        const juce::ScopedLock lock (linesLock);
        captured.add (message);
    }

    juce::CriticalSection linesLock;
    juce::StringArray captured;
};

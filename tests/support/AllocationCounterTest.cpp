#include "support/AllocationCounter.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <thread>

// The real-time tests trust this counter to see every kind of allocation the audio thread could
// make: operator new, and JUCE's containers, which call malloc/realloc directly.
TEST (AllocationCounter, SeesNewAndJuceContainersAndFrees)
{
    ScopedAllocationCounter counter;
    {
        const auto text = juce::String::repeatedString ("allocated by operator new[] ", 10);
        juce::MidiBuffer midi;
        for (int i = 0; i < 100; ++i)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), i);
    }
    EXPECT_GE (counter.allocations(), 1u);
#if ! (defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__))
    EXPECT_GE (counter.allocations(), 2u); // the text and at least one growth of the MIDI buffer
#endif
    EXPECT_GE (counter.deallocations(), 1u);
}

TEST (AllocationCounter, CountsOnlyTheCallingThread)
{
    constexpr std::size_t otherThreadAllocations = 1000;
    ScopedAllocationCounter counter;
    std::thread other (
        []
        {
            for (std::size_t i = 0; i < otherThreadAllocations; ++i)
                juce::String ignored (juce::String::repeatedString ("x", 64));
        });
    other.join();
    // Starting the thread allocates a little here; the other thread's thousand must not show.
    EXPECT_LT (counter.allocations(), otherThreadAllocations);
}

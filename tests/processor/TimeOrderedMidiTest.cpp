#include "processor/TimeOrderedMidi.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

// appendInTimeOrder writes the framework's MIDI buffer layout itself: it must produce exactly
// what addEvent produces for events in time order, and allocate nothing when room is reserved.
TEST (TimeOrderedMidi, MatchesTheFrameworksLayoutWithoutAllocating)
{
    juce::MidiBuffer source;
    source.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    source.addEvent (juce::MidiMessage::noteOn (2, 64, (juce::uint8) 90), 0);
    source.addEvent (juce::MidiMessage::channelPressureChange (3, 40), 7);
    source.addEvent (juce::MidiMessage::midiClock(), 7);
    source.addEvent (juce::MidiMessage::pitchWheel (16, 12345), 300);
    source.addEvent (juce::MidiMessage::noteOff (1, 60), 511);

    juce::MidiBuffer viaFramework, appended;
    appended.ensureSize (1024);
    {
        ScopedAllocationCounter counter;
        for (const auto event : source)
            appendInTimeOrder (appended, event, event.samplePosition + 3);
        EXPECT_EQ (counter.allocations(), 0u);
    }
    for (const auto event : source)
        viaFramework.addEvent (event.data, event.numBytes, event.samplePosition + 3);

    ASSERT_EQ (appended.data.size(), viaFramework.data.size());
    EXPECT_EQ (std::memcmp (appended.data.begin(), viaFramework.data.begin(), (size_t) appended.data.size()), 0);
    EXPECT_EQ (appended.getNumEvents(), source.getNumEvents());
    EXPECT_EQ (appended.getLastEventTime(), 514);
}

#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstring>

// Appends an event that is not earlier than any event already in `buffer`, without allocating
// when the buffer has room.
//
// MidiBuffer::addEvent searches for the insertion point from the start every time, so a buffer of
// n events costs n²/2 steps to build: a 4000-event flood took longer than the block it arrived in.
// The audio callback copies events in time order, so they can go straight to the end, written in
// the framework's own layout (32-bit time, 16-bit size, the bytes); a test pins that layout
// against addEvent.
inline void appendInTimeOrder (juce::MidiBuffer& buffer, const juce::MidiMessageMetadata& event, int time) noexcept
{
    constexpr int headerBytes = (int) (sizeof (juce::int32) + sizeof (juce::uint16));
    auto& raw = buffer.data;
    const int offset = raw.size();
    raw.insertMultiple (offset, 0, headerBytes + event.numBytes);

    auto* d = raw.begin() + offset;
    juce::writeUnaligned<juce::int32> (d, time);
    juce::writeUnaligned<juce::uint16> (d + sizeof (juce::int32), static_cast<juce::uint16> (event.numBytes));
    std::memcpy (d + headerBytes, event.data, (size_t) event.numBytes);
}

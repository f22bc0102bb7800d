#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Walks two MIDI buffers as one, in time order; on equal times the first buffer's events come
// first, as if the second buffer had been added to the first. Allocates nothing.
class MergedMidiCursor
{
public:
    MergedMidiCursor (const juce::MidiBuffer& first, const juce::MidiBuffer& second) noexcept
        : a (first.cbegin()), aEnd (first.cend()), b (second.cbegin()), bEnd (second.cend())
    {
    }

    bool atEnd() const noexcept { return a == aEnd && b == bEnd; }

    juce::MidiMessageMetadata current() const noexcept { return takesFirst() ? *a : *b; }

    void advance() noexcept
    {
        if (takesFirst())
            ++a;
        else
            ++b;
    }

private:
    bool takesFirst() const noexcept { return b == bEnd || (a != aEnd && (*a).samplePosition <= (*b).samplePosition); }

    juce::MidiBufferIterator a, aEnd, b, bEnd;
};

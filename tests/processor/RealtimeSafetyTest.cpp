/*
 * Requires zero heap allocations and deallocations while the processor renders, is bypassed or
 * resets under heavy and unusual input. Parameter changes, MIDI building and buffer sizing stay
 * outside the counted stretch, so their own allocations do not matter. Processor state carries
 * over between the steps of a test: notes left sounding by one block are what the next switch,
 * bypass or reset has to deal with, so the order of steps is part of each test.
 */
#include "processor/ProcessorFixture.h"
#include "support/AllocationCounter.h"

#include <juce_audio_basics/juce_audio_basics.h>

// The audio thread must never allocate or free: every buffer it uses is sized in prepareToPlay.
// Each case runs processBlock inside an allocation counter after the usual host set-up.

namespace
{
struct BlockCounts
{
    std::size_t allocations = 0, deallocations = 0;
};

// The counter lives for the whole call, and both counts are copied into the result before it is
// destroyed.
template <typename AudioThreadWork>
BlockCounts countedAllocations (AudioThreadWork&& work)
{
    ScopedAllocationCounter counter;
    work();
    return { counter.allocations(), counter.deallocations() };
}

BlockCounts countedProcessBlock (QuillscanAudioProcessor& processor, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    return countedAllocations ([&] { processor.processBlock (buffer, midi); });
}
} // namespace

class RealtimeSafety : public ProcessorFixture
{
protected:
    // Taking the MIDI by value puts its copy outside the counted stretch, since it is made before
    // the count starts and freed after it ends.
    void expectNoAllocation (juce::MidiBuffer midi, int numSamples = kBlockSize, const char* what = "")
    {
        // The last argument keeps the present memory when it is large enough. A larger block may
        // still allocate here, which is why the resize comes before counting.
        buffer.setSize (2, numSamples, false, false, true);
        const auto counts = countedProcessBlock (*processor, buffer, midi);
        EXPECT_EQ (counts.allocations, 0u) << what;
        EXPECT_EQ (counts.deallocations, 0u) << what;
    }
};

// SetUp prepares but renders nothing, so anything created lazily on the first block or first note
// would be counted here.
TEST_F (RealtimeSafety, FirstBlockAfterPrepare) { expectNoAllocation (noteOn (60, 0)); }

TEST_F (RealtimeSafety, VoiceModeAndBankSwitchesUnderHeldNotes)
{
    juce::MidiBuffer chord;
    for (int note : { 48, 52, 55, 60, 64, 67 })
        chord.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
    expectNoAllocation (chord, kBlockSize, "chord");

    // No note-offs are sent in this test, so each switch meets voices that are still held.
    setParameter ("voice_mode", 1.0f);
    expectNoAllocation (noteOn (72, 10), kBlockSize, "to mono");
    setParameter ("bank", 3.0f);
    expectNoAllocation ({}, kBlockSize, "bank switch in mono");
    setParameter ("voice_mode", 0.0f);
    expectNoAllocation (chord, kBlockSize, "back to poly");
    setParameter ("bank", 5.0f);
    expectNoAllocation ({}, kBlockSize, "imported bank, none loaded");
    setParameter ("interp", 0.0f);
    setParameter ("bit_depth", 10.0f);
    expectNoAllocation ({}, kBlockSize, "switches");
}

TEST_F (RealtimeSafety, MidiFloodOfFourThousandEventsInOneBlock)
{
    juce::MidiBuffer flood;
    // A MidiBuffer stores a three-byte message in nine bytes: four for the sample position, two
    // for the length and three of data.
    flood.ensureSize (4000 * 9);
    for (int i = 0; i < 4000; ++i)
        flood.addEvent (i % 2 == 0 ? juce::MidiMessage::noteOn (1 + i % 16, 20 + i % 100, (juce::uint8) 90)
                                   : juce::MidiMessage::noteOff (1 + i % 16, 20 + (i - 1) % 100),
                        0);
    expectNoAllocation (flood, kBlockSize, "flood at sample 0");

    juce::MidiBuffer spread;
    // The modulo keeps wheel values within the 14-bit range of 0 to 16383. With 4000 events over
    // 512 positions, each sample gets seven or eight.
    for (int i = 0; i < 4000; ++i)
        spread.addEvent (juce::MidiMessage::pitchWheel (1, (i * 37) % 16384), i % kBlockSize);
    expectNoAllocation (spread, kBlockSize, "spread pitch wheel");
}

TEST_F (RealtimeSafety, OnScreenKeyboardBursts)
{
    runOnMessageThread (
        [this]
        {
            // Even rounds press and odd rounds release, which makes 3000 calls before a single
            // block is rendered.
            for (int round = 0; round < 50; ++round)
                for (int note = 36; note < 96; ++note)
                    processor->uiMidi (note, round % 2 == 0, 0.7f);
        });
    expectNoAllocation ({}, kBlockSize, "burst drained in one block");

    runOnMessageThread ([this] { processor->releaseAllUiNotes(); });
    expectNoAllocation ({}, kBlockSize, "release all");
}

TEST_F (RealtimeSafety, HostBlocksOfAnySize)
{
    // Hosts may deliver more samples than announced in prepareToPlay, and as few as one.
    for (int size : { 1, 2, 3, 31, 64, 511, 512, 513, 1000, 4096 })
    {
        // size / 2 lies inside the block for every size here, down to position 0 for a block of
        // one sample. The note-off repeats the same note expression, so it ends this note at the
        // start of the next block.
        expectNoAllocation (noteOn (40 + size % 40, size / 2), size, "block size");
        expectNoAllocation (noteOff (40 + size % 40, 0), size, "block size");
    }
}

TEST_F (RealtimeSafety, BlocksWithoutSamplesOrChannelsStillTakeTheirMidi)
{
    juce::MidiBuffer flood;
    for (int i = 0; i < 4000; ++i)
        flood.addEvent (i % 2 == 0 ? juce::MidiMessage::noteOn (1, 20 + i % 100, (juce::uint8) 90)
                                   : juce::MidiMessage::pitchWheel (1, (i * 37) % 16384),
                        i % kBlockSize);
    // The events keep positions up to 511 although the block has no samples, so all of them lie at
    // or past its end.
    expectNoAllocation (flood, 0, "0 samples, flood");

    setParameter ("voice_mode", 1.0f);
    expectNoAllocation (flood, 0, "0 samples, mono");

    // The opposite kind of empty block: 512 samples but no channels. It is counted directly
    // because expectNoAllocation would use the fixture's two-channel buffer.
    juce::AudioBuffer<float> noChannels (0, kBlockSize);
    const auto counts = countedProcessBlock (*processor, noChannels, flood);
    EXPECT_EQ (counts.allocations, 0u);
    EXPECT_EQ (counts.deallocations, 0u);
}

TEST_F (RealtimeSafety, BypassedBlocksAndReset)
{
    juce::MidiBuffer chord;
    for (int note : { 48, 52, 55, 60, 64, 67 })
        chord.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);

    // Everything a bypassed block takes or drops, many times over.
    juce::MidiBuffer whileBypassed;
    for (int i = 0; i < 4000; ++i)
    {
        const int note = 48 + i % 24;
        const juce::MidiMessage messages[] { juce::MidiMessage::noteOff (1, note),
                                             juce::MidiMessage::noteOn (1, note, (juce::uint8) 90),
                                             juce::MidiMessage::pitchWheel (1, (i * 37) % 16384),
                                             juce::MidiMessage::controllerEvent (1, 64, i % 2 == 0 ? 127 : 0),
                                             juce::MidiMessage::allNotesOff (1),
                                             juce::MidiMessage::allSoundOff (1) };
        whileBypassed.addEvent (messages[i % 6], i % kBlockSize);
    }

    for (const float mode : { 0.0f, 1.0f })
    {
        setParameter ("voice_mode", mode);
        expectNoAllocation (chord, kBlockSize, "chord");
        // The bypassed call does not go through expectNoAllocation, so the buffer is sized here,
        // again before counting.
        buffer.setSize (2, kBlockSize, false, false, true);
        auto counts = countedAllocations ([&] { processor->processBlockBypassed (buffer, whileBypassed); });
        // Both counts are unsigned, so their sum is zero only when each of them is.
        EXPECT_EQ (counts.allocations + counts.deallocations, 0u) << "bypassed, mode " << mode;

        // The bypassed stretch included note-offs and All Sound Off, so the chord is played again
        // to give reset sounding voices to end.
        expectNoAllocation (chord, kBlockSize, "chord");
        counts = countedAllocations ([&] { processor->reset(); });
        EXPECT_EQ (counts.allocations + counts.deallocations, 0u) << "reset, mode " << mode;
    }
}

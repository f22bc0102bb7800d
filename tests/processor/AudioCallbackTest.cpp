#include "processor/ProcessorFixture.h"
#include "support/SignalAnalysis.h"

#include <cmath>
#include <limits>

namespace
{
constexpr float kMinus6dB = 0.501187234f;

// A host transport the test controls.
struct FakePlayHead final : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};
        PositionInfo info;
        info.setBpm (bpm);
        info.setPpqPosition (ppq);
        info.setIsPlaying (playing);
        return info;
    }

    bool hasPosition = true, playing = true;
    double bpm = 120.0, ppq = 0.0;
};
} // namespace

TEST_F (ProcessorFixture, NotePlaysDefaultSineAtItsPitchFromItsSample)
{
    render (kSampleRate, noteOn (69, 700));

    // The sine starts at phase 0, so sample 700 itself is 0 and 701 is the first sound.
    EXPECT_EQ (audioCheck::firstSampleAbove (left.data(), (int) left.size(), 0.0f), 701);
    const int settled = 4800;
    EXPECT_NEAR (audioCheck::frequencyOf (left.data() + settled, 24000, kSampleRate), 440.0, 0.05);
    // Velocity 127, sustain 0.8, 6 dB voice headroom, -6 dB output level.
    EXPECT_NEAR (audioCheck::peak (left.data() + 24000, 4800), 0.8f * 0.5f * kMinus6dB, 1e-3f);
    EXPECT_EQ (left, right);
}

TEST_F (ProcessorFixture, LongHostBlocksAreCutIntoSubBlocksWithoutMovingEvents)
{
    // 1000 samples with sub-blocks of 512: the note at 700 lands in the second sub-block.
    render (1000, noteOn (69, 700), 1000);
    EXPECT_EQ (audioCheck::firstSampleAbove (left.data(), 1000, 0.0f), 701);
}

TEST_F (ProcessorFixture, EventTimesOutsideTheBlockAreClampedIntoIt)
{
    struct Case
    {
        int eventTime, firstSoundingSample;
    };
    // A note at the block's end starts at its last sample (phase 0: silent) and sounds in the next block.
    for (const Case c : { Case { -50, 1 }, Case { 512, 512 }, Case { 4000, 512 } })
    {
        SetUp();
        left.clear();
        right.clear();
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 127), c.eventTime);
        buffer.setSize (2, kBlockSize, false, false, true);
        processor->processBlock (buffer, midi);
        left.assign (buffer.getReadPointer (0), buffer.getReadPointer (0) + kBlockSize);
        render (kBlockSize);
        EXPECT_EQ (audioCheck::firstSampleAbove (left.data(), (int) left.size(), 0.0f), c.firstSoundingSample) << c.eventTime;
        TearDown();
    }
}

TEST_F (ProcessorFixture, MidiFloodIsDeliveredInOrderAcrossZeroLengthSubBlocks)
{
    // 4000 ignored controller events at sample 0 fill a first sub-block of length 0 (3640 fit);
    // the note-on after them must still start at sample 0 of the next sub-block.
    juce::MidiBuffer flood;
    for (int i = 0; i < 4000; ++i)
        flood.addEvent (juce::MidiMessage::controllerEvent (1, 20, i % 128), 0);
    flood.addEvent (juce::MidiMessage::noteOn (1, 81, (juce::uint8) 127), 0);
    render (kBlockSize, flood);

    EXPECT_EQ (audioCheck::firstSampleAbove (left.data(), kBlockSize, 0.0f), 1);
    EXPECT_EQ (processor->getVoiceDisplay().note.load(), 81);
}

TEST_F (ProcessorFixture, BlockBeforePrepareIsSilentAndOnlyMovesTheBlockCounters)
{
    std::unique_ptr<QuillscanAudioProcessor> fresh;
    runOnMessageThread ([&] { fresh = std::make_unique<QuillscanAudioProcessor>(); });
    juce::AudioBuffer<float> noisy (2, 64);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            noisy.setSample (c, i, 0.5f);
    auto midi = noteOn (60, 0);

    fresh->processBlock (noisy, midi);

    EXPECT_EQ (noisy.getMagnitude (0, 64), 0.0f);
    EXPECT_EQ (fresh->getBankExchange().getBlocksStarted(), 1u);
    EXPECT_EQ (fresh->getBankExchange().getBlocksFinished(), 1u);
    EXPECT_EQ (fresh->getBankExchange().getBankInUse(), nullptr);
    EXPECT_EQ (fresh->getBankChangeCounter(), 0);
    runOnMessageThread ([&] { fresh.reset(); });
}

TEST_F (ProcessorFixture, BankChangesAreCountedOncePerChangeAndAfterEveryPrepare)
{
    const int start = processor->getBankChangeCounter();
    render (kBlockSize * 2);
    EXPECT_EQ (processor->getBankChangeCounter(), start + 1); // the first block after prepare
    setParameter ("bank", 3.0f);
    render (kBlockSize * 2);
    EXPECT_EQ (processor->getBankChangeCounter(), start + 2);
    EXPECT_EQ (processor->getBankExchange().getBankInUse(), &processor->getBuiltInBanks().banks[3]);
    prepare (kSampleRate, kBlockSize);
    render (kBlockSize);
    EXPECT_EQ (processor->getBankChangeCounter(), start + 3);
}

TEST_F (ProcessorFixture, OutputLevelRampsLinearlyOverTwentyMilliseconds)
{
    // The same note rendered twice, once with a level step from 0 dB to -6 dB: the ratio of the
    // two outputs is the applied gain, a linear ramp per block over 882 samples at 44.1 kHz.
    const auto renderWithLevelStep = [this] (bool step)
    {
        SetUp();
        setParameter ("output_level", 0.0f);
        prepare (44100.0, 512); // the smoother starts at the present value
        render (4096, noteOn (69, 0));
        left.clear();
        if (step)
            setParameter ("output_level", -6.0f);
        render (1024);
        auto out = left;
        TearDown();
        return out;
    };
    const auto reference = renderWithLevelStep (false);
    const auto stepped = renderWithLevelStep (true);

    const double endOfFirst = 1.0 - 512.0 * (1.0 - kMinus6dB) / 882.0;
    for (int i = 0; i < 1024; ++i)
    {
        if (std::abs (reference[(size_t) i]) < 0.05f)
            continue;
        const double expected =
            i < 512 ? 1.0 + (endOfFirst - 1.0) * i / 512.0 : endOfFirst + (kMinus6dB - endOfFirst) * (i - 512) / 512.0;
        ASSERT_NEAR (stepped[(size_t) i] / reference[(size_t) i], expected, 1e-4) << "sample " << i;
    }
}

TEST_F (ProcessorFixture, OutputLevelAtTheFloorIsSilenceAndNonFiniteLevelsMeanMinusSixDecibels)
{
    setParameter ("output_level", -60.0f);
    render (kSampleRate / 10, noteOn (69, 0));
    EXPECT_EQ (audioCheck::peak (left.data() + 1200, 2000), 0.0f);

    EXPECT_NEAR (processor->getOutputGain(), 0.0f, 0.0f);
    processor->getValueTreeState().getRawParameterValue ("output_level")->store (std::numeric_limits<float>::quiet_NaN());
    EXPECT_NEAR (processor->getOutputGain(), kMinus6dB, 1e-6f);
}

TEST_F (ProcessorFixture, MonoOutputCarriesChannelZeroOnly)
{
    processor->setPlayConfigDetails (0, 1, kSampleRate, kBlockSize);
    juce::AudioBuffer<float> mono (1, kBlockSize);
    auto midi = noteOn (69, 0);
    processor->processBlock (mono, midi);
    EXPECT_GT (mono.getMagnitude (0, 0, kBlockSize), 0.0f);
}

TEST_F (ProcessorFixture, SwitchingVoiceModeSilencesSoundingNotesWithinTheDeclick)
{
    juce::MidiBuffer chord;
    for (int note : { 60, 64, 67 })
        chord.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 127), 0);
    render (kBlockSize * 8, chord);
    left.clear();

    setParameter ("voice_mode", 1.0f);
    render (kBlockSize);
    const int declick = (int) std::lround (kSampleRate * 0.002);
    EXPECT_GT (audioCheck::peak (left.data(), declick / 2), 0.0f);
    EXPECT_EQ (audioCheck::peak (left.data() + declick, kBlockSize - declick), 0.0f);
    EXPECT_FALSE (processor->getVoiceDisplay().sounding.load());
}

class TempoSync : public ProcessorFixture
{
protected:
    void SetUp() override
    {
        ProcessorFixture::SetUp();
        processor->setPlayHead (&playHead);
        setParameter ("lfo_sync", 1.0f);
        setParameter ("lfo_div", 4.0f);   // "1/4": one cycle per quarter note
        setParameter ("lfo_shape", 2.0f); // saw: 2 phase - 1
    }

    // The saw at the last sample of a block of `n` samples starting at `ppq`.
    double expectedLastValue (double ppq, int n) const
    {
        const double last = ppq + (n - 1) * playHead.bpm / (kSampleRate * 60.0);
        return 2.0 * (last - std::floor (last)) - 1.0;
    }

    FakePlayHead playHead;
};

TEST_F (TempoSync, LockedToTheHostPositionAcrossSubBlocks)
{
    struct Case
    {
        double ppq, bpm;
        int blockSize;
    };
    // 1000-sample blocks cross a sub-block boundary; the second sub-block's position must follow.
    for (const Case c : { Case { 3.5, 120.0, 512 }, Case { 17.123, 97.0, 1000 }, Case { -2.25, 140.0, 1000 } })
    {
        playHead.ppq = c.ppq;
        playHead.bpm = c.bpm;
        render (c.blockSize, {}, c.blockSize);
        EXPECT_NEAR (processor->getVoiceDisplay().lfoValue.load(), expectedLastValue (c.ppq, c.blockSize), 1e-4)
            << c.ppq << " at " << c.bpm;
    }
}

TEST_F (TempoSync, StoppedTransportOrAbsentPositionRunsFreeAtTheTempo)
{
    // 120 bpm, "1/4": 2 Hz from phase 0 after prepare, whatever position a stopped host reports.
    for (const bool hasPosition : { true, false })
    {
        prepare (kSampleRate, kBlockSize);
        playHead.playing = false;
        playHead.hasPosition = hasPosition;
        playHead.ppq = 3.9;
        render (kBlockSize);
        const double phase = (kBlockSize - 1) * 2.0 / kSampleRate;
        EXPECT_NEAR (processor->getVoiceDisplay().lfoValue.load(), 2.0 * phase - 1.0, 1e-5) << hasPosition;
    }
}

//==============================================================================
// However MIDI reaches the processor, a chord the player ended must end within the time the
// ending message allows, in both voice modes (the parameter is the voice_mode index).
namespace
{
enum class Route
{
    block,
    noSamples,  // a block of 0 samples, as a VST3 host's flush reaches the processor
    noChannels, // a block of samples in no channel
    bypassed,   // a block the host bypasses the plug-in for
};

struct NoteEndCase
{
    const char* what;
    Route route;
    float releaseSeconds;
    std::vector<juce::MidiMessage> events;
    // Counted from the events: exact silence from there on. A long release ends up to about 1 %
    // late: the envelope steps down in single-precision increments.
    double silentAfterSeconds;
    double stillSoundingAtSeconds; // negative: not checked
};

constexpr int kChord[] = { 60, 64, 67 };

// The chord's note-offs, after `floodSize` controller events that do nothing.
std::vector<juce::MidiMessage> chordNoteOffs (int floodSize = 0)
{
    std::vector<juce::MidiMessage> events ((size_t) floodSize, juce::MidiMessage::controllerEvent (1, 20, 64));
    for (int note : kChord)
        events.push_back (juce::MidiMessage::noteOff (1, note));
    return events;
}
} // namespace

class NoteEnding : public ProcessorFixture, public ::testing::WithParamInterface<int>
{
protected:
    static constexpr int kEventSample = 100;

    void SetUp() override {} // every case builds its own processor

    void startChord (float releaseSeconds)
    {
        ProcessorFixture::SetUp();
        setParameter ("voice_mode", (float) GetParam());
        setParameter ("amp_release", releaseSeconds);
        render (kBlockSize); // a mode switch takes effect at a block start
        juce::MidiBuffer chord;
        for (int note : kChord)
            chord.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
        render ((int) kSampleRate / 10, chord);
        left.clear();
        right.clear();
    }

    // Hands `events` to the processor by `route`; returns the sample of `left` from which they act.
    int deliver (Route route, const std::vector<juce::MidiMessage>& events)
    {
        juce::MidiBuffer midi;
        for (const auto& message : events)
            midi.addEvent (message, kEventSample);

        switch (route)
        {
            case Route::block: render (kBlockSize, midi); return kEventSample;
            case Route::noSamples: buffer.setSize (2, 0); break;
            case Route::noChannels: buffer.setSize (0, kBlockSize); break;
            case Route::bypassed: renderBypassed (midi); return 0;
        }
        processor->processBlock (buffer, midi);
        return 0;
    }

    // A bypassed block must leave silence, whatever the buffer held.
    void renderBypassed (juce::MidiBuffer midi)
    {
        buffer.setSize (2, kBlockSize, false, false, true);
        for (int channel = 0; channel < 2; ++channel)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), 0.5f, kBlockSize);
        processor->processBlockBypassed (buffer, midi);
        EXPECT_EQ (buffer.getMagnitude (0, kBlockSize), 0.0f);
    }

    int soundingVoices() const
    {
        int count = 0;
        for (int i = 0; i < QuillscanAudioProcessor::kNumVoices; ++i)
            count += processor->getVoice (i).isSounding() ? 1 : 0;
        return count;
    }

    bool anyVoiceSounding() const { return soundingVoices() > 0; }

    static int samplesFor (double seconds) { return (int) std::lround (seconds * kSampleRate); }
};

TEST_P (NoteEnding, EndsWithinTheTimeItsMessageAllows)
{
    const auto cases = {
        // Nothing of a note released while bypassed sounds when the bypass ends, not even its release.
        NoteEndCase { "note-off while bypassed", Route::bypassed, 5.0f, chordNoteOffs(), 0.0, -1.0 },
        NoteEndCase { "all notes off while bypassed", Route::bypassed, 5.0f, { juce::MidiMessage::allNotesOff (1) }, 0.0, -1.0 },
        NoteEndCase { "all sound off while bypassed", Route::bypassed, 5.0f, { juce::MidiMessage::allSoundOff (1) }, 0.0, -1.0 },
        NoteEndCase { "note-off in a block of 0 samples", Route::noSamples, 0.2f, chordNoteOffs(), 0.21, 0.1 },
        NoteEndCase { "note-off in a block without channels", Route::noChannels, 0.2f, chordNoteOffs(), 0.21, 0.1 },
        // More than one sub-block's room of MIDI: the note-offs come in a second pass of length 0.
        NoteEndCase { "note-off after 4000 events in a block of 0 samples", Route::noSamples, 0.2f, chordNoteOffs (4000), 0.21,
                      0.1 },
        NoteEndCase { "all sound off, 5 s release", Route::block, 5.0f, { juce::MidiMessage::allSoundOff (1) }, 0.002, -1.0 },
        NoteEndCase { "all notes off keeps the release", Route::block, 5.0f, { juce::MidiMessage::allNotesOff (1) }, 5.1, 4.9 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        startChord (c.releaseSeconds);
        ASSERT_TRUE (anyVoiceSounding());

        const int from = deliver (c.route, c.events);
        const int silentFrom = from + samplesFor (c.silentAfterSeconds);
        render (silentFrom + samplesFor (0.05) - (int) left.size());

        if (c.stillSoundingAtSeconds >= 0.0)
        {
            EXPECT_GT (audioCheck::peak (left.data() + from + samplesFor (c.stillSoundingAtSeconds), 1000), 0.0f);
        }
        EXPECT_EQ (audioCheck::peak (left.data() + silentFrom, (int) left.size() - silentFrom), 0.0f);
        EXPECT_FALSE (anyVoiceSounding());
        EXPECT_FALSE (processor->getVoiceDisplay().sounding.load());
        TearDown();
    }
}

INSTANTIATE_TEST_SUITE_P (VoiceModes, NoteEnding, ::testing::Values (0, 1),
                          [] (const auto& info) { return info.param == 0 ? "Poly" : "Mono"; });

TEST_P (NoteEnding, BypassKeepsHeldNotesAndTheirWheelButStartsNothing)
{
    ProcessorFixture::SetUp();
    setParameter ("voice_mode", (float) GetParam());
    render (kBlockSize);
    render ((int) kSampleRate / 10, noteOn (60, 0));

    juce::MidiBuffer whileBypassed = noteOn (72, 10);
    whileBypassed.addEvent (juce::MidiMessage::pitchWheel (1, 16383), 20);
    renderBypassed (whileBypassed);

    // The held C4 sounds on alone, two semitones (times 8191/8192) up.
    left.clear();
    render ((int) kSampleRate / 10);
    EXPECT_EQ (soundingVoices(), 1);
    const double bent = 440.0 * std::pow (2.0, (60 - 69 + 2.0 * 8191.0 / 8192.0) / 12.0);
    EXPECT_NEAR (audioCheck::frequencyOf (left.data(), (int) left.size(), kSampleRate), bent, 0.1);
    EXPECT_EQ (processor->getVoiceDisplay().note.load(), 60);
}

TEST_P (NoteEnding, ResetStopsEveryVoiceAtOnceWithoutAFadeLeftOver)
{
    startChord (5.0f);
    processor->reset();
    EXPECT_FALSE (anyVoiceSounding());
    EXPECT_FALSE (processor->getVoiceDisplay().sounding.load());

    render (kBlockSize);
    EXPECT_EQ (audioCheck::peak (left), 0.0f);
    render (kBlockSize, noteOn (69, 0));
    EXPECT_GT (audioCheck::peak (left), 0.0f) << "plays again after the reset";
}

TEST_F (ProcessorFixture, SustainPedalLiftedWhileBypassedReleasesTheNotesItHeld)
{
    juce::MidiBuffer pedalled;
    pedalled.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 0);
    pedalled.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    pedalled.addEvent (juce::MidiMessage::noteOff (1, 60), 100);
    render (kBlockSize * 4, pedalled);
    ASSERT_TRUE (processor->getVoice (0).isSounding());

    juce::MidiBuffer pedalUp;
    pedalUp.addEvent (juce::MidiMessage::controllerEvent (1, 64, 0), 0);
    buffer.setSize (2, kBlockSize, false, false, true);
    processor->processBlockBypassed (buffer, pedalUp);

    left.clear();
    render (kBlockSize);
    EXPECT_EQ (audioCheck::peak (left), 0.0f);
    EXPECT_FALSE (processor->getVoice (0).isSounding());
}

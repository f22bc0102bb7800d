#include "processor/MonoNoteStack.h"
#include "processor/ProcessorFixture.h"
#include "support/SignalAnalysis.h"

#include <cmath>

namespace
{
double hzOf (int note) { return 440.0 * std::pow (2.0, (note - 69) / 12.0); }
} // namespace

TEST (MonoNoteStack, LastNotePriorityWithoutDuplicatesAndTheOldestPushedOut)
{
    MonoNoteStack stack;
    stack.press (60);
    stack.press (64);
    stack.press (60);
    EXPECT_EQ (stack.size(), 2);
    EXPECT_EQ (stack.newest(), 60);
    stack.remove (60);
    EXPECT_EQ (stack.newest(), 64);

    stack.clear();
    for (int note = 0; note < MonoNoteStack::kCapacity + 1; ++note)
        stack.press (note);
    EXPECT_EQ (stack.size(), MonoNoteStack::kCapacity);
    EXPECT_EQ (stack.newest(), MonoNoteStack::kCapacity);
    for (int note = 1; note <= MonoNoteStack::kCapacity; ++note)
        stack.remove (note);
    EXPECT_TRUE (stack.isEmpty()); // note 0 was pushed out
}

class MonoMode : public ProcessorFixture
{
protected:
    void SetUp() override
    {
        ProcessorFixture::SetUp();
        setParameter ("voice_mode", 1.0f);
        setParameter ("amp_sustain", 1.0f);
        render (kBlockSize); // the mode switch takes effect at a block start
        left.clear();
    }

    void play (juce::MidiBuffer midi, int samples = kBlockSize * 4)
    {
        left.clear();
        render (samples, std::move (midi));
    }

    static juce::MidiBuffer events (std::initializer_list<juce::MidiMessage> messages)
    {
        juce::MidiBuffer midi;
        for (const auto& m : messages)
            midi.addEvent (m, 0);
        return midi;
    }

    double pitch() const { return audioCheck::frequencyOf (left.data() + 600, (int) left.size() - 600, kSampleRate); }
    const WtVoice& monoVoice() const { return processor->getVoice (0); }
};

TEST_F (MonoMode, LegatoRetunesWithoutRetriggerAndFallsBackToTheHeldKey)
{
    play (noteOn (60, 0));
    EXPECT_NEAR (pitch(), hzOf (60), 0.1);
    const auto serial = monoVoice().getNoteSerial();

    play (noteOn (64, 0, 30)); // a different velocity must not change the gain
    EXPECT_NEAR (pitch(), hzOf (64), 0.1);
    EXPECT_EQ (monoVoice().getNoteSerial(), serial);
    EXPECT_FLOAT_EQ (monoVoice().getGain(), 1.0f);
    EXPECT_NEAR (audioCheck::peak (left), 0.5f * 0.501187f, 1e-3f); // no new attack: full level throughout

    play (noteOff (64, 0));
    EXPECT_NEAR (pitch(), hzOf (60), 0.1);
    EXPECT_TRUE (monoVoice().isSounding());
    EXPECT_FALSE (monoVoice().isReleased());

    play (noteOff (60, 0));
    EXPECT_TRUE (monoVoice().isReleased() || ! monoVoice().isSounding());
}

TEST_F (MonoMode, RepeatedKeyMovesToTheTopAndIsHeldOnce)
{
    play (events ({ juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100),
                    juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) }));
    EXPECT_NEAR (pitch(), hzOf (60), 0.1);
    play (noteOff (64, 0));
    EXPECT_NEAR (pitch(), hzOf (60), 0.1);
    play (noteOff (60, 0), kBlockSize);
    EXPECT_TRUE (monoVoice().isReleased());
}

TEST_F (MonoMode, TriggerGainFollowsVelocityAndARetriggerDuringReleaseGlides)
{
    play (noteOn (60, 0, 64));
    EXPECT_NEAR (monoVoice().getGain(), std::pow (64.0f / 127.0f, 2.0f), 1e-6f);
    const auto phaseStart = monoVoice().getNoteSerial();

    play (noteOff (60, 0), kBlockSize); // into the release
    ASSERT_TRUE (monoVoice().isSounding());

    // A new key while releasing: new serial, gain ramps over 3 ms instead of jumping.
    left.clear();
    render (64, noteOn (62, 0, 127), 64);
    EXPECT_GT (monoVoice().getNoteSerial(), phaseStart);
    const float target = 1.0f;
    EXPECT_GT (monoVoice().getGain(), std::pow (64.0f / 127.0f, 2.0f));
    EXPECT_LT (monoVoice().getGain(), target);
    render (kBlockSize);
    EXPECT_FLOAT_EQ (monoVoice().getGain(), target);
}

// All Sound Off, a mute rather than a release, is covered with the other ways notes end.
TEST_F (MonoMode, VelocityZeroAndAllNotesOffRelease)
{
    struct Case
    {
        const char* what;
        juce::MidiMessage release;
    };
    for (const Case& c : { Case { "velocity 0", juce::MidiMessage::noteOn (1, 60, (juce::uint8) 0) },
                           Case { "all notes off", juce::MidiMessage::allNotesOff (5) } })
    {
        play (noteOn (60, 0));
        ASSERT_FALSE (monoVoice().isReleased()) << c.what;
        play (events ({ c.release }), kBlockSize);
        EXPECT_TRUE (monoVoice().isReleased()) << c.what;
        render (kSampleRate / 2);
        EXPECT_FALSE (monoVoice().isSounding()) << c.what;
    }
}

TEST_F (MonoMode, SustainPedalIsIgnoredAndChannelsShareOneStack)
{
    play (events ({ juce::MidiMessage::controllerEvent (1, 64, 127), juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100),
                    juce::MidiMessage::noteOn (9, 67, (juce::uint8) 100) }));
    EXPECT_NEAR (pitch(), hzOf (67), 0.1);
    play (noteOff (67, 0, 9));
    EXPECT_NEAR (pitch(), hzOf (60), 0.1);
    play (noteOff (60, 0), kBlockSize);
    EXPECT_TRUE (monoVoice().isReleased()); // the held pedal did not keep it
}

TEST_F (MonoMode, MalformedPitchWheelBytesAreReadAsSevenBits)
{
    // Data bytes with the top bit set must not bend beyond the wheel's range, in Mono and in the
    // value kept for the next switch to Mono.
    const juce::uint8 malformed[] = { 0xE0, 0xFF, 0xFF };
    juce::MidiBuffer midi = noteOn (69, 0);
    midi.addEvent (malformed, 3, 0);
    play (midi);
    const double fullBend = 440.0 * std::pow (2.0, (16383.0 / 8192.0 - 1.0) * 2.0 / 12.0);
    EXPECT_NEAR (pitch(), fullBend, 0.1);

    setParameter ("voice_mode", 0.0f);
    play (events ({ juce::MidiMessage::noteOff (1, 69) }), kBlockSize);
    setParameter ("voice_mode", 1.0f);
    play (noteOn (69, 0));
    EXPECT_NEAR (pitch(), fullBend, 0.1);
}

TEST_F (MonoMode, PitchWheelBendsTheMonoVoiceAndIsKeptForPoly)
{
    juce::MidiBuffer midi = noteOn (69, 0);
    midi.addEvent (juce::MidiMessage::pitchWheel (1, 16383), 0);
    play (midi);
    EXPECT_NEAR (pitch(), 440.0 * std::pow (2.0, (8191.0 / 8192.0) * 2.0 / 12.0), 0.1);

    // Back in Poly, a new note on that channel starts with the bend the synthesiser recorded.
    setParameter ("voice_mode", 0.0f);
    play (noteOn (69, 0));
    EXPECT_NEAR (pitch(), 440.0 * std::pow (2.0, (8191.0 / 8192.0) * 2.0 / 12.0), 0.1);
}

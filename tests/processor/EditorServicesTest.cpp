/*
 * Drives the processor's on-screen keyboard and stepped-knob calls from the message thread and
 * checks what comes out the other end. Notes are judged by the voice they start or stop, so a
 * block has to be rendered between the call and the check. Knob drags need no rendering: a
 * recorder listening to the parameter counts gesture begins and ends and keeps the values sent
 * between them.
 */
#include "processor/ProcessorFixture.h"

#include <cmath>
#include <limits>

// The on-screen keyboard's notes reach the audio thread through the processor's MIDI collector;
// stepped-knob drags reach the host as one gesture each. Both services run on the message thread.

class EditorServices : public ProcessorFixture
{
protected:
    void onMessageThread (std::function<void()> work) { runOnMessageThread (std::move (work)); }

    // Renders one block and returns the voice that started the newest note, if any.
    const WtVoice* newestVoiceAfterOneBlock()
    {
        // A queued note starts no voice until a block is processed, so the lookup has to come
        // after the render.
        render (kBlockSize);
        return newestSoundingVoice();
    }
};

TEST_F (EditorServices, UiNotesAreClampedAndTheirVelocityMadeSafe)
{
    struct Case
    {
        int note;
        float velocity;
        int expectedNote, expectedVelocityByte;
    };
    // Velocity 0.5 gives 0.5 x 127 = 63.5, rounded to 64. NaN is expected to play as 102, the byte
    // that 0.8 gives (101.6 rounded).
    for (const Case c : { Case { 200, 1.0f, 127, 127 }, Case { -4, 0.5f, 0, 64 },
                          Case { 60, std::numeric_limits<float>::quiet_NaN(), 60, 102 }, Case { 61, 7.0f, 61, 127 } })
    {
        // Restarts the fixture so that the newest voice can only come from this case. The test
        // framework also runs SetUp before the body and TearDown after it, so both must tolerate
        // two calls in a row.
        SetUp();
        onMessageThread ([&] { processor->uiMidi (c.note, true, c.velocity); });
        const auto* voice = newestVoiceAfterOneBlock();
        ASSERT_NE (voice, nullptr) << c.note;
        EXPECT_EQ (voice->getDisplayNote(), c.expectedNote);
        const float level = c.expectedVelocityByte / 127.0f;
        // Gain is the square of the velocity: byte 64 gives (64 / 127)^2, about 0.254.
        EXPECT_NEAR (voice->getGain(), level * level, 1e-6f) << c.note;
        TearDown();
    }
}

TEST_F (EditorServices, ReleasingAllUiNotesSendsOneNoteOffPerHeldNote)
{
    int released = -1;
    onMessageThread (
        [&]
        {
            processor->uiMidi (60, true, 0.8f);
            processor->uiMidi (64, true, 0.8f);
            processor->uiMidi (67, true, 0.0f); // velocity 0 is a note-off: not held
            processor->uiMidi (64, false, 0.8f);
            processor->uiMidi (72, true, 0.8f);
            released = processor->releaseAllUiNotes();
        });
    // Of the four notes, 67 never counted as held and 64 was already released, which leaves 60 and
    // 72.
    EXPECT_EQ (released, 2);

    render (kSampleRate); // the note-offs arrive and the releases finish
    for (int i = 0; i < QuillscanAudioProcessor::kNumVoices; ++i)
        EXPECT_FALSE (processor->getVoice (i).isSounding()) << "voice " << i;

    // The first release emptied the set of held notes, so a repeat finds nothing to send.
    onMessageThread ([&] { released = processor->releaseAllUiNotes(); });
    EXPECT_EQ (released, 0);
}

TEST_F (EditorServices, SteppedKnobDragIsOneGestureWithClampedIndices)
{
    auto* bitDepth = processor->getValueTreeState().getParameter ("bit_depth");
    GestureRecorder recorder;
    bitDepth->addListener (&recorder);

    onMessageThread (
        [&]
        {
            // The second argument is the phase: 0 begins, 1 moves to the choice index in the
            // third, 2 ends. This parameter is refused even for a begin.
            EXPECT_FALSE (processor->stepKnobDrag ("lfo_rate", 0, 0));
            EXPECT_FALSE (processor->stepKnobDrag ("bit_depth", 1, 3)); // a move without a begin
            EXPECT_FALSE (processor->stepKnobDrag ("bit_depth", 2, 0));
            EXPECT_TRUE (processor->stepKnobDrag ("bit_depth", 0, 0));
            EXPECT_TRUE (processor->stepKnobDrag ("bit_depth", 0, 0)); // a second begin changes nothing
            EXPECT_TRUE (processor->stepKnobDrag ("bit_depth", 1, 3));
            EXPECT_TRUE (processor->stepKnobDrag ("bit_depth", 1, 3));
            EXPECT_TRUE (processor->stepKnobDrag ("bit_depth", 1, 20));
            EXPECT_FALSE (processor->stepKnobDrag ("bit_depth", 7, 0));
            EXPECT_TRUE (processor->stepKnobDrag ("bit_depth", 2, 0));
        });

    EXPECT_EQ (recorder.begins, 1);
    EXPECT_EQ (recorder.ends, 1);
    // Three moves were accepted but only two values arrive: the repeated 3 changes nothing, and 20
    // is limited to the last index, 14.
    ASSERT_EQ (recorder.values.size(), 2u);
    EXPECT_FLOAT_EQ (recorder.values[0], bitDepth->convertTo0to1 (3.0f));
    EXPECT_FLOAT_EQ (recorder.values[1], bitDepth->convertTo0to1 (14.0f));
    bitDepth->removeListener (&recorder);
}

TEST_F (EditorServices, ClosingTheEditorEndsOpenDrags)
{
    auto* lfoDiv = processor->getValueTreeState().getParameter ("lfo_div");
    auto* bitDepth = processor->getValueTreeState().getParameter ("bit_depth");
    GestureRecorder divRecorder, depthRecorder;
    lfoDiv->addListener (&divRecorder);
    bitDepth->addListener (&depthRecorder);

    onMessageThread (
        [&]
        {
            processor->stepKnobDrag ("lfo_div", 0, 0);
            processor->endKnobDrags();
            processor->endKnobDrags();
            EXPECT_FALSE (processor->stepKnobDrag ("lfo_div", 1, 5)); // the drag is closed
        });

    EXPECT_EQ (divRecorder.begins, 1);
    EXPECT_EQ (divRecorder.ends, 1);
    // No drag was begun on this knob, so closing must not send it a stray gesture end.
    EXPECT_EQ (depthRecorder.ends, 0);
    lfoDiv->removeListener (&divRecorder);
    bitDepth->removeListener (&depthRecorder);
}

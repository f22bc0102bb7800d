/*
 * Drives an editor bridge without a window and compares the ids of the events it records with the
 * expected list. A typical test changes the processor on the message thread, renders a block so
 * that the audio side takes the change up, then ticks. Each tick empties the recording sink first,
 * so payloads have to be read before the next one. A new bridge's first tick sends the cycle,
 * which is why tests that look for later changes spend one tick beforehand.
 */
#include "editor/EditorBridgeFixture.h"

// The editor's tick and the uiReady handshake: which events go out, in which order, and when
// nothing does. A tick sends at most one event of each kind, in the order bankUpdate,
// importStatus, presetState, cycleUpdate.

namespace
{
// The empty list, which equals what tick() returns when no event was recorded.
const juce::StringArray kNothing;
} // namespace

class EditorTick : public EditorBridgeFixture
{
protected:
    void setPlain (const char* id, float value)
    {
        runOnMessageThread ([&] { setParameter (id, value); });
    }

    // Searches from the newest event back, so a repeated id gives its latest payload. The
    // reference points into the sink and dies when the sink is next cleared; the static value
    // keeps it valid when the id is missing, which also fails the test.
    const juce::var& lastPayload (const char* id)
    {
        static const juce::var none;
        for (auto it = sink.events.rbegin(); it != sink.events.rend(); ++it)
            if (it->id == id)
                return it->payload;
        ADD_FAILURE() << "no " << id << " event";
        return none;
    }
};

TEST_F (EditorTick, FirstTickSendsOnlyTheCycleAndASilentInstrumentNothingMore)
{
    EXPECT_EQ (tick(), juce::StringArray ("cycleUpdate"));
    for (int i = 0; i < 3; ++i)
    {
        render (kBlockSize);
        EXPECT_EQ (tick(), kNothing) << "tick " << i;
    }
}

TEST_F (EditorTick, ChangesMadeBeforeTheEditorExistedAreNotReported)
{
    // The bridge is destroyed before the changes, so no bridge exists to see them happen.
    runOnMessageThread (
        [this]
        {
            bridge.reset();
            processor->applyFactoryPresetById ("aliasDemo");
            processor->setImportStatus (ImportState::error, "old.wav", "tooShort");
        });
    // Lets the audio thread record the new preset's bank before the next bridge takes the current
    // state as seen.
    render (kBlockSize);
    runOnMessageThread (
        [this]
        {
            bridge = std::make_unique<EditorBridge> (*processor, sink);
            bridge->takeCurrentStateAsSeen();
        });
    EXPECT_EQ (tick(), juce::StringArray ("cycleUpdate"));
}

TEST_F (EditorTick, OneTickSendsEachChangedKindOnceInOrder)
{
    tick();
    runOnMessageThread (
        [this]
        {
            processor->applyFactoryPresetById ("aliasDemo"); // the bank becomes "Drive"
            processor->setImportStatus (ImportState::error, juce::String::fromUTF8 ("\xe4\xb8\xad.wav"), "unreadable");
        });
    render (kBlockSize);
    EXPECT_EQ (tick(), juce::StringArray ({ "bankUpdate", "importStatus", "presetState", "cycleUpdate" }));

    EXPECT_EQ ((int) lastPayload ("bankUpdate")["bank"], 4);
    EXPECT_EQ (lastPayload ("importStatus")["state"].toString(), "error");
    EXPECT_EQ (lastPayload ("importStatus")["filename"].toString(), juce::String::fromUTF8 ("\xe4\xb8\xad.wav"));
    EXPECT_EQ (lastPayload ("presetState")["id"].toString(), "aliasDemo");
    EXPECT_EQ (tick(), kNothing);
}

TEST_F (EditorTick, BankMovedAwayAndBackSendsNoBankButTheCycle)
{
    call ("uiReady"); // the page has the bank
    tick();
    setPlain ("bank", 1.0f);
    // Without a block between the two settings, the audio thread would never see bank 1.
    render (kBlockSize);
    setPlain ("bank", 0.0f);
    render (kBlockSize);
    // The audio thread counted two changes; the bank's payload is the same as before.
    EXPECT_EQ (tick(), juce::StringArray ("cycleUpdate"));
}

TEST_F (EditorTick, EditingThePresetAndSettingItBackReportsModifiedBothWays)
{
    tick();
    const int counter = processor->getPresetStateCounter();
    setPlain ("amp_release", 2.0f);
    EXPECT_TRUE (tick().contains ("presetState"));
    EXPECT_TRUE ((bool) lastPayload ("presetState")["modified"]);
    setPlain ("amp_release", 0.2f);
    EXPECT_TRUE (tick().contains ("presetState"));
    EXPECT_FALSE ((bool) lastPayload ("presetState")["modified"]);
    // The processor's counter stays put, so both reports came from the modified flag alone.
    EXPECT_EQ (processor->getPresetStateCounter(), counter);
}

TEST_F (EditorTick, AHeldNoteWithTheLfoMovingSendsTheCycleEveryTick)
{
    setPlain ("lfo_depth", 1.0f);
    setPlain ("lfo_rate", 5.0f);
    render (kBlockSize, noteOn (60, 0));
    tick();
    for (int i = 0; i < 4; ++i)
    {
        render (kBlockSize);
        EXPECT_EQ (tick(), juce::StringArray ("cycleUpdate")) << "tick " << i;
    }
    EXPECT_TRUE ((bool) lastPayload ("cycleUpdate")["sounding"]);
    EXPECT_EQ ((int) lastPayload ("cycleUpdate")["note"], 60);
}

TEST_F (EditorTick, UiReadySendsTheStateAtOnceAndTheCycleOnTheNextTick)
{
    tick();
    // call() does not empty the sink as tick() does; the first tick's cycle would otherwise appear
    // in the ids below.
    sink.events.clear();
    const auto answer = call ("uiReady", args ("ignored"));
    EXPECT_EQ (answer.completions, 1);
    EXPECT_TRUE (answer.value.isBool() && (bool) answer.value);
    EXPECT_EQ (sink.ids(), juce::StringArray ({ "bankUpdate", "importStatus", "presetState" }));

    const auto& preset = lastPayload ("presetState");
    // Compared as one-line text, so the order of the properties counts too.
    EXPECT_EQ (juce::JSON::toString (preset, true),
               R"({"name": "Init - Additive Build", "id": "init", "factory": true, "modified": false})");
    EXPECT_EQ (lastPayload ("importStatus")["state"].toString(), "idle");
    EXPECT_EQ ((int) lastPayload ("bankUpdate")["numFrames"], 32);

    EXPECT_EQ (tick(), juce::StringArray ("cycleUpdate"));
    EXPECT_EQ (tick(), kNothing);
}

TEST_F (EditorTick, PresetFunctionsForceTheNextCycleWhateverTheirAnswer)
{
    tick();
    // An unknown id, a missing argument and an unknown preset name: each is answered false and
    // changes no preset, hence no presetState below.
    for (const auto& [name, arguments] :
         { std::pair { "applyFactoryPreset", args ("noSuchPreset") }, std::pair { "applyFactoryPreset", args() },
           std::pair { "loadPreset", args ("No Such Preset") } })
    {
        SCOPED_TRACE (name);
        const auto answer = call (name, arguments);
        EXPECT_EQ (answer.completions, 1);
        EXPECT_FALSE ((bool) answer.value);
        EXPECT_EQ (tick(), juce::StringArray ("cycleUpdate"));
    }
}

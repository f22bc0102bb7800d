/*
 * These tests drive one processor through applying, restoring and loading presets, then read back
 * the active name, the modified flag, the state counter and the parameters' normalised values. The
 * modified flag comes from comparing the stored parameters with a baseline. Applying a preset sets
 * that baseline at once, while restoring a user preset's name leaves it pending until
 * refreshPendingPresetBaseline reads the file. The counter is the page's signal that something
 * changed, so its exact steps are checked along with the values. Where the host's view matters, a
 * GestureRecorder is attached to a parameter and counts gesture begins, ends and value changes.
 */
#include "import/AudioFileFixtures.h"
#include "presets/PresetFixture.h"

#include <chrono>
#include <thread>

// The active preset: applying factory presets, the "modified" test at its threshold, the restore
// of the state's preset name, the pending baseline of a restored user preset, and host gestures.

namespace
{
using namespace std::chrono_literals;

// Values are normalised: a bank of 0.6 is index 3 of 0..5, since 3 / 5 = 0.6. The document is
// incomplete on purpose, so the baseline made from it has to take defaults for the parameters it
// leaves out.
const juce::String kUserDocument (R"({"parameters": {"bank": 0.6, "position": 0.25, "interp": false}, "version": "1.0.2"})");
} // namespace

class ActivePreset : public PresetFixture
{
protected:
    // Fixed by the document above: Formant, position 0.25, interpolation off; the rest defaults.
    void expectModifiedOnlyAwayFromTheUserDocument()
    {
        // The parameters must already match the document on entry. The last step puts position
        // back to 0.25, so the helper can be called again later in the same test.
        EXPECT_FALSE (processor->isActivePresetModified());
        setNormalised ("position", 0.5f);
        EXPECT_TRUE (processor->isActivePresetModified());
        setNormalised ("position", 0.25f);
        EXPECT_FALSE (processor->isActivePresetModified());
    }
};

TEST_F (ActivePreset, NewInstanceHasTheFirstFactoryPresetUnmodified)
{
    EXPECT_EQ (processor->getActivePresetName(), "Init - Additive Build");
    EXPECT_TRUE (processor->isActivePresetFactory());
    EXPECT_EQ (processor->getActivePresetFactoryId(), "init");
    EXPECT_FALSE (processor->isActivePresetModified());
    // A fresh instance already stands at 1, and the other tests count their expected steps from
    // there.
    EXPECT_EQ (processor->getPresetStateCounter(), 1);
    for (const auto* id : kParameterIds)
        EXPECT_NEAR (normalised (id), defaultNormalised (id), 1e-6) << id;
}

TEST_F (ActivePreset, ApplyingByIdSetsEveryStoredParameterOnceAndNeverTheOutputLevel)
{
    // Both values are set before the recorders are attached, so these two changes do not appear in
    // the counts below.
    setParameter ("output_level", -20.0f);
    setParameter ("amp_decay", 2.0f); // not named by "Vowel Pad": back to its default
    // The vector gets its full size up front because the parameters keep raw pointers to its
    // elements; growing it later could move them.
    std::vector<GestureRecorder> recorders (kParameterIds.size());
    for (size_t i = 0; i < kParameterIds.size(); ++i)
        parameter (kParameterIds[i]).addListener (&recorders[i]);

    ASSERT_TRUE (processor->applyFactoryPresetById ("vowelPad"));
    EXPECT_EQ (processor->getActivePresetName(), "Vowel Pad");
    EXPECT_EQ (processor->getActivePresetFactoryId(), "vowelPad");
    EXPECT_FALSE (processor->isActivePresetModified());
    EXPECT_EQ (processor->getPresetStateCounter(), 2);
    EXPECT_EQ (parameter ("bank").getCurrentValueAsText(), "Formant");
    // Applying a preset is not a partial overlay: amp_decay was moved to 2.0 and comes back to its
    // default of 0.3 although the preset does not mention it.
    EXPECT_NEAR (normalised ("amp_decay"), defaultNormalised ("amp_decay"), 1e-6);
    EXPECT_NEAR (normalised ("output_level"), normalisedOf ("output_level", -20.0), 1e-6);

    // Each changed parameter: one complete gesture around one change.
    for (size_t i = 0; i < kParameterIds.size(); ++i)
    {
        EXPECT_EQ (recorders[i].begins, recorders[i].ends) << kParameterIds[i];
        // Equal counts of gestures and values, with at most one gesture, mean a parameter is
        // either left alone or set once. A reset to default followed by the preset's value would
        // show up as two changes.
        EXPECT_EQ ((size_t) recorders[i].begins, recorders[i].values.size()) << kParameterIds[i];
        EXPECT_LE (recorders[i].begins, 1) << kParameterIds[i];
    }
    EXPECT_EQ (recorders[ParamIndex::outputLevel].begins, 0);
    // The bank really moves here, from index 0 to index 3, so exactly one gesture is due.
    EXPECT_EQ (recorders[ParamIndex::bank].begins, 1);

    // Again: nothing left to change, no gesture, but the page still hears of it.
    for (auto& recorder : recorders)
        recorder = {};
    ASSERT_TRUE (processor->applyFactoryPresetById ("vowelPad"));
    for (size_t i = 0; i < kParameterIds.size(); ++i)
        EXPECT_EQ (recorders[i].begins + (int) recorders[i].values.size(), 0) << kParameterIds[i];
    // The counter goes from 2 to 3 although no parameter moved: a successful apply is a step of
    // its own, whatever it changes.
    EXPECT_EQ (processor->getPresetStateCounter(), 3);

    // The listeners must go before the local recorders are destroyed, or the parameters, which
    // live on in the fixture, would keep dangling pointers.
    for (size_t i = 0; i < kParameterIds.size(); ++i)
        parameter (kParameterIds[i]).removeListener (&recorders[i]);
}

TEST_F (ActivePreset, UnknownIdsChangeNothing)
{
    // Ids are matched exactly: another case, the display name, an empty text and a trailing blank
    // are all refused.
    for (const char* id : { "VOWELPAD", "Vowel Pad", "", "vowelPad " })
    {
        EXPECT_FALSE (processor->applyFactoryPresetById (id)) << id;
        EXPECT_EQ (processor->getActivePresetName(), "Init - Additive Build");
        EXPECT_EQ (processor->getPresetStateCounter(), 1);
    }
}

TEST_F (ActivePreset, ModifiedAboveOneTenThousandthOfAStoredParameter)
{
    ASSERT_TRUE (processor->applyFactoryPresetById ("smoothScan"));
    // Smooth Scan stores position as 0.5. The offsets are added to the value read back, so the
    // comparison starts from what the parameter really holds.
    const float position = normalised ("position");

    // The threshold is 0.0001 in normalised units. Offsets of 0.00009 and 0.00011 lie on either
    // side of it, with enough room for float rounding near 0.5, which is below 0.0000001.
    setNormalised ("position", position + 0.00009f);
    EXPECT_FALSE (processor->isActivePresetModified());
    setNormalised ("position", position + 0.00011f);
    EXPECT_TRUE (processor->isActivePresetModified());
    // A small difference downwards is tolerated too.
    setNormalised ("position", position - 0.00005f);
    EXPECT_FALSE (processor->isActivePresetModified());

    setParameter ("output_level", 3.0f);
    EXPECT_FALSE (processor->isActivePresetModified()) << "the output level is not part of a preset";
}

TEST_F (ActivePreset, RestoringAFactoryNameTakesTheTableCaseAndKeepsTheParameters)
{
    // Vowel Pad stores position as 0.5, so 0.9 is far enough away to show whether the restore
    // touched the parameter and which baseline it took.
    setParameter ("position", 0.9f);
    // The restore trims the name and ignores its case before looking it up. The plain table lookup
    // by display name does not trim.
    processor->restoreActivePreset ("  vowel pad");
    EXPECT_EQ (processor->getActivePresetName(), "Vowel Pad");
    EXPECT_NEAR (normalised ("position"), 0.9f, 1e-6) << "a restore changes no parameter";
    EXPECT_TRUE (processor->isActivePresetModified()) << "the table's values are the baseline";
    EXPECT_EQ (processor->getPresetStateCounter(), 2);

    processor->restoreActivePreset ("");
    EXPECT_EQ (processor->getActivePresetName(), "");
    // With no active preset there is no baseline, so the changed position no longer counts as a
    // modification.
    EXPECT_FALSE (processor->isActivePresetModified());
    processor->refreshPendingPresetBaseline();
    // The step from 2 to 3 belongs to the restore of the empty name; the refresh after it adds
    // nothing.
    EXPECT_EQ (processor->getPresetStateCounter(), 3) << "nothing pending for an empty name";
}

TEST_F (ActivePreset, PendingBaselineIsReadAtTheFirstTickOnly)
{
    writeUserFile ("Pad.json", kUserDocument);
    // Loading first puts the document's values into the parameters. The restore that follows
    // leaves them there but replaces the ready baseline by a pending one.
    ASSERT_TRUE (processor->loadPresetByName ("Pad"));
    processor->restoreActivePreset ("Pad");
    const int counter = processor->getPresetStateCounter();
    setNormalised ("position", 0.5f);
    EXPECT_FALSE (processor->isActivePresetModified()) << "pending: no baseline yet";

    processor->refreshPendingPresetBaseline();
    // Reading the baseline can turn the modified flag, as it does here from false to true, so it
    // counts as a step.
    EXPECT_EQ (processor->getPresetStateCounter(), counter + 1);
    EXPECT_TRUE (processor->isActivePresetModified());
    // The helper expects a match on entry, so position goes back to the document's 0.25 first.
    setNormalised ("position", 0.25f);
    expectModifiedOnlyAwayFromTheUserDocument();

    // Later ticks read nothing, even when the file changes.
    writeUserFile ("Pad.json", R"({"parameters": {"bank": 0.0}})");
    // If the file were read again, its bank of 0.0 would replace 0.6 in the baseline and the
    // helper's first check would fail.
    processor->refreshPendingPresetBaseline();
    EXPECT_EQ (processor->getPresetStateCounter(), counter + 1);
    expectModifiedOnlyAwayFromTheUserDocument();
}

TEST_F (ActivePreset, PendingBaselineOfAMissingOrDamagedFileNeverReportsModified)
{
    writeUserFile ("Damaged.json", "{\"parameters\": [1, 2");
    // This document is well formed and is refused for its size alone: 1100000 characters of
    // padding are more than 1 MiB, which is 1048576 bytes.
    writeUserFile ("Huge.json",
                   "{\"parameters\": {\"position\": 0.5}, \"pad\": \"" + juce::String::repeatedString ("x", 1100000) + "\"}");
    for (const char* name : { "Missing", "Damaged", "Huge" })
    {
        SCOPED_TRACE (name);
        processor->restoreActivePreset (name);
        const int counter = processor->getPresetStateCounter();
        processor->refreshPendingPresetBaseline();
        EXPECT_EQ (processor->getActivePresetName(), name);
        // No baseline was found, so nothing changed for the page and the counter stays. The name
        // is kept all the same.
        EXPECT_EQ (processor->getPresetStateCounter(), counter);
        setNormalised ("position", 0.77f);
        EXPECT_FALSE (processor->isActivePresetModified());
    }
}

TEST_F (ActivePreset, PendingBaselineIsDroppedWhenAnotherPresetBecameActiveFirst)
{
    writeUserFile ("Pad.json", kUserDocument);
    processor->restoreActivePreset ("Pad");
    ASSERT_TRUE (processor->applyFactoryPresetById ("aliasDemo")); // a lesson before the first tick
    const int counter = processor->getPresetStateCounter();

    processor->refreshPendingPresetBaseline();
    EXPECT_EQ (processor->getActivePresetName(), "Alias Demo");
    EXPECT_EQ (processor->getPresetStateCounter(), counter);
    // Alias Demo has position 1 and bank index 4. Had the pending file still been read, its 0.25
    // and index 3 would have become the baseline and the preset would look modified.
    EXPECT_FALSE (processor->isActivePresetModified());
}

TEST_F (ActivePreset, PresetAppliedBeforeTheSwitchToImportedKeepsItsBank)
{
    // All on the message thread: the import's async switch to "Imported" cannot run before the
    // preset is applied.
    runOnMessageThread (
        [&]
        {
            std::vector<float> cycle = audioFixtures::sine (2048, 2048.0, 0.5f);
            ASSERT_TRUE (processor->importAudioData ("cycle.wav", audioFixtures::wavFile ({ cycle }, 16)));
            const auto deadline = std::chrono::steady_clock::now() + 20s;
            // Blocking the message thread is the point of this wait, as the queued switch cannot
            // be delivered meanwhile. The deadline keeps a stuck import from hanging the test. A
            // failed ASSERT in this lambda leaves the lambda, not the whole test.
            while (processor->getImportStatus().state == ImportState::busy && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for (2ms);
            ASSERT_EQ (processor->getImportStatus().state, ImportState::done);
            ASSERT_TRUE (processor->applyFactoryPresetById ("aliasDemo"));
        });
    runOnMessageThread ([] {}); // the async update has had its turn
    // A late switch would have replaced the preset's bank, index 4, by the imported one.
    EXPECT_EQ (parameter ("bank").getCurrentValueAsText(), "Drive");
    EXPECT_NE (processor->getImportedBank(), nullptr) << "the bank is installed all the same";
}

TEST_F (ActivePreset, OverlappingGesturesReachTheHostBalanced)
{
    GestureRecorder bitDepth;
    GestureRecorder position;
    // The position recorder is attached further down, so that what the first preset does to
    // position stays out of its counts.
    parameter ("bit_depth").addListener (&bitDepth);

    // A stepped-knob drag holds bit_depth while a lesson sets it.
    ASSERT_TRUE (processor->stepKnobDrag ("bit_depth", 0, 0));
    ASSERT_TRUE (processor->applyFactoryPresetById ("ppg8bit"));
    // The preset's own gesture is folded into the one the drag already holds: the host sees
    // neither a second begin nor an early end.
    EXPECT_EQ (bitDepth.begins, 1);
    EXPECT_EQ (bitDepth.ends, 0) << "the drag's gesture is still open";
    ASSERT_TRUE (processor->stepKnobDrag ("bit_depth", 1, 3));
    ASSERT_TRUE (processor->stepKnobDrag ("bit_depth", 2, 0));
    EXPECT_EQ (bitDepth.begins, 1);
    EXPECT_EQ (bitDepth.ends, 1);

    // A control of the page holds position (its own gesture) while a preset sets it.
    parameter ("position").addListener (&position);
    parameter ("position").beginChangeGesture();
    ASSERT_TRUE (processor->applyFactoryPresetById ("init"));
    EXPECT_EQ (position.begins, 1);
    EXPECT_EQ (position.ends, 0);
    parameter ("position").endChangeGesture();
    EXPECT_EQ (position.ends, 1);
    // The first preset left position at 0.6 and "init" does not name it, so it goes once to its
    // default of 0.
    EXPECT_EQ (position.values.size(), 1u);

    parameter ("bit_depth").removeListener (&bitDepth);
    parameter ("position").removeListener (&position);
}

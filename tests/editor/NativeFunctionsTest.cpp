/*
 * Calls the page's functions by name through the fixture's call() and checks three things: how
 * often the call completed, the type and value of the answer, and the effect on the processor, the
 * bridge or the preset folder. Most tests walk a table of cases. Where a row needs untouched
 * state, the loop runs SetUp() and TearDown() around it; where rows build on each other, the loop
 * leaves the fixture alone and the order of the rows is part of the test. Audio effects become
 * visible only after a block has been rendered.
 */
#include "editor/EditorBridgeFixture.h"

#include "support/ScopedTempFolder.h"

#include <cmath>
#include <limits>

// The page's native functions: their answers and effects for good, missing and mistyped
// arguments. Every call must complete exactly once, or the page's promise never settles.

namespace
{
// Infinity and NaN are ordinary doubles, so a check of the argument's type alone lets them
// through; the rows using them need a check of the value as well.
const double kInfinity = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The plain const char* constructor of juce::String expects ASCII, so text with escaped bytes
// above 127 has to be read as UTF-8 explicitly.
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }
} // namespace

class NativeFunctions : public EditorBridgeFixture
{
protected:
    // The note of the newest sounding voice after one block, -1 when none sounds.
    int soundingNoteAfterOneBlock (float* gain = nullptr)
    {
        // The block comes before the lookup, because a note sent by uiMidi shows up as a sounding
        // voice only once audio has been rendered.
        render (kBlockSize);
        const auto* newest = newestSoundingVoice();
        // With no sounding voice the caller's gain is left as it was, so callers set it
        // beforehand.
        if (gain != nullptr && newest != nullptr)
            *gain = newest->getGain();
        return newest == nullptr ? -1 : newest->getDisplayNote();
    }

    // Current index of a choice parameter, or -1 when the id is unknown or names another kind of
    // parameter; a real index is never negative, so the two can't be confused.
    int choiceOf (const char* id)
    {
        auto* choice = dynamic_cast<juce::AudioParameterChoice*> (processor->getValueTreeState().getParameter (id));
        return choice == nullptr ? -1 : choice->getIndex();
    }
};

TEST_F (NativeFunctions, ParameterDefaultsAreThe21ParametersInTheirOwnUnits)
{
    // The layout's defaults: choices as their index, switches as 0 or 1, times in seconds.
    const std::pair<const char*, double> expected[] {
        { "bank", 0 },           { "position", 0 },     { "interp", 1 },        { "bandlimit", 1 },      { "bit_depth", 0 },
        { "lfo_rate", 0.5 },     { "lfo_sync", 0 },     { "lfo_div", 2 },       { "lfo_shape", 1 },      { "lfo_depth", 0 },
        { "menv_attack", 0.5 },  { "menv_decay", 1.0 }, { "menv_sustain", 0 },  { "menv_release", 0.5 }, { "env_amount", 0 },
        { "amp_attack", 0.005 }, { "amp_decay", 0.3 },  { "amp_sustain", 0.8 }, { "amp_release", 0.2 },  { "voice_mode", 0 },
        { "output_level", -6 },
    };
    // The function takes no arguments, and surplus ones must not change the answer.
    for (const auto& arguments : { args(), args ("ignored", 3) })
    {
        const auto answer = call ("getParameterDefaults", arguments);
        EXPECT_EQ (answer.completions, 1);
        auto* object = answer.value.getDynamicObject();
        ASSERT_NE (object, nullptr);
        const auto& properties = object->getProperties();
        // Stops the test on a different count, since the loop below indexes expected[] by the
        // position of the answer's properties.
        ASSERT_EQ (properties.size(), (int) std::size (expected));
        for (int i = 0; i < properties.size(); ++i)
        {
            // Names are compared by position, so the order of the properties is checked along with
            // their values.
            EXPECT_EQ (properties.getName (i).toString(), expected[i].first);
            // Parameters hold floats: 0.3 as a float is off by about 1e-8, which the tolerance
            // absorbs.
            EXPECT_NEAR ((double) properties.getValueAt (i), expected[i].second, 1e-6) << expected[i].first;
        }
    }
}

TEST_F (NativeFunctions, LanguageCodesAreExactAndAnythingElseIsEnglish)
{
    struct Case
    {
        juce::Array<juce::var> arguments;
        const char* answerAfterwards;
    };
    // The language carries over from row to row. "fr" is set before the call without arguments to
    // tell "unchanged" from "reset to English", and again before the number 1, so that the fall
    // back to "en" is a visible change.
    const Case cases[] {
        { args ("fr"), "fr" }, { args ("zh-Hans"), "zh-Hans" },
        { args ("FR"), "en" }, { args ("zh-hans"), "en" },
        { args ("fr"), "fr" }, { args(), "fr" }, // no argument: unchanged
        { args (""), "en" },   { args ("fr"), "fr" },
        { args (1), "en" },    { args ("fr", "extra"), "fr" },
    };
    for (const auto& c : cases)
    {
        const auto set = call ("setUiLanguage", c.arguments);
        EXPECT_EQ (set.completions, 1);
        EXPECT_TRUE (set.value.isVoid());
        const auto get = call ("getUiLanguage");
        EXPECT_EQ (get.completions, 1);
        EXPECT_EQ (get.value.toString(), c.answerAfterwards) << juce::JSON::toString (juce::var (c.arguments), true);
    }
}

TEST_F (NativeFunctions, DroppedAudioIsQueuedOrRefusedWithAStatus)
{
    struct Case
    {
        const char* what;
        juce::Array<juce::var> arguments;
        bool answer;
        ImportState state; // idle: the status was not touched
        // Compared only in rows that expect the error state.
        const char* error;
    };
    // 20 is the length of the text without its terminating zero.
    const juce::String someBytes = juce::Base64::toBase64 ("not audio, but bytes", 20);
    // Made of a valid base64 character, so the refusal is due to the length and not to the
    // alphabet.
    const juce::String tooLong = juce::String::repeatedString ("A", 22369625);
    const Case cases[] {
        { "one argument", args ("a.wav"), false, ImportState::idle, "" },
        { "no arguments", args(), false, ImportState::idle, "" },
        { "text beyond the limit", args ("big.wav", tooLong), false, ImportState::error, "tooLarge" },
        { "nothing to decode", args ("empty.wav", ""), false, ImportState::error, "unreadable" },
        { "not base64", args ("bad.wav", "@@@@"), false, ImportState::error, "unreadable" },
        { "bytes", args (utf8 ("Pr\xc3\xa9r\xc3\xa9glage \xe2\x86\x92 \xe4\xb8\xad\xe6\x96\x87.wav"), someBytes), true,
          ImportState::busy, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A fresh processor for each row, so one row's status can't leak into the next. The test
        // framework has already called SetUp() once and calls TearDown() again after the loop, so
        // both must tolerate the repeated calls.
        SetUp();
        // Read after SetUp(), because the counter belongs to the processor just created.
        const int counterBefore = processor->getImportStatusCounter();
        const auto answer = call ("importDroppedAudio", c.arguments);
        EXPECT_EQ (answer.completions, 1);
        EXPECT_EQ ((bool) answer.value, c.answer);
        // A void answer would also convert to false, so the type is checked apart from the value.
        EXPECT_TRUE (answer.value.isBool());
        if (c.state == ImportState::idle)
        {
            // With fewer than two arguments the call is refused without a status, so the page's
            // only sign is the false answer.
            EXPECT_EQ (processor->getImportStatusCounter(), counterBefore);
        }
        else
        {
            processor->getImportStatus(); // the busy state may already have moved on to an error
            EXPECT_GT (processor->getImportStatusCounter(), counterBefore);
            if (c.state == ImportState::error)
            {
                EXPECT_EQ (processor->getImportStatus().state, ImportState::error);
                EXPECT_EQ (processor->getImportStatus().error, c.error);
            }
            else
            {
                // No state is checked here, as the import may already have failed on bytes that
                // aren't audio. The start of the name shows that the accented letters survived the
                // trip.
                EXPECT_TRUE (processor->getImportStatus().filename.startsWith (utf8 ("Pr\xc3\xa9r\xc3\xa9glage")));
            }
        }
        TearDown();
    }
}

TEST_F (NativeFunctions, UiMidiPlaysOnlyNotesThatAreNumbersInRange)
{
    struct Case
    {
        const char* what;
        juce::Array<juce::var> arguments;
        int soundingNote; // -1: nothing plays
        // Compared only when a note is expected to sound.
        float velocity;
    };
    // Out of range has two outcomes: 500 is clamped and plays as 127, while 1000000 and above play
    // nothing. An unusable velocity never silences a note: 1.0e300 becomes 1 and NaN becomes the
    // default 0.8.
    const Case cases[] {
        { "note on, default velocity", args (60, true), 60, 0.8f },
        { "velocity given", args (62, true, 0.5), 62, 0.5f },
        { "fractional note rounds", args (63.5, true, 1), 64, 1.0f },
        { "note beyond the keyboard is clamped", args (500, true, 1), 127, 1.0f },
        { "huge velocity is clamped", args (65, true, 1.0e300), 65, 1.0f },
        { "non-finite velocity plays the default", args (66, true, kNaN), 66, 0.8f },
        { "only a note", args (60), -1, 0.0f },
        { "no arguments", args(), -1, 0.0f },
        { "note as text", args ("60", true), -1, 0.0f },
        { "note as a bool", args (true, true), -1, 0.0f },
        { "huge note", args (1.0e300, true), -1, 0.0f },
        { "note at the limit", args (1000000, true), -1, 0.0f },
        { "infinite note", args (kInfinity, true), -1, 0.0f },
        { "NaN note", args (kNaN, true), -1, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Starts without voices, so a note left from the row before can't pass for the newest one.
        SetUp();
        const auto answer = call ("uiMidi", c.arguments);
        EXPECT_EQ (answer.completions, 1);
        EXPECT_TRUE (answer.value.isVoid());
        float gain = 0.0f;
        EXPECT_EQ (soundingNoteAfterOneBlock (&gain), c.soundingNote);
        if (c.soundingNote >= 0)
        {
            // Velocity reaches the voice as a MIDI byte, and the voice's gain is its square.
            const float level = std::round (c.velocity * 127.0f) / 127.0f;
            EXPECT_NEAR (gain, level * level, 1e-6f);
        }
        TearDown();
    }
}

TEST_F (NativeFunctions, UiMidiNoteOffReleasesTheNote)
{
    call ("uiMidi", args (60, true));
    // Without a note known to sound, the zero below would prove nothing.
    ASSERT_EQ (soundingNoteAfterOneBlock(), 60);
    call ("uiMidi", args (60, false));
    // Asks for the UI notes still held instead of a sounding voice, because a released voice may
    // sound on during its release time.
    EXPECT_EQ (processor->releaseAllUiNotes(), 0);
}

// The arguments are id, phase and index, with phase 0 to begin, 1 to move and 2 to end. A
// fractional phase such as 1.4 counts as 1.
TEST_F (NativeFunctions, StepKnobDragTakesOnlyFiniteNumbersBelowAMillion)
{
    struct Case
    {
        const char* what;
        juce::Array<juce::var> arguments;
        bool answer;
    };
    // Each row follows the ones before it: a drag is begun, moved, refused and ended.
    const Case cases[] {
        { "move before begin", args ("bit_depth", 1, 3), false },
        { "begin", args ("bit_depth", 0, 0), true },
        { "phase 1.4 is a move to 3", args ("bit_depth", 1.4, 3), true },
        { "phase as text", args ("bit_depth", "1", 5), false },
        { "phase as a bool", args ("bit_depth", true, 5), false },
        { "infinite phase", args ("bit_depth", kInfinity, 5), false },
        { "NaN index", args ("bit_depth", 1, kNaN), false },
        { "phase of a million", args ("bit_depth", 1000000, 5), false },
        { "index as text", args ("bit_depth", 1, "5"), false },
        { "id as a number", args (4, 1, 5), false },
        { "two arguments", args ("bit_depth", 1), false },
        { "a parameter without stepped drags", args ("position", 0, 0), false },
        { "end", args ("bit_depth", 2, 0), true },
        { "end again", args ("bit_depth", 2, 0), false },
    };
    // No SetUp() between rows: the open drag has to survive from "begin" to "end".
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto answer = call ("stepKnobDrag", c.arguments);
        EXPECT_EQ (answer.completions, 1);
        EXPECT_TRUE (answer.value.isBool());
        EXPECT_EQ ((bool) answer.value, c.answer);
    }
    // The refused moves asked for 5 and the ending call passed 0, so a final 3 shows that only the
    // accepted move set the value.
    EXPECT_EQ (choiceOf ("bit_depth"), 3);
}

TEST_F (NativeFunctions, ImportAudioOpensOneDialogAtATime)
{
    const int counterBefore = processor->getImportStatusCounter();
    for (int i = 0; i < 2; ++i)
    {
        const auto answer = call ("importAudio", args ("ignored"));
        EXPECT_EQ (answer.completions, 1);
        // The second call also answers true, although the dialog is already open and no other is
        // opened.
        EXPECT_TRUE (answer.value.isBool() && (bool) answer.value);
    }
    EXPECT_EQ (dialogsOpened, 1);

    // Cancelled (no file), then a folder: nothing is imported, the next call opens a new dialog.
    ScopedTempFolder folder;
    for (const auto& chosen : { juce::File(), folder.get() })
    {
        // Hands over the choice directly, in place of a real dialog, on the message thread.
        runOnMessageThread ([&] { bridge->onImportFileChosen (chosen); });
        EXPECT_FALSE (bridge->isChooserOpen());
        EXPECT_EQ (processor->getImportStatusCounter(), counterBefore);
        // Opens the dialog for the next round, and after the last round for the file chosen below:
        // 1 + 2 makes the 3 dialogs counted.
        call ("importAudio");
    }
    EXPECT_EQ (dialogsOpened, 3);

    // A chosen file is imported under its own name.
    const auto file = folder.get().getChildFile ("chosen.wav");
    // The content needn't decode, since only the counter and the file name are checked.
    ASSERT_TRUE (file.replaceWithText ("not really audio"));
    runOnMessageThread ([&] { bridge->onImportFileChosen (file); });
    EXPECT_GT (processor->getImportStatusCounter(), counterBefore);
    EXPECT_EQ (processor->getImportStatus().filename, "chosen.wav");
}

TEST_F (NativeFunctions, PresetFunctionsWriteTheFactoryFilesFirst)
{
    for (const char* name : { "getPresetList", "getCurrentPreset", "selectNextPreset", "selectPreviousPreset", "isFactoryPreset",
                              "savePresetWithDialog", "loadPresetFromFile", "getPresetCatalog" })
    {
        SCOPED_TRACE (name);
        // Deleted before SetUp(), so the nine files counted below were written in this round and
        // not left over from the last.
        home.factoryFolder().deleteRecursively();
        SetUp(); // a new processor writes the files once
        EXPECT_EQ (call (name).completions, 1);
        EXPECT_EQ (home.factoryFolder().findChildFiles (juce::File::findFiles, false, "*.json").size(), 9);
        TearDown();
    }
    // The functions of the page's controls and lessons leave the preset folders alone.
    home.factoryFolder().deleteRecursively();
    // Has no TearDown() of its own; the framework's closing call serves it.
    SetUp();
    // "aliasDemo" is a valid id for applyFactoryPreset, so even applying a factory preset must not
    // create the folder.
    for (const char* name : { "getParameterDefaults", "getUiLanguage", "uiReady", "applyFactoryPreset", "stepKnobDrag" })
        call (name, args ("aliasDemo"));
    EXPECT_FALSE (home.factoryFolder().exists());
}

TEST_F (NativeFunctions, PresetListNavigationAndCatalog)
{
    // In list order, which the navigation and the catalog index below rely on.
    const juce::StringArray factoryNames {
        "Init - Additive Build", "Stepped Scan", "Smooth Scan", "Alias Demo", "Drive Sweep", "Vowel Pad",
        "Pulse Narrowing",       "8-bit PPG",    "4-bit PPG"
    };
    const auto list = call ("getPresetList", args());
    ASSERT_TRUE (list.value.isArray());
    juce::StringArray names;
    for (const auto& name : *list.value.getArray())
        names.add (name.toString());
    EXPECT_EQ (names, factoryNames);

    EXPECT_EQ (call ("getCurrentPreset").value.toString(), "Init - Additive Build");
    // Both calls only name a neighbour of the current preset. Since "Init - Additive Build" at
    // index 0 stays current, the previous one is index 8; had the first call moved on to index 1,
    // it would be "Init - Additive Build".
    EXPECT_EQ (call ("selectNextPreset").value.toString(), "Stepped Scan");
    EXPECT_EQ (call ("selectPreviousPreset").value.toString(), "4-bit PPG");         // wraps
    EXPECT_EQ (call ("getCurrentPreset").value.toString(), "Init - Additive Build"); // nothing was loaded

    const auto catalog = call ("getPresetCatalog");
    EXPECT_EQ (catalog.completions, 1);
    const auto* factory = catalog.value["factory"].getArray();
    ASSERT_NE (factory, nullptr);
    ASSERT_EQ (factory->size(), 9);
    // Compared as one line of JSON, which fixes the order of the keys too: name, then id.
    EXPECT_EQ (juce::JSON::toString ((*factory)[3], true), R"({"name": "Alias Demo", "id": "aliasDemo"})");
    ASSERT_TRUE (catalog.value["user"].isArray());
    // Without user presets the page still gets an array, just an empty one.
    EXPECT_EQ (catalog.value["user"].getArray()->size(), 0);

    // Both answer with the same failure object, even when given a name.
    for (const char* name : { "savePresetWithDialog", "loadPresetFromFile" })
        EXPECT_EQ (juce::JSON::toString (call (name, args ("x")).value, true), R"({"success": false, "name": ""})") << name;
}

TEST_F (NativeFunctions, PresetFunctionsTakeOnlyANameAsText)
{
    struct Case
    {
        const char* what;
        const char* function;
        juce::Array<juce::var> arguments;
        bool answer;
    };
    // Each row follows the ones before it.
    const Case cases[] {
        { "save", "savePreset", args (juce::String::fromUTF8 ("Mine \xe2\x86\x92 \xe4\xb8\xad")), true },
        { "save without a name", "savePreset", args(), false },
        { "save with a number", "savePreset", args (42), false },
        { "save over a factory preset", "savePreset", args ("Alias Demo"), false },
        { "a factory name in any case", "isFactoryPreset", args ("alias demo"), true },
        { "a user name", "isFactoryPreset", args (juce::String::fromUTF8 ("Mine \xe2\x86\x92 \xe4\xb8\xad")), false },
        { "a number", "isFactoryPreset", args (3), false },
        { "no name", "isFactoryPreset", args(), false },
        { "load a factory preset", "loadPreset", args ("Alias Demo"), true },
        { "load the user preset", "loadPreset", args (juce::String::fromUTF8 ("Mine \xe2\x86\x92 \xe4\xb8\xad")), true },
        { "load a bool", "loadPreset", args (true), false },
        { "apply by id", "applyFactoryPreset", args ("driveSweep"), true },
        { "apply by display name", "applyFactoryPreset", args ("Drive Sweep"), false },
        { "delete a factory preset", "deletePreset", args ("Drive Sweep"), false },
        { "delete a number", "deletePreset", args (1), false },
        { "delete the user preset", "deletePreset", args (juce::String::fromUTF8 ("Mine \xe2\x86\x92 \xe4\xb8\xad")), true },
        { "delete it again", "deletePreset", args (juce::String::fromUTF8 ("Mine \xe2\x86\x92 \xe4\xb8\xad")), false },
    };
    // The preset folder and the current preset carry over, so the user preset can be saved,
    // loaded, deleted and then found gone.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto answer = call (c.function, c.arguments);
        EXPECT_EQ (answer.completions, 1);
        EXPECT_TRUE (answer.value.isBool());
        EXPECT_EQ ((bool) answer.value, c.answer);
    }
    // The preset applied by id is reported by its display name. The later refusals and the
    // deletion of the user preset leave it current.
    EXPECT_EQ (call ("getCurrentPreset").value.toString(), "Drive Sweep");
}

/*
 * These tests run the preset library on real files in a temporary home folder. Factory presets
 * come from the built-in table and are also written to disk once per instance, guarded by a
 * version marker, while user presets exist as JSON files alone. Saving cleans the typed name
 * before it becomes a file name, whereas loading and deleting take a listed name literally. A
 * file's text passes a scan in parsePresetText before it is parsed, and parsePresetDocument then
 * turns it into a value set. Refused calls must leave parameters, active name, counter, log and
 * files as they were.
 */
#include "presets/PresetDocuments.h"
#include "presets/PresetFixture.h"
#include "presets/PresetNames.h"
#include "support/LogCapture.h"
#include "support/NotRegularFiles.h"

#include <regex>

// The preset folders as the page's preset bar uses them: the factory files and their marker,
// user presets saved, loaded, listed, stepped through and deleted, and every refusal.

namespace
{
// In the same order as kFactoryPresets, because the tests use one row number for both.
const juce::StringArray kFactoryNames {
    "Init - Additive Build", "Stepped Scan", "Smooth Scan", "Alias Demo", "Drive Sweep", "Vowel Pad",
    "Pulse Narrowing",       "8-bit PPG",    "4-bit PPG"
};

// The stored parameters in code-point order of their ids, as factory files list them.
const std::vector<std::string> kSortedStoredIds { "amp_attack", "amp_decay",    "amp_release",  "amp_sustain", "bandlimit",
                                                  "bank",       "bit_depth",    "env_amount",   "interp",      "lfo_depth",
                                                  "lfo_div",    "lfo_rate",     "lfo_shape",    "lfo_sync",    "menv_attack",
                                                  "menv_decay", "menv_release", "menv_sustain", "position",    "voice_mode" };

// How a document writes a 32-bit value widened to double: whole values with one decimal, others
// with 15 decimals and no trailing zeros (preset values never need the exponent form).
std::string documentNumber (float value)
{
    // Widening keeps the float's exact value, so the text shows more than the short decimal: 0.1f
    // is written as 0.100000001490116.
    const double wide = value;
    char text[64];
    if (wide == std::floor (wide))
    {
        std::snprintf (text, sizeof (text), "%.1f", wide);
        return text;
    }
    std::snprintf (text, sizeof (text), "%.15f", wide);
    std::string result (text);
    // 0.500000000000000 becomes 0.5. Whole values have returned above; here they would lose all
    // their decimals and end in a bare point.
    result.erase (result.find_last_not_of ('0') + 1);
    return result;
}

// Names of files and folders directly inside the folder, hidden ones included, so that the version
// marker and any stray entry show up too.
juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& file : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        names.add (file.getFileName());
    // Case-sensitive order, since the folder's own order is not defined. Expected lists have to be
    // sorted the same way.
    names.sort (false);
    return names;
}
} // namespace

class PresetLibrary : public PresetFixture
{
protected:
    juce::StringArray userNames() const
    {
        const auto list = processor->buildPresetList();
        // The list starts with the nine factory names; what follows them are the user presets. The
        // count is taken from the list's size, so those nine must be present.
        return juce::StringArray (list.strings.getRawDataPointer() + 9, list.size() - 9);
    }
};

TEST_F (PresetLibrary, FactoryFilesAndMarkerAreWrittenOncePerInstance)
{
    // The capture has to exist before the call whose lines it should collect.
    LogCapture log;
    processor->ensureFactoryPresets();

    EXPECT_EQ (log.lines(), juce::StringArray ("[PresetManager] Factory presets initialized: 9"));
    const auto folder = home.factoryFolder();
    auto expectedFiles = kFactoryNames;
    for (auto& name : expectedFiles)
        name += ".json";
    // The marker lies in the same folder as the presets. It is added before the sort so that it
    // lands where namesIn puts it.
    expectedFiles.add (".factory-version");
    expectedFiles.sort (false);
    EXPECT_EQ (namesIn (folder), expectedFiles);

    juce::MemoryBlock marker;
    ASSERT_TRUE (folder.getChildFile (".factory-version").loadFileAsData (marker));
    EXPECT_EQ (marker.toString(), "1.0.2");
    // Five bytes are exactly the text "1.0.2": no line end and no byte-order mark, either of which
    // could go unnoticed in a comparison of strings.
    EXPECT_EQ (marker.getSize(), 5u);

    for (size_t row = 0; row < kFactoryPresets.size(); ++row)
    {
        SCOPED_TRACE (kFactoryNames[(int) row]);
        // Read as raw bytes, so that the comparison covers the file's exact encoding and not a
        // decoded form of it.
        juce::MemoryBlock bytes;
        ASSERT_TRUE (folder.getChildFile (kFactoryNames[(int) row] + ".json").loadFileAsData (bytes));
        const std::string text (static_cast<const char*> (bytes.getData()), bytes.getSize());

        // One line, no byte-order mark, the keys in their order; the numbers checked below.
        const auto snapshot = processor->makePresetSnapshot (processor->factoryPresetToNormalised (kFactoryPresets[row]));
        std::string expected = "{\"parameters\": {";
        for (size_t i = 0; i < kSortedStoredIds.size(); ++i)
        {
            // The snapshot is ordered like kParameterIds, the file by sorted id, so each id's
            // position has to be looked up.
            const int index =
                (int) (std::find (kParameterIds.begin(), kParameterIds.end(), kSortedStoredIds[i]) - kParameterIds.begin());
            expected += (i > 0 ? ", \"" : "\"") + kSortedStoredIds[i] + "\": " + documentNumber (snapshot[(size_t) index]);
        }
        expected += "}, \"version\": \"1.0.2\", \"plugin\": \"Quillscan\", \"factory\": true}";
        EXPECT_EQ (text, expected);

        // The values themselves, from the parameters' ranges.
        PresetValueSet values;
        // The text above was built from the processor's own snapshot, so it could repeat a wrong
        // conversion. Reading the file back and comparing with the fixture's ranges checks the
        // numbers independently.
        ASSERT_TRUE (parsePresetDocument (parsePresetText (juce::String (text)), values));
        for (const auto& id : kSortedStoredIds)
        {
            // Starts from the default and lets an entry of the preset replace it, just as a
            // complete file has to.
            double plain = ranges().at (id).defaultValue;
            for (int i = 0; i < kFactoryPresets[row].numOverrides; ++i)
                if (id == kFactoryPresets[row].overrides[i].paramId)
                    plain = kFactoryPresets[row].overrides[i].value;
            const int index = (int) (std::find (kParameterIds.begin(), kParameterIds.end(), id) - kParameterIds.begin());
            EXPECT_NEAR (values[(size_t) index], normalisedOf (id, plain), 1e-5) << id;
        }
    }

    // Once per instance, whatever happened to the files since.
    folder.getChildFile ("Vowel Pad.json").deleteFile();
    log.clear();
    processor->ensureFactoryPresets();
    // The second call does nothing on this instance, so the deleted file stays away and nothing is
    // logged.
    EXPECT_FALSE (folder.getChildFile ("Vowel Pad.json").exists());
    EXPECT_TRUE (log.lines().isEmpty());
}

TEST_F (PresetLibrary, CurrentMarkerSkipsTheWritingAndAStaleOneRewritesEverything)
{
    const auto folder = home.factoryFolder();
    folder.createDirectory();
    const auto marker = folder.getChildFile (".factory-version");
    {
        // The inner scope ends this capture before the second one below is created.
        LogCapture log;
        // A line end after the version is tolerated. The folder holds no presets at this point, so
        // their absence afterwards shows that the marker alone decides and the files are not
        // looked for.
        marker.replaceWithText ("1.0.2\r\n");
        processor->ensureFactoryPresets();
        EXPECT_TRUE (log.lines().isEmpty());
        EXPECT_FALSE (folder.getChildFile ("Vowel Pad.json").exists());
    }

    marker.replaceWithText ("1.0.1");
    folder.getChildFile ("Old Lesson.json").replaceWithText ("{}");
    // The first instance has already done its one check of the marker and would ignore the stale
    // one, so the processor has to be replaced.
    SetUp(); // a new instance
    LogCapture log;
    processor->ensureFactoryPresets();
    EXPECT_EQ (log.lines().size(), 1);
    EXPECT_TRUE (folder.getChildFile ("Vowel Pad.json").existsAsFile());
    EXPECT_EQ (marker.loadFileAsString(), "1.0.2");
    // The leftover file is not in the table, yet its name counts as a factory preset because the
    // file lies in the factory folder.
    EXPECT_TRUE (processor->getPresetManager().isFactoryPreset ("Old Lesson")) << "files of other versions stay and protect";
}

TEST_F (PresetLibrary, SaveListLoadAndDelete)
{
    processor->ensureFactoryPresets();
    setParameter ("bank", 2.0f);
    setParameter ("position", 0.3f);
    LogCapture log;
    // The blanks around the typed name are removed, and the cleaned name is used for the file, the
    // log line and the active preset alike.
    ASSERT_TRUE (processor->saveUserPreset ("  My Pad  "));
    EXPECT_EQ (log.lines(), juce::StringArray ("[PresetManager] Preset saved: My Pad"));
    EXPECT_EQ (processor->getActivePresetName(), "My Pad");
    EXPECT_FALSE (processor->isActivePresetModified());
    EXPECT_EQ (userNames(), juce::StringArray ("My Pad"));

    // Moves the parameters away from the saved values first; otherwise the load could pass without
    // doing anything.
    ASSERT_TRUE (processor->applyFactoryPresetById ("driveSweep"));
    ASSERT_TRUE (processor->loadPresetByName ("My Pad"));
    EXPECT_EQ (processor->getActivePresetName(), "My Pad");
    EXPECT_EQ (parameter ("bank").getCurrentValueAsText(), "Pulse Width");
    EXPECT_NEAR (normalised ("position"), 0.3f, 1e-6);
    // Drive Sweep had set env_amount to 1. The saved preset brings back the default, so nothing of
    // the previous preset shines through.
    EXPECT_NEAR (normalised ("env_amount"), defaultNormalised ("env_amount"), 1e-6) << "Drive Sweep's value is gone";
    EXPECT_FALSE (processor->isActivePresetModified());

    // A factory name is matched ignoring case, a user name is not. The next successful load shows
    // that this refusal did not disturb anything.
    EXPECT_FALSE (processor->loadPresetByName ("my pad")) << "user names load exactly";
    EXPECT_TRUE (processor->loadPresetByName ("alias demo")) << "factory names in any case";
    EXPECT_EQ (processor->getActivePresetName(), "Alias Demo");

    // Deleting another preset keeps the active one and tells the page; deleting the active one ends it.
    const int counter = processor->getPresetStateCounter();
    ASSERT_TRUE (processor->deleteUserPreset ("My Pad"));
    EXPECT_EQ (processor->getActivePresetName(), "Alias Demo");
    // The active preset is untouched, but the list the page shows has become shorter, and the
    // counter is how it learns of that.
    EXPECT_EQ (processor->getPresetStateCounter(), counter + 1);
    EXPECT_TRUE (userNames().isEmpty());

    ASSERT_TRUE (processor->saveUserPreset ("Lead"));
    ASSERT_TRUE (processor->deleteUserPreset ("Lead"));
    // The parameters keep their values, but no preset is active any more, and with no baseline the
    // modified flag is false.
    EXPECT_EQ (processor->getActivePresetName(), "");
    EXPECT_FALSE (processor->isActivePresetModified());
    EXPECT_FALSE (processor->deleteUserPreset ("Lead"));
}

TEST_F (PresetLibrary, ListSortsUserFilesAndSkipsEverythingElse)
{
    // Two of these entries are valid user presets. The others are left out for the extension or
    // its case, for a name taken by a factory preset, for being a folder, or for lying in a
    // subfolder.
    writeUserFile ("b.json", "{}");
    writeUserFile ("A.json", "{}");
    writeUserFile ("notes.txt", "");
    writeUserFile ("vowel pad.json", "{}"); // a factory name in other case
    writeUserFile ("upper.JSON", "{}");
    home.userFolder().getChildFile ("Folder.json").createDirectory();
    home.userFolder().getChildFile ("Sub").createDirectory();
    home.userFolder().getChildFile ("Sub/Nested.json").replaceWithText ("{}");

    const auto list = processor->buildPresetList();
    auto expected = kFactoryNames;
    expected.addArray (juce::StringArray ("A", "b"));
    EXPECT_EQ (list, expected);

    const auto catalog = processor->buildPresetCatalog();
    // The second argument asks for the whole document on one line, so it can be compared with one
    // string. That fixes the order of keys and entries as well.
    EXPECT_EQ (
        juce::JSON::toString (catalog, true),
        R"({"factory": [{"name": "Init - Additive Build", "id": "init"}, {"name": "Stepped Scan", "id": "steppedSmooth"}, )"
        R"({"name": "Smooth Scan", "id": "smoothScan"}, {"name": "Alias Demo", "id": "aliasDemo"}, )"
        R"({"name": "Drive Sweep", "id": "driveSweep"}, {"name": "Vowel Pad", "id": "vowelPad"}, )"
        R"({"name": "Pulse Narrowing", "id": "pulseNarrowing"}, {"name": "8-bit PPG", "id": "ppg8bit"}, )"
        R"({"name": "4-bit PPG", "id": "ppg4bit"}], "user": ["A", "b"]})");

    // The factory table is asked first, so the user file of the same name in other case cannot be
    // reached by loading.
    EXPECT_TRUE (processor->loadPresetByName ("vowel pad"));
    EXPECT_EQ (processor->getActivePresetName(), "Vowel Pad") << "the factory preset, not the file";
    // The name belongs to a factory preset and is protected, even though a user file of exactly
    // this name exists. The file must survive the refusal.
    EXPECT_FALSE (processor->deleteUserPreset ("vowel pad"));
    EXPECT_TRUE (home.userFolder().getChildFile ("vowel pad.json").existsAsFile());
}

TEST_F (PresetLibrary, CatalogWithoutUserFolderHasNoUserPresets)
{
    // Nothing has been written to disk yet: the factory part comes from the table and does not
    // need the files.
    const auto catalog = processor->buildPresetCatalog();
    EXPECT_EQ (catalog["factory"].size(), 9);
    // The type is checked on its own because the size of a missing value is 0 too, and the page
    // needs an empty array rather than no entry.
    ASSERT_TRUE (catalog["user"].isArray());
    EXPECT_EQ (catalog["user"].size(), 0);
    EXPECT_EQ (processor->buildPresetList(), kFactoryNames);
}

TEST_F (PresetLibrary, AdjacentNamesWrapAround)
{
    // 4-bit PPG is the last of nine and there are no user presets yet, so one step forward wraps
    // to the first name.
    ASSERT_TRUE (processor->applyFactoryPresetById ("ppg4bit"));
    EXPECT_EQ (processor->getAdjacentPresetName (1), "Init - Additive Build");
    EXPECT_EQ (processor->getAdjacentPresetName (-1), "8-bit PPG");

    writeUserFile ("Zed.json", "{}");
    // An offset of 0 counts as a step forward. The new file is found at once because the folder is
    // listed again for the call.
    EXPECT_EQ (processor->getAdjacentPresetName (0), "Zed");
    processor->restoreActivePreset ("zed"); // found ignoring case
    // Zed is now the last of ten names, so forward wraps to the first and backward gives the
    // ninth.
    EXPECT_EQ (processor->getAdjacentPresetName (1), "Init - Additive Build");
    EXPECT_EQ (processor->getAdjacentPresetName (-1), "4-bit PPG");

    processor->restoreActivePreset ("");
    // Without an active preset, forward starts at the first name and backward at the last.
    EXPECT_EQ (processor->getAdjacentPresetName (1), "Init - Additive Build");
    EXPECT_EQ (processor->getAdjacentPresetName (-1), "Zed");
    EXPECT_EQ (processor->getActivePresetName(), "") << "nothing is loaded";
}

TEST_F (PresetLibrary, RefusalsChangeNothing)
{
    processor->ensureFactoryPresets();
    // Each file fails for its own reason: text that ends early, parameters that are not an object,
    // nesting that would exhaust a recursive parser's stack, too many digits in a number, too many
    // in an exponent.
    writeUserFile ("Damaged.json", "{\"parameters\": [0.5");
    writeUserFile ("Array.json", "{\"parameters\": [0.5]}");
    writeUserFile ("Deep.json", juce::String::repeatedString ("[", 100000));
    writeUserFile ("Long Number.json", "{\"parameters\": {\"position\": 1" + juce::String::repeatedString ("0", 40) + "}}");
    writeUserFile ("Long Exponent.json", "{\"parameters\": {\"position\": 1e99999999999}}");
    // The document at the start is valid and the blanks after it are harmless JSON, so it is the
    // size, just over 1 MiB, that gets this file refused.
    writeUserFile ("Huge.json", "{\"parameters\": {\"position\": 0.5}}" + juce::String::repeatedString (" ", 1024 * 1024));
    home.userFolder().getChildFile ("Folder.json").createDirectory();
    // A value that no preset here stores, so any load that got halfway would be noticed.
    setParameter ("position", 0.42f);
    const int counter = processor->getPresetStateCounter();

    LogCapture log;
    for (const char* name : { "Damaged", "Array", "Deep", "Long Number", "Long Exponent", "Huge", "Folder", "Missing", "" })
        EXPECT_FALSE (processor->loadPresetByName (name)) << name;
    // The first three names are empty once cleaned: blanks and dots are stripped, and the three
    // bytes are a right-to-left override, which is removed. The last two would shadow a factory
    // preset, in whatever case they are typed.
    for (const char* name : { "", " .. ", "\xe2\x80\xae", "VOWEL PAD", "init - additive build" })
        EXPECT_FALSE (processor->saveUserPreset (juce::String::fromUTF8 (name))) << name;
    // Deleting matches a user name exactly, so "damaged" does not reach Damaged.json, and a folder
    // is not a preset even with the right ending.
    for (const char* name : { "", "Missing", "Folder", "Init - Additive Build", "damaged" })
        EXPECT_FALSE (processor->deleteUserPreset (name)) << name;

    // Refusals are silent: the caller learns of them from the return value alone.
    EXPECT_TRUE (log.lines().isEmpty()) << log.lines().joinIntoString ("\n");
    EXPECT_NEAR (normalised ("position"), 0.42f, 1e-6);
    EXPECT_EQ (processor->getActivePresetName(), "Init - Additive Build");
    EXPECT_EQ (processor->getPresetStateCounter(), counter);
    EXPECT_TRUE (home.userFolder().getChildFile ("Damaged.json").existsAsFile());
}

// A pipe with a preset's name (nobody writes to it: opening it to read would wait for ever, on the
// host's message thread), a device or a socket in the user folder is refused like a damaged file.
TEST_F (PresetLibrary, PresetsThatAreNotRegularFilesAreRefusedWithoutWaitingForThem)
{
    processor->ensureFactoryPresets();
    ASSERT_TRUE (home.userFolder().createDirectory());
    const NotRegularFiles paths (home.userFolder(), ".json");
    ASSERT_EQ (paths.all().size(), 4u);
    const int counter = processor->getPresetStateCounter();

    for (const auto& path : paths.all())
    {
        // Starts as true, so a call that never came back with an answer is not mistaken for a
        // refusal.
        bool loaded = true;
        // The load runs under a guard against waiting, since a plain check of its result would
        // hang together with the load instead of failing.
        EXPECT_TRUE (
            paths.endsWithoutWaiting ([&] { loaded = processor->loadPresetByName (path.file.getFileNameWithoutExtension()); }))
            << path.what;
        EXPECT_FALSE (loaded) << path.what;
    }
    EXPECT_EQ (processor->getActivePresetName(), "Init - Additive Build");
    EXPECT_EQ (processor->getPresetStateCounter(), counter);
}

TEST_F (PresetLibrary, NamesNeverLeaveTheUserFolder)
{
    // Typed names lose what could make them a path; names found in the folder are taken literally.
    ASSERT_TRUE (processor->saveUserPreset ("~Pad"));
    EXPECT_EQ (processor->getActivePresetName(), "Pad");
    // The slashes are removed first, which leaves "......Escape", and then the leading dots go. No
    // part of the typed path is followed.
    ASSERT_TRUE (processor->saveUserPreset ("../../../Escape"));
    EXPECT_EQ (processor->getActivePresetName(), "Escape");
    // These are written straight to disk, because saving would clean the names. They stand for
    // files a user has put into the folder by other means.
    for (const char* literal : { "~", "~root", "a:b", "back\\slash" })
        writeUserFile (juce::String (literal) + ".json", R"({"parameters": {"bank": 0.2}})");

    for (const char* literal : { "~", "~root", "a:b", "back\\slash" })
    {
        SCOPED_TRACE (literal);
        ASSERT_TRUE (processor->buildPresetList().contains (literal));
        ASSERT_TRUE (processor->loadPresetByName (literal));
        // A bank of 0.2 is index 1 of 0..5. The text proves that this very file was read, not
        // merely that the load reported success.
        EXPECT_EQ (parameter ("bank").getCurrentValueAsText(), juce::String::fromUTF8 ("Sine \xe2\x86\x92 Square"));
        ASSERT_TRUE (processor->deleteUserPreset (literal));
        // userFile joins the path as text. With getChildFile the names beginning with '~' would
        // point somewhere else and the check would pass without looking at the right file.
        EXPECT_FALSE (userFile (juce::String (literal) + ".json").exists());
    }

    auto expected = juce::StringArray ("Escape.json", "Pad.json");
    EXPECT_EQ (namesIn (home.userFolder()), expected);
    // A name taken as a path, such as "~" or "~root", would leave a trace outside the preset
    // folders. The home folder must hold nothing but the folder above them.
    EXPECT_EQ (namesIn (home.get()), juce::StringArray ("Library")) << "nothing written or deleted in the home folder";
}

TEST_F (PresetLibrary, DeletingAListedNameDeletesThatVeryFile)
{
    // On Linux ':' and '\' are legal in file names: "a:b" and "a_b" are two presets.
    writeUserFile ("a:b.json", "{}");
    writeUserFile ("a_b.json", "{}");
    // The name goes to the disk as it stands. Replacing ':' by '_' on the way would delete the
    // other preset.
    ASSERT_TRUE (processor->deleteUserPreset ("a:b"));
    EXPECT_FALSE (home.userFolder().getChildFile ("a:b.json").exists());
    EXPECT_TRUE (home.userFolder().getChildFile ("a_b.json").existsAsFile());
}

// A plain test without the fixture: the cleaning depends on the text alone and needs neither a
// processor nor a folder.
TEST (PresetNames, SanitisedNamesAreSafeFileNames)
{
    struct Case
    {
        const char* typed;
        const char* clean;
    };
    // The order of the steps matters. In " ~/.ssh" the slash disappears and then the blanks,
    // tildes and dots at the front, down to "ssh". Dots and blanks alone leave an empty name,
    // which saving refuses. Letters beyond ASCII are kept.
    const Case cases[] {
        { "  Warm Pad  ", "Warm Pad" },
        { "Left\xe2\x80\xaeRight", "LeftRight" },         // right-to-left override
        { "Mark\xe2\x80\x8fhere", "Markhere" },           // right-to-left mark
        { "Iso\xe2\x81\xa6late\xe2\x81\xa9", "Isolate" }, // isolates
        { "Tab\tand\nline", "Tabandline" },               // control characters
        { "a/b\\c:d", "abcd" },                           // removed, not replaced
        { "\"Quote\" #1 @home, <x>*?|^;", "Quote 1 home x" },
        { ". . .Dots", "Dots" },
        { " ~/.ssh", "ssh" },
        { "~~user", "user" },
        { "... . ..", "" },
        { "Caf\xc3\xa9 \xe4\xb8\xad\xe6\x96\x87", "Caf\xc3\xa9 \xe4\xb8\xad\xe6\x96\x87" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (sanitisePresetName (juce::String::fromUTF8 (c.typed)), juce::String::fromUTF8 (c.clean)) << c.typed;

    const auto seventy = juce::String::repeatedString ("x", 70);
    // The limit is 64 code points; what lies beyond is cut off without refusing the name.
    EXPECT_EQ (sanitisePresetName (seventy), juce::String::repeatedString ("x", 64));
    // The 64th code point a blank: trimmed after the cut.
    EXPECT_EQ (sanitisePresetName (juce::String::repeatedString ("y", 63) + " tail"), juce::String::repeatedString ("y", 63));
    // A megabyte of name, as a damaged state can hold: the same first code points.
    EXPECT_EQ (sanitisePresetName (juce::String::repeatedString ("Pad ", 262144)),
               juce::String::repeatedString ("Pad ", 16).trimEnd());
}

TEST (PresetDocuments, ParametersReadAsNumbersOrBooleans)
{
    // The parser reports an absent or unusable value as NaN, so one bad entry does not spoil the
    // others.
    PresetValueSet values;
    ASSERT_TRUE (parsePresetDocument (
        parsePresetText (R"({"parameters": {"bank": 1, "position": "0.5", "interp": true, "bandlimit": false, "bit_depth": 7.5,)"
                         R"( "lfo_rate": null, "lfo_sync": [1], "output_level": 0.3, "other": 1}, "version": "9"})"),
        values));
    // Numbers are taken as normalised values without looking at the parameter: the integer 1
    // becomes 1.0, the top of the range, and not bank index 1. Booleans become 1 and 0.
    EXPECT_EQ (values[ParamIndex::bank], 1.0f);
    EXPECT_TRUE (std::isnan (values[ParamIndex::position])) << "a string is not a value";
    EXPECT_EQ (values[ParamIndex::interp], 1.0f);
    EXPECT_EQ (values[ParamIndex::bandlimit], 0.0f);
    // Bringing such a value into range is left to makePresetSnapshot, so the parsed set must not
    // be applied directly.
    EXPECT_EQ (values[ParamIndex::bitDepth], 7.5f) << "not range-checked here";
    EXPECT_TRUE (std::isnan (values[ParamIndex::lfoRate]));
    EXPECT_TRUE (std::isnan (values[ParamIndex::lfoSync]));
    EXPECT_TRUE (std::isnan (values[ParamIndex::outputLevel])) << "never read back";

    for (const char* text : { R"({"parameters": [0.5]})", R"({"Parameters": {}})", "[1, 2]", "not json", "" })
    {
        // The set is filled with usable numbers first, which shows that a failed call clears it
        // instead of leaving the caller with old values.
        values.fill (0.5f);
        EXPECT_FALSE (parsePresetDocument (parsePresetText (text), values)) << text;
        EXPECT_TRUE (std::all_of (values.begin(), values.end(), [] (float v) { return std::isnan (v); })) << text;
    }
}

TEST (PresetDocuments, TextThatWouldOverflowTheParserIsRefusedBeforeParsing)
{
    // Builds a number inside the given count of arrays, so the depth is exactly that count.
    const auto nested = [] (int depth)
    { return juce::String::repeatedString ("[", depth) + "0" + juce::String::repeatedString ("]", depth); };
    // Sixteen levels are the most that is accepted. The limit is checked on the text beforehand,
    // because a parser that calls itself for each level could run out of stack before it could
    // report an error.
    EXPECT_TRUE (parsePresetText (nested (16)).isArray());
    EXPECT_TRUE (parsePresetText (nested (17)).isVoid());
    EXPECT_TRUE (parsePresetText (nested (200000)).isVoid());
    // Brackets inside strings of either quote do not count, and a quote inside the other kind
    // does not hide real brackets.
    EXPECT_TRUE (parsePresetText ("[\"" + juce::String::repeatedString ("[", 100) + "\"]").isArray());
    // The double quote lies inside a single-quoted string. A scan that knew just one kind of quote
    // would take it for an opening one and miss the brackets that follow.
    EXPECT_TRUE (parsePresetText ("['\"', " + nested (17) + "]").isVoid());
    // A stray continuation byte that the parser reads as a quote would end a string the scan
    // still counts as open, hiding the brackets after it.
    const auto strayByteBeforeNesting = juce::String::fromUTF8 ("[\"a\xa2, ") + nested (17) + "]";
    EXPECT_TRUE (parsePresetText (strayByteBeforeNesting).isVoid());

    struct Case
    {
        const char* text;
        bool parsed;
    };
    // The limits count digits. The largest signed 64-bit value, 9223372036854775807, has nineteen,
    // so any eighteen fit. The largest 32-bit int, 2147483647, has ten, so any nine fit in an
    // exponent. The sign is not counted, and digits inside a string do not matter.
    const Case cases[] {
        { "[123456789012345678]", true },                                               // 18 digits
        { "[1234567890123456789]", false },                                             // 19: beyond the parser's 64-bit reading
        { "[-1234567890123456789]", false }, { "[0.1234567890123456789012345]", true }, // fraction digits are read safely
        { "[1e123456789]", true },           { "[1e1234567890]", false },               // exponent beyond the parser's int
        { "[1.5E-1234567890]", false },      { "[\"1e1234567890\"]", true },            // inside a string
    };
    // Every text here is an array, so a void result can only mean that it was refused.
    for (const auto& c : cases)
        EXPECT_EQ (! parsePresetText (c.text).isVoid(), c.parsed) << c.text;
}

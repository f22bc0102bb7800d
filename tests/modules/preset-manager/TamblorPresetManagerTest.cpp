/*
 * Presets are saved and deleted through the processor's manager, then the files on disk, the log
 * lines and the current name are checked, so a return value is seldom the only evidence. The
 * fixture supplies the processor and the home folder that the manager's paths are compared with. A
 * `LogCapture` has to exist before the call whose lines it should hold. The last two tests call
 * the file helpers directly and need no processor.
 */
#include "preset-manager/TamblorPresetManager.h"
#include "preset-manager/PresetFiles.h"
#include "presets/PresetFixture.h"
#include "support/LogCapture.h"

#include <csignal>
#include <sys/resource.h>

// The preset manager on its own: folders, the user document, saving and deleting by name, the
// factory folder's protection, and the file access beneath them.

class PresetManager : public PresetFixture
{
protected:
    TamblorPresetManager& manager() { return processor->getPresetManager(); }
};

TEST_F (PresetManager, FoldersLieUnderTheHomeFolder)
{
    EXPECT_EQ (manager().getPresetsDirectory(), home.get().getChildFile ("Library/Quillscan/Presets"));
    EXPECT_EQ (manager().getFactoryDirectory(), home.factoryFolder());
    EXPECT_EQ (manager().getUserDirectory(), home.userFolder());
    EXPECT_EQ (manager().getCurrentPresetName(), "Default");
}

TEST_F (PresetManager, UserDocumentHoldsEveryParameterOnOneLine)
{
    // 0.8 has no exact float, so the document shows the stored float widened to double:
    // 0.800000011920929.
    setNormalised ("position", 0.8f);
    LogCapture log;
    ASSERT_TRUE (manager().savePreset ("Bright"));
    EXPECT_EQ (log.lines(), juce::StringArray ("[PresetManager] Preset saved: Bright"));

    juce::MemoryBlock bytes;
    ASSERT_TRUE (home.userFolder().getChildFile ("Bright.json").loadFileAsData (bytes));
    // Built from the raw bytes and their count, so that a byte-order mark or a line break is still
    // there to be found.
    const std::string text (static_cast<const char*> (bytes.getData()), bytes.getSize());
    EXPECT_EQ (text.find ('\n'), std::string::npos);
    // Without the cast, a signed `char` would be negative and never equal 0xef, and the check
    // would pass whatever the file held.
    EXPECT_NE ((unsigned char) text[0], 0xef) << "no byte-order mark";
    // `rfind` with position 0 can match at the start only, which makes this a test for the prefix.
    EXPECT_EQ (text.rfind (R"({"parameters": {"bank": 0.0, "position": 0.800000011920929, "interp": 1.0, )", 0), 0u) << text;
    const std::string ending = R"(}, "version": "1.0.2", "plugin": "Quillscan"})";
    EXPECT_EQ (text.substr (text.size() - ending.size()), ending);

    const auto document = juce::JSON::parse (juce::String (text));
    // The pointer is borrowed from `document`, which has to stay alive while it is used.
    const auto* parameters = document["parameters"].getDynamicObject();
    ASSERT_NE (parameters, nullptr);
    // The count is asserted first, so the loop below indexes just as many properties as there are
    // ids. The loop then pins their order too.
    ASSERT_EQ (parameters->getProperties().size(), kNumParameters);
    for (int i = 0; i < kNumParameters; ++i)
        EXPECT_EQ (parameters->getProperties().getName (i).toString(), kParameterIds[(size_t) i]);

    // A custom state provider's value goes between the parameters and the version.
    manager().setCustomStateProvider ([] { return juce::var ("extra"); });
    const auto withCustomState = juce::JSON::toString (manager().createPresetDocument(), true, 15);
    EXPECT_NE (withCustomState.indexOf (R"(}, "customState": "extra", "version": "1.0.2")"), -1) << withCustomState;
}

TEST_F (PresetManager, SavesReplaceAndMapPathCharactersToUnderscores)
{
    LogCapture log;
    // Three characters are replaced, `/`, `\` and `:`. The manager takes the replaced name as its
    // current one, not the name it was given.
    ASSERT_TRUE (manager().savePreset ("a/b\\c:d"));
    EXPECT_TRUE (home.userFolder().getChildFile ("a_b_c_d.json").existsAsFile());
    EXPECT_EQ (manager().getCurrentPresetName(), "a_b_c_d");

    // 0.25 is exact as a float, so it prints in full as 0.25. The comma in the searched text rules
    // out a longer number that merely begins this way.
    setNormalised ("position", 0.25f);
    ASSERT_TRUE (manager().savePreset ("a/b\\c:d"));
    EXPECT_NE (home.userFolder().getChildFile ("a_b_c_d.json").loadFileAsString().indexOf ("\"position\": 0.25,"), -1);
    EXPECT_EQ (log.lines().size(), 2);

    EXPECT_FALSE (manager().savePreset (""));
    // Deleting the current preset puts the name back to "Default". The second attempt finds no
    // file and reports failure.
    ASSERT_TRUE (manager().deletePreset ("a_b_c_d"));
    EXPECT_EQ (manager().getCurrentPresetName(), "Default");
    EXPECT_FALSE (manager().deletePreset ("a_b_c_d"));
}

TEST_F (PresetManager, FactoryFolderProtectsItsNames)
{
    home.factoryFolder().createDirectory();
    home.factoryFolder().getChildFile ("Anything.json").replaceWithText ("{}");
    // A folder whose name ends in .json must not count as a preset.
    home.factoryFolder().getChildFile ("A Folder.json").createDirectory();
    // The user folder gets a file of the same name, so a deletion or a save that ignored the
    // protection would have something to damage. Its content is compared at the end.
    writeUserFile ("Anything.json", "{}");

    EXPECT_TRUE (manager().isFactoryPreset ("Anything"));
    EXPECT_FALSE (manager().isFactoryPreset ("A Folder"));
    EXPECT_FALSE (manager().isFactoryPreset ("Vowel Pad")) << "only the folder counts, not the table";

    LogCapture log;
    EXPECT_FALSE (manager().savePreset ("Anything"));
    EXPECT_FALSE (manager().deletePreset ("Anything"));
    EXPECT_EQ (log.lines(), juce::StringArray ("[PresetManager] Cannot overwrite factory preset: Anything",
                                               "[PresetManager] Cannot delete factory preset: Anything"));
    EXPECT_EQ (home.userFolder().getChildFile ("Anything.json").loadFileAsString(), "{}");
}

TEST_F (PresetManager, AFailedWriteKeepsTheOldFile)
{
    ASSERT_TRUE (manager().savePreset ("Keep"));
    const auto file = home.userFolder().getChildFile ("Keep.json");
    const auto before = file.loadFileAsString();
    // Makes the new document differ from the saved one; otherwise an overwritten file would look
    // the same as an untouched one.
    setNormalised ("position", 0.5f);

    // A file-size limit below the document's size: the write is cut short, as on a full disk.
    LogCapture log;
    // Exceeding the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets the
    // write return an error instead.
    const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit previousLimit {};
    ::getrlimit (RLIMIT_FSIZE, &previousLimit);
    rlimit small = previousLimit;
    // Just the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again without privileges.
    small.rlim_cur = 64;
    ASSERT_EQ (::setrlimit (RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked later: the limit holds for the whole process, and a failing
    // expectation would write its own output under it.
    const bool saved = manager().savePreset ("Keep");
    ::setrlimit (RLIMIT_FSIZE, &previousLimit);
    std::signal (SIGXFSZ, previousHandler);

    EXPECT_FALSE (saved);
    EXPECT_EQ (file.loadFileAsString(), before);
    // The capture began after the first save, so this shows that the failed save logs no success.
    EXPECT_TRUE (log.lines().isEmpty());
    EXPECT_EQ (home.userFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << "no temporary file left";
}

TEST (PresetFiles, ChildFilesStayInTheirFolder)
{
    // The test creates nothing here and compares path text alone.
    const juce::File folder ("/tmp/presets");
    struct Case
    {
        const char* name;
        const char* path; // "" for a refused name
    };
    // A leading tilde is an ordinary character in these names, although JUCE's `File` reads a path
    // beginning with one as absolute. Likewise "..json" is a plain name, while ".." and anything
    // leading out of the folder are refused.
    const Case cases[] {
        { "Pad.json", "/tmp/presets/Pad.json" },
        { "~.json", "/tmp/presets/~.json" },
        { "~root.json", "/tmp/presets/~root.json" },
        { "..json", "/tmp/presets/..json" },
        { ".hidden.json", "/tmp/presets/.hidden.json" },
        { "a:b\\c.json", "/tmp/presets/a:b\\c.json" },
        { "", "" },
        { ".", "" },
        { "..", "" },
        { "../x.json", "" },
        { "/etc/passwd", "" },
    };
    // A refused name comes back as a `File` with an empty path.
    for (const auto& c : cases)
        EXPECT_EQ (PresetFiles::childFileNamed (folder, c.name).getFullPathName(), c.path) << c.name;
}

TEST (PresetFiles, ReadsAreCappedInSize)
{
    ScopedTempFolder folder;
    const auto file = folder.get().getChildFile ("text.json");
    file.replaceWithText ("0123456789");
    // The cap is inclusive: ten bytes pass a limit of 10 and fail one of 9. Too long a file is
    // refused whole, not cut to fit.
    EXPECT_EQ (PresetFiles::readTextFile (file, 10), juce::String ("0123456789"));
    EXPECT_FALSE (PresetFiles::readTextFile (file, 9).has_value());
    // A folder or a missing file gives no value, which callers can tell from the empty text of an
    // empty file.
    EXPECT_FALSE (PresetFiles::readTextFile (folder.get(), 10).has_value());
    EXPECT_FALSE (PresetFiles::readTextFile (folder.get().getChildFile ("missing"), 10).has_value());
}

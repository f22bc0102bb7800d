// Opens the plug-in's editor the way a DAW does: the host loads the bundle through VST3, asks the
// edit controller for its view (IPlugView) and attaches it to a real X window, while another
// thread keeps processing audio. The plug-in's web view then runs in its own helper process, which
// loads the module again and reaches WebKitGTK through the bundle's shim libraries.
//
// The host behaves as the hosts people use do with a plug-in's X errors: any X error raised on a
// connection other than its own JUCE's ends it (support/XSession.h). A window manager frames its
// windows, and the user clicks into the page, so that the editor has the focus.
//
// Covered here, as a long DAW session lives with the editor: the page appears (served by the
// plug-in, drawn by the helper process) without the host loading WebKit itself; opening and
// closing again and again leaks nothing; hiding and showing the editor's window again and again
// (as hosts do when the user closes and reopens it) keeps the page; a stopped web process never
// holds up the host's message thread; the web process dying leaves the host running, the editor
// saying so and a new editor working; WebKit's own page process dying brings the page back by
// itself; deleting the only instance soon after opening its editor, or the host dying, leaves
// nothing broken behind; a noexec temporary folder changes nothing; a fresh host's first opening
// runs no settings program, nor raises an error without a window manager; and the web process
// keeps one profile folder instead of a new one per opening.
//
// ctest starts this binary under `xvfb-run -a`, with a window manager but for the tests that need
// none; run by hand without a display, it skips.

#include "support/BuiltBundle.h"
#include "support/MessageThread.h"
#include "support/ProcessTree.h"
#include "support/RefusedSystemCalls.h"
#include "support/ScopedTempFolder.h"
#include "support/ScreenCapture.h"
#include "support/XSession.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <pthread.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace
{
const juce::File kBundle { QUILLSCAN_TEST_VST3_BUNDLE };
const juce::File kScreenshots = juce::File (QUILLSCAN_BUILD_DIR).getChildFile ("screenshots");
const juce::Colour kPaper { 0xfff5e6d3 }; // the page's background
// Tolerance that takes in the page's paper under its light and its faint plate, but neither the
// web view's blank white nor the host's black.
constexpr int kPaperTolerance = 16;
const char* const kWebChildArgument = "--juce-gtkwebkitfork-child";
const char* const kHostChildVariable = "QUILLSCAN_EDITOR_HOST_CHILD";
const char* const kDeleteAfterVariable = "QUILLSCAN_EDITOR_HOST_DELETE_AFTER_MS";
const char* const kOpenOnceReportVariable = "QUILLSCAN_EDITOR_HOST_OPEN_ONCE_REPORT";
const char* const kBundleVariable = "QUILLSCAN_EDITOR_HOST_BUNDLE"; // a child host's other bundle
constexpr double kSampleRate = 48000.0;
constexpr int kBlockSize = 256;
constexpr int kPageTimeoutMs = 90000; // a cold WebKit start on a loaded two-core machine is slow
// For what takes milliseconds on an idle machine (a web process ending, the editor's own message
// drawn): waits end as soon as it happens, and a loaded one may take seconds.
constexpr int kSettleTimeoutMs = 30000;

bool hasDisplay() { return std::getenv ("DISPLAY") != nullptr; }

// From here on the process ends, as a GTK or Qt host does, on an X error of the plug-in's.
void endOnThePlugInsXErrors()
{
    static std::once_flag once;
    std::call_once (once, [] { runOnMessageThread (endTheProcessOnXErrorsOfOtherConnections); });
}

std::unique_ptr<juce::AudioPluginInstance> instantiate()
{
    const auto* other = std::getenv (kBundleVariable);
    return instantiateBuiltBundle (other != nullptr ? juce::File (other) : kBundle, kSampleRate, kBlockSize);
}

// Plays a held chord through the plug-in on its own thread, as a host's audio thread does.
class AudioThread
{
public:
    explicit AudioThread (juce::AudioPluginInstance& instance)
        : thread (
            [this, &instance]
            {
                juce::AudioBuffer<float> buffer (instance.getTotalNumOutputChannels(), kBlockSize);
                for (int block = 0; ! stop.load(); ++block)
                {
                    juce::MidiBuffer midi;
                    if (block % 200 == 0)
                        for (int note : { 48, 55, 64 })
                            midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
                    buffer.clear();
                    instance.processBlock (buffer, midi);
                    blocks.fetch_add (1);
                    std::this_thread::sleep_for (std::chrono::milliseconds (2));
                }
            })
    {
    }

    ~AudioThread()
    {
        stop.store (true);
        thread.join();
    }

    std::atomic<int> blocks { 0 };

private:
    std::atomic<bool> stop { false };
    std::thread thread;
};

std::vector<processTree::Process> webProcesses() { return processTree::childrenWithArgument (getpid(), kWebChildArgument); }

// Shows the instance's editor in a window of its own at the screen's top left, as a host does.
std::unique_ptr<juce::AudioProcessorEditor> showEditor (juce::AudioPluginInstance& instance)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    runOnMessageThread (
        [&]
        {
            editor.reset (instance.createEditorIfNeeded());
            if (editor == nullptr)
                return;
            editor->setTopLeftPosition (0, 0);
            editor->addToDesktop (0);
            editor->setVisible (true);
        });
    return editor;
}

// Where the editor is on the screen, as the X server placed it.
juce::Rectangle<int> editorBounds (juce::Component& editor)
{
    juce::Rectangle<int> area;
    unsigned long window = 0;
    runOnMessageThread (
        [&]
        {
            area = editor.getScreenBounds();
            if (auto* peer = editor.getPeer())
                window = (unsigned long) peer->getNativeHandle();
        });
    return window != 0 ? area.withPosition (windowPositionOnScreen (window)) : area;
}

// Waits until the page covers most of the editor: served by the plug-in, drawn by the web process.
// Its place is asked anew each time: a window manager may still be framing the window and moving
// it. What showed instead is kept as a screenshot.
bool waitForPageIn (juce::Component& editor)
{
    if (processTree::waitFor (
            [&] { return fractionOfColour (captureScreen (editorBounds (editor)), kPaper, kPaperTolerance) > 0.3; },
            kPageTimeoutMs))
        return true;
    savePng (captureScreen (editorBounds (editor)), kScreenshots.getChildFile ("host-editor-without-its-page.png"));
    return false;
}

// Clicks the page's paper beside its title, where nothing reacts: the page takes the focus.
bool clickIntoThePage (juce::Rectangle<int> area) { return clickAt (area.getTopLeft() + juce::Point<int> (300, 30)); }

bool waitForMessageIn (juce::Component& editor)
{
    return processTree::waitFor ([&] { return showsTheEditorsOwnMessage (captureScreen (editorBounds (editor))); }, kSettleTimeoutMs);
}

// What the editor shows once it shows anything but its blank start: the page, or its own message.
const char* waitForPageOrMessageIn (juce::Component& editor)
{
    const char* shown = "nothing";
    processTree::waitFor (
        [&]
        {
            const auto screen = captureScreen (editorBounds (editor));
            shown = fractionOfColour (screen, kPaper, kPaperTolerance) > 0.3 ? "page shown"
                    : showsTheEditorsOwnMessage (screen)                  ? "message shown"
                                                                          : "nothing";
            return shown[0] != 'n';
        },
        kPageTimeoutMs);
    return shown;
}

// "pid state arguments" of each process, for a failure's message.
std::string describe (const std::vector<processTree::Process>& processes)
{
    juce::StringArray lines;
    for (const auto& process : processes)
        lines.add (juce::String (process.pid) + " " + juce::String::charToString ((juce::juce_wchar) process.state) + " "
                   + process.arguments.joinIntoString (" "));
    return lines.joinIntoString ("; ").toStdString();
}

// Starts this program again as a host that runs the one test `test`, with the environment's
// variables as `environment` ("NAME=value") sets them, through the command `launcher` if given;
// its standard output and error are collected.
bool startChildHost (juce::ChildProcess& host, const char* test, const juce::StringArray& environment,
                     const juce::StringArray& launcher = {})
{
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    juce::StringArray command (launcher);
    command.add ("env");
    command.addArray (environment);
    command.addArray ({ self.getFullPathName(), juce::String ("--gtest_filter=") + test });
    return host.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr);
}

// Waits for a child host to end, then reads what it wrote. (Read while it runs, its output can
// end early: a signal interrupts the read, and JUCE's reader takes that for the end.)
juce::String outputOnceEnded (juce::ChildProcess& host)
{
    host.waitForProcessToFinish (kPageTimeoutMs + 60000);
    return host.readAllProcessOutput();
}
} // namespace

class HostedEditor : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The web process inherits these: its caches and data go to folders this test can read.
        // The plug-in's preset folders, which the page's preset bar fills, go there too.
        profile = std::make_unique<ScopedTempFolder>();
        setenv ("HOME", profile->get().getChildFile ("home").getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_CACHE_HOME", profile->get().getChildFile ("cache").getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_DATA_HOME", profile->get().getChildFile ("data").getFullPathName().toRawUTF8(), 1);
        if (hasDisplay())
            endOnThePlugInsXErrors();
        // The one instance kept alive throughout: JUCE's VST3 hosting frees its run loop with the
        // last instance of a module while the plug-in still has handlers on it.
        keeper = instantiate();
    }

    static void TearDownTestSuite()
    {
        runOnMessageThread ([] { keeper.reset(); });
        profile.reset();
    }

    void SetUp() override
    {
        if (! hasDisplay())
            GTEST_SKIP() << "needs an X display (ctest runs this under xvfb-run)";
        ASSERT_NE (keeper, nullptr);
        instance = instantiate();
        ASSERT_NE (instance, nullptr);
    }

    void TearDown() override
    {
        closeEditor();
        runOnMessageThread ([this] { instance.reset(); });
    }

    void openEditor()
    {
        editor = showEditor (*instance);
        ASSERT_NE (editor, nullptr);
    }

    void closeEditor()
    {
        runOnMessageThread ([this] { editor.reset(); });
    }

    bool waitForPage() { return waitForPageIn (*editor); }

    // The folders of the web process's cache and data homes, as "cache/<name>" and "data/<name>".
    static juce::StringArray profileFolderNames()
    {
        juce::StringArray names;
        for (const char* kind : { "cache", "data" })
            for (const auto& entry :
                 juce::RangedDirectoryIterator (profile->get().getChildFile (kind), false, "*", juce::File::findDirectories))
                names.add (juce::String (kind) + "/" + entry.getFile().getFileName());
        names.sort (false);
        return names;
    }

    static inline std::unique_ptr<ScopedTempFolder> profile;
    static inline std::unique_ptr<juce::AudioPluginInstance> keeper;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

TEST_F (HostedEditor, OpensClosesAndOpensAgainWhileAudioRuns)
{
    AudioThread audio (*instance);
    juce::StringArray profileFolders[2];
    for (int opening = 0; opening < 2; ++opening)
    {
        SCOPED_TRACE (opening == 0 ? "first opening" : "second opening");
        openEditor();
        EXPECT_EQ (editorBounds (*editor).getWidth(), 1120);
        EXPECT_EQ (editorBounds (*editor).getHeight(), 780);
        ASSERT_TRUE (waitForPage());

        const auto web = webProcesses();
        ASSERT_EQ (web.size(), 1u);
        // The web process runs the plug-in's own helper, told who its host is, and reached
        // WebKitGTK through the bundle's shims, whatever development packages this machine has.
        // The host itself never loads WebKitGTK, GTK or libsoup: their threads would run in it,
        // and die with the module.
        EXPECT_EQ (web.front().arguments[1], juce::String (getpid()));
        EXPECT_EQ (web.front().arguments[2], kBundle.getChildFile ("Contents/x86_64-linux/Quillscan.so").getFullPathName());
        const auto shims = kBundle.getChildFile ("Contents/x86_64-linux/shims");
        for (const char* shim :
             { "libwebkit2gtk-4.1.so", "libjavascriptcoregtk-4.1.so", "libsoup-3.0.so", "libgtk-3.so", "libglib-2.0.so" })
            EXPECT_TRUE (processTree::mapsContain (web.front().pid, shims.getChildFile (shim).getFullPathName())) << shim;
        for (const char* library : { "libwebkit2gtk-4.1.so", "libjavascriptcoregtk-4.1.so", "libsoup-3.0.so", "libgtk-3.so" })
            EXPECT_FALSE (processTree::mapsContain (getpid(), library)) << library;

        if (opening == 0)
        {
            juce::Thread::sleep (500);
            EXPECT_TRUE (savePng (captureScreen (editorBounds (*editor)), kScreenshots.getChildFile ("host-editor.png")));
        }
        closeEditor();
        EXPECT_TRUE (processTree::waitFor ([] { return webProcesses().empty(); }, kSettleTimeoutMs));

        // WebKit names its profile folders after the program: the helper's fixed name, not the
        // temporary file's, so that the openings share one profile (and the page's local storage).
        EXPECT_TRUE (profile->get().getChildFile ("data/Quillscan_WebView").isDirectory());
        profileFolders[opening] = profileFolderNames();
    }
    EXPECT_GT (audio.blocks.load(), 0);
    EXPECT_EQ (profileFolders[1], profileFolders[0]);
}

TEST_F (HostedEditor, HostSurvivesTheWebProcessDyingAndReopensTheEditor)
{
    AudioThread audio (*instance);
    openEditor();
    ASSERT_TRUE (waitForPage());
    const auto web = webProcesses();
    ASSERT_EQ (web.size(), 1u);
    // What the host spends in a second and a half: measured alike while the web process lives, the
    // cost of whatever else the machine is doing is in both.
    const auto cpuSecondsOfASecondAndAHalf = []
    {
        const double before = processTree::cpuSeconds();
        juce::Thread::sleep (1500);
        return processTree::cpuSeconds() - before;
    };
    const double whileItLived = cpuSecondsOfASecondAndAHalf();

    // A write to the dead process's pipe must not raise SIGPIPE: hosts do not all ignore it.
    const auto previousHandler = std::signal (SIGPIPE, SIG_DFL);
    ASSERT_EQ (kill (web.front().pid, SIGKILL), 0);
    ASSERT_TRUE (processTree::waitFor ([&] { return ! processTree::isRunning (web.front().pid); }, kSettleTimeoutMs));

    // Once it has said so, the editor goes on ticking into a closed channel: no busy loop, no
    // signal, audio continues.
    EXPECT_TRUE (waitForMessageIn (*editor));
    const int blocksBefore = audio.blocks.load();
    EXPECT_LT (cpuSecondsOfASecondAndAHalf(), whileItLived + 0.45);
    EXPECT_GT (audio.blocks.load(), blocksBefore);

    closeEditor();
    openEditor();
    EXPECT_TRUE (waitForPage());
    EXPECT_EQ (webProcesses().size(), 1u);
    closeEditor();
    std::signal (SIGPIPE, previousHandler);
}

// A long session opens and closes the editor again and again, sometimes closing it before the
// page is there, sometimes once the user has clicked into it: nothing an opening creates
// (descriptors, processes) may stay behind, or the host runs out of descriptors.
TEST_F (HostedEditor, OpensAndClosesThirtyTimesWithoutLeaking)
{
    int descriptorsAfterFirst = 0;
    for (int opening = 0; opening < 30; ++opening)
    {
        SCOPED_TRACE ("opening " + std::to_string (opening + 1));
        openEditor();
        if (opening % 3 != 2)
        {
            ASSERT_TRUE (waitForPage());
        }
        if (opening % 3 == 1)
        {
            ASSERT_TRUE (clickIntoThePage (editorBounds (*editor)));
        }
        closeEditor();
        // A helper ends within milliseconds of its editor closing, and one that does not is
        // killed 2 s later; the rest of the limit is for a loaded machine.
        ASSERT_TRUE (processTree::waitFor ([] { return processTree::children (getpid()).empty(); }, 30000))
            << "left running: " << describe (processTree::children (getpid()));
        if (opening == 0)
            descriptorsAfterFirst = processTree::openDescriptorCount();
    }
    EXPECT_LE (processTree::openDescriptorCount(), descriptorsAfterFirst + 3);
}

// The editor focused by a click into its page, under a window manager, through long runs: a test
// suite of their own, with a time limit of their own.
using HostedEditorFocused = HostedEditor;
using HostedEditorWithoutWindowManager = HostedEditor;

// Hosts hide the plug-in's window when the user closes it and show it again when they reopen it
// (Ardour does). The window manager destroys the window's frame each time and makes a new one,
// while the focused page keeps telling the editor about the focus: the editor's requests about a
// frame that has just gone fail, and in a GTK or Qt host such an error ended the process.
TEST_F (HostedEditorFocused, KeepsThePageThroughTwoHundredHidingsAndShowings)
{
    if (! windowManagerIsRunning())
        GTEST_SKIP() << "needs a window manager (ctest runs one)";
    AudioThread audio (*instance);
    openEditor();
    ASSERT_TRUE (waitForPage());

    for (int cycle = 0; cycle < 200; ++cycle)
    {
        SCOPED_TRACE ("cycle " + std::to_string (cycle + 1));
        ASSERT_TRUE (clickIntoThePage (editorBounds (*editor)));
        // Closing and reopening at every pace: at once, and after the window manager has caught up.
        juce::Thread::sleep (cycle % 7 * 5);
        runOnMessageThread ([this] { editor->setVisible (false); });
        juce::Thread::sleep (cycle % 5 * 10);
        runOnMessageThread ([this] { editor->setVisible (true); });
        juce::Thread::sleep (30);
    }
    EXPECT_TRUE (waitForPage());
    EXPECT_EQ (webProcesses().size(), 1u);
}

// The web process can die with the editor open and focused (WebKit crashes, the system ends it for
// memory). The editor tears down the embedding of a window that no longer exists, says so in its
// own drawing, and the next opening starts a new web process.
TEST_F (HostedEditorFocused, SaysSoEachTimeItsWebProcessIsKilledAndOpensAgain)
{
    const auto previousHandler = std::signal (SIGPIPE, SIG_DFL);
    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round + 1));
        openEditor();
        ASSERT_TRUE (waitForPage());
        ASSERT_TRUE (clickIntoThePage (editorBounds (*editor)));
        const auto web = webProcesses();
        ASSERT_EQ (web.size(), 1u);

        juce::Thread::sleep (round % 4 * 50);
        ASSERT_EQ (kill (web.front().pid, SIGKILL), 0);
        EXPECT_TRUE (waitForMessageIn (*editor));
        closeEditor();
    }
    std::signal (SIGPIPE, previousHandler);
}

// Hosts that hide the editor's window when the user closes it (Ardour) show the same editor again
// when it is reopened: the plug-in sees neither, and no new editor, nor web process, comes of it.
// Once its web process has died, a click on the editor's message starts a new one, in every host,
// again and again, without the instance being lost.
TEST_F (HostedEditorFocused, ThePageComesBackWhenTheMessageIsClickedAfterItsWebProcessDied)
{
    if (! windowManagerIsRunning())
        GTEST_SKIP() << "needs a window manager (ctest runs one)";
    const auto previousHandler = std::signal (SIGPIPE, SIG_DFL);
    openEditor();
    ASSERT_TRUE (waitForPage());
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round + 1));
        const auto web = webProcesses();
        ASSERT_EQ (web.size(), 1u);
        ASSERT_TRUE (clickIntoThePage (editorBounds (*editor)));
        ASSERT_EQ (kill (web.front().pid, SIGKILL), 0);
        ASSERT_TRUE (waitForMessageIn (*editor));
        // Hidden and shown again, as the host does when the user closes and reopens it.
        runOnMessageThread ([this] { editor->setVisible (false); });
        juce::Thread::sleep (100);
        runOnMessageThread ([this] { editor->setVisible (true); });
        ASSERT_TRUE (waitForMessageIn (*editor));

        ASSERT_TRUE (clickIntoThePage (editorBounds (*editor)));
        EXPECT_TRUE (waitForPage());
        EXPECT_TRUE (processTree::waitFor (
            [&]
            {
                const auto now = webProcesses();
                return now.size() == 1 && now.front().pid != web.front().pid;
            },
            kSettleTimeoutMs))
            << describe (webProcesses());
    }
    std::signal (SIGPIPE, previousHandler);
}

// Without a window manager, JUCE asked for a window's state under an atom that does not exist.
// ctest runs this test alone, without a window manager, so that its opening is the process's first.
TEST_F (HostedEditorWithoutWindowManager, OpensAndIsFocused)
{
    if (windowManagerIsRunning())
        GTEST_SKIP() << "needs an X display without a window manager (ctest runs it so)";
    openEditor();
    ASSERT_TRUE (waitForPage());
    ASSERT_TRUE (clickIntoThePage (editorBounds (*editor)));
    juce::Thread::sleep (500);
    closeEditor();
    EXPECT_TRUE (processTree::waitFor ([] { return webProcesses().empty(); }, kSettleTimeoutMs));
}

// Something in the host installs an X error handler after the editor's, one that passes nothing
// on: the host's own, set late, or Xlib's default, which a library puts back when it lets go of
// its handler (GLFW does). The editor's errors must still never reach it: neither when the editor
// closes (without a window manager JUCE's requests fail there), nor after a reopening, when the
// web process dies.
void neverLetsAHandlerInstalledLaterSeeItsErrors (std::unique_ptr<juce::AudioProcessorEditor>& editor,
                                                  const std::function<void()>& openEditor)
{
    const auto previousHandler = std::signal (SIGPIPE, SIG_DFL);
    openEditor();
    ASSERT_TRUE (waitForPageIn (*editor));
    // From here on the host ends on any X error but those of its own JUCE.
    runOnMessageThread (endTheProcessOnXErrorsOfOtherConnections);
    runOnMessageThread ([&] { editor.reset(); });
    juce::Thread::sleep (1500);

    openEditor();
    ASSERT_TRUE (waitForPageIn (*editor));
    ASSERT_TRUE (clickIntoThePage (editorBounds (*editor)));
    const auto web = webProcesses();
    ASSERT_EQ (web.size(), 1u);
    ASSERT_EQ (kill (web.front().pid, SIGKILL), 0);
    EXPECT_TRUE (waitForMessageIn (*editor));
    runOnMessageThread ([&] { editor.reset(); });
    juce::Thread::sleep (1500);
    std::signal (SIGPIPE, previousHandler);
}

// Some hosts set an X error handler of their own around each call into the plug-in (GTK's error
// traps do) and put back the one it replaced right after. Once the editor has closed, the host's
// permanent handler is on top again, and the temporary one, which may write into what existed
// only during its call, never sees another error.
TEST_F (HostedEditorFocused, AHandlerTheHostSetsAroundItsCallsIsGoneOnceTheEditorHasClosed)
{
    // The host's permanent handler, which ends the host on the plug-in's errors.
    runOnMessageThread (endTheProcessOnXErrorsOfOtherConnections);
    auto* const permanent = currentXErrorHandler();

    const auto aroundIt = [] (bool wrapped, const std::function<void()>& call)
    {
        if (wrapped)
            withATemporaryXErrorHandler (call);
        else
            call();
    };
    const struct Case
    {
        const char* what;
        bool aroundOpening, aroundClosing;
    } cases[] = {
        { "around removed()", false, true },
        { "around createView() and attached()", true, false },
        { "around both", true, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        aroundIt (c.aroundOpening, [this] { openEditor(); });
        ASSERT_TRUE (waitForPage());
        ASSERT_TRUE (clickIntoThePage (editorBounds (*editor)));
        aroundIt (c.aroundClosing, [this] { closeEditor(); });
        EXPECT_TRUE (processTree::waitFor ([&] { return currentXErrorHandler() == permanent; }, kSettleTimeoutMs));

        const int temporaryBefore = errorsThatReached (XErrorHandlerStandIn::hostsTemporary);
        runOnMessageThread (raiseAnXErrorOnJucesConnection); // an error of the host's own
        EXPECT_EQ (errorsThatReached (XErrorHandlerStandIn::hostsTemporary), temporaryBefore);
    }
}

TEST_F (HostedEditorFocused, NeverLetsAHandlerInstalledLaterSeeItsErrors)
{
    neverLetsAHandlerInstalledLaterSeeItsErrors (editor, [this] { openEditor(); });
}

TEST_F (HostedEditorWithoutWindowManager, NeverLetsAHandlerInstalledLaterSeeItsErrors)
{
    if (windowManagerIsRunning())
        GTEST_SKIP() << "needs an X display without a window manager (ctest runs it so)";
    neverLetsAHandlerInstalledLaterSeeItsErrors (editor, [this] { openEditor(); });
}

// A web process that stops reading (stopped here; in life swapped out, or stuck in a driver)
// while notes play must not freeze the host's interface with it.
TEST_F (HostedEditor, AStoppedWebProcessNeverHoldsUpTheMessageThread)
{
    AudioThread audio (*instance);
    openEditor();
    ASSERT_TRUE (waitForPage());
    const auto web = webProcesses();
    ASSERT_EQ (web.size(), 1u);

    // The host's message thread asked to answer again and again, as its interface would be, while
    // the editor's tick sends the page its display events: first while the web process reads (how
    // long the answers take on this machine now), then while it is stopped. A fixed number of
    // asks, not a fixed time, so that a loaded machine only takes longer.
    constexpr int kAsks = 60;
    const auto whileItReads = askTheMessageThread (kAsks, 50);
    ASSERT_TRUE (whileItReads.allAnswered);
    ASSERT_EQ (kill (web.front().pid, SIGSTOP), 0);
    const auto whileStopped = askTheMessageThread (kAsks, 50);
    ASSERT_EQ (kill (web.front().pid, SIGCONT), 0);
    // A thread that waits for the web process stays held up until it runs again. One that waited
    // a while whenever the socket was full would answer many asks late, which the time three
    // answers in four stay within shows, compared with the same while it read, and a few answers
    // delayed by a loaded machine do not.
    EXPECT_TRUE (whileStopped.allAnswered) << "held up after " << whileStopped.milliseconds.size() << " asks";
    EXPECT_LT (whileStopped.mostWithin(), whileItReads.mostWithin() + 50.0) << "while it read: " << whileItReads.mostWithin() << " ms";
    EXPECT_TRUE (waitForPage());
}

// WebKit's web-content process can die (the out-of-memory killer, a crash in WebKit): the page
// comes back by itself, in a new one, without the editor being opened again.
TEST_F (HostedEditor, ThePageComesBackWhenWebKitsProcessDies)
{
    openEditor();
    ASSERT_TRUE (waitForPage());
    const auto web = webProcesses();
    ASSERT_EQ (web.size(), 1u);
    // The page may be on the screen a moment before WebKit's own process shows among the helper's
    // children (the last opening's pixels are where this one's window is).
    std::vector<processTree::Process> content;
    ASSERT_TRUE (processTree::waitFor (
        [&]
        {
            content = processTree::childrenRunning (web.front().pid, "WebKitWebProcess");
            return content.size() == 1;
        },
        kPageTimeoutMs));

    ASSERT_EQ (kill (content.front().pid, SIGKILL), 0);
    EXPECT_TRUE (processTree::waitFor (
        [&]
        {
            const auto now = processTree::childrenRunning (web.front().pid, "WebKitWebProcess");
            return now.size() == 1 && now.front().pid != content.front().pid;
        },
        30000));
    EXPECT_TRUE (waitForPage());
    EXPECT_TRUE (processTree::isRunning (web.front().pid));
}

// Run in a child process by the next test: a host that opens the editor, writes its web
// process's id to the file the variable names, and waits to be killed.
TEST_F (HostedEditor, ChildHostOpensTheEditorUntilKilled)
{
    const auto* report = std::getenv (kHostChildVariable);
    if (report == nullptr)
        GTEST_SKIP() << "run by HostDyingEndsTheWebProcess";
    openEditor();
    ASSERT_TRUE (waitForPage());
    const auto web = webProcesses();
    ASSERT_EQ (web.size(), 1u);
    ASSERT_TRUE (juce::File (report).replaceWithText (juce::String (web.front().pid)));
    juce::Thread::sleep (60000);
}

TEST (HostedEditorLifetime, HostDyingEndsTheWebProcess)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs an X display (ctest runs this under xvfb-run)";
    if (std::getenv (kHostChildVariable) != nullptr)
        GTEST_SKIP();

    // Orphans of the killed host become this process's children, so that their end can be seen.
    ASSERT_EQ (prctl (PR_SET_CHILD_SUBREAPER, 1), 0);
    ScopedTempFolder folder;
    const auto report = folder.get().getChildFile ("web-process");
    const auto temporary = folder.get().getChildFile ("tmp");
    ASSERT_TRUE (temporary.createDirectory());
    juce::ChildProcess host;
    ASSERT_TRUE (startChildHost (
        host, "HostedEditor.ChildHostOpensTheEditorUntilKilled",
        { juce::String (kHostChildVariable) + "=" + report.getFullPathName(), "TMPDIR=" + temporary.getFullPathName() }));

    pid_t webProcess = 0;
    processTree::waitFor (
        [&]
        {
            webProcess = (pid_t) report.loadFileAsString().getIntValue();
            return webProcess > 0 || ! host.isRunning();
        },
        kPageTimeoutMs + 30000);
    ASSERT_GT (webProcess, 0);
    ASSERT_TRUE (processTree::isRunning (webProcess));

    ASSERT_TRUE (host.kill());
    EXPECT_TRUE (processTree::waitFor ([&] { return ! processTree::isRunning (webProcess); }, kSettleTimeoutMs));
    // No program is left in the temporary folder (the killed host's own test folder is): the web
    // process ran from memory.
    for (const auto& file : temporary.findChildFiles (juce::File::findFiles, true))
        EXPECT_NE (access (file.getFullPathName().toRawUTF8(), X_OK), 0) << file.getFullPathName();
    int status = 0;
    while (waitpid (-1, &status, WNOHANG) > 0)
    {
    }
}

// A descriptor of the host's own on its message loop, opened before the plug-in's so that the
// loop serves it first when both are ready in one turn, as a DAW's message that deletes an
// instance can be served just before the plug-in's own waiting messages.
class HostDescriptor
{
public:
    HostDescriptor()
    {
        EXPECT_EQ (pipe (ends), 0);
        runOnMessageThread (
            [this]
            {
                juce::LinuxEventLoop::registerFdCallback (ends[0],
                                                          [this] (int descriptor)
                                                          {
                                                              char byte = 0;
                                                              EXPECT_EQ (read (descriptor, &byte, 1), 1);
                                                              work();
                                                          });
            });
    }

    ~HostDescriptor()
    {
        runOnMessageThread ([this] { juce::LinuxEventLoop::unregisterFdCallback (ends[0]); });
        close (ends[0]);
        close (ends[1]);
    }

    // Runs `work` on the message thread from this descriptor, in the same turn of the loop as the
    // plug-in's messages: the thread is held long enough for the plug-in's editor timer to queue
    // one, then this descriptor is made ready too.
    void runInOneTurnWithThePlugInsMessages (std::function<void()> toRun)
    {
        juce::WaitableEvent done;
        work = [&]
        {
            toRun();
            done.signal();
        };
        runOnMessageThread (
            [this]
            {
                juce::Thread::sleep (100);
                EXPECT_EQ (write (ends[1], "x", 1), 1);
            });
        done.wait();
    }

private:
    int ends[2] {};
    std::function<void()> work;
};

// Run in a child process by the next test: a host with one instance of the plug-in, which it
// deletes, editor open and focused, the given number of milliseconds after the page has loaded,
// then lives on.
TEST (HostedEditorChild, DeletesItsOnlyInstanceSoonAfterOpening)
{
    const auto* delay = std::getenv (kDeleteAfterVariable);
    if (delay == nullptr)
        GTEST_SKIP() << "run by DeletingTheOnlyInstanceSoonAfterOpeningLeavesTheHostRunning";

    endOnThePlugInsXErrors();
    HostDescriptor hostDescriptor;
    auto instance = instantiate();
    ASSERT_NE (instance, nullptr);
    auto editor = showEditor (*instance);
    ASSERT_NE (editor, nullptr);
    ASSERT_TRUE (waitForPageIn (*editor));
    ASSERT_TRUE (clickIntoThePage (editorBounds (*editor)));
    juce::Thread::sleep (juce::String (delay).getIntValue());
    // As a DAW deletes an instance whose editor is open: the view goes, then the instance, in the
    // same turn of the message loop as the plug-in's own waiting messages.
    hostDescriptor.runInOneTurnWithThePlugInsMessages (
        [&]
        {
            editor.reset();
            instance.reset();
        });
    juce::Thread::sleep (10000);
    std::cout << "alive" << std::endl;
}

// A user adds the instrument, looks at it and deletes it: the host goes on. (WebKit loaded in
// the host started a thread there, and the module's shutdown unloaded WebKit under it; and the
// test's own host, JUCE's, crashed when the plug-in had messages waiting as its last instance
// went, until cmake/FixJuceVst3HostRunLoop.cmake.)
TEST (HostedEditorLifetime, DeletingTheOnlyInstanceSoonAfterOpeningLeavesTheHostRunning)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs an X display (ctest runs this under xvfb-run)";
    if (std::getenv (kDeleteAfterVariable) != nullptr)
        GTEST_SKIP();

    const int delaysMs[] = { 0, 2000, 5000 };
    juce::ChildProcess hosts[3];
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE (startChildHost (hosts[i], "HostedEditorChild.DeletesItsOnlyInstanceSoonAfterOpening",
                                     { juce::String (kDeleteAfterVariable) + "=" + juce::String (delaysMs[i]) }));
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE ("deleted " + std::to_string (delaysMs[i]) + " ms after the page loaded");
        const auto output = outputOnceEnded (hosts[i]);
        EXPECT_TRUE (output.contains ("alive")) << output;
        EXPECT_EQ (hosts[i].getExitCode(), 0u) << output;
    }
}

// Forks of this process: JUCE starts its child processes with fork (the plug-in's helper starts
// without one).
std::atomic<int> forksOfThisProcess { 0 };

// Whether this process has run a settings program (gsettings) since the watch was made: running a
// program opens its file, and this process forked meanwhile. Other processes on the machine open
// the file too (a desktop session; Chromium, started by the page's tests beside this one, runs it
// as it starts).
class SettingsProgramWatch
{
public:
    static constexpr const char* kProgram = "/usr/bin/gsettings";

    SettingsProgramWatch() : watcher (inotify_init1 (IN_NONBLOCK | IN_CLOEXEC))
    {
        static std::once_flag once;
        std::call_once (once, [] { pthread_atfork ([] { forksOfThisProcess.fetch_add (1); }, nullptr, nullptr); });
        forksBefore = forksOfThisProcess.load();
        if (watcher >= 0 && inotify_add_watch (watcher, kProgram, IN_OPEN) < 0)
            close (std::exchange (watcher, -1));
    }
    ~SettingsProgramWatch()
    {
        if (watcher >= 0)
            close (watcher);
    }
    SettingsProgramWatch (const SettingsProgramWatch&) = delete;
    SettingsProgramWatch& operator= (const SettingsProgramWatch&) = delete;

    bool sawItRun() const
    {
        char events[4096];
        return forksOfThisProcess.load() > forksBefore && watcher >= 0 && read (watcher, events, sizeof events) > 0;
    }

private:
    int watcher;
    int forksBefore = 0;
};

// Run in a child process by the next tests: a fresh host, with output still in its buffer and an
// exit handler, that opens the editor once and closes it, and says whether the plug-in ran a
// settings program meanwhile.
TEST (HostedEditorChild, OpensTheEditorOnce)
{
    const auto* report = std::getenv (kOpenOnceReportVariable);
    if (report == nullptr)
        GTEST_SKIP() << "run by the HostedEditorLifetime tests";

    static juce::File exitReport;
    exitReport = juce::File (report);
    std::atexit ([] { exitReport.appendText ("exit handler\n", false, false, "\n"); });
    std::fputs ("buffered once\n", stdout); // a pipe: fully buffered, still in the buffer as the helper starts

    endOnThePlugInsXErrors();
    // A host sets up its own desktop before it shows any plug-in's window: what its JUCE runs for
    // that is no doing of the plug-in's.
    runOnMessageThread ([] { juce::Desktop::getInstance(); });
    const SettingsProgramWatch settingsProgram;

    auto instance = instantiate();
    ASSERT_NE (instance, nullptr);
    auto editor = showEditor (*instance);
    ASSERT_NE (editor, nullptr);
    const juce::String shown = waitForPageOrMessageIn (*editor);
    exitReport.appendText (shown + "\n", false, false, "\n");
    if (shown == "message shown")
        savePng (captureScreen (editorBounds (*editor)), kScreenshots.getChildFile ("host-editor-could-not-start.png"));
    runOnMessageThread (
        [&]
        {
            editor.reset();
            instance.reset();
        });
    if (settingsProgram.sawItRun())
        exitReport.appendText ("ran a settings program\n", false, false, "\n");
}

// A temporary folder mounted noexec is common on hardened machines. JUCE ran the web view from a
// file written there: the start failed, and the forked copy of the host ran its exit handlers and
// wrote out its buffered output a second time.
TEST (HostedEditorLifetime, ANoexecTemporaryFolderNeitherStopsTheEditorNorRunsTheHostsExitHandlersTwice)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs an X display (ctest runs this under xvfb-run)";
    if (std::getenv (kOpenOnceReportVariable) != nullptr)
        GTEST_SKIP();

    ScopedTempFolder folder;
    const auto temporary = folder.get().getChildFile ("noexec");
    ASSERT_TRUE (temporary.createDirectory());
    if (mount ("tmpfs", temporary.getFullPathName().toRawUTF8(), "tmpfs", MS_NOEXEC | MS_NOSUID | MS_NODEV, "size=16m") != 0)
        GTEST_SKIP() << "mounting a noexec folder needs root";
    const juce::ScopeGuard unmount { [&] { umount2 (temporary.getFullPathName().toRawUTF8(), MNT_DETACH); } };

    const auto report = folder.get().getChildFile ("report");
    juce::ChildProcess host;
    ASSERT_TRUE (startChildHost (
        host, "HostedEditorChild.OpensTheEditorOnce",
        { juce::String (kOpenOnceReportVariable) + "=" + report.getFullPathName(), "TMPDIR=" + temporary.getFullPathName() }));
    const auto output = outputOnceEnded (host);
    const auto lines = juce::StringArray::fromLines (output);

    EXPECT_EQ (report.loadFileAsString(), "page shown\nexit handler\n") << output;
    EXPECT_EQ (std::count (lines.begin(), lines.end(), juce::String ("buffered once")), 1) << output;
    EXPECT_EQ (host.getExitCode(), 0u) << output;
}

// At the first opening JUCE's desktop asked whether the theme was dark, and worked out the scale of
// each display, which a plug-in throws away. With no XSETTINGS manager to answer (a bare window
// manager, as here) it ran dconf and gsettings for them: forks of the host and waits on its
// message thread, for answers nobody used.
TEST (HostedEditorLifetime, AFreshHostsFirstOpeningRunsNoSettingsProgram)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs an X display (ctest runs this under xvfb-run)";
    if (std::getenv (kOpenOnceReportVariable) != nullptr)
        GTEST_SKIP();
    if (access (SettingsProgramWatch::kProgram, X_OK) != 0)
        GTEST_SKIP() << "no gsettings on this machine";

    ScopedTempFolder folder;
    const auto report = folder.get().getChildFile ("report");
    juce::ChildProcess host;
    ASSERT_TRUE (startChildHost (host, "HostedEditorChild.OpensTheEditorOnce",
                                 { juce::String (kOpenOnceReportVariable) + "=" + report.getFullPathName() }));
    const auto output = outputOnceEnded (host);
    EXPECT_TRUE (report.loadFileAsString().startsWith ("page shown")) << output;
    EXPECT_FALSE (report.loadFileAsString().contains ("ran a settings program")) << output;
}

// Hosts run where starting the helper meets the unusual: as a container's first process, whose id
// (1) is also an orphan's parent's, and on systems that run no program from memory
// (vm.memfd_noexec = 2). The page shows all the same. Each host runs in a process namespace of its
// own, which needs root (CI runs as root).
TEST (HostedEditorLifetime, ThePageShowsInAHostThatIsProcessOneAndWhereNoProgramRunsFromMemory)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs an X display (ctest runs this under xvfb-run)";
    if (std::getenv (kOpenOnceReportVariable) != nullptr)
        GTEST_SKIP();
    const juce::StringArray namespaceOfItsOwn { "unshare", "--pid", "--fork", "--mount-proc" };
    if (geteuid() != 0 || std::system ("unshare --pid --fork --mount-proc true > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs root, for a process namespace of its own";

    auto noProgramFromMemory = namespaceOfItsOwn;
    noProgramFromMemory.addArray ({ "sh", "-c", "echo 2 > /proc/sys/vm/memfd_noexec && \"$@\"", "sh" });
    const struct Case
    {
        const char* what;
        juce::StringArray launcher;
    } cases[] = {
        { "the host is process 1", namespaceOfItsOwn },
        { "no program runs from memory", noProgramFromMemory },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ScopedTempFolder folder;
        const auto report = folder.get().getChildFile ("report");
        juce::ChildProcess host;
        ASSERT_TRUE (startChildHost (host, "HostedEditorChild.OpensTheEditorOnce",
                                     { juce::String (kOpenOnceReportVariable) + "=" + report.getFullPathName() }, c.launcher));
        const auto output = outputOnceEnded (host);
        EXPECT_TRUE (report.loadFileAsString().startsWith ("page shown")) << output;
    }
}

// A bundle whose helper lost its execute permission (unpacked from an archive that does not keep
// it) on a system that runs no program from memory: the editor cannot start its interface, and
// says why, with the error's number, on the screen and in the log, instead of blaming a missing
// WebKitGTK.
TEST (HostedEditorLifetime, AHelperThatCannotRunIsNamedWithItsError)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs an X display (ctest runs this under xvfb-run)";
    if (std::getenv (kOpenOnceReportVariable) != nullptr)
        GTEST_SKIP();
    if (geteuid() != 0 || std::system ("unshare --pid --fork --mount-proc true > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs root, for a process namespace of its own";

    ScopedTempFolder folder;
    const auto bundle = folder.get().getChildFile (kBundle.getFileName());
    ASSERT_TRUE (kBundle.copyDirectoryTo (bundle));
    const auto helper = bundle.getChildFile ("Contents/x86_64-linux/Quillscan_WebView");
    ASSERT_TRUE (helper.existsAsFile());
    ASSERT_EQ (chmod (helper.getFullPathName().toRawUTF8(), 0644), 0);

    const auto report = folder.get().getChildFile ("report");
    juce::ChildProcess host;
    ASSERT_TRUE (startChildHost (host, "HostedEditorChild.OpensTheEditorOnce",
                                 { juce::String (kOpenOnceReportVariable) + "=" + report.getFullPathName(),
                                   juce::String (kBundleVariable) + "=" + bundle.getFullPathName() },
                                 { "unshare", "--pid", "--fork", "--mount-proc", "sh", "-c",
                                   "echo 2 > /proc/sys/vm/memfd_noexec && \"$@\"", "sh" }));
    const auto output = outputOnceEnded (host);
    EXPECT_TRUE (report.loadFileAsString().startsWith ("message shown")) << output;
    EXPECT_TRUE (output.contains ("[Editor] The editor's interface could not start: its helper program could not be run ("
                                  + juce::String (std::strerror (EACCES)) + ", error " + juce::String (EACCES) + ")"))
        << output;
}

namespace
{
const char* const kRunLoopOnlyInFrameVariable = "QUILLSCAN_TEST_HOST_RUN_LOOP_ONLY_IN_FRAME"; // read by the host's JUCE
const char* const kCloseReportVariable = "QUILLSCAN_EDITOR_HOST_CLOSE_REPORT";
const char* const kStopHelperVariable = "QUILLSCAN_EDITOR_HOST_STOP_HELPER";
const char* const kOutOfDescriptorsVariable = "QUILLSCAN_EDITOR_HOST_OUT_OF_DESCRIPTORS";
} // namespace

// Run in a child process by the next test: a host that lends its run loop only through the
// editor's frame opens the editor, stops its web process if asked, closes the editor (and runs out
// of descriptors for a while if asked) and keeps the instance. It says whether the web process was reaped: no child of the
// host's, nor a zombie, is left under its id.
TEST (HostedEditorChild, ClosesTheEditorAndKeepsTheInstance)
{
    const auto* report = std::getenv (kCloseReportVariable);
    if (report == nullptr)
        GTEST_SKIP() << "run by AClosedEditorsWebProcessEndsInAHostThatLendsItsRunLoopOnlyThroughTheFrame";
    const juce::File reportFile (report);

    endOnThePlugInsXErrors();
    auto instance = instantiate();
    ASSERT_NE (instance, nullptr);
    auto editor = showEditor (*instance);
    ASSERT_NE (editor, nullptr);
    ASSERT_TRUE (waitForPageIn (*editor));
    reportFile.appendText ("page shown\n", false, false, "\n");
    const auto web = webProcesses();
    ASSERT_EQ (web.size(), 1u);
    const auto helper = web.front().pid;
    std::vector<processTree::Process> webKit;
    ASSERT_TRUE (processTree::waitFor (
        [&]
        {
            webKit = processTree::childrenRunning (helper, "WebKitWebProcess");
            return webKit.size() == 1;
        },
        kPageTimeoutMs));
    if (std::getenv (kStopHelperVariable) != nullptr)
    {
        ASSERT_EQ (kill (helper, SIGSTOP), 0);
    }

    runOnMessageThread ([&] { editor.reset(); });
    if (std::getenv (kOutOfDescriptorsVariable) != nullptr)
    {
        // The host has no descriptor to spare for longer than the grace period: without pidfds,
        // the plug-in cannot read /proc to prove the web process's id meanwhile.
        rlimit limit {};
        ASSERT_EQ (getrlimit (RLIMIT_NOFILE, &limit), 0);
        rlimit none = limit;
        none.rlim_cur = 0;
        ASSERT_EQ (setrlimit (RLIMIT_NOFILE, &none), 0);
        std::this_thread::sleep_for (std::chrono::seconds (3));
        ASSERT_EQ (setrlimit (RLIMIT_NOFILE, &limit), 0);
    }
    // A stopped one is killed after a grace of two seconds: this waits much longer, for a loaded machine.
    if (processTree::waitFor ([&] { return processTree::read (helper).parent != getpid(); }, 30000))
        reportFile.appendText ("web process reaped\n", false, false, "\n");
    else
    {
        reportFile.appendText (juce::String ("web process left in state ") + processTree::read (helper).state + "\n", false,
                               false, "\n");
        kill (helper, SIGKILL); // left, it would hold this host's output open for the test that reads it
    }
    // WebKit's page process, the helper's child, ends with it.
    const auto webKitRuns = [&]
    {
        const auto now = processTree::read (webKit.front().pid);
        return processTree::isRunning (now.pid) && now.arguments == webKit.front().arguments;
    };
    if (processTree::waitFor ([&] { return ! webKitRuns(); }, 30000))
        reportFile.appendText ("WebKit's process ended\n", false, false, "\n");
    runOnMessageThread ([&] { instance.reset(); });
}

// Hosts may lend the plug-in their run loop only through the editor's frame: once the last editor
// has closed, nothing runs the plug-in's messages until the next opening. The closed editor's web
// process is reaped all the same when it ends, and when it does not end (stopped here; in life stuck
// in a driver) it is killed after a grace period and reaped: neither a zombie nor a stopped web
// process with its WebKit (hundreds of megabytes) stays behind. Also without pidfds, in a host
// that has no descriptor to spare (to read /proc with) until after the grace period.
TEST (HostedEditorLifetime, AClosedEditorsWebProcessEndsInAHostThatLendsItsRunLoopOnlyThroughTheFrame)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs an X display (ctest runs this under xvfb-run)";
    if (std::getenv (kCloseReportVariable) != nullptr)
        GTEST_SKIP();

    const struct Case
    {
        const char* what;
        bool stopped;
        bool withoutPidFdsAndOutOfDescriptors; // for three seconds after the closing
    } cases[] = {
        { "the web process ends by itself", false, false },
        { "the web process is stopped", true, false },
        { "the web process is stopped, without pidfds, the host out of descriptors", true, true },
    };
    constexpr int kHosts = (int) std::size (cases);
    ScopedTempFolder folder;
    juce::ChildProcess hosts[kHosts];
    for (int i = 0; i < kHosts; ++i)
    {
        juce::StringArray environment { juce::String (kRunLoopOnlyInFrameVariable) + "=1",
                                        juce::String (kCloseReportVariable) + "="
                                            + folder.get().getChildFile ("report" + juce::String (i)).getFullPathName() };
        if (cases[i].stopped)
            environment.add (juce::String (kStopHelperVariable) + "=1");
        const auto start = [&]
        { ASSERT_TRUE (startChildHost (hosts[i], "HostedEditorChild.ClosesTheEditorAndKeepsTheInstance", environment)); };
        if (! cases[i].withoutPidFdsAndOutOfDescriptors)
        {
            start();
            continue;
        }
        // Started from a thread where the kernel refuses pidfds, as kernels before 5.3 do: the
        // whole host inherits the refusal.
        environment.add (juce::String (kOutOfDescriptorsVariable) + "=1");
        ASSERT_TRUE (runWithSystemCallsRefused ({ { SYS_pidfd_open, ENOSYS } }, start))
            << "this kernel cannot refuse system calls to a thread (seccomp)";
    }
    for (int i = 0; i < kHosts; ++i)
    {
        SCOPED_TRACE (cases[i].what);
        const auto output = outputOnceEnded (hosts[i]);
        EXPECT_EQ (folder.get().getChildFile ("report" + juce::String (i)).loadFileAsString(),
                   "page shown\nweb process reaped\nWebKit's process ended\n")
            << output;
        EXPECT_EQ (hosts[i].getExitCode(), 0u) << output;
    }
}

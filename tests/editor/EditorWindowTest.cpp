// The editor in a real window with its real web view, under Xvfb: the page is served by the
// resource provider, relays, native functions and events cross the channel to the web process
// and back with non-ASCII text intact, long messages arrive whole through signals, the web
// process starts only once the editor is shown, and the web process stopping (while every
// parameter is automated too), dying (also in the middle of a message to it) or failing to start
// neither takes the editor down, nor holds up the message thread, nor leaves it blank or
// spinning. Also opens the Standalone app itself, started by its bare name. Screenshots are saved
// under build/screenshots for a person to look at.
//
// ctest starts this binary under `xvfb-run -a`; run by hand without a display, it skips.

#include "editor/EditorWindowFixture.h"
#include "support/ScopedTempFolder.h"
#include "support/ScreenCapture.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

using namespace editorWindow;

namespace
{
const char* const kWebChildArgument = "--juce-gtkwebkitfork-child";
const juce::String kNonAscii = utf8 ("Pr\xc3\xa9r\xc3\xa9glage \xe2\x86\x92 \xe4\xb8\xad\xe6\x96\x87");

// The web view's helper: this test program started again as the page's process.
pid_t onlyHelper()
{
    const auto helpers = processTree::childrenWithArgument (getpid(), kWebChildArgument);
    return helpers.size() == 1 ? helpers.front().pid : 0;
}

// SIGPIPE ends the process for the scope, as in a host that, unlike this test program, does not
// ignore it: a write into a dead web process's pipe that raised it would end the test.
class SigpipeEndsTheProcess
{
public:
    SigpipeEndsTheProcess() : previous (std::signal (SIGPIPE, SIG_DFL)) {}
    ~SigpipeEndsTheProcess() { std::signal (SIGPIPE, previous); }
    SigpipeEndsTheProcess (const SigpipeEndsTheProcess&) = delete;
    SigpipeEndsTheProcess& operator= (const SigpipeEndsTheProcess&) = delete;

private:
    void (*previous) (int);
};
} // namespace

using EditorWindow = EditorWindowFixture;

TEST_F (EditorWindow, ShowsThePageWithItsRelaysAtAFixedSize)
{
    ASSERT_TRUE (waitForPageReady());
    runOnMessageThread (
        [this]
        {
            EXPECT_EQ (editor->getWidth(), 1120);
            EXPECT_EQ (editor->getHeight(), 780);
            EXPECT_FALSE (editor->isResizable());
            EXPECT_EQ (editor->getWebView()->getBounds(), editor->getLocalBounds());
        });

    // The page found one relay per parameter, of the kind its controls look it up by.
    const auto namesOf = [this] (const char* kind)
    {
        juce::StringArray names;
        const auto list = evaluate (juce::String ("window.__JUCE__.initialisationData.") + kind);
        if (const auto* array = list.getArray())
            for (const auto& name : *array)
                names.add (name.toString());
        names.sort (false);
        return names;
    };
    EXPECT_EQ (namesOf ("__juce__comboBoxes"),
               juce::StringArray ({ "bank", "bit_depth", "lfo_div", "lfo_shape", "lfo_sync", "voice_mode" }));
    EXPECT_EQ (namesOf ("__juce__toggles"), juce::StringArray ({ "bandlimit", "interp" }));
    EXPECT_EQ (namesOf ("__juce__sliders").size(), 13);

    // The bank relay's choices carry an arrow: text from the plug-in reaches the page intact.
    EXPECT_EQ (evaluate ("document.getElementById('combo-bank').selectedOptions[0].textContent").toString(),
               utf8 ("Sine \xe2\x86\x92 Saw"));

    const auto screen = waitForThePageOnScreen();
    EXPECT_TRUE (savePng (screen, kScreenshots.getChildFile ("editor.png")));
    EXPECT_GT (fractionOfColour (screen, kPaper, kPaperTolerance), 0.3);
    EXPECT_GT (countColours (screen), 20);
}

TEST_F (EditorWindow, NonAsciiTextRoundTripsThroughNativeFunctionsEventsAndScripts)
{
    ASSERT_TRUE (waitForPageReady());

    recordEvents();

    // Page to plug-in: the dropped file's name arrives in the processor as the page wrote it.
    const auto answer = callNative ("importDroppedAudio", { kNonAscii + ".wav", "AAAA" });
    ASSERT_TRUE (waitForPage (answer));
    EXPECT_TRUE ((bool) evaluate (answer + ".value"));
    EXPECT_EQ (processor->getImportStatus().filename, kNonAscii + ".wav");

    // Plug-in to page: the import fails (three zero bytes are no audio), and the editor's tick
    // tells the page under the same name.
    ASSERT_TRUE (waitForPage ("window.quillscanEvents.importStatus && window.quillscanEvents.importStatus.state === 'error'"));
    EXPECT_EQ (evaluate ("window.quillscanEvents.importStatus.filename").toString(), kNonAscii + ".wav");
    EXPECT_EQ (evaluate ("window.quillscanEvents.importStatus.error").toString(), "unreadable");

    // The page's handshake brings the bank and preset state at once and the cycle on the next tick.
    ASSERT_TRUE (waitForPage (callNative ("uiReady", {})));
    EXPECT_TRUE (waitForPage ("window.quillscanEvents.bankUpdate && window.quillscanEvents.bankUpdate.numFrames === 32"));
    EXPECT_EQ (evaluate ("window.quillscanEvents.presetState.name").toString(), "Init - Additive Build");
    EXPECT_TRUE (waitForPage ("window.quillscanEvents.cycleUpdate && window.quillscanEvents.cycleUpdate.cycle.length === 256"));

    // A script with non-ASCII text, and its non-ASCII result.
    EXPECT_EQ (evaluate ("'" + kNonAscii + "' + ' \\u2713'").toString(), kNonAscii + utf8 (" \xe2\x9c\x93"));
}

TEST_F (EditorWindow, SurvivesItsWebProcessDyingAndOpensAgain)
{
    ASSERT_TRUE (waitForPageReady());
    const auto children = processTree::childrenWithArgument (getpid(), kWebChildArgument);
    ASSERT_EQ (children.size(), 1u);

    const double whileItLived = cpuSecondsOfASecondOfEvents();
    const SigpipeEndsTheProcess sigpipe;
    ASSERT_EQ (kill (children.front().pid, SIGKILL), 0);
    ASSERT_TRUE (processTree::waitFor ([&] { return ! processTree::isRunning (children.front().pid); }, kSettleTimeoutMs));

    // Once it has said so, the editor keeps ticking and sending to a channel nobody reads: no
    // spinning, no signal.
    EXPECT_TRUE (processTree::waitFor ([] { return showsTheEditorsOwnMessage (captureScreen ({ 0, 0, 1120, 780 })); }, kSettleTimeoutMs));
    EXPECT_LT (cpuSecondsOfASecondOfEvents(), whileItLived + 0.3);

    closeEditor();
    openEditor();
    EXPECT_TRUE (waitForPageReady());
    EXPECT_EQ (processTree::childrenWithArgument (getpid(), kWebChildArgument).size(), 1u);
}

// A helper that stops reading (stopped here; in life swapped out or stuck in a driver) costs the
// page its animation while it is stopped, never the host its message thread. The display events
// it missed are replaced by the newest, and everything else arrives in order.
TEST_F (EditorWindow, AStoppedHelperNeverHoldsUpTheMessageThread)
{
    ASSERT_TRUE (waitForPageReady());
    recordEvents();
    const auto helper = onlyHelper();
    ASSERT_GT (helper, 0);

    // Rounds of messages, each followed by an ask that the message thread answer: in all more
    // than any socket holds (about 2 MiB of state messages, none of which may be dropped) and a
    // stream of display events. The state messages are cut into 64 KiB pieces so that encoding
    // one costs the message thread a few milliseconds. A fixed number of rounds, not a fixed
    // time, so that a loaded machine only takes longer.
    constexpr int kRounds = 160;
    int sent = 0;
    const auto queueMessages = [this, &sent]
    {
        juce::MessageManager::callAsync (
            [this, n = sent++]
            {
                auto& view = *editor->getWebView();
                if (n % 5 == 0)
                    view.emitEventIfBrowserIsVisible ("presetState", juce::String::repeatedString ("x", 64 << 10));
                view.emitEventIfBrowserIsVisible ("cycleUpdate", juce::String::repeatedString ("c", 16 << 10) + juce::String (n));
            });
    };

    // The same rounds while the helper reads: how long the answers take on this machine now.
    const auto whileItReads = askTheMessageThread (kRounds, 20, queueMessages);
    ASSERT_TRUE (whileItReads.allAnswered);

    ASSERT_EQ (kill (helper, SIGSTOP), 0);
    const auto whileStopped = askTheMessageThread (kRounds, 20, queueMessages);
    ASSERT_EQ (kill (helper, SIGCONT), 0);
    // A thread that waits for the helper stays held up until the helper runs again, which it does
    // only after the last round. One that waited a while whenever the socket was full would answer
    // many asks late, which the time three answers in four stay within shows, compared with the
    // same while the helper read, and a few answers delayed by a loaded machine do not.
    EXPECT_TRUE (whileStopped.allAnswered) << "held up after " << whileStopped.milliseconds.size() << " rounds";
    EXPECT_LT (whileStopped.mostWithin(), whileItReads.mostWithin() + 50.0)
        << "while it read: " << whileItReads.mostWithin() << " ms";

    // The page catches up: the last display event reaches it.
    EXPECT_TRUE (waitForPage ("window.quillscanEvents.cycleUpdate && window.quillscanEvents.cycleUpdate.endsWith('c"
                                  + juce::String (sent - 1) + "')",
                              30000));
}

// A helper that dies while the editor is in the middle of a message to it (the message half
// written) raises SIGPIPE for the writer: the host must not see it. The editor then says the
// interface stopped, and closing it returns at once.
TEST_F (EditorWindow, SaysSoWhenItsHelperDiesInTheMiddleOfAMessage)
{
    ASSERT_TRUE (waitForPageReady());
    const auto helper = onlyHelper();
    ASSERT_GT (helper, 0);
    const double whileItLived = cpuSecondsOfASecondOfEvents();
    const SigpipeEndsTheProcess sigpipe;

    ASSERT_EQ (kill (helper, SIGSTOP), 0);
    runOnMessageThread (
        [this]
        { editor->getWebView()->emitEventIfBrowserIsVisible ("presetState", juce::String::repeatedString ("x", 1 << 20)); });
    ASSERT_EQ (kill (helper, SIGKILL), 0);
    EXPECT_TRUE (processTree::waitFor ([&] { return ! processTree::isRunning (helper); }, kSettleTimeoutMs));
    EXPECT_TRUE (messageThreadAnswersWithin (kMessageThreadDeadlineMs));

    // The helper's window is gone; the editor's own message takes its place, and the channel no
    // longer costs anything.
    EXPECT_TRUE (processTree::waitFor ([] { return showsTheEditorsOwnMessage (captureScreen ({ 0, 0, 1120, 780 })); }, kSettleTimeoutMs));
    EXPECT_TRUE (savePng (captureScreen ({ 0, 0, 1120, 780 }), kScreenshots.getChildFile ("editor-helper-stopped.png")));
    EXPECT_LT (cpuSecondsOfASecondOfEvents(), whileItLived + 0.3);

    // Closing waits for nothing: the helper has ended, and it is reaped, once. Closing costs what
    // closing an editor that never started a helper costs, measured alike, so that a loaded
    // machine slows both: a close that waited for the ended helper took 1.5 s longer.
    const auto timedClose = [this]
    {
        const auto closing = juce::Time::getMillisecondCounterHiRes();
        closeEditor();
        return juce::Time::getMillisecondCounterHiRes() - closing;
    };
    const auto closingAfterItsHelper = timedClose();
    EXPECT_TRUE (processTree::waitFor ([&] { return processTree::read (helper).state == '?'; }, kSettleTimeoutMs));

    runOnMessageThread (
        [this]
        {
            editor.reset (dynamic_cast<QuillscanAudioProcessorEditor*> (processor->createEditorIfNeeded()));
            editor->setTopLeftPosition (0, 0);
            editor->addToDesktop (0); // not shown: no helper starts
        });
    const auto closingWithoutAHelper = timedClose();
    EXPECT_LT (closingAfterItsHelper, closingWithoutAHelper + 1000.0) << "without a helper: " << closingWithoutAHelper << " ms";
}

// Automation while the helper does not read (stopped here; in life swapped out, or busy): each
// parameter's newest value replaces the one waiting before it, so that the queue does not overflow
// however long it lasts (the helper was killed as hung), and the page shows the newest values once
// it reads again.
TEST_F (EditorWindow, AutomationWhileItsHelperDoesNotReadLeavesThePageTheNewestValues)
{
    ASSERT_TRUE (waitForPageReady());
    const auto helper = onlyHelper();
    ASSERT_GT (helper, 0);

    ASSERT_EQ (kill (helper, SIGSTOP), 0);
    // Every parameter automated, as at 100 Hz for half a minute: more changes than the queue would
    // hold one by one.
    constexpr int kRounds = 3000;
    for (int batch = 0; batch < kRounds / 100; ++batch)
        runOnMessageThread (
            [&]
            {
                for (int round = batch * 100; round < (batch + 1) * 100; ++round)
                    for (auto* parameter : processor->getParameters())
                        parameter->setValueNotifyingHost ((float) (round % 100) / 100.0f);
            });
    ASSERT_EQ (kill (helper, SIGCONT), 0);

    EXPECT_TRUE (waitForPage ("(import('./js/juce/index.js').then((juce) => { window.quillscanPosition ="
                              " juce.getSliderState('position').getScaledValue(); }),"
                              " Math.abs((window.quillscanPosition ?? -1) - 0.99) < 1e-4)",
                              30000));
    EXPECT_EQ (onlyHelper(), helper);
}

// Signals reach the helper at any moment, in the middle of a long message to the editor too (a
// dropped audio file, or here a script's long answer): a write that a signal interrupts returns
// what it has written so far. Here the helper is stopped and continued again and again, as job
// control or a debugger does; JavaScriptCore's own suspension signal does the same. The message
// arrives whole all the same, and the channel goes on.
TEST_F (EditorWindow, ALongMessageFromItsHelperArrivesWholeThroughSignals)
{
    ASSERT_TRUE (waitForPageReady());
    const auto helper = onlyHelper();
    ASSERT_GT (helper, 0);

    std::atomic<bool> signalling { true };
    std::thread signaller (
        [&]
        {
            while (signalling.load())
            {
                kill (helper, SIGSTOP);
                std::this_thread::sleep_for (std::chrono::microseconds (300));
                kill (helper, SIGCONT);
                std::this_thread::sleep_for (std::chrono::microseconds (700));
            }
        });
    const auto answer = evaluate ("'x'.repeat(" + juce::String (21 << 20) + ")", 60000);
    signalling = false;
    signaller.join();

    EXPECT_EQ (answer.toString().length(), 21 << 20);
    EXPECT_EQ (evaluate ("6 * 7"), juce::var (42));
    EXPECT_EQ (onlyHelper(), helper);
}

// WebKit runs the page in a process of its own, which can die (the out-of-memory killer, a crash
// in WebKit). The page loads again by itself, and its start-up handshake brings it the state the
// plug-in reached meanwhile.
TEST_F (EditorWindow, ThePageComesBackWhenWebKitsProcessDies)
{
    ASSERT_TRUE (waitForPageReady());
    const auto helper = onlyHelper();
    ASSERT_GT (helper, 0);
    const auto webContent = processTree::childrenRunning (helper, "WebKitWebProcess");
    ASSERT_EQ (webContent.size(), 1u);
    evaluate ("window.quillscanBeforeTheCrash = true");

    ASSERT_EQ (kill (webContent.front().pid, SIGKILL), 0);
    ASSERT_TRUE (processTree::waitFor ([&] { return ! processTree::isRunning (webContent.front().pid); }, kSettleTimeoutMs));
    runOnMessageThread ([this] { EXPECT_TRUE (processor->applyFactoryPresetById ("aliasDemo")); });

    EXPECT_TRUE (waitForPage ("window.quillscanBeforeTheCrash === undefined"
                              " && document.getElementById('lesson-aliasDemo').getAttribute('aria-pressed') === 'true'",
                              30000));
    EXPECT_EQ (onlyHelper(), helper);
}

// Hosts create views that they never show: Ardour creates one to ask whether the plug-in has an
// editor, and releases it at once. Such an editor starts no web process; once shown in a window
// (on the desktop and visible, in that order, as JUCE's VST3 wrapper shows it), it does.
TEST_F (EditorWindow, StartsItsWebProcessOnlyOnceShown)
{
    closeEditor();
    const auto helperRuns = [] { return ! processTree::childrenWithArgument (getpid(), kWebChildArgument).empty(); };
    ASSERT_TRUE (processTree::waitFor ([&] { return ! helperRuns(); }, kSettleTimeoutMs));

    const auto createEditor = [this]
    { editor.reset (dynamic_cast<QuillscanAudioProcessorEditor*> (processor->createEditorIfNeeded())); };
    runOnMessageThread (createEditor);
    ASSERT_NE (editor, nullptr);
    EXPECT_FALSE (processTree::waitFor (helperRuns, 1500)) << "created, never shown";
    closeEditor();

    runOnMessageThread (
        [&]
        {
            createEditor();
            editor->setTopLeftPosition (0, 0);
            editor->addToDesktop (0);
        });
    EXPECT_FALSE (processTree::waitFor (helperRuns, 1000)) << "on the desktop, not yet visible";
    runOnMessageThread ([this] { editor->setVisible (true); });
    EXPECT_TRUE (waitForPageReady());
    EXPECT_TRUE (helperRuns());
}

// Without WebKitGTK (here: a broken library found first) the helper cannot show the page: the
// editor says what is missing instead of staying blank.
TEST_F (EditorWindow, SaysSoWhenItsHelperCannotStart)
{
    closeEditor();
    ScopedTempFolder libraries;
    for (const char* name : { "libwebkit2gtk-4.1.so", "libwebkit2gtk-4.1.so.0" })
        ASSERT_TRUE (libraries.get().getChildFile (name).replaceWithText ("not a library"));
    const auto previous = juce::SystemStats::getEnvironmentVariable ("LD_LIBRARY_PATH", {});
    setenv ("LD_LIBRARY_PATH", libraries.get().getFullPathName().toRawUTF8(), 1);
    openEditor();
    setenv ("LD_LIBRARY_PATH", previous.toRawUTF8(), 1);

    EXPECT_TRUE (processTree::waitFor ([] { return showsTheEditorsOwnMessage (captureScreen ({ 0, 0, 1120, 780 })); }, 30000));
    EXPECT_TRUE (savePng (captureScreen ({ 0, 0, 1120, 780 }), kScreenshots.getChildFile ("editor-helper-failed.png")));
    EXPECT_TRUE (
        processTree::waitFor ([] { return processTree::childrenWithArgument (getpid(), kWebChildArgument).empty(); }, kSettleTimeoutMs));
    EXPECT_TRUE (messageThreadAnswersWithin (kMessageThreadDeadlineMs));
}

TEST (StandaloneApp, OpensItsEditorWithThePage)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs an X display (ctest runs this under xvfb-run)";

    // A home of its own, which the app inherits, so that its settings and web caches stay out of
    // the user's. Started as from a shell or a desktop launcher: by its bare name, found on PATH,
    // from another folder.
    ScopedHomeFolder home;
    const auto standalone = juce::File (QUILLSCAN_STANDALONE);
    juce::ChildProcess app;
    ASSERT_TRUE (app.start ({ "env", "-C", home.get().getFullPathName(),
                              "PATH=" + standalone.getParentDirectory().getFullPathName() + ":"
                                  + juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin"),
                              standalone.getFileName() },
                            0));

    juce::Image screen;
    const bool pageShown = processTree::waitFor (
        [&]
        {
            screen = captureScreen ({ 0, 0, 4096, 4096 });
            return fractionOfColour (screen, kPaper, kPaperTolerance) * screen.getWidth() * screen.getHeight() > 0.3 * 1120 * 780;
        },
        kPageTimeoutMs);
    juce::Thread::sleep (500);
    screen = captureScreen ({ 0, 0, 4096, 4096 });
    EXPECT_TRUE (savePng (screen, kScreenshots.getChildFile ("standalone.png")));
    EXPECT_TRUE (pageShown);
    EXPECT_TRUE (app.isRunning());

    // Its transforms run on FFTW, reached through the shim next to the app, as is FFTW's threads
    // library, which made its planner thread-safe.
    const auto apps = processTree::childrenWithArgument (getpid(), standalone.getFileName());
    ASSERT_EQ (apps.size(), 1u);
    for (const auto* library : { "libfftw3f.so", "libfftw3f_threads.so" })
    {
        const auto shim = standalone.getSiblingFile ("shims").getChildFile (library);
        EXPECT_TRUE (processTree::mapsContain (apps.front().pid, shim.getFullPathName())) << library;
    }
    app.kill();
}

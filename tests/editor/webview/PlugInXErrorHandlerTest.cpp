// The process-wide X error handler that the editor puts in place, in a process of its own with
// stand-ins for the host's handler and for a handler installed over the editor's later. A host
// keeps its handler for its own connections (GTK's error traps read their errors through it),
// while the editor's errors must never reach it: they would end the host.
//
// ctest starts this binary under `xvfb-run -a`; run by hand without a display, it skips.

#include "editor/EditorWindowFixture.h"
#include "support/XSession.h"

#include <atomic>
#include <thread>

using PlugInXErrorHandler = EditorWindowFixture;

TEST_F (PlugInXErrorHandler, AnswersForTheEditorsConnectionAloneAndGivesTheHostsHandlerBack)
{
    ASSERT_TRUE (waitForPageReady());
    auto* const editorsHandler = currentXErrorHandler();
    closeEditor();
    ASSERT_TRUE (processTree::waitFor ([&] { return currentXErrorHandler() != editorsHandler; }, editorWindow::kSettleTimeoutMs))
        << "the handler before the editor's is put back once no editor is left";
    // Each time it takes the top back over another handler, the editor's handler has an entry
    // point of its own there: it is on top when none of the others is.
    auto* const beforeEditors = currentXErrorHandler();
    const auto editorsHandlerIsOnTop = [beforeEditors]
    {
        auto* const current = currentXErrorHandler();
        return current != beforeEditors && ! isAnXErrorHandlerStandIn (current);
    };

    SCOPED_TRACE ("the host's handler was there before the editor");
    const auto hostsErrors = [] { return errorsThatReached (XErrorHandlerStandIn::hosts); };
    installXErrorHandlerStandIn (XErrorHandlerStandIn::hosts);
    openEditor();
    EXPECT_TRUE (editorsHandlerIsOnTop());
    runOnMessageThread (raiseAnXErrorOnJucesConnection);
    EXPECT_EQ (hostsErrors(), 0);
    raiseAnXErrorOnAnotherConnection();
    EXPECT_EQ (hostsErrors(), 1);
    closeEditor();
    EXPECT_TRUE (processTree::waitFor ([] { return isTheProcesssXErrorHandler (XErrorHandlerStandIn::hosts); }, editorWindow::kSettleTimeoutMs));

    SCOPED_TRACE ("another handler was installed over the editor's, and passes errors on");
    const auto laterErrors = [] { return errorsThatReached (XErrorHandlerStandIn::laterPassingErrorsOn); };
    openEditor();
    installXErrorHandlerStandIn (XErrorHandlerStandIn::laterPassingErrorsOn);
    closeEditor();
    juce::Thread::sleep (2000);
    EXPECT_TRUE (isTheProcesssXErrorHandler (XErrorHandlerStandIn::laterPassingErrorsOn));
    // The editor's handler stays where it is in the chain, still answering for its connection
    // (the later handler sees the editor's own errors too: without a window manager, JUCE asks
    // for a window state whose atom does not exist)...
    const int laterBefore = laterErrors();
    runOnMessageThread (raiseAnXErrorOnJucesConnection);
    EXPECT_GT (laterErrors(), laterBefore);
    EXPECT_EQ (hostsErrors(), 1);
    // ...and the next editor takes its place on top back, without a loop between the two: another
    // connection's error reaches the later handler and the host's once each.
    openEditor();
    EXPECT_TRUE (editorsHandlerIsOnTop());
    const int laterBeforeReopening = laterErrors();
    runOnMessageThread (raiseAnXErrorOnJucesConnection);
    EXPECT_EQ (laterErrors(), laterBeforeReopening);
    raiseAnXErrorOnAnotherConnection();
    EXPECT_EQ (laterErrors(), laterBeforeReopening + 1);
    EXPECT_EQ (hostsErrors(), 2);

    SCOPED_TRACE ("a handler installed over the editor's while it is open passes nothing on");
    // As Xlib's default does, which ends the host, once a library has put it back with
    // XSetErrorHandler (NULL).
    const auto lastErrors = [] { return errorsThatReached (XErrorHandlerStandIn::laterPassingNothingOn); };
    installXErrorHandlerStandIn (XErrorHandlerStandIn::laterPassingNothingOn);
    // An open editor that is left alone makes no errors for it to see. JUCE asks for the window
    // manager's state of the editor's window whenever something checks that the editor is
    // showing, which its timers do all the time; without a window manager that state's atom does
    // not exist, and each asking was an error.
    runOnMessageThread ([this] { EXPECT_TRUE (editor->isShowing()); });
    EXPECT_EQ (lastErrors(), 0);
    // Closing the editor, whose requests about the helper's window may fail, takes the top back
    // first; a moment later the handler it displaced is back on top.
    closeEditor();
    EXPECT_TRUE (editorsHandlerIsOnTop());
    EXPECT_TRUE (
        processTree::waitFor ([] { return isTheProcesssXErrorHandler (XErrorHandlerStandIn::laterPassingNothingOn); }, 5000));
    // The next editor takes the top back too, and its errors no longer reach that handler, while
    // every other connection's still do, and end there.
    openEditor();
    EXPECT_TRUE (editorsHandlerIsOnTop());
    runOnMessageThread (raiseAnXErrorOnJucesConnection);
    EXPECT_EQ (lastErrors(), 0);
    raiseAnXErrorOnAnotherConnection();
    EXPECT_EQ (lastErrors(), 1);
    EXPECT_EQ (laterErrors(), laterBeforeReopening + 1);
    EXPECT_EQ (hostsErrors(), 2);
}

// Other threads' errors keep coming while editors open and close, each time the handler takes its
// place on top and, a moment after, gives it back: every one of them reaches the handler below
// once, none is lost nor handed round twice, and none reaches a handler before it is stored.
TEST_F (PlugInXErrorHandler, OtherThreadsErrorsWhileEditorsOpenAndCloseReachTheHandlerBelowOnceEach)
{
    ASSERT_TRUE (waitForPageReady());
    closeEditor();
    installXErrorHandlerStandIn (XErrorHandlerStandIn::hosts);

    const int before = errorsThatReached (XErrorHandlerStandIn::hosts);
    std::atomic<bool> stop { false };
    std::atomic<int> raised { 0 };
    std::thread otherThread (
        [&]
        {
            while (! stop.load())
            {
                raiseAnXErrorOnAnotherConnection();
                ++raised;
            }
        });
    for (int opening = 0; opening < 10; ++opening)
    {
        openEditor();
        closeEditor();
    }
    stop = true;
    otherThread.join();
    EXPECT_GT (raised.load(), 0);
    EXPECT_EQ (errorsThatReached (XErrorHandlerStandIn::hosts) - before, raised.load());
}

// Hosts set a handler of their own around single calls into the plug-in and put back the one it
// replaced right after; the editor takes its place on top back inside those calls (its closing is
// the host's removed(), its opening the host's attached() after a removed()). Once the last editor
// has closed, the process has the host's own handler again, as it would without the plug-in: the
// temporary one, which may write into what existed only during its call, never sees another error.
TEST_F (PlugInXErrorHandler, AHandlerTheHostSetsAroundOneCallEndsWithTheCall)
{
    ASSERT_TRUE (waitForPageReady());
    closeEditor();
    installXErrorHandlerStandIn (XErrorHandlerStandIn::hosts);

    const auto openOrClose = [] (bool aroundIt, const std::function<void()>& call)
    {
        if (aroundIt)
            withATemporaryXErrorHandler (call);
        else
            call();
    };
    const struct Case
    {
        const char* what;
        bool aroundOpening, aroundClosing;
    } cases[] = {
        { "around the closing", false, true },
        { "around the opening", true, false },
        { "around both", true, true },
        { "around neither", false, false },
    };
    // A host that does it at every opening and closing does it again and again.
    constexpr int kRounds = 3;
    for (int round = 0; round < kRounds; ++round)
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.what) + ", round " + juce::String (round));
            openOrClose (c.aroundOpening, [this] { openEditor(); });
            ASSERT_TRUE (waitForPageReady());
            openOrClose (c.aroundClosing, [this] { closeEditor(); });
            ASSERT_TRUE (processTree::waitFor ([] { return isTheProcesssXErrorHandler (XErrorHandlerStandIn::hosts); },
                                               editorWindow::kSettleTimeoutMs))
                << "the host's own handler is back once no editor is left";

            const int hostsBefore = errorsThatReached (XErrorHandlerStandIn::hosts);
            const int temporaryBefore = errorsThatReached (XErrorHandlerStandIn::hostsTemporary);
            raiseAnXErrorOnAnotherConnection();
            EXPECT_EQ (errorsThatReached (XErrorHandlerStandIn::hosts), hostsBefore + 1);
            EXPECT_EQ (errorsThatReached (XErrorHandlerStandIn::hostsTemporary), temporaryBefore);
        }

    SCOPED_TRACE ("an editor opened after all that still answers for its own errors");
    openEditor();
    const int hostsBefore = errorsThatReached (XErrorHandlerStandIn::hosts);
    runOnMessageThread (raiseAnXErrorOnJucesConnection);
    EXPECT_EQ (errorsThatReached (XErrorHandlerStandIn::hosts), hostsBefore);
}

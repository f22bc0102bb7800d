// The process-wide X error handler that the editor puts in place, in a process of its own with
// stand-ins for the host's handler and for a handler installed over the editor's later. A host
// keeps its handler for its own connections (GTK's error traps read their errors through it),
// while the editor's errors must never reach it: they would end the host.
//
// ctest starts this binary under `xvfb-run -a`; run by hand without a display, it skips.

#include "editor/EditorWindowFixture.h"
#include "support/XSession.h"

using PlugInXErrorHandler = EditorWindowFixture;

TEST_F (PlugInXErrorHandler, AnswersForTheEditorsConnectionAloneAndGivesTheHostsHandlerBack)
{
    ASSERT_TRUE (waitForPageReady());
    const auto* const editorsHandler = currentXErrorHandler();
    closeEditor();
    ASSERT_TRUE (processTree::waitFor ([&] { return currentXErrorHandler() != editorsHandler; }, editorWindow::kSettleTimeoutMs))
        << "the handler before the editor's is put back once no editor is left";

    SCOPED_TRACE ("the host's handler was there before the editor");
    const auto hostsErrors = [] { return errorsThatReached (XErrorHandlerStandIn::hosts); };
    installXErrorHandlerStandIn (XErrorHandlerStandIn::hosts);
    openEditor();
    EXPECT_EQ (currentXErrorHandler(), editorsHandler);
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
    // ...and is not installed a second time by the next editor, which would make it pass errors on
    // to itself: another connection's error reaches the host's handler once.
    openEditor();
    EXPECT_TRUE (isTheProcesssXErrorHandler (XErrorHandlerStandIn::laterPassingErrorsOn));
    raiseAnXErrorOnAnotherConnection();
    EXPECT_EQ (hostsErrors(), 2);
}

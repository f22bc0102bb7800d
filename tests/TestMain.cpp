// Test entry point. JUCE wants a message thread: the main thread runs JUCE's dispatch loop (as
// it would in a host) while the tests run on a worker thread. Tests that must act on the
// message thread hand work over with runOnMessageThread (support/MessageThread.h).

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <csignal>
#include <thread>

namespace
{
// Makes JUCE treat the test binary as an application, which also installs its X error handlers.
juce::JUCEApplicationBase* createNoApplication() { return nullptr; }
} // namespace

#if JUCE_WEB_BROWSER
extern "C" int juce_gtkWebkitMain (int argc, const char* const* argv);
#endif

int main (int argc, char** argv)
{
#if JUCE_WEB_BROWSER
    // A test that opens a web view starts this binary again as the view's web process.
    if (argc >= 2 && juce::String (argv[1]) == "--juce-gtkwebkitfork-child")
        return juce_gtkWebkitMain (argc, argv);
#endif
    // A dead child process (the web view's) must not kill the test run through its pipe.
    std::signal (SIGPIPE, SIG_IGN);
    juce::JUCEApplicationBase::createInstance = &createNoApplication;

    ::testing::InitGoogleTest (&argc, argv);

    juce::ScopedJuceInitialiser_GUI juce;
    int result = 0;

    std::thread tests (
        [&result]
        {
            result = RUN_ALL_TESTS();
            juce::MessageManager::getInstance()->stopDispatchLoop();
        });

    juce::MessageManager::getInstance()->runDispatchLoop();
    tests.join();
    return result;
}

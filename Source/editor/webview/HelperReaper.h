// Part of the host side of the Linux web view: compiled inside JUCE's
// juce_WebBrowserComponent_linux.cpp, in namespace juce, where cmake/FixJuceLinuxWebView.cmake
// puts it. The includes it needs come before that namespace.

// Reaps the helpers of closed editors without making the message thread wait for them, nor
// needing it to run: on a thread of its own (HelperReaperThread, in HelperProcess.h, says how).
// A host need not run the plug-in's messages once its last editor has closed.
//
// JUCE deletes it at its shutdown, when the plug-in's last instance goes, which comes before a
// host may unload the module: its thread has ended by then, and what is left is killed and reaped.
class HelperReaper final : public DeletedAtShutdown
{
public:
    // Message thread.
    static void adopt (HelperProcess process)
    {
        if (! process.reapIfExited())
            getInstance()->reaper.adopt (std::move (process));
    }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL_INLINE (HelperReaper)

private:
    HelperReaper() = default;
    ~HelperReaper() override { clearSingletonInstance(); }

    HelperReaperThread reaper;
};

// Part of the host side of the Linux web view: compiled inside JUCE's
// juce_WebBrowserComponent_linux.cpp, in namespace juce, where cmake/FixJuceLinuxWebView.cmake
// puts it. The includes it needs come before that namespace.

// Reaps the helpers of closed editors without making the message thread wait for them.
//
// A closed editor has closed its channel, and its helper ends by itself within milliseconds. One
// that does not (stopped, or stuck in a driver) is killed after a grace period. A helper is reaped
// exactly once; at shutdown, what is left is killed and reaped by HelperProcess's destructor.
class HelperReaper final : public DeletedAtShutdown, private Timer
{
public:
    static void adopt (HelperProcess process)
    {
        if (process.reapIfExited())
            return;

        auto& reaper = *getInstance();
        reaper.helpers.push_back ({ std::move (process), Time::getMillisecondCounter() + kGraceMs, false });
        reaper.startTimer (kPollMs);
    }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL_INLINE (HelperReaper)

private:
    static constexpr uint32 kGraceMs = 2000;
    static constexpr int kPollMs = 50;

    struct Adopted
    {
        HelperProcess process;
        uint32 killAfter;
        bool killed;
    };

    HelperReaper() = default;
    ~HelperReaper() override { clearSingletonInstance(); }

    void timerCallback() override
    {
        const auto now = Time::getMillisecondCounter();
        for (auto& helper : helpers)
            if (! helper.process.reapIfExited() && ! helper.killed && now >= helper.killAfter)
                helper.killed = helper.process.kill();

        helpers.erase (std::remove_if (helpers.begin(), helpers.end(), [] (const Adopted& h) { return h.process.isReaped(); }),
                       helpers.end());
        if (helpers.empty())
            stopTimer();
    }

    std::vector<Adopted> helpers;
};

// Part of the host side of the Linux web view: compiled inside JUCE's
// juce_WebBrowserComponent_linux.cpp, in namespace juce, where cmake/FixJuceLinuxWebView.cmake
// puts it. The includes it needs come before that namespace.

// Keeps the X errors of the plug-in's own X connection (JUCE's display) away from the host.
//
// Xlib has one error handler per process, and in a plug-in it is the host's: GTK's prints the
// error and exits, and so does Xlib's default handler, which Qt and other xcb-based hosts leave
// in place. (JUCE installs its own forgiving handlers only in an application.) Yet while an
// editor is open, the plug-in's requests name windows it does not own: the helper's embedded
// window, gone the moment the helper dies, and the host's windows and the window manager's frames,
// which come and go whenever the host hides and shows the editor (Ardour does when the user closes
// it). Any of them can vanish between two requests, so in a long session such errors are certain,
// and they are harmless: the request had nothing left to act on.
//
// So from the first editor on, a process-wide handler answers for the plug-in's connection (the
// first few errors go to the log) and hands every other connection's errors to the handler that
// was there before. A moment after the last editor has closed (its window is torn down after it)
// that handler is put back, unless another was installed over this one meanwhile: that one may
// hand errors on to this one, which then stays where it is, still answering for the plug-in's
// connection and passing everything else on. From the first installation on, the module stays
// loaded, so that no host is ever left calling a handler in an unloaded module.
//
// A handler installed over this one later may pass nothing on: a host's own, set late, or Xlib's
// default, which ends the process and which a library puts back when it lets go of its handler
// (GLFW does, with XSetErrorHandler (NULL)). The editor's errors would then end the host. So
// whenever an editor opens, closes, or loses its helper (when the errors come), this handler takes
// its place on top back, over the one that displaced it, and later gives the top back to that one.
//
// Hosts also set a handler of their own around single calls into the plug-in, and put the one they
// replaced back right after. Taking the top back inside such a call puts this handler over the
// host's temporary one, which must not become the host's handler once the call is over: it may
// write into what existed only during that call. So each place on top has an entry point of its
// own (a level), installed over one recorded handler. Whoever puts back an entry point that they
// had replaced removes everything recorded above its level: finding a lower level's entry on top
// means the levels above it are gone.
// An error that reaches a level goes on to the handler that level was installed over, so each
// handler of the chain sees it once, even where handlers above pass errors back down to this one.
class PlugInXErrorHandler final : public DeletedAtShutdown, private Timer
{
public:
    // Held by every web view for as long as it exists.
    class User
    {
    public:
        User()
        {
            // The display comes first, so that it is deleted at shutdown after this handler, which
            // then still has it to flush.
            XWindowSystem::getInstance();
            getInstance()->addUser();
        }

        ~User()
        {
            if (auto* handler = getInstanceWithoutCreating())
                handler->removeUser();
        }

        User (const User&) = delete;
        User& operator= (const User&) = delete;
    };

    // Puts the handler back on top if another has been installed over it since.
    static void takeBackItsPlace()
    {
        if (getInstanceWithoutCreating() != nullptr)
            install();
    }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL_INLINE (PlugInXErrorHandler)

private:
    static constexpr int kLingerMs = 1000;
    static constexpr int kErrorsLogged = 3;
    // A level is used again once it is put away from the top; one installed over a handler that
    // its owner then took away (a host's temporary handler around the editor's opening) is not, as
    // nothing tells it from a level that a later handler still passes errors to. Enough for
    // hundreds of openings in a host that does that at each.
    static constexpr int kLevels = 256;

    PlugInXErrorHandler() = default;

    ~PlugInXErrorHandler() override
    {
        stopTimer();
        restorePrevious();
        // The display closes next: a handler left in another's chain must not take a later
        // connection opened at the same address for the plug-in's.
        plugInDisplay = nullptr;
        clearSingletonInstance();
    }

    void addUser()
    {
        ++users;
        stopTimer();
        install();
    }

    void removeUser()
    {
        if (--users == 0)
            startTimer (kLingerMs);
    }

    void timerCallback() override
    {
        stopTimer();
        restorePrevious();
    }

    // The message thread's, as is every change to the levels. Xlib tells which handler is on top
    // only as it installs another: the looking entry goes on top for that moment, and another
    // thread's error that reaches it waits until what it replaced is known.
    static void install()
    {
        auto* display = XWindowSystem::getInstance()->getDisplay();
        if (display == nullptr)
            return;

        plugInDisplay = display;
        auto& x11 = *X11Symbols::getInstance();
        looking = true;
        const auto top = x11.xSetErrorHandler (handleErrorWhileLooking);
        lookedAt = top;
        if (const auto ours = levelOf (top); ours >= 0)
        {
            levelsInUse = ours + 1; // the levels above it were put away with their handlers
            x11.xSetErrorHandler (top);
        }
        else
        {
            const auto level = levelsInUse.load();
            if (level < kLevels)
            {
                handlersBelow[level] = top;
                levelsInUse = level + 1;
                x11.xSetErrorHandler (kEntries[(size_t) level]);
            }
            else
            {
                x11.xSetErrorHandler (top); // a chain this deep is no host's: it stays where it was
            }
        }
        looking = false;
        keepModuleLoaded();
    }

    static void restorePrevious()
    {
        if (levelsInUse.load() == 0)
            return;

        auto& x11 = *X11Symbols::getInstance();
        // The errors of the requests made so far arrive now, while this handler still takes them.
        if (auto* display = plugInDisplay.load())
            x11.xSync (display, False);

        looking = true;
        const auto top = x11.xSetErrorHandler (handleErrorWhileLooking);
        lookedAt = top;
        // Only from the top: below another handler, this one stays where it is in the chain.
        if (const auto level = levelOf (top); level >= 0)
        {
            levelsInUse = level;
            x11.xSetErrorHandler (handlersBelow[level].load());
        }
        else
        {
            x11.xSetErrorHandler (top);
        }
        looking = false;
    }

    static void keepModuleLoaded()
    {
        [[maybe_unused]] static const auto* const kept = []() -> void*
        {
            Dl_info module {};
            if (dladdr (reinterpret_cast<void*> (&handleErrorWhileLooking), &module) == 0 || module.dli_fname == nullptr)
                return nullptr;
            return dlopen (module.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
        }();
    }

    template <int Level>
    static int handleErrorAt (::Display* display, XErrorEvent* event)
    {
        return handleError (Level, display, event);
    }

    template <size_t... Levels>
    static std::array<XErrorHandler, kLevels> makeEntries (std::index_sequence<Levels...>)
    {
        return { &handleErrorAt<(int) Levels>... };
    }

    static inline const auto kEntries = makeEntries (std::make_index_sequence<kLevels>());

    // The level whose entry `handler` is; -1 for any other handler.
    static int levelOf (XErrorHandler handler)
    {
        for (int level = 0; level < kLevels; ++level)
            if (kEntries[(size_t) level] == handler)
                return level;
        return -1;
    }

    // On top only while the handler looks at what is: an error that reaches it goes where it would
    // have gone, to what was on top then.
    static int handleErrorWhileLooking (::Display* display, XErrorEvent* event)
    {
        if (display == plugInDisplay.load())
            return answerForThePlugIn (display, event);
        while (looking.load())
            std::this_thread::yield();
        return lookedAt.load() (display, event);
    }

    // Runs on whichever thread processed the error, with Xlib's lock held: no requests from here.
    static int handleError (int level, ::Display* display, XErrorEvent* event)
    {
        if (display == plugInDisplay.load())
            return answerForThePlugIn (display, event);

        // Coming back to this level or one above it through the handlers below would go round
        // for ever: only a host that puts handlers back out of order makes such a loop.
        if (level >= lowestLevelPassingOn)
            return 0;
        const auto outer = std::exchange (lowestLevelPassingOn, level);
        const auto result = handlersBelow[level].load() (display, event);
        lowestLevelPassingOn = outer;
        return result;
    }

    static int answerForThePlugIn (::Display* display, XErrorEvent* event)
    {
        const auto seen = ++errorsSeen;
        if (seen <= kErrorsLogged)
        {
            char text[128] = {};
            X11Symbols::getInstance()->xGetErrorText (display, event->error_code, text, (int) sizeof (text));
            Logger::writeToLog ("[Editor] A request of the editor's window failed, and was ignored: " + String (text)
                                + " (request " + String (event->request_code) + "." + String (event->minor_code) + ", resource 0x"
                                + String::toHexString ((int64) event->resourceid) + ")");
        }
        if (seen == kErrorsLogged + 1)
            Logger::writeToLog ("[Editor] Later failed requests of the editor's window are ignored without a line here");
        return 0;
    }

    int users = 0; // the message thread's

    static inline std::atomic<::Display*> plugInDisplay { nullptr };
    // What each level's entry was installed over; never null: Xlib hands back its default handler
    // when none was set. A level's record stays until the level is used again, for an error that
    // reached its entry just before it was put away.
    static inline std::atomic<XErrorHandler> handlersBelow[kLevels] {};
    static inline std::atomic<int> levelsInUse { 0 };
    static inline std::atomic<bool> looking { false };
    static inline std::atomic<XErrorHandler> lookedAt { nullptr };
    static inline thread_local int lowestLevelPassingOn = kLevels;
    static inline std::atomic<int> errorsSeen { 0 };
};

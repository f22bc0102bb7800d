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
// its place on top back, over the one that displaced it. That one may itself pass errors on to
// this one, which would then come back here: each handler this one was installed over is kept, in
// order, and an error that comes back goes on to the one below the one it came from, so that each
// handler of the chain sees it once.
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
    static constexpr int kMostHandlersBelow = 16;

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

    // The message thread's. Xlib tells which handler was on top only as it installs another: until
    // that one is stored below this one, another thread's error waits for it here.
    static void install()
    {
        auto* display = XWindowSystem::getInstance()->getDisplay();
        if (display == nullptr)
            return;

        plugInDisplay = display;
        auto& x11 = *X11Symbols::getInstance();
        installing = true;
        const auto below = x11.xSetErrorHandler (handleError);
        if (below != handleError)
        {
            const auto count = handlersBelowCount.load();
            if (count < kMostHandlersBelow)
            {
                handlersBelow[count] = below;
                handlersBelowCount = count + 1;
            }
            else
            {
                x11.xSetErrorHandler (below); // a chain this deep is no host's: it stays where it was
            }
        }
        installing = false;
        keepModuleLoaded();
    }

    static void restorePrevious()
    {
        const auto count = handlersBelowCount.load();
        if (count == 0)
            return;

        auto& x11 = *X11Symbols::getInstance();
        // The errors of the requests made so far arrive now, while this handler still takes them.
        if (auto* display = plugInDisplay.load())
            x11.xSync (display, False);

        // Only from the top: below another handler, this one stays where it is in the chain.
        const auto current = x11.xSetErrorHandler (handlersBelow[count - 1].load());
        if (current == handleError)
            handlersBelowCount = count - 1;
        else
            x11.xSetErrorHandler (current);
    }

    static void keepModuleLoaded()
    {
        [[maybe_unused]] static const auto* const kept = []() -> void*
        {
            Dl_info module {};
            if (dladdr (reinterpret_cast<void*> (&handleError), &module) == 0 || module.dli_fname == nullptr)
                return nullptr;
            return dlopen (module.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
        }();
    }

    // Runs on whichever thread processed the error, with Xlib's lock held: no requests from here.
    static int handleError (::Display* display, XErrorEvent* event)
    {
        if (display != plugInDisplay.load())
            return passOn (display, event);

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

    // Another connection's error goes to the handler below, or, when it comes back here through a
    // handler that passes errors on, to the one below that: each handler sees it once.
    static int passOn (::Display* display, XErrorEvent* event)
    {
        while (installing.load())
            std::this_thread::yield();

        const auto count = handlersBelowCount.load();
        if (passingOn >= count)
            return 0; // every handler below has had it
        const auto next = handlersBelow[count - 1 - passingOn].load();
        ++passingOn;
        const auto result = next (display, event);
        --passingOn;
        return result;
    }

    int users = 0; // the message thread's

    static inline std::atomic<::Display*> plugInDisplay { nullptr };
    // The handlers this one was installed over, the first one's first; never null: Xlib hands back
    // its default handler when none was set.
    static inline std::atomic<XErrorHandler> handlersBelow[kMostHandlersBelow] {};
    static inline std::atomic<int> handlersBelowCount { 0 };
    static inline std::atomic<bool> installing { false };
    static inline thread_local int passingOn = 0; // how often the error being handled came back here
    static inline std::atomic<int> errorsSeen { 0 };
};

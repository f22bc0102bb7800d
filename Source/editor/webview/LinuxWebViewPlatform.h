// The host side of the Linux web view: compiled inside JUCE's juce_WebBrowserComponent_linux.cpp,
// in namespace juce, in place of JUCE 8.0.6's own (cmake/FixJuceLinuxWebView.cmake puts it there).
// The includes it needs come before that namespace. The page itself runs in a helper process
// (WebKitGTK cannot run inside a host); JUCE's child side of the channel is kept.
//
// What it does differently from JUCE's, for a plug-in that lives in a DAW for hours:
//  - the host process never loads WebKitGTK, GTK or libsoup: only the helper does. (JUCE opened
//    them in the host to ask whether they exist; their threads then ran in the host, and JUCE's
//    shutdown unloaded the libraries under them when the last instance went.) Whether WebKit is
//    there shows when the helper starts, or fails to;
//  - the message thread never waits for the helper: the helper's window is embedded when its
//    handle arrives, and messages go out through a bounded queue of non-blocking writes
//    (OutgoingChannel), where a newer display event or parameter value replaces an older one
//    still waiting;
//  - every descriptor an opening creates is closed when it closes, the helper starts from memory
//    (or from its file, where no program runs from memory) with only its two sockets
//    (HelperProcess), and is reaped once, never signalled after;
//  - the helper starts when the view is first shown in a window, not when it is created: hosts
//    create views that they never show (Ardour creates one to ask whether the plug-in has an
//    editor, and releases it at once);
//  - the X errors of its requests about windows that are not the plug-in's (the helper's, the
//    host's, the window manager's frames), which vanish at any moment, never reach the host's
//    error handler, which would end the host (PlugInXErrorHandler);
//  - when the helper cannot start, or stops, the editor says so and why instead of staying blank,
//    and starts a new one when its message is clicked: hosts that hide the editor's window instead
//    of closing it (Ardour) never make a new editor, and hide it in a way the plug-in does not
//    see. Where the editor is taken off the screen and put back (a host that detaches the view
//    and attaches it again), it starts a new one by itself.

struct WebBrowserComponent::Impl::Platform : public PlatformInterface,
                                             private Thread,
                                             private CommandReceiver::Responder,
                                             private ComponentMovementWatcher,
                                             private MouseListener
{
public:
    Platform (WebBrowserComponent& browserIn, const WebBrowserComponent::Options& optionsIn, const StringArray& userStrings)
        : Thread (SystemStats::getJUCEVersion() + ": Webview"), ComponentMovementWatcher (&browserIn), browser (browserIn),
          userAgent (optionsIn.getUserAgent()),
          initialisationData { optionsIn.getNativeIntegrationsEnabled(), userAgent, userStrings.joinIntoString ("\n"),
                               optionsIn.getAllowedOrigin() ? *optionsIn.getAllowedOrigin() : "" }
    {
        browser.addMouseListener (this, false);
        openChannel();
    }

    ~Platform() override
    {
        browser.removeMouseListener (this);
        close();
    }

    void fallbackPaint (Graphics& g) override
    {
        g.fillAll (Colours::white);
        if (! hasEnded())
            return;
        g.setColour (Colour (0xff3a3a3a));
        g.setFont (FontOptions (17.0f));
        g.drawFittedText (failureMessage, browser.getLocalBounds().reduced (60), Justification::centred, 6);
    }

    void evaluateJavascript (const String& script, WebBrowserComponent::EvaluationCallback callback) override
    {
        const auto hasCallback = callback != nullptr;
        send ("evaluateJavascript", *ToVar::convert (EvaluateJavascriptParams { script, hasCallback }),
              replaceableEventIn (script), std::move (callback));
    }

    void goToURL (const String& url, const StringArray* headers, const MemoryBlock* postData) override
    {
        DynamicObject::Ptr params = new DynamicObject;
        params->setProperty ("url", url);
        if (headers != nullptr)
            params->setProperty ("headers", var (*headers));
        if (postData != nullptr)
            params->setProperty ("postData", var (*postData));
        // A new helper, after one has stopped, starts on the same page.
        pageRequest = var (params.get());
        send ("goToURL", pageRequest);
    }

    void goBack() override { send ("goBack", {}); }
    void goForward() override { send ("goForward", {}); }
    void refresh() override { send ("refresh", {}); }
    void stop() override { send ("stop", {}); }

    void setWebViewSize (int, int) override { resized(); }
    void checkWindowAssociation() override {}

private:
    enum class HelperState
    {
        notShownYet,   // the view has not been shown in a window: no helper runs, messages wait
        starting,      // the helper runs, its window has not arrived yet
        running,       // its window is embedded
        failedToStart, // it could not be started, or ended before showing its window
        stopped        // it ended, or stopped answering, after showing its window
    };

    static constexpr const char* kCouldNotStartMessage = "The editor's interface could not start";
    static constexpr const char* kNeedsWebKitMessage = "It needs WebKitGTK 4.1 (the package libwebkit2gtk-4.1-0).";
    static constexpr const char* kStoppedMessage = "The editor's interface stopped.";
    static constexpr const char* kStartAgainMessage = "Click here to start it again.";
    static constexpr const char* kTryAgainMessage = "Click here to try again.";
    static constexpr const char* kProgramName = "Quillscan_WebView";
    // What may wait for a helper that has stopped reading: display events and parameter values
    // replace each other, so only answers, resources and the page's other events add up, and
    // minutes of those fit.
    static constexpr size_t kQueueLimitBytes = 8 << 20;

    //==============================================================================
    // The channel is there from the start, so that what the editor sends before the view is shown
    // (the page's address, its first events) waits in the queue for the helper.
    void openChannel()
    {
        int toHelper[2], fromHelper[2]; // [0] the editor's end, [1] the helper's
        if (socketpair (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, toHelper) != 0)
            return couldNotRunTheHelper ("its channel could not be opened", errno);
        if (socketpair (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fromHelper) != 0)
        {
            const auto error = errno;
            ::close (toHelper[0]);
            ::close (toHelper[1]);
            return couldNotRunTheHelper ("its channel could not be opened", error);
        }
        toHelperFd = toHelper[0];
        helperReadsFd = toHelper[1];
        fromHelperFd = fromHelper[0];
        helperWritesFd = fromHelper[1];
        wakeUpFd = eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wakeUpFd < 0)
            return couldNotRunTheHelper ("its channel could not be opened", errno);

        outgoing.emplace (toHelperFd, kQueueLimitBytes);
        send ("init", *ToVar::convert (initialisationData));
        if (! pageRequest.isVoid())
            send ("goToURL", pageRequest);
    }

    // A new helper in place of one that could not start or has stopped, on the same page, which
    // brings itself back to the plug-in's state as at any opening. What the old one was sent has
    // gone with it.
    void startAgain()
    {
        close();
        livenessProbe = std::make_shared<int> (0);
        handleBytes = 0;
        windowHandle = 0;
        channelEnded = false;
        waitingToWrite = false;
        hiddenSinceItEnded = false;
        state = HelperState::notShownYet;
        openChannel();
        startHelperOnceShown();
        browser.repaint();
    }

    bool hasEnded() const { return state == HelperState::failedToStart || state == HelperState::stopped; }

    void mouseUp (const MouseEvent& event) override
    {
        if (hasEnded() && event.eventComponent == &browser && browser.getLocalBounds().contains (event.getPosition()))
            startAgain();
    }

    void componentPeerChanged() override { shownOrHidden(); }
    void componentVisibilityChanged() override { shownOrHidden(); }
    void componentMovedOrResized (bool, bool) override {}
    using ComponentMovementWatcher::componentMovedOrResized;
    using ComponentMovementWatcher::componentVisibilityChanged;

    void shownOrHidden()
    {
        if (hasEnded())
        {
            // Hosts that hide the editor's window when it is closed show the same editor again
            // when it is reopened.
            if (! browser.isShowing())
                hiddenSinceItEnded = true;
            else if (hiddenSinceItEnded)
                startAgain();
            return;
        }
        startHelperOnceShown();
        if (xembed != nullptr)
            dispatchQueuedXEventsSoon();
    }

    void startHelperOnceShown()
    {
        if (state != HelperState::notShownYet || ! browser.isShowing())
            return;

        state = HelperState::starting;
        int error = 0;
        helper = HelperProcess::start (helperProgram(), helperArguments (helperReadsFd, helperWritesFd),
                                       { helperReadsFd, helperWritesFd }, error);
        closeHelpersEnds();
        if (! helper.has_value())
            return couldNotRunTheHelper ("its helper program could not be run", error);
        if (! helper->canProveItsId())
            sayOnceThatHelpersAreLeftToEndByThemselves();

        startThread();
        flush();
    }

    static void sayOnceThatHelpersAreLeftToEndByThemselves()
    {
        [[maybe_unused]] static const bool said = []
        {
            Logger::writeToLog ("[Editor] Neither a pidfd nor /proc tells the editor's helper from another process here, "
                                "so the helpers of closed editors are never signalled nor reaped: one that has ended stays "
                                "a zombie until the host ends, and one that has stopped stays");
            return true;
        }();
    }

    void closeHelpersEnds()
    {
        for (auto* fd : { &helperReadsFd, &helperWritesFd })
            if (*fd >= 0)
                ::close (std::exchange (*fd, -1));
    }

    // An app runs itself: the program running, which JUCE's executable file is not when the app was
    // started by a bare name found on PATH (it takes the name to be in the working folder). A
    // plug-in runs the helper program from memory, or from its file beside the plug-in's module
    // where the system runs no program from memory.
    static HelperProcess::Program helperProgram()
    {
        HelperProcess::Program program;
        if (JUCEApplicationBase::isStandaloneApp())
        {
            program.path = File::getSpecialLocation (File::hostApplicationPath).getFullPathName().toStdString();
        }
        else
        {
            program.image = LinuxSubprocessHelperBinaryData::juce_linux_subprocess_helper;
            program.imageSize = (size_t) LinuxSubprocessHelperBinaryData::juce_linux_subprocess_helperSize;
            program.path = File::getSpecialLocation (File::currentExecutableFile)
                               .getSiblingFile (kProgramName)
                               .getFullPathName()
                               .toStdString();
        }
        return program;
    }

    // An app runs itself with JUCE's child flag. A plug-in runs the helper program, which takes its
    // host's process id (to know when it is gone), loads the plug-in's module in the new process and
    // calls JUCE's child entry with the rest.
    std::vector<std::string> helperArguments (int helperReads, int helperWrites) const
    {
        const auto standalone = JUCEApplicationBase::isStandaloneApp();
        const auto module = File::getSpecialLocation (standalone ? File::hostApplicationPath : File::currentExecutableFile)
                                .getFullPathName()
                                .toStdString();
        std::vector<std::string> arguments;
        if (! standalone)
            arguments = { kProgramName, std::to_string (getpid()), module, "juce_gtkWebkitMain" };
        arguments.insert (arguments.end(),
                          { module, "--juce-gtkwebkitfork-child", std::to_string (helperReads), std::to_string (helperWrites) });
        if (userAgent.isNotEmpty())
            arguments.push_back (userAgent.toStdString());
        return arguments;
    }

    void close()
    {
        // Tearing down the embedding of the helper's window, which may be gone, makes errors.
        PlugInXErrorHandler::takeBackItsPlace();
        livenessProbe.reset();
        if (isThreadRunning())
        {
            signalThreadShouldExit();
            wakeUp();
            waitForThreadToExit (-1);
        }

        xembed = nullptr;
        receiver = nullptr;
        outgoing.reset();
        // Closing its channel ends the helper: it reads the end of its input.
        closeHelpersEnds();
        for (auto* fd : { &toHelperFd, &fromHelperFd, &wakeUpFd })
            if (*fd >= 0)
                ::close (std::exchange (*fd, -1));
        adoptHelper();
    }

    void adoptHelper()
    {
        if (helper.has_value())
            HelperReaper::adopt (std::move (*helper));
        helper.reset();
    }

    //==============================================================================
    // Message thread: every message to the helper goes through the queue.
    void send (const String& command, const var& params, const std::string& replaceable = {},
               WebBrowserComponent::EvaluationCallback callback = nullptr)
    {
        if (! outgoing.has_value() || hasEnded())
            return;

        std::function<void()> whenStarted;
        if (callback != nullptr)
            whenStarted = [this, callback] { evaluationCallbacks.push_back (callback); };

        if (! outgoing->push (encode (command, params), replaceable, std::move (whenStarted)))
        {
            // The helper has not read for minutes while answers and events piled up: it is hung.
            if (helper.has_value())
                helper->kill();
            return helperEnded();
        }
        flush();
    }

    void flush()
    {
        if (state == HelperState::notShownYet)
            return;
        if (outgoing.has_value() && outgoing->flush() == OutgoingChannel::State::waiting)
        {
            waitingToWrite = true;
            wakeUp();
        }
    }

    // The frame JUCE's CommandReceiver reads: the length, then the JSON, without spaces. The JSON is
    // plain ASCII (other characters escaped), so that its length in bytes and in characters agree.
    static std::string encode (const String& command, const var& params)
    {
        DynamicObject::Ptr object = new DynamicObject;
        object->setProperty ("cmd", command);
        if (! params.isVoid())
            object->setProperty ("params", params);
        const auto json = JSON::toString (
            var (object.get()), JSON::FormatOptions {}.withEncoding (JSON::Encoding::ascii).withSpacing (JSON::Spacing::none));

        const auto length = json.getNumBytesAsUTF8();
        std::string frame (sizeof (length) + length, '\0');
        std::memcpy (frame.data(), &length, sizeof (length));
        std::memcpy (frame.data() + sizeof (length), json.toRawUTF8(), length);
        return frame;
    }

    // What a newer message may replace while it waits, as its key: one of the editor's display
    // events, or a relay's new value (the page shows the newest; queued one per change, automation
    // of every parameter outgrew the queue in seconds while the helper did not read). JUCE's bridge
    // emits an event as a call of emitByBackend with the event's name first, and a relay sends its
    // new value as an event of its own name whose type comes first.
    static std::string replaceableEventIn (const String& script)
    {
        static const String emit = "window.__JUCE__.backend.emitByBackend(\"";
        if (! script.startsWith (emit))
            return {};

        const auto event = script.substring (emit.length()).upToFirstOccurrenceOf ("\"", false, false);
        for (const auto* displayEvent : editorEvents::display)
            if (event == displayEvent)
                return displayEvent;

        static const String relayValue = "\", '{\"eventType\": \"valueChanged\"";
        if (event.startsWith ("__juce__") && script.substring (emit.length() + event.length()).startsWith (relayValue))
            return (event + " value").toStdString();
        return {};
    }

    //==============================================================================
    // The channel's thread: reads what the helper sends and watches for room to write. Everything
    // it learns is handed to the message thread.
    void run() override
    {
        bool reading = true;
        while (! threadShouldExit())
        {
            pollfd fds[3];
            nfds_t count = 0;
            fds[count++] = { wakeUpFd, POLLIN, 0 };
            const auto readIndex = reading ? count++ : 0;
            if (reading)
                fds[readIndex] = { fromHelperFd, POLLIN, 0 };
            const auto writeIndex = waitingToWrite.load() ? count++ : 0;
            if (writeIndex != 0)
                fds[writeIndex] = { toHelperFd, POLLOUT, 0 };

            if (poll (fds, count, -1) < 0 && errno != EINTR)
                break;

            if (fds[0].revents != 0)
            {
                eventfd_t ignored;
                eventfd_read (wakeUpFd, &ignored);
            }
            if (threadShouldExit())
                break;

            if (readIndex != 0 && fds[readIndex].revents != 0 && ! readFromHelper())
            {
                reading = false;
                onMessageThread ([this] { helperEnded(); });
            }
            if (writeIndex != 0 && fds[writeIndex].revents != 0)
            {
                waitingToWrite = false;
                onMessageThread ([this] { flush(); });
            }
        }
    }

    // The helper's first eight bytes are its window's handle, then come JUCE's command frames.
    // False once the channel has ended.
    bool readFromHelper()
    {
        while (handleBytes < sizeof (windowHandle))
        {
            const auto got =
                read (fromHelperFd, reinterpret_cast<char*> (&windowHandle) + handleBytes, sizeof (windowHandle) - handleBytes);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return true;
            if (got <= 0)
                return false;

            handleBytes += (size_t) got;
            if (handleBytes == sizeof (windowHandle))
            {
                receiver = std::make_unique<CommandReceiver> (static_cast<CommandReceiver::Responder*> (this), fromHelperFd);
                onMessageThread ([this, handle = windowHandle] { embed (handle); });
            }
        }

        receiver->tryNextRead();
        return ! channelEnded;
    }

    void handleCommand (const String& cmd, const var& params) override
    {
        onMessageThread ([this, cmd, params] { handleCommandOnMessageThread (cmd, params); });
    }

    void receiverHadError() override { channelEnded = true; }

    void wakeUp()
    {
        if (wakeUpFd >= 0)
            eventfd_write (wakeUpFd, 1);
    }

    void onMessageThread (std::function<void()> function)
    {
        MessageManager::callAsync (
            [liveness = std::weak_ptr<int> (livenessProbe), function = std::move (function)]
            {
                if (liveness.lock() != nullptr)
                    function();
            });
    }

    //==============================================================================
    // Message thread: the helper's state.
    void embed (unsigned long handle)
    {
        if (state != HelperState::starting)
            return;
        if (handle == 0)
            return helperEnded();

        state = HelperState::running;
        xembed = std::make_unique<XEmbedComponent> (handle);
        browser.addAndMakeVisible (xembed.get());
        resized();
        dispatchQueuedXEventsSoon();
    }

    // Xlib reads every event the X server has sent whenever one of its requests waits for an
    // answer, and keeps them in its queue; JUCE looks at that queue only when the connection's
    // socket has something new to read. Embedding, hiding and showing the helper's window make
    // such requests outside JUCE's own X event handling, so the notices they answer (the helper's
    // window asking to be mapped among them) could wait unread until the next X event, such as
    // the pointer's moving over the window: under Xwayland the page then stayed white. JUCE's
    // handling of the connection runs once more when what is running now has finished.
    void dispatchQueuedXEventsSoon()
    {
        onMessageThread (
            []
            {
                if (auto* display = XWindowSystem::getInstance()->getDisplay())
                    LinuxEventLoopInternal::invokeEventLoopCallbackForFd (X11Symbols::getInstance()->xConnectionNumber (display));
            });
    }

    void helperEnded()
    {
        if (hasEnded())
            return;

        // The helper's window has gone: the requests that tear down its embedding fail.
        PlugInXErrorHandler::takeBackItsPlace();

        if (state == HelperState::starting)
        {
            // It ran, yet ended before showing a window: WebKitGTK could not be loaded.
            Logger::writeToLog ("[Editor] The editor's helper ended before showing its window");
            failureMessage = String (kCouldNotStartMessage) + ".\n" + kNeedsWebKitMessage + "\n" + kTryAgainMessage;
            state = HelperState::failedToStart;
        }
        else
        {
            failureMessage = String (kStoppedMessage) + "\n" + kStartAgainMessage;
            state = HelperState::stopped;
        }
        hiddenSinceItEnded = ! browser.isShowing();
        xembed = nullptr;
        // Nothing will answer these any more, nor read what is queued.
        evaluationCallbacks.clear();
        outgoing.reset();
        adoptHelper();
        browser.repaint();
    }

    // What failed, in words and with its error number, on the editor and in the log.
    void couldNotRunTheHelper (const String& what, int error)
    {
        const auto reason = what + " (" + String (std::strerror (error)) + ", error " + String (error) + ")";
        Logger::writeToLog ("[Editor] The editor's interface could not start: " + reason);
        failureMessage = String (kCouldNotStartMessage) + ":\n" + reason + ".\n" + kTryAgainMessage;
        state = HelperState::failedToStart;
        hiddenSinceItEnded = ! browser.isShowing();
        browser.repaint();
    }

    void resized()
    {
        if (xembed != nullptr)
            xembed->setBounds (browser.getLocalBounds());
    }

    //==============================================================================
    // Message thread: what the helper tells.
    void handleCommandOnMessageThread (const String& cmd, const var& params)
    {
        auto url = params.getProperty ("url", var()).toString();

        if (cmd == "pageAboutToLoad")
            handlePageAboutToLoad (url, params);
        else if (cmd == "pageFinishedLoading")
            browser.pageFinishedLoading (url);
        else if (cmd == "windowCloseRequest")
            browser.windowCloseRequest();
        else if (cmd == "newWindowAttemptingToLoad")
            browser.newWindowAttemptingToLoad (url);
        else if (cmd == "pageLoadHadNetworkError")
            handlePageLoadHadNetworkError (params);
        else if (cmd == "invokeCallback")
            browser.impl->handleNativeEvent (JSON::fromString (params.toString()));
        else if (cmd == EvaluateJavascriptCallbackParams::key)
            handleJavascriptEvaluationCallback (params);
        else if (cmd == ResourceRequest::key)
            handleResourceRequest (params);
    }

    void handlePageAboutToLoad (const String& url, const var& inputParams)
    {
        const int64 decisionId = inputParams.getProperty ("decision_id", var (0));
        if (decisionId == 0)
            return;

        DynamicObject::Ptr params = new DynamicObject;
        params->setProperty ("decision_id", decisionId);
        params->setProperty ("allow", browser.pageAboutToLoad (url));
        send ("decision", var (params.get()));
    }

    void handlePageLoadHadNetworkError (const var& params)
    {
        const String error = params.getProperty ("error", "Unknown error");
        if (browser.pageLoadHadNetworkError (error))
            goToURL (String ("data:text/plain,") + error, nullptr, nullptr);
    }

    // Answers come back in the order the scripts were sent.
    void handleJavascriptEvaluationCallback (const var& paramsIn)
    {
        const auto params = FromVar::convert<EvaluateJavascriptCallbackParams> (paramsIn);
        if (! params.has_value() || evaluationCallbacks.empty())
            return;

        using Error = EvaluationResult::Error;
        const auto result =
            ! params->success ? EvaluationResult { Error {
                params->error.isNotEmpty() ? Error::Type::javascriptException : Error::Type::unknown, params->error } }
                              : EvaluationResult { params->hasPayload ? params->payload : var::undefined() };

        const auto callback = std::move (evaluationCallbacks.front());
        evaluationCallbacks.pop_front();
        callback (result);
    }

    // A resource's bytes travel as base64 text: as JSON numbers, one per byte (JUCE's form), the
    // page's own files, fonts and image took longer to encode and parse than to show.
    void handleResourceRequest (const var& paramsIn)
    {
        const auto params = FromVar::convert<ResourceRequest> (paramsIn);
        if (! params.has_value())
            return;

        DynamicObject::Ptr answer = new DynamicObject;
        answer->setProperty ("requestId", params->requestId);
        if (const auto resource = browser.impl->handleResourceRequest (params->path))
        {
            DynamicObject::Ptr found = new DynamicObject;
            found->setProperty ("mimeType", resource->mimeType);
            found->setProperty ("base64", Base64::toBase64 (resource->data.data(), resource->data.size()));
            answer->setProperty ("resource", var (found.get()));
        }
        send (ResourceRequestResponse::key, var (answer.get()));
    }

    //==============================================================================
    PlugInXErrorHandler::User xErrorHandlerUser; // first in, last out: it outlives the embedding
    WebBrowserComponent& browser;
    String userAgent;
    InitialisationData initialisationData;
    var pageRequest; // the last page asked for, as goToURL's parameters
    HelperState state = HelperState::notShownYet;
    String failureMessage;           // what the editor says once the helper has failed or stopped
    bool hiddenSinceItEnded = false; // hidden, once the helper had failed or stopped

    std::optional<HelperProcess> helper;
    int toHelperFd = -1, fromHelperFd = -1, wakeUpFd = -1;
    int helperReadsFd = -1, helperWritesFd = -1;        // the helper's ends, until it has them
    std::optional<OutgoingChannel> outgoing;            // message thread
    std::deque<EvaluationCallback> evaluationCallbacks; // message thread
    std::unique_ptr<XEmbedComponent> xembed;            // message thread

    std::atomic<bool> waitingToWrite { false }; // set by the message thread, cleared by the channel's
    unsigned long windowHandle = 0;             // the channel's thread
    size_t handleBytes = 0;                     // the channel's thread
    std::unique_ptr<CommandReceiver> receiver;  // the channel's thread
    bool channelEnded = false;                  // the channel's thread
    std::shared_ptr<int> livenessProbe = std::make_shared<int> (0);
};

// JUCE's X11 declarations (XWindowSystem, the display it opened) come with its module header only
// when asked for.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "support/XSession.h"

#include "support/ScreenCapture.h"

#include <X11/extensions/XTest.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>

namespace
{
// The connection whose errors are forwarded, and the handler that receives them. Both are set by
// endTheProcessOnXErrorsOfOtherConnections.
std::atomic<::Display*> ownDisplay { nullptr };
XErrorHandler ownHandler = nullptr;

// Sorts errors by connection: JUCE's go to the handler that was replaced, a running capture's are
// dropped, and any other is printed and ends the process with status 3.
int endOnErrorsOfOtherConnections (::Display* display, XErrorEvent* event)
{
    if (display == ownDisplay.load())
        return ownHandler (display, event);
    if (isAScreenCaptureConnection (display))
        return 0;

    char text[256] = {};
    XGetErrorText (display, event->error_code, text, sizeof text);
    std::fprintf (stderr,
                  "X error on a connection that is not the host's own: %s (request %d.%d, resource 0x%lx); "
                  "GTK and Qt hosts end here\n",
                  text, event->request_code, event->minor_code, event->resourceid);
    // _exit flushes no stdio buffers and runs no destructors or atexit handlers, so the message is
    // pushed out first.
    std::fflush (stderr);
    _exit (3);
}
constexpr ::Window kNoSuchWindow = 0x7ffffff0;

// Atomic because Xlib calls the handler on whichever thread is processing the connection, while
// tests read the counts from their own.
std::atomic<int> hostsErrors { 0 }, laterErrors { 0 }, lastErrors { 0 }, temporaryErrors { 0 };
XErrorHandler replacedByLater = nullptr;

int hostsStandIn (::Display*, XErrorEvent*)
{
    ++hostsErrors;
    return 0;
}

int laterStandIn (::Display* display, XErrorEvent* event)
{
    ++laterErrors;
    return replacedByLater != nullptr ? replacedByLater (display, event) : 0;
}

int lastStandIn (::Display*, XErrorEvent*)
{
    ++lastErrors;
    return 0;
}

int temporaryStandIn (::Display*, XErrorEvent*)
{
    ++temporaryErrors;
    return 0;
}

// The single mapping from enumerator to function; installing and both identity checks go through
// it.
XErrorHandler standIn (XErrorHandlerStandIn which)
{
    switch (which)
    {
        case XErrorHandlerStandIn::hosts: return hostsStandIn;
        case XErrorHandlerStandIn::laterPassingErrorsOn: return laterStandIn;
        case XErrorHandlerStandIn::laterPassingNothingOn: return lastStandIn;
        case XErrorHandlerStandIn::hostsTemporary: return temporaryStandIn;
    }
    return nullptr;
}
} // namespace

bool windowManagerIsRunning()
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;
    // By X convention a window manager owns the selection WM_S plus the screen number, WM_S0 for
    // screen 0, so an owner means that one is running.
    const auto selection = "WM_S" + std::to_string (DefaultScreen (display));
    const bool running = XGetSelectionOwner (display, XInternAtom (display, selection.c_str(), False)) != None;
    XCloseDisplay (display);
    return running;
}

juce::Point<int> windowPositionOnScreen (unsigned long window)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return {};
    int x = 0, y = 0;
    ::Window child = 0;
    // Translates the window's own point 0, 0 to root coordinates, which accounts for any frame
    // window in between. Without a display, or if the translation fails, the result is 0, 0.
    if (XTranslateCoordinates (display, (::Window) window, DefaultRootWindow (display), 0, 0, &x, &y, &child) == 0)
        x = y = 0;
    XCloseDisplay (display);
    return { x, y };
}

bool clickAt (juce::Point<int> position)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;
    // Move, press and release in that order; a step that fails stops the rest.
    const bool clicked = XTestFakeMotionEvent (display, DefaultScreen (display), position.x, position.y, CurrentTime) != 0
                         && XTestFakeButtonEvent (display, 1, True, CurrentTime) != 0
                         && XTestFakeButtonEvent (display, 1, False, CurrentTime) != 0;
    // The events are only queued until now. Syncing makes the server process them before the
    // connection closes.
    XSync (display, False);
    XCloseDisplay (display);
    return clicked;
}

void endTheProcessOnXErrorsOfOtherConnections()
{
    // Opening JUCE's display installs JUCE's handlers, which this one is put in front of.
    ownDisplay = juce::XWindowSystem::getInstance()->getDisplay();
    // Call it once: a second call would store this handler as its own predecessor, and the next
    // error on JUCE's connection would recurse without end.
    ownHandler = XSetErrorHandler (endOnErrorsOfOtherConnections);
}

void raiseAnXErrorOnJucesConnection()
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    XMapWindow (display, kNoSuchWindow);
    // XMapWindow only queues the request. The sync waits for the server's reply, so the handler
    // has run by the time this returns.
    XSync (display, False);
}

void raiseAnXErrorOnAnotherConnection()
{
    if (auto* display = XOpenDisplay (nullptr))
    {
        XMapWindow (display, kNoSuchWindow);
        XSync (display, False);
        XCloseDisplay (display);
    }
}

void* currentXErrorHandler()
{
    // Xlib has no getter: setting hands back the current one, which is put back at once.
    const auto current = XSetErrorHandler (hostsStandIn);
    XSetErrorHandler (current);
    // As a plain pointer the handler can be compared by callers that include no Xlib header.
    return reinterpret_cast<void*> (current);
}

void installXErrorHandlerStandIn (XErrorHandlerStandIn which)
{
    const auto replaced = XSetErrorHandler (standIn (which));
    if (which == XErrorHandlerStandIn::laterPassingErrorsOn)
        replacedByLater = replaced;
}

int errorsThatReached (XErrorHandlerStandIn which)
{
    switch (which)
    {
        case XErrorHandlerStandIn::hosts: return hostsErrors.load();
        case XErrorHandlerStandIn::laterPassingErrorsOn: return laterErrors.load();
        case XErrorHandlerStandIn::laterPassingNothingOn: return lastErrors.load();
        case XErrorHandlerStandIn::hostsTemporary: return temporaryErrors.load();
    }
    return 0;
}

bool isTheProcesssXErrorHandler (XErrorHandlerStandIn which)
{
    return currentXErrorHandler() == reinterpret_cast<void*> (standIn (which));
}

bool isAnXErrorHandlerStandIn (void* handler)
{
    // The list is written out by hand: a new enumerator has to be added here as well as in the two
    // switches.
    for (const auto which : { XErrorHandlerStandIn::hosts, XErrorHandlerStandIn::laterPassingErrorsOn,
                              XErrorHandlerStandIn::laterPassingNothingOn, XErrorHandlerStandIn::hostsTemporary })
        if (handler == reinterpret_cast<void*> (standIn (which)))
            return true;
    return false;
}

void withATemporaryXErrorHandler (const std::function<void()>& call)
{
    const auto replaced = XSetErrorHandler (temporaryStandIn);
    call();
    // Puts back the handler from before the call, even if the call installed another one
    // meanwhile. This is reached only when the call returns normally.
    XSetErrorHandler (replaced);
}

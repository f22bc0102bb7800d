#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

// What tests need of the X session beyond screen captures: the window manager, the user's click,
// and the X error handler of the hosts people use.

// True when a window manager manages the default screen.
bool windowManagerIsRunning();

// Where the window's top left corner is on the screen, as the X server has placed it: a window
// manager may put a top-level window elsewhere than its program asked (weston does), without
// the program's JUCE hearing of it. The window must exist.
juce::Point<int> windowPositionOnScreen (unsigned long window);

// Clicks the left button at a point of the screen through the X server's test extension, as the
// user does: the window under the pointer gets the click, and with it the focus.
bool clickAt (juce::Point<int> position);

// From now on, an X error raised on any X connection but this program's own JUCE's ends the
// process at once, with the error on standard error. GTK hosts do that (their handler prints the
// error and exits), and so does Xlib's default handler, which Qt and other xcb-based hosts leave in
// place. JUCE's own handlers, which a JUCE-based test host installs, forgive every error: without
// this, a plug-in's X errors would go unseen. Call it on the message thread, once.
void endTheProcessOnXErrorsOfOtherConnections();

// Raises one X error, a request about a window that does not exist: on JUCE's own connection
// (call it on the message thread), or on a connection of its own, as the host's toolkit would.
void raiseAnXErrorOnJucesConnection();
void raiseAnXErrorOnAnotherConnection();

// The process's X error handler, to compare with an earlier one.
void* currentXErrorHandler();

// Stand-ins for the process's other X error handlers, each counting the errors that reach it,
// installed over the current handler for the rest of the process: the host's own handler, which
// ends there; a handler installed later, which passes every error on to the one it replaced (as a
// toolkit's error trap or another plug-in's handler may); and one installed later that passes
// nothing on (as a host's own, set late, or Xlib's default put back by XSetErrorHandler (NULL)).
// One of each. The fourth is a host's temporary handler, set only around single calls.
enum class XErrorHandlerStandIn
{
    hosts,
    laterPassingErrorsOn,
    laterPassingNothingOn,
    hostsTemporary
};
void installXErrorHandlerStandIn (XErrorHandlerStandIn);
int errorsThatReached (XErrorHandlerStandIn);
bool isTheProcesssXErrorHandler (XErrorHandlerStandIn);
bool isAnXErrorHandlerStandIn (void* handler);

// Runs `call` with the host's temporary stand-in installed, then puts back the handler it replaced,
// as hosts do around their calls into a plug-in (GTK's error traps, for one). It counts the errors
// that reach it and passes nothing on.
void withATemporaryXErrorHandler (const std::function<void()>& call);

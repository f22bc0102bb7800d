cmake_minimum_required(VERSION 3.25)
# Fixes how JUCE 8.0.6 tells whether a window is hidden on Linux (run by scripts/setup.sh as
# `cmake -DJUCE_MODULES_DIR=<dir> -P`).
#
# It reads the window's _NET_WM_STATE, whose atom exists only once a window manager has made it.
# Without one, JUCE asked for a property named by no atom: an X error, at every check that a
# window is showing, which JUCE's timers make all the time while an editor is open. A plug-in's
# errors must never reach the host's X error handler (most end the host), and a handler that a
# host installs while the editor is open is on top of the plug-in's until the next opening or
# closing. Where the atom does not exist, no window has that property: the window is not hidden,
# as the failed request also ended.

include("${CMAKE_CURRENT_LIST_DIR}/JuceSourceFix.cmake")
begin_juce_fix("juce_gui_basics/native/juce_XWindowSystem_linux.cpp" "Linux window state")

replace_once("no request for a state that no window manager has made"
  [=[bool XWindowSystem::isHidden (Window w) const
{
    XWindowSystemUtilities::ScopedXLock xLock;]=]
  [=[bool XWindowSystem::isHidden (Window w) const
{
    // Without a window manager the atom does not exist, and asking would be an X error.
    if (atoms.windowState == None)
        return false;

    XWindowSystemUtilities::ScopedXLock xLock;]=])

end_juce_fix()

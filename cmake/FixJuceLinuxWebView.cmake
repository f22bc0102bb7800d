cmake_minimum_required(VERSION 3.25)
# Fixes JUCE 8.0.6's Linux web view in the unpacked framework copy (run by scripts/setup.sh as
# `cmake -DJUCE_MODULES_DIR=<dir> -P`). The page runs in a helper process; the editor and the
# helper talk through a channel, one length-prefixed JSON message after another.
#
# The editor's side of it is replaced whole by the project's own
# (Source/editor/webview/LinuxWebViewPlatform.h, which says what it does differently): JUCE's
# loaded WebKitGTK into the host, leaked four descriptors per opening, blocked the message thread
# on a helper that stopped reading, ran the host's exit handlers in a child whose exec failed,
# signalled helpers it had already reaped, started a helper for views that were never shown, and
# let the X errors of its requests about other programs' windows end the host.
#
# The helper's side is JUCE's, with these fixes:
#  1. the sender wrote json.length() bytes (characters, not UTF-8 bytes): every message holding a
#     non-ASCII character was cut short and dropped. Writing the JSON as ASCII (\u escapes) makes
#     bytes and characters the same (the editor's side writes it the same way), and without spaces;
#  2. it read the page's messages as Latin-1: they are UTF-8;
#  3. a closed channel read as 0 bytes forever: the reader spun at full CPU. End of file now counts
#     as an error, which ends the helper when the editor closes or the host dies (and, on the
#     editor's side, ends its reading);
#  4. a resource's bytes came as JSON numbers, one per byte: they come as base64 text, which the
#     page's files, fonts and image take a fraction of the time to encode and parse;
#  5. without WebKitGTK it went on with empty stand-in functions and sent a null window: it now
#     ends at once, which the editor reports;
#  6. nobody reloaded the page when WebKit's web-content process died (the out-of-memory killer, a
#     crash in WebKit): the page stayed frozen until the editor was opened again. It is reloaded,
#     and its start-up handshake brings it back to the plug-in's state;
#  7. the helper wrote each message, and its window's handle, with one call and took whatever part
#     was written for the whole: a signal in the middle of a large message (a dropped file), such
#     as a stop and continue or JavaScriptCore's thread suspension, cut the write short, broke the
#     framing, and the editor said the interface had stopped. Everything is written now, however
#     many calls it takes;
#  8. the page is drawn in software (JUCE sets WebKit's acceleration policy to "never"), yet GTK
#     loaded and probed the GL drivers before the helper's window could show: 0.1 s of GTK's
#     start on a machine without a GPU. GTK's GL is off, unless the user's environment says
#     otherwise. (WebKit probes them again for its DMA-BUF renderer before it starts its web
#     process, 0.05 to 0.17 s of the opening. That stays: with the renderer turned off an embedded
#     view now and then never showed its page, one opening in some 350 on a loaded machine.)
#  9. the helper told the editor its window's handle while the requests that show the window
#     (among them the property by which it asks its embedder to map it) could still wait in its
#     Xlib buffer. The editor then read the property without the request to be mapped, and
#     learnt of it only from a later notice, which its own requests could leave unread in its
#     Xlib queue: under Xwayland one opening in some twenty stayed white. The helper now waits
#     until the X server has handled them all before it hands the handle over.

include("${CMAKE_CURRENT_LIST_DIR}/JuceSourceFix.cmake")
begin_juce_fix("juce_gui_extra/native/juce_WebBrowserComponent_linux.cpp" "web view")

replace_once("the editor's side: its includes"
  "// This type isn't in the headers until v2.36"
  [=[#include "editor/EditorEvents.h"
#include "editor/webview/HelperProcess.h"
#include "editor/webview/OutgoingChannel.h"

#include <juce_events/native/juce_EventLoopInternal_linux.h>

#include <dlfcn.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <array>
#include <thread>
#include <utility>

// This type isn't in the headers until v2.36]=])

replace_block("the editor's side: the project's own"
  "struct WebBrowserComponent::Impl::Platform  : public PlatformInterface,"
  "//==============================================================================\nauto WebBrowserComponent::Impl::createAndInitPlatformDependentPart"
  "d3fdab032bf0f351c08c702fc6a479dac0129106708ebee1da2dd0efa01499b3"
  [=[#include "editor/webview/HelperReaper.h"
#include "editor/webview/PlugInXErrorHandler.h"
#include "editor/webview/LinuxWebViewPlatform.h"

]=])

replace_once("ASCII channel messages"
  "auto json = JSON::toString (var (obj.get()));"
  "auto json = JSON::toString (var (obj.get()), JSON::FormatOptions{}.withEncoding (JSON::Encoding::ascii).withSpacing (JSON::Spacing::none));")

replace_once("page messages read as UTF-8"
  "CommandReceiver::sendCommand (outChannel, \"invokeCallback\", var (s));"
  "CommandReceiver::sendCommand (outChannel, \"invokeCallback\", var (String::fromUTF8 (s)));")

replace_once("end of file stops the reader"
  [=[            auto actual = read (inChannel, &dst[pos], static_cast<size_t> (len - pos));

            if (actual < 0)]=]
  [=[            auto actual = read (inChannel, &dst[pos], static_cast<size_t> (len - pos));

            if (actual == 0)
            {
                if (responder != nullptr)
                    responder->receiverHadError();

                return;
            }

            if (actual < 0)]=])

replace_once("resources as base64 text"
  [=[        const auto response = FromVar::convert<ResourceRequestResponse> (params);

        if (! response.has_value())]=]
  [=[        const auto response = [&]() -> std::optional<ResourceRequestResponse>
        {
            if (! params.hasProperty ("requestId"))
                return std::nullopt;

            ResourceRequestResponse result { (int64) params["requestId"], std::nullopt };

            if (const auto& resource = params["resource"]; resource.isObject())
            {
                MemoryOutputStream bytes;
                Base64::convertFromBase64 (bytes, resource["base64"].toString());
                const auto* begin = static_cast<const std::byte*> (bytes.getData());
                result.resource = WebBrowserComponent::Resource { { begin, begin + bytes.getDataSize() },
                                                                  resource["mimeType"].toString() };
            }

            return result;
        }();

        if (! response.has_value())]=])

replace_once("the helper ends without WebKit"
  [=[    int entry()
    {
        CommandReceiver::setBlocking (outChannel, true);]=]
  [=[    int entry()
    {
        if (! WebKitSymbols::getInstance()->isWebKitAvailable())
            return 1;

        CommandReceiver::setBlocking (outChannel, true);]=])

replace_once("no GL probe where nothing is drawn with GL"
  [=[        wk.juce_gtk_init (nullptr, nullptr);]=]
  [=[        setenv ("GDK_GL", "disable", 0);

        wk.juce_gtk_init (nullptr, nullptr);]=])

replace_once("reload after the web-content process died: the signal"
  [=[        juce_g_signal_connect (webview, "load-failed",
                               (GCallback) loadFailedCallback, this);]=]
  [=[        juce_g_signal_connect (webview, "load-failed",
                               (GCallback) loadFailedCallback, this);

        juce_g_signal_connect (webview, "web-process-terminated",
                               (GCallback) webProcessTerminatedCallback, this);]=])

replace_once("reload after the web-content process died: the handler"
  [=[    static void loadFailedCallback (WebKitWebView*,]=]
  [=[    // A page whose process dies again within seconds of being reloaded (one that crashes WebKit,
    // say) is left alone rather than reloaded in a loop.
    static void webProcessTerminatedCallback (WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer user)
    {
        auto& owner = *reinterpret_cast<GtkChildProcess*> (user);
        const auto now = Time::getMillisecondCounterHiRes();

        if (owner.lastReloadMs >= 0.0 && now - owner.lastReloadMs < 5000.0)
            return;

        owner.lastReloadMs = now;
        WebKitSymbols::getInstance()->juce_webkit_web_view_reload (view);
    }

    static void loadFailedCallback (WebKitWebView*,]=])

replace_once("reload after the web-content process died: when it last happened"
  "    RequestIds requestIds;\n};"
  "    RequestIds requestIds;\n    double lastReloadMs = -1.0;\n};")

replace_once("messages written whole"
  [=[        ssize_t ret;

        for (;;)
        {
            ret = write (outChannel, buffer.getData(), len);

            if (ret != -1 || errno != EINTR)
                break;
        }
    }]=]
  [=[        writeWhole (outChannel, buffer.getData(), len);
    }

    // A blocking write that a signal interrupts returns what it has written so far.
    static bool writeWhole (int fd, const void* data, size_t size)
    {
        for (size_t written = 0; written < size;)
        {
            const auto ret = write (fd, static_cast<const char*> (data) + written, size - written);

            if (ret < 0 && errno != EINTR)
                return false;

            written += (size_t) jmax ((ssize_t) 0, ret);
        }

        return true;
    }]=])

replace_once("the window's handle written whole"
  [=[        ssize_t ret;

        for (;;)
        {
            ret = write (outChannel, &wID, sizeof (wID));

            if (ret != -1 || errno != EINTR)
                break;
        }]=]
  [=[        CommandReceiver::writeWhole (outChannel, &wID, sizeof (wID));]=])

replace_once("the window shown before its handle goes out: the functions"
  [=[    JUCE_GENERATE_FUNCTION_WITH_DEFAULT (gtk_plug_get_id, juce_gtk_plug_get_id,
                                         (GtkPlug*), ::Window)]=]
  [=[    JUCE_GENERATE_FUNCTION_WITH_DEFAULT (gtk_plug_get_id, juce_gtk_plug_get_id,
                                         (GtkPlug*), ::Window)

    JUCE_GENERATE_FUNCTION_WITH_DEFAULT (gdk_display_get_default, juce_gdk_display_get_default,
                                         (), GdkDisplay*)

    JUCE_GENERATE_FUNCTION_WITH_DEFAULT (gdk_display_sync, juce_gdk_display_sync,
                                         (GdkDisplay*), void)]=])

replace_once("the window shown before its handle goes out: the bindings"
  [=[                            makeSymbolBinding (juce_gtk_plug_get_id,                      "gtk_plug_get_id"),]=]
  [=[                            makeSymbolBinding (juce_gtk_plug_get_id,                      "gtk_plug_get_id"),
                            makeSymbolBinding (juce_gdk_display_get_default,              "gdk_display_get_default"),
                            makeSymbolBinding (juce_gdk_display_sync,                     "gdk_display_sync"),]=])

replace_once("the window shown before its handle goes out"
  [=[        WebKitSymbols::getInstance()->juce_gtk_widget_show_all (plug);
        auto wID]=]
  [=[        WebKitSymbols::getInstance()->juce_gtk_widget_show_all (plug);
        // Everything that shows the window, its request to be mapped included, reaches the X
        // server before the editor learns of the window and reads that request.
        WebKitSymbols::getInstance()->juce_gdk_display_sync (WebKitSymbols::getInstance()->juce_gdk_display_get_default());
        auto wID]=])

end_juce_fix()

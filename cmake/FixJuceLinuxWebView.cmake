cmake_minimum_required(VERSION 3.25)
# Fixes JUCE 8.0.6's Linux web view channel in the unpacked framework copy (run by scripts/setup.sh
# as `cmake -DJUCE_MODULES_DIR=<dir> -P`). The editor and its web child talk through two pipes,
# one JSON message after another, and 8.0.6 gets four things wrong there:
#  1. the sender writes json.length() bytes (characters, not UTF-8 bytes): every message holding a
#     non-ASCII character is cut short and dropped. Writing the JSON as ASCII (\u escapes) makes
#     bytes and characters the same;
#  2. the child reads the page's messages as Latin-1: they are UTF-8;
#  3. a closed pipe (the other side died) reads as 0 bytes forever: the reader spins at full CPU
#     and the editor's teardown waits for that thread for ever. End of file now counts as an error,
#     which stops the editor's reader thread and ends the child;
#  4. writing to a dead child raises SIGPIPE, which kills the host. The write now runs with SIGPIPE
#     blocked in the writing thread, and a SIGPIPE it caused is taken back. It is told by being
#     pending after the write and not before, not by the write failing with EPIPE: a write that had
#     moved part of a message when the child died returns that part's length, and raises SIGPIPE
#     all the same.

include("${CMAKE_CURRENT_LIST_DIR}/JuceSourceFix.cmake")
begin_juce_fix("juce_gui_extra/native/juce_WebBrowserComponent_linux.cpp" "web view")

replace_once("ASCII channel messages"
  "auto json = JSON::toString (var (obj.get()));"
  "auto json = JSON::toString (var (obj.get()), JSON::FormatOptions{}.withEncoding (JSON::Encoding::ascii));")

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

replace_once("editor reader thread ends when the child is gone"
  "    void receiverHadError() override {}"
  "    void receiverHadError() override { signalThreadShouldExit(); }")

replace_once("no SIGPIPE from a dead peer"
  [=[        ssize_t ret;

        for (;;)
        {
            ret = write (outChannel, buffer.getData(), len);

            if (ret != -1 || errno != EINTR)
                break;
        }
    }]=]
  [=[        ssize_t ret;

        sigset_t pipeSignal, previousMask, pendingBefore, pendingAfter;
        sigemptyset (&pipeSignal);
        sigaddset (&pipeSignal, SIGPIPE);
        pthread_sigmask (SIG_BLOCK, &pipeSignal, &previousMask);
        sigpending (&pendingBefore);

        for (;;)
        {
            ret = write (outChannel, buffer.getData(), len);

            if (ret != -1 || errno != EINTR)
                break;
        }

        sigpending (&pendingAfter);

        if (sigismember (&pendingAfter, SIGPIPE) && ! sigismember (&pendingBefore, SIGPIPE))
        {
            const timespec noWait {};

            while (sigtimedwait (&pipeSignal, nullptr, &noWait) == -1 && errno == EINTR) {}
        }

        pthread_sigmask (SIG_SETMASK, &previousMask, nullptr);
    }]=])

end_juce_fix()

// Messages to the web view helper: written in order without blocking, display events replaced
// while they wait and never once they have begun, a bound on what may wait, and a helper that is
// gone ending the channel without a signal.

#include "editor/webview/OutgoingChannel.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace
{
// A socket pair whose reading end reads only when asked, with small buffers so that it fills fast.
class Helper
{
public:
    Helper()
    {
        EXPECT_EQ (socketpair (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        const int small = 4096;
        setsockopt (ends[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
        setsockopt (ends[1], SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        fcntl (ends[1], F_SETFL, O_NONBLOCK);
    }
    ~Helper()
    {
        close (ends[0]);
        closeReader();
    }

    int writer() const { return ends[0]; }
    void closeReader()
    {
        if (ends[1] >= 0)
            close (std::exchange (ends[1], -1));
    }

    // Everything written so far.
    std::string readAll()
    {
        std::string text;
        char buffer[65536];
        for (ssize_t got; (got = read (ends[1], buffer, sizeof buffer)) > 0;)
            text.append (buffer, (size_t) got);
        return text;
    }

private:
    int ends[2] { -1, -1 };
};

// Reads and flushes until the channel has written everything.
std::string drain (OutgoingChannel& channel, Helper& helper)
{
    std::string received;
    for (int round = 0; round < 100000 && channel.flush() != OutgoingChannel::State::idle; ++round)
        received += helper.readAll();
    return received + helper.readAll();
}

const std::string kLargerThanTheSocket (1 << 20, 'x');
} // namespace

TEST (OutgoingChannel, ANewerDisplayEventReplacesOnlyOneThatHasNotBegun)
{
    Helper helper;
    OutgoingChannel channel (helper.writer(), 16 << 20);
    std::vector<std::string> started;
    const auto push = [&] (const std::string& text, const std::string& key = {})
    { EXPECT_TRUE (channel.push (text, key, [&started, text] { started.push_back (text.substr (0, 8)); })); };

    // The helper stops reading: a large message is half written and fills the socket.
    push ("cycle-0:" + kLargerThanTheSocket, "cycleUpdate");
    EXPECT_EQ (channel.flush(), OutgoingChannel::State::waiting);
    const auto unwritten = channel.getQueuedBytes();
    push ("cycle-1|", "cycleUpdate"); // the half-written one is not replaced: it goes out whole
    push ("relay-1|");
    push ("bank--1|", "bankUpdate");
    push ("cycle-2|", "cycleUpdate");
    push ("answer1|");
    push ("bank--2|", "bankUpdate");
    push ("cycle-3|", "cycleUpdate");
    EXPECT_EQ (channel.getQueuedBytes(), unwritten + 4 * 8);

    const auto received = drain (channel, helper);
    EXPECT_EQ (received, "cycle-0:" + kLargerThanTheSocket + "relay-1|answer1|bank--2|cycle-3|");
    EXPECT_EQ (started, (std::vector<std::string> { "cycle-0:", "relay-1|", "answer1|", "bank--2|", "cycle-3|" }));
    EXPECT_EQ (channel.getQueuedBytes(), 0u);
}

TEST (OutgoingChannel, WhatMayWaitIsBounded)
{
    Helper helper;
    constexpr size_t kLimit = 64 << 10;
    OutgoingChannel channel (helper.writer(), kLimit);
    ASSERT_TRUE (channel.push (std::string (32 << 10, 'a')));
    EXPECT_EQ (channel.flush(), OutgoingChannel::State::waiting);
    ASSERT_TRUE (channel.push (std::string (16 << 10, 'c'), "cycleUpdate"));

    // Relay updates and answers are never dropped: past the bound the channel refuses them.
    bool refused = false;
    for (int i = 0; i < 100 && ! refused; ++i)
        refused = ! channel.push (std::string (1024, 'r'));
    EXPECT_TRUE (refused);
    EXPECT_LE (channel.getQueuedBytes(), kLimit);

    // A display event that replaces one of its size still fits.
    EXPECT_TRUE (channel.push (std::string (16 << 10, 'd'), "cycleUpdate"));
    const auto received = drain (channel, helper);
    EXPECT_EQ (received.find ('c'), std::string::npos);
    EXPECT_EQ (received.size() - received.find ('d'), 16u << 10);
}

// A helper that died must not take the host with it: hosts do not all ignore SIGPIPE.
TEST (OutgoingChannel, AHelperThatIsGoneEndsTheChannelWithoutASignal)
{
    const auto previous = signal (SIGPIPE, SIG_DFL);
    {
        Helper helper;
        OutgoingChannel channel (helper.writer(), 16 << 20);
        ASSERT_TRUE (channel.push ("cycle-0:" + kLargerThanTheSocket, "cycleUpdate"));
        EXPECT_EQ (channel.flush(), OutgoingChannel::State::waiting);

        helper.closeReader();
        EXPECT_EQ (channel.flush(), OutgoingChannel::State::broken);
        EXPECT_EQ (channel.getQueuedBytes(), 0u);
        EXPECT_TRUE (channel.push ("relay-1|"));
        EXPECT_EQ (channel.flush(), OutgoingChannel::State::broken);
    }
    signal (SIGPIPE, previous);
}

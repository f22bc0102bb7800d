#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <map>
#include <string>

// The editor's messages to its web view helper, written to a socket without ever blocking.
//
// The editor writes on the host's message thread, so a helper that stops reading (stopped,
// swapped out, stuck in a driver) must not stop the host with it. Messages wait here until the
// socket takes them. What only shows the present (the cycle display, a parameter's value) carries
// a key: a newer message with the same key replaces one still waiting, so a slow helper costs the
// page frames and in-between values, never the order or the content of anything else. How much may wait is bounded; past
// that the helper counts as hung.
//
// Used from one thread only.
class OutgoingChannel
{
public:
    enum class State
    {
        idle,    // everything has been written
        waiting, // the socket is full: flush again once it is writable
        broken   // the helper is gone (or the socket failed): nothing more will be written
    };

    OutgoingChannel (int socket, size_t limitBytes);

    // Queues a message. A non-empty `key` drops a queued message with the same key that has not
    // begun to go out, and the new one joins the back of the queue. `whenStarted` runs when the
    // message's first byte is written: a dropped message's never runs. Returns false, and queues
    // nothing, when the queue would pass its limit.
    bool push (std::string bytes, const std::string& key = {}, std::function<void()> whenStarted = {});

    // Writes as much as the socket takes.
    State flush();

    State getState() const noexcept;
    size_t getQueuedBytes() const noexcept { return queuedBytes; }

private:
    struct Message
    {
        std::string bytes;
        std::string key;
        std::function<void()> whenStarted;
        size_t written = 0;
    };

    int socket;
    size_t limitBytes;
    std::list<Message> queue;
    std::map<std::string, std::list<Message>::iterator> replaceable; // keyed messages not yet begun
    size_t queuedBytes = 0;
    bool broken = false;
};

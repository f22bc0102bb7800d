/*
 * Unsent messages sit in a list, and a map points from a key to the entry that may still be
 * replaced. push edits both without touching the socket; flush sends from the front until the list
 * is empty, the socket is full or a send fails. Failure is permanent: the queue is dropped and
 * later pushes report success.
 */
#include "OutgoingChannel.h"

#include <sys/socket.h>

#include <cerrno>

OutgoingChannel::OutgoingChannel (int socketToWrite, size_t limit) : socket (socketToWrite), limitBytes (limit) {}

bool OutgoingChannel::push (std::string bytes, const std::string& key, std::function<void()> whenStarted)
{
    if (broken)
        return true; // nobody will read it: dropping it is all there is to do

    const auto superseded = key.empty() ? replaceable.end() : replaceable.find (key);
    // A replaceable message has sent nothing, so its full size still counts in queuedBytes. With a
    // limit of 100 and 90 queued, replacing 30 bytes by 40 just fits: 90 - 30 + 40 = 100.
    const size_t freed = superseded != replaceable.end() ? superseded->second->bytes.size() : 0;
    if (queuedBytes - freed + bytes.size() > limitBytes)
        return false;

    if (superseded != replaceable.end())
    {
        queue.erase (superseded->second);
        replaceable.erase (superseded);
    }
    queuedBytes += bytes.size() - freed;
    queue.push_back ({ std::move (bytes), key, std::move (whenStarted) });
    if (! key.empty())
        replaceable[key] = std::prev (queue.end());
    return true;
}

OutgoingChannel::State OutgoingChannel::flush()
{
    while (! broken && ! queue.empty())
    {
        auto& message = queue.front();
        // A socket, not a pipe: MSG_NOSIGNAL keeps a dead helper from raising SIGPIPE in the host.
        const auto sent = send (socket, message.bytes.data() + message.written, message.bytes.size() - message.written,
                                MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0)
        {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return State::waiting;
            broken = true;
            break;
        }

        if (message.written == 0 && sent > 0)
        {
            // Once bytes are out, a newer message must not erase this one, or the reader would get
            // a truncated message.
            if (! message.key.empty())
                replaceable.erase (message.key);
            if (message.whenStarted)
                message.whenStarted();
        }
        message.written += (size_t) sent;
        // Partial sends free room for push at once.
        queuedBytes -= (size_t) sent;
        if (message.written == message.bytes.size())
            queue.pop_front();
    }

    if (broken)
    {
        queue.clear();
        replaceable.clear();
        queuedBytes = 0;
    }
    return getState();
}

OutgoingChannel::State OutgoingChannel::getState() const noexcept
{
    if (broken)
        return State::broken;
    return queue.empty() ? State::idle : State::waiting;
}

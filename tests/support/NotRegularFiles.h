#pragma once

#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <thread>
#include <vector>

// Paths that a user can choose, or leave in a folder, that name something other than a regular
// file: a pipe that no program writes to (opening it to read waits for a writer, for ever), a
// folder, a link to a device, and a socket. Each is named like a file of `extension`.
class NotRegularFiles
{
public:
    struct Path
    {
        const char* what;
        juce::File file;
    };

    NotRegularFiles (const juce::File& folder, const juce::String& extension)
    {
        const auto named = [&] (const char* stem) { return folder.getChildFile (stem + extension); };

        const auto pipe = named ("stall");
        if (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600) == 0)
            paths.push_back ({ "a pipe nobody writes to", pipe });

        const auto directory = named ("x");
        if (directory.createDirectory())
            paths.push_back ({ "a folder", directory });

        const auto device = named ("zero");
        if (::symlink ("/dev/zero", device.getFullPathName().toRawUTF8()) == 0)
            paths.push_back ({ "a link to a device", device });

        const auto socketPath = named ("socket");
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const auto text = socketPath.getFullPathName().toStdString();
        socketFd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (socketFd >= 0 && text.size() < sizeof address.sun_path)
        {
            std::memcpy (address.sun_path, text.c_str(), text.size() + 1);
            if (::bind (socketFd, reinterpret_cast<const sockaddr*> (&address), sizeof address) == 0)
                paths.push_back ({ "a socket", socketPath });
        }
        pipeFile = pipe;
    }

    ~NotRegularFiles()
    {
        if (socketFd >= 0)
            ::close (socketFd);
    }

    NotRegularFiles (const NotRegularFiles&) = delete;
    NotRegularFiles& operator= (const NotRegularFiles&) = delete;

    const std::vector<Path>& all() const noexcept { return paths; }

    // Lets a reader that waits for the pipe's writer go on: it then reads the end of the data.
    void releaseWaitingReaders() const
    {
        const int fd = ::open (pipeFile.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            ::close (fd);
    }

    // Runs `work` on a thread of its own and tells whether it ended within the deadline, which a
    // loaded machine stays far below. One that waits for the pipe is released, so that the test
    // can go on and fail instead of hanging.
    bool endsWithoutWaiting (const std::function<void()>& work) const
    {
        auto ended = std::async (std::launch::async, work);
        if (ended.wait_for (std::chrono::seconds (20)) == std::future_status::ready)
            return true;
        while (ended.wait_for (std::chrono::milliseconds (50)) != std::future_status::ready)
            releaseWaitingReaders();
        return false;
    }

private:
    std::vector<Path> paths;
    juce::File pipeFile;
    int socketFd = -1;
};

#include "regular-files/RegularFileInputStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

bool isRegularFile (const juce::File& file)
{
    struct stat info = {};
    return file.getFullPathName().isNotEmpty() && ::stat (file.getFullPathName().toRawUTF8(), &info) == 0
           && S_ISREG (info.st_mode);
}

RegularFileInputStream::Opening RegularFileInputStream::open (const juce::File& file)
{
    // Looked up first, so that a device is not even opened: opening some has effects of its own.
    struct stat info = {};
    const auto path = file.getFullPathName();
    if (path.isEmpty() || ::stat (path.toRawUTF8(), &info) != 0)
        return { nullptr, Refusal::cannotOpen };
    if (! S_ISREG (info.st_mode))
        return { nullptr, Refusal::notRegularFile };

    const int fd = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return { nullptr, Refusal::cannotOpen };
    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (fd);
        return { nullptr, Refusal::notRegularFile };
    }
    // A regular file's reads ignore O_NONBLOCK on local file systems; cleared all the same, so that
    // a file system that honours it makes a read wait for its data rather than fail.
    ::fcntl (fd, F_SETFL, ::fcntl (fd, F_GETFL) & ~O_NONBLOCK);
    return { std::unique_ptr<RegularFileInputStream> (new RegularFileInputStream (fd, (juce::int64) info.st_size)),
             Refusal::none };
}

RegularFileInputStream::~RegularFileInputStream() { ::close (fd); }

int RegularFileInputStream::read (void* destination, int maxBytesToRead)
{
    if (maxBytesToRead <= 0 || readFailed)
        return 0;
    ssize_t got;
    while ((got = ::read (fd, destination, (size_t) maxBytesToRead)) < 0 && errno == EINTR)
    {
    }
    if (got < 0)
    {
        readFailed = true;
        return 0;
    }
    position += got;
    return (int) got;
}

bool RegularFileInputStream::setPosition (juce::int64 newPosition)
{
    if (newPosition < 0 || ::lseek (fd, (off_t) newPosition, SEEK_SET) < 0)
        return false;
    position = newPosition;
    return true;
}

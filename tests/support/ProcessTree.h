#pragma once

#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

// Looks at other processes through /proc: the web view's child processes, and whether they run.
namespace processTree
{
struct Process
{
    pid_t pid = 0;
    pid_t parent = 0;
    char state = '?'; // R, S, Z, ...; '?' when the process is gone
    juce::StringArray arguments;
};

// The whole of a /proc file, or as much as could be read: a process that ends while its file is
// read fails the read (ESRCH) and reads as gone. (These files report a size of 0, which stops
// JUCE's file readers at once, and std::ifstream throws when a read fails.)
inline std::string readProcFile (const juce::String& path)
{
    std::string contents;
    const auto fd = ::open (path.toRawUTF8(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return contents;
    char buffer[4096];
    for (;;)
    {
        const auto count = ::read (fd, buffer, sizeof (buffer));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        contents.append (buffer, (size_t) count);
    }
    ::close (fd);
    return contents;
}

inline Process read (pid_t pid)
{
    Process process;
    process.pid = pid;
    const auto folder = "/proc/" + juce::String (pid) + "/";
    // The fields after the parenthesised command name: state, then the parent's pid.
    const auto stat = juce::String (readProcFile (folder + "stat")).fromLastOccurrenceOf (")", false, false).trim();
    const auto fields = juce::StringArray::fromTokens (stat, " ", "");
    if (fields.size() >= 2)
    {
        process.state = fields[0][0] == 0 ? '?' : (char) fields[0][0];
        process.parent = (pid_t) fields[1].getIntValue();
    }
    // The arguments, each ended by a NUL.
    const auto commandLine = readProcFile (folder + "cmdline");
    for (size_t start = 0; start < commandLine.size();)
    {
        const auto end = std::min (commandLine.find ('\0', start), commandLine.size());
        process.arguments.add (juce::String::fromUTF8 (commandLine.data() + start, (int) (end - start)));
        start = end + 1;
    }
    return process;
}

// The children of `parent`, zombies included.
inline std::vector<Process> children (pid_t parent)
{
    std::vector<Process> found;
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        const auto pid = (pid_t) entry.getFile().getFileName().getIntValue();
        if (pid <= 0)
            continue;
        auto process = read (pid);
        if (process.parent == parent)
            found.push_back (process);
    }
    return found;
}

// Live children (zombies excluded) of `parent` whose arguments include `argument`.
inline std::vector<Process> childrenWithArgument (pid_t parent, const juce::String& argument)
{
    std::vector<Process> found;
    for (auto& process : children (parent))
        if (process.state != 'Z' && process.state != '?' && process.arguments.contains (argument))
            found.push_back (process);
    return found;
}

// Live children of `parent` whose program's path (their first argument) ends with `name`.
inline std::vector<Process> childrenRunning (pid_t parent, const juce::String& name)
{
    std::vector<Process> found;
    for (auto& process : children (parent))
        if (process.state != 'Z' && process.state != '?' && process.arguments[0].endsWith (name))
            found.push_back (process);
    return found;
}

// How many descriptors this process has open.
inline int openDescriptorCount()
{
    return juce::File ("/proc/self/fd").getNumberOfChildFiles (juce::File::findFilesAndDirectories);
}

inline bool isRunning (pid_t pid)
{
    const auto state = read (pid).state;
    return state != '?' && state != 'Z' && state != 'X';
}

// Whether the memory map of process `pid` names `text` (the path of a library it loaded, say).
inline bool mapsContain (pid_t pid, const juce::String& text)
{
    return juce::String (readProcFile ("/proc/" + juce::String (pid) + "/maps")).contains (text);
}

// Polls `condition` every 50 ms until it holds or `timeoutMs` has passed.
inline bool waitFor (const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return false;
        juce::Thread::sleep (50);
    }
    return true;
}

// CPU time (user + system) this process has used, in seconds.
inline double cpuSeconds()
{
    const auto stat = juce::String (readProcFile ("/proc/self/stat")).fromLastOccurrenceOf (")", false, false).trim();
    const auto fields = juce::StringArray::fromTokens (stat, " ", "");
    // utime and stime are fields 14 and 15 of the whole line, 12 and 13 after the command name.
    const double ticks = fields[11].getDoubleValue() + fields[12].getDoubleValue();
    return ticks / (double) sysconf (_SC_CLK_TCK);
}
} // namespace processTree

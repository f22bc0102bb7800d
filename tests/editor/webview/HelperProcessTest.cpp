// The web view helper's process: run from memory with exactly the descriptors it is handed, a
// start that leaves the host's memory writable, a failed start that leaves the host's buffered
// output and exit handlers alone, and a process that is reaped once and never signalled after.

#include "editor/webview/HelperProcess.h"
#include "support/ScopedTempFolder.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
juce::MemoryBlock probeImage()
{
    juce::MemoryBlock image;
    juce::File (QUILLSCAN_HELPER_PROBE).loadFileAsData (image);
    return image;
}

// Reads until the other side stops writing.
std::string readAll (int fd)
{
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = read (fd, buffer, sizeof buffer)) > 0;)
        text.append (buffer, (size_t) got);
    return text;
}

struct SocketPair
{
    SocketPair() { EXPECT_EQ (socketpair (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0); }
    ~SocketPair()
    {
        closeOurs();
        closeTheirs();
    }
    void closeOurs()
    {
        if (ends[0] >= 0)
            close (std::exchange (ends[0], -1));
    }
    void closeTheirs()
    {
        if (ends[1] >= 0)
            close (std::exchange (ends[1], -1));
    }
    int ours() const { return ends[0]; }
    int theirs() const { return ends[1]; }

    int ends[2] { -1, -1 };
};

std::optional<HelperProcess> startProbe (const juce::MemoryBlock& image, const SocketPair& channel, int& error)
{
    return HelperProcess::start ({ static_cast<const unsigned char*> (image.getData()), image.getSize(), {} },
                                 { "Quillscan_WebView", std::to_string (channel.theirs()) }, { channel.theirs() }, error);
}
} // namespace

TEST (HelperProcess, RunsFromMemoryWithOnlyTheDescriptorsItIsHanded)
{
    const auto image = probeImage();
    ASSERT_GT (image.getSize(), 0u);
    ScopedTempFolder temporaryFolder;
    const auto previousTmpdir = juce::SystemStats::getEnvironmentVariable ("TMPDIR", {});
    setenv ("TMPDIR", temporaryFolder.get().getFullPathName().toRawUTF8(), 1);

    // Descriptors of the host's that nobody marked close-on-exec, as hosts leave them: the helper's
    // report of what it has open must not list them.
    int hostsPipe[2];
    ASSERT_EQ (pipe (hostsPipe), 0);

    SocketPair channel;
    const auto handed = juce::String (channel.theirs());
    int error = 0;
    auto helper = startProbe (image, channel, error);
    setenv ("TMPDIR", previousTmpdir.toRawUTF8(), 1);
    ASSERT_TRUE (helper.has_value()) << std::strerror (error);
    channel.closeTheirs();

    const auto report = juce::StringArray::fromLines (juce::String (readAll (channel.ours())).trim());
    EXPECT_EQ (report.joinIntoString ("|"), "arg Quillscan_WebView|arg " + handed + "|fd 0|fd 1|fd 2|fd " + handed);
    // Nothing was written to the temporary folder to be run from there.
    EXPECT_EQ (temporaryFolder.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);

    // Closing the channel ends it; it is reaped once, and never signalled after that.
    channel.closeOurs();
    EXPECT_TRUE (helper->waitForExit (10000));
    EXPECT_TRUE (helper->isReaped());
    EXPECT_FALSE (helper->kill());
    close (hostsPipe[0]);
    close (hostsPipe[1]);
}

TEST (HelperProcess, KillsAHelperThatDoesNotEndAndReapsItOnce)
{
    const auto image = probeImage();
    SocketPair channel;
    int error = 0;
    auto helper = startProbe (image, channel, error);
    ASSERT_TRUE (helper.has_value()) << std::strerror (error);

    EXPECT_FALSE (helper->reapIfExited());
    EXPECT_FALSE (helper->waitForExit (100)); // it waits for its channel, which stays open
    EXPECT_TRUE (helper->kill());
    EXPECT_TRUE (helper->waitForExit (10000));
    EXPECT_FALSE (helper->kill());
}

long pageFaultsOfThisThread()
{
    rusage usage {};
    getrusage (RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

// A helper started as a copy of the host (fork) leaves every page of the host's memory
// write-protected: the host's next write to each one faults, an audio thread's included.
TEST (HelperProcess, StartingOneLeavesTheHostsMemoryWritable)
{
    const auto image = probeImage();
    const size_t pageSize = (size_t) sysconf (_SC_PAGESIZE);
    std::vector<unsigned char> hostMemory (4096 * pageSize, 1);
    const auto numPages = hostMemory.size() / pageSize;

    SocketPair channel;
    int error = 0;
    auto helper = startProbe (image, channel, error);
    ASSERT_TRUE (helper.has_value()) << std::strerror (error);

    const auto faultsBefore = pageFaultsOfThisThread();
    for (size_t page = 0; page < numPages; ++page)
        hostMemory[page * pageSize] = 2;
    EXPECT_LT (pageFaultsOfThisThread() - faultsBefore, (long) numPages / 10);

    channel.closeOurs();
    EXPECT_TRUE (helper->waitForExit (10000));
}

// A host that ignores SIGCHLD has its children reaped by the kernel: the helper is gone all the same.
TEST (HelperProcess, EndsInAHostThatIgnoresItsChildren)
{
    const auto image = probeImage();
    const auto previous = signal (SIGCHLD, SIG_IGN);
    {
        SocketPair channel;
        int error = 0;
        auto helper = startProbe (image, channel, error);
        ASSERT_TRUE (helper.has_value()) << std::strerror (error);
        channel.closeOurs();
        EXPECT_TRUE (helper->waitForExit (10000));
        EXPECT_FALSE (helper->kill());
    }
    signal (SIGCHLD, previous);
}

// A child whose exec fails must not go on as a copy of the host: exit() there would run the host's
// exit handlers and write out its buffered output a second time.
TEST (HelperProcess, AProgramThatCannotRunIsReportedAndLeavesTheHostsBuffersAlone)
{
    const unsigned char notAProgram[] = "this is not an executable";
    const struct Case
    {
        const char* what;
        HelperProcess::Program program;
        int error;
    } cases[] = {
        { "bytes that are no program", { notAProgram, sizeof notAProgram, {} }, ENOEXEC },
        { "a path to nothing", { nullptr, 0, "/nonexistent/Quillscan_WebView" }, ENOENT },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        int output[2];
        ASSERT_EQ (pipe (output), 0);
        auto* buffered = fdopen (output[1], "w");
        ASSERT_NE (buffered, nullptr);
        setvbuf (buffered, nullptr, _IOFBF, 4096);
        std::fputs ("written once", buffered); // still in the buffer when the child starts

        int error = 0;
        EXPECT_FALSE (HelperProcess::start (c.program, { "Quillscan_WebView" }, {}, error).has_value());
        EXPECT_EQ (error, c.error);

        std::fclose (buffered);
        EXPECT_EQ (readAll (output[0]), "written once");
        close (output[0]);
    }
}

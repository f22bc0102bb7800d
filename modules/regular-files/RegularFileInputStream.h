#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// Reading a file that the user named (an audio file to import, a preset) without ever blocking
// on what is not a file. A path may name a pipe that no program writes to, a device, a socket or
// a folder as well as a file, and opening a pipe or some devices waits without end: on the message
// thread that freezes the host, on the import thread it holds up closing the project. So the path
// is looked up first, and only a regular file (links followed) is opened; the opening itself never
// waits (O_NONBLOCK), and what was opened is checked again before anything is read, in case the
// path was swapped in between.
//
// What it cannot prevent: a read from a network drive that stops answering waits for that drive.
class RegularFileInputStream final : public juce::InputStream
{
public:
    enum class Refusal
    {
        none,
        notRegularFile, // a folder, a pipe, a device, a socket
        cannotOpen,     // missing, not permitted, or the process has no descriptor left
    };

    struct Opening
    {
        std::unique_ptr<RegularFileInputStream> stream; // null when refused
        Refusal refusal = Refusal::none;
    };

    static Opening open (const juce::File& file);

    ~RegularFileInputStream() override;
    RegularFileInputStream (const RegularFileInputStream&) = delete;
    RegularFileInputStream& operator= (const RegularFileInputStream&) = delete;

    // True once a read has failed (an I/O error, not the end of the file).
    bool failed() const noexcept { return readFailed; }

    juce::int64 getTotalLength() override { return size; }
    bool isExhausted() override { return position >= size; }
    int read (void* destination, int maxBytesToRead) override;
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64 newPosition) override;

private:
    RegularFileInputStream (int descriptor, juce::int64 sizeInBytes) noexcept : fd (descriptor), size (sizeInBytes) {}

    const int fd;
    const juce::int64 size; // as it was when opened
    juce::int64 position = 0;
    bool readFailed = false;
};

// Whether `file` names a regular file, links followed; answered without opening anything.
bool isRegularFile (const juce::File& file);

#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// A stream that reads as `prefix` followed by a window of another stream: sourceLength bytes of
// `source` from byte sourceStart on. Lets a reader see a header written here in front of audio
// data that stays where it is (in a file or a shared memory block), without copying it.
class SplicedInputStream final : public juce::InputStream
{
public:
    SplicedInputStream (juce::MemoryBlock prefix, std::unique_ptr<juce::InputStream> source, juce::int64 sourceStart,
                        juce::int64 sourceLength);

    juce::int64 getTotalLength() override;
    bool isExhausted() override;
    int read (void* destination, int maxBytesToRead) override;
    juce::int64 getPosition() override;
    bool setPosition (juce::int64 newPosition) override;

private:
    const juce::MemoryBlock prefix;
    const std::unique_ptr<juce::InputStream> source;
    const juce::int64 sourceStart, totalLength;
    juce::int64 position = 0;
};

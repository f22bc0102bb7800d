#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

// A stream that reads as its source until `shouldCancel` answers true, and from then on as if the
// data had ended. Every decoder the import uses stops at the end of its data, so an import whose
// generation is no longer current stops within one read wherever it is: opening a file, scanning
// it, or decoding it. The check is asked before every read.
class CancellableInputStream final : public juce::InputStream
{
public:
    CancellableInputStream (std::unique_ptr<juce::InputStream> source, std::function<bool()> shouldCancel);

    juce::int64 getTotalLength() override;
    bool isExhausted() override;
    int read (void* destination, int maxBytesToRead) override;
    juce::int64 getPosition() override;
    bool setPosition (juce::int64 newPosition) override;

private:
    bool isCancelled();

    const std::unique_ptr<juce::InputStream> source;
    const std::function<bool()> shouldCancel;
    bool cancelled = false;
};

/*
 * Serves reads from the prefix first and from the source's window after it, as one run of bytes
 * with a single position. That position is the only state kept between calls: the source is
 * repositioned for each read that reaches it.
 */
#include "import/SplicedInputStream.h"

#include <algorithm>

// totalLength uses the member `prefix`, which is declared, and so initialised, before it. A
// negative sourceLength counts as 0.
SplicedInputStream::SplicedInputStream (juce::MemoryBlock prefixToUse, std::unique_ptr<juce::InputStream> sourceToUse,
                                        juce::int64 sourceStartToUse, juce::int64 sourceLength)
    : prefix (std::move (prefixToUse)), source (std::move (sourceToUse)), sourceStart (sourceStartToUse),
      totalLength (static_cast<juce::int64> (prefix.getSize()) + std::max (sourceLength, juce::int64 { 0 }))
{
}

juce::int64 SplicedInputStream::getTotalLength() { return totalLength; }

bool SplicedInputStream::isExhausted() { return position >= totalLength; }

juce::int64 SplicedInputStream::getPosition() { return position; }

bool SplicedInputStream::setPosition (juce::int64 newPosition)
{
    position = std::clamp (newPosition, juce::int64 { 0 }, totalLength);
    return true;
}

int SplicedInputStream::read (void* destination, int maxBytesToRead)
{
    auto* out = static_cast<char*> (destination);
    const auto prefixSize = static_cast<juce::int64> (prefix.getSize());
    int done = 0;

    if (maxBytesToRead > 0 && position < prefixSize)
    {
        const auto count = static_cast<int> (std::min (static_cast<juce::int64> (maxBytesToRead), prefixSize - position));
        std::memcpy (out, static_cast<const char*> (prefix.getData()) + position, static_cast<std::size_t> (count));
        position += count;
        done += count;
    }

    // Reached with bytes still wanted only once the prefix is used up, so the offset is not
    // negative. With a 44-byte prefix and sourceStart 100, position 50 reads from source byte 106.
    if (done < maxBytesToRead && position < totalLength && source->setPosition (sourceStart + (position - prefixSize)))
    {
        const auto wanted =
            static_cast<int> (std::min (static_cast<juce::int64> (maxBytesToRead - done), totalLength - position));
        const auto got = source->read (out + done, wanted);
        // A short or failed read advances by what arrived, so position stays in step with the
        // bytes delivered.
        if (got > 0)
        {
            position += got;
            done += got;
        }
    }
    return done;
}

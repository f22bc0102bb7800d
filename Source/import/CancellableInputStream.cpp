/*
 * Wraps a source stream so that the first cancel answer seen by a read is latched and ends the
 * data for reads and the exhausted test alike, while length and position still come from the
 * source.
 */
#include "import/CancellableInputStream.h"

CancellableInputStream::CancellableInputStream (std::unique_ptr<juce::InputStream> sourceToUse,
                                                std::function<bool()> shouldCancelToUse)
    : source (std::move (sourceToUse)), shouldCancel (std::move (shouldCancelToUse))
{
}

bool CancellableInputStream::isCancelled()
{
    // The latch is tested first, so a later false cannot revive the stream.
    cancelled = cancelled || (shouldCancel != nullptr && shouldCancel());
    return cancelled;
}

juce::int64 CancellableInputStream::getTotalLength() { return source->getTotalLength(); }

bool CancellableInputStream::isExhausted() { return cancelled || source->isExhausted(); }

int CancellableInputStream::read (void* destination, int maxBytesToRead)
{
    return isCancelled() ? 0 : source->read (destination, maxBytesToRead);
}

juce::int64 CancellableInputStream::getPosition() { return source->getPosition(); }

bool CancellableInputStream::setPosition (juce::int64 newPosition) { return source->setPosition (newPosition); }

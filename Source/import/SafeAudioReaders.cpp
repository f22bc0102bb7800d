/*
 * Turns a file or a block of shared bytes into an audio reader by trying the codecs in kCodecOrder
 * until one accepts. openChecked inspects the stream first and then picks the reader: WAV and AIFF
 * normally go through a PcmSoundLayout and a spliced stream to the framework's reader, FLAC and
 * Ogg Vorbis to the import's own readers. Ownership of the stream moves down this chain, so a
 * failed attempt uses it up and the next codec needs a new one. An empty pointer means refusal at
 * every step.
 */
#include "import/SafeAudioReaders.h"

#include "import/CancellableInputStream.h"
#include "import/FlacImportReader.h"
#include "import/FlacStreamInfo.h"
#include "import/ImportLimits.h"
#include "import/OggVorbisImportReader.h"
#include "import/PcmSoundLayout.h"
#include "import/SplicedInputStream.h"
#include "regular-files/RegularFileInputStream.h"

#include <cstdint>

namespace WavetableImporter
{
namespace
{
enum class Codec
{
    wav,
    aiff,
    flac,
    oggVorbis
};

// AudioFormatManager::registerBasicFormats' order (Windows Media exists on Windows only).
constexpr Codec kCodecOrder[] = { Codec::wav, Codec::aiff, Codec::flac, Codec::oggVorbis };

// Used for their extension lists, and for WAV and AIFF also for their readers.
std::unique_ptr<juce::AudioFormat> makeFormat (Codec codec)
{
    switch (codec)
    {
        case Codec::wav: return std::make_unique<juce::WavAudioFormat>();
        case Codec::aiff: return std::make_unique<juce::AiffAudioFormat>();
        case Codec::flac: return std::make_unique<juce::FlacAudioFormat>();
        case Codec::oggVorbis: return std::make_unique<juce::OggVorbisAudioFormat>();
    }
    return {};
}

// The format's reader takes the stream over in every case: it deletes it when it fails.
std::unique_ptr<juce::AudioFormatReader> adopt (Codec codec, std::unique_ptr<juce::InputStream> stream)
{
    return std::unique_ptr<juce::AudioFormatReader> (makeFormat (codec)->createReaderFor (stream.release(), true));
}

// The layout must come from this same stream, since dataStart is an offset into it. With an empty
// layout the stream is simply destroyed on return.
std::unique_ptr<juce::AudioFormatReader> openPcm (Codec codec, std::optional<PcmSoundLayout> layout,
                                                  std::unique_ptr<juce::InputStream> stream)
{
    if (! layout)
        return {};

    if (layout->oggVorbisInWav)
        return openOggVorbisReader (std::move (stream));

    return adopt (codec, std::make_unique<SplicedInputStream> (std::move (layout->header), std::move (stream), layout->dataStart,
                                                               layout->dataLength));
}

std::unique_ptr<juce::AudioFormatReader> openChecked (Codec codec, std::unique_ptr<juce::InputStream> stream)
{
    switch (codec)
    {
        case Codec::wav:
        {
            // Read in a statement of its own: as an argument beside std::move (stream) it could be
            // evaluated after the move, when the pointer is already null.
            auto layout = PcmSoundLayout::readWav (*stream);
            return openPcm (codec, std::move (layout), std::move (stream));
        }
        case Codec::aiff:
        {
            auto layout = PcmSoundLayout::readAiff (*stream);
            return openPcm (codec, std::move (layout), std::move (stream));
        }
        case Codec::flac: return createFlacReader (std::move (stream));
        case Codec::oggVorbis: return openOggVorbisReader (std::move (stream));
    }
    return {};
}

// A stream over shared bytes that keeps them alive for as long as it (and so its reader) lives.
class SharedMemoryInputStream final : public juce::MemoryInputStream
{
public:
    // The base class is initialised before `bytes`, so the data pointer and size are taken before
    // the move empties bytesToShare.
    explicit SharedMemoryInputStream (std::shared_ptr<const juce::MemoryBlock> bytesToShare)
        : juce::MemoryInputStream (bytesToShare->getData(), bytesToShare->getSize(), false), bytes (std::move (bytesToShare))
    {
    }

private:
    std::shared_ptr<const juce::MemoryBlock> bytes;
};
} // namespace

std::unique_ptr<juce::AudioFormatReader> createFlacReader (std::unique_ptr<juce::InputStream> stream)
{
    // A total of 0 is how FLAC marks an unknown length.
    const auto info = FlacStreamInfo::read (*stream);
    if (! info || info->totalSamples == 0)
        return {};

    // A longer stream skips the integrity check, so opening it does not decode it to its end. The
    // rewind comes first because FlacStreamInfo::read has already moved the position.
    if (info->totalSamples <= static_cast<uint64_t> (kMaxSourceSamples)
        && ! (stream->setPosition (0) && isFlacStreamIntact (*stream, *info)))
        return {};
    return openFlacReader (std::move (stream), *info);
}

std::unique_ptr<juce::AudioFormatReader> createReaderForFile (const juce::File& file, std::function<bool()> shouldCancel)
{
    auto extension = file.getFileExtension();
    if (extension.equalsIgnoreCase (".wave"))
        extension = ".wav";

    for (const auto codec : kCodecOrder)
    {
        if (! makeFormat (codec)->getFileExtensions().contains (extension, true))
            continue;

        // Opened inside the loop because openChecked consumes the stream even when it refuses it.
        // A failed opening ends the search, as the next format would ask for the same file.
        std::unique_ptr<juce::InputStream> stream = RegularFileInputStream::open (file).stream;
        if (stream == nullptr)
            return {};

        if (auto reader = openChecked (codec, std::make_unique<CancellableInputStream> (std::move (stream), shouldCancel)))
            return reader;
    }
    return {};
}

std::unique_ptr<juce::AudioFormatReader> createReaderForData (std::shared_ptr<const juce::MemoryBlock> bytes,
                                                              std::function<bool()> shouldCancel)
{
    // Tested before the loop because SharedMemoryInputStream dereferences the pointer in its
    // constructor.
    if (bytes == nullptr || bytes->isEmpty())
        return {};

    for (const auto codec : kCodecOrder)
        if (auto reader = openChecked (codec, std::make_unique<CancellableInputStream> (
                                                  std::make_unique<SharedMemoryInputStream> (bytes), shouldCancel)))
            return reader;
    return {};
}
} // namespace WavetableImporter

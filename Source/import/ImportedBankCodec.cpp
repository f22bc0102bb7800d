#include "import/ImportedBankCodec.h"

#include "engine/BankBuilder.h"
#include "import/SafeAudioReaders.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace WavetableImporter
{
namespace
{
constexpr double kFlacLabelSampleRate = 48000.0;
constexpr int kFlacQualityOption = 5; // the writer's "5 (Default)": libFLAC compression level 5
constexpr int kGzipLevel = 9;
constexpr int kGzipWindowBits = 31; // 15 plus 16: zlib writes the gzip wrapper
constexpr std::size_t kBytesPerSample = 2;

bool isValidFrameCount (int numFrames) noexcept { return numFrames >= 1 && numFrames <= kMaxBankFrames; }

std::size_t samplesIn (int numFrames) noexcept
{
    return static_cast<std::size_t> (numFrames) * static_cast<std::size_t> (kFrameSize);
}
} // namespace

juce::String encodeFlac16 (const std::vector<int16_t>& samples)
{
    if (samples.empty())
        return {};

    juce::MemoryBlock block;
    {
        juce::FlacAudioFormat flac;
        auto stream = std::make_unique<juce::MemoryOutputStream> (block, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (
            flac.createWriterFor (stream.get(), kFlacLabelSampleRate, 1, 16, {}, kFlacQualityOption));
        if (writer == nullptr)
            return {};    // a writer that was not made leaves the stream to us
        stream.release(); // the writer owns and deletes it from here on

        // The framework's integer sample format is left-aligned: 16 bits in the top of 32.
        std::vector<int> leftAligned (samples.size());
        for (std::size_t i = 0; i < samples.size(); ++i)
            leftAligned[i] = static_cast<int> (samples[i]) * 65536;

        const int* channels[] = { leftAligned.data(), nullptr };
        if (! writer->write (channels, static_cast<int> (leftAligned.size())))
            return {};
        // Destroying the writer finishes the stream: libFLAC writes its STREAMINFO (length, MD5).
    }
    return juce::Base64::toBase64 (block.getData(), block.getSize());
}

juce::String encodePcm16Gz (const std::vector<int16_t>& samples)
{
    if (samples.empty())
        return {};

    juce::MemoryOutputStream compressed;
    {
        juce::GZIPCompressorOutputStream gzip (compressed, kGzipLevel, kGzipWindowBits);
        for (const auto sample : samples)
        {
            const auto bits = static_cast<uint16_t> (sample);
            const uint8_t bytes[kBytesPerSample] = { static_cast<uint8_t> (bits & 0xff), static_cast<uint8_t> (bits >> 8) };
            gzip.write (bytes, kBytesPerSample);
        }
        gzip.flush(); // closes the deflate stream and writes the gzip trailer
    }
    return juce::Base64::toBase64 (compressed.getData(), compressed.getDataSize());
}

bool decodePcm16Gz (const juce::MemoryBlock& bytes, int numFrames, std::vector<int16_t>& samples)
{
    samples.clear();
    if (! isValidFrameCount (numFrames) || bytes.isEmpty())
        return false;

    juce::MemoryInputStream source (bytes, false);
    juce::GZIPDecompressorInputStream gzip (&source, false, juce::GZIPDecompressorInputStream::gzipFormat);

    // Never inflate more than the expected size plus one byte: a small stream that inflates to
    // gigabytes costs no more than a valid one.
    const auto expected = samplesIn (numFrames) * kBytesPerSample;
    juce::HeapBlock<uint8_t> raw (expected, true);
    std::size_t filled = 0;
    while (filled < expected)
    {
        const auto got = gzip.read (raw + filled, static_cast<int> (expected - filled));
        if (got <= 0)
            return false;
        filled += static_cast<std::size_t> (got);
    }

    uint8_t extra = 0;
    if (gzip.read (&extra, 1) > 0)
        return false;

    samples.resize (samplesIn (numFrames));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t> (static_cast<uint16_t> (raw[2 * i] | (raw[2 * i + 1] << 8)));
    return true;
}

bool decodeStoredFlacBank (const juce::MemoryBlock& bytes, int numFrames, std::vector<int16_t>& samples)
{
    samples.clear();
    if (! isValidFrameCount (numFrames) || bytes.isEmpty())
        return false;

    // Only the FLAC reader is asked: the other basic formats need their own magic at byte 0
    // ("RIFF", "RF64", "FORM", "OggS" pages), which a FLAC stream never starts with, so any data
    // they would accept is refused anyway, and their parsers never see host-state bytes.
    // createFlacReader also proves the stream intact (libFLAC decode and MD5) before it is read.
    auto reader = createFlacReader (std::make_unique<juce::MemoryInputStream> (bytes, false));
    const auto total = static_cast<int> (samplesIn (numFrames));
    if (reader == nullptr || reader->numChannels != 1 || reader->bitsPerSample != 16 || reader->lengthInSamples != total)
        return false;

    std::vector<int> leftAligned (static_cast<std::size_t> (total));
    int* channels[] = { leftAligned.data() };
    if (! reader->read (channels, 1, 0, total, false))
        return false;

    samples.resize (leftAligned.size());
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t> (leftAligned[i] >> 16);
    return true;
}

std::shared_ptr<WavetableBank> makeBankFromPcm16 (const ImportedFrames& frames)
{
    if (! frames.isValid())
        return {};

    std::vector<float> floats (frames.samples.size());
    for (std::size_t i = 0; i < floats.size(); ++i)
        floats[i] = static_cast<float> (frames.samples[i]) / 32767.0f;

    return std::shared_ptr<WavetableBank> (makeBankFromFloatFrames (floats.data(), frames.numFrames, frames.name));
}
} // namespace WavetableImporter

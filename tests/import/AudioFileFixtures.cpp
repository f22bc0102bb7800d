#include "import/AudioFileFixtures.h"

#include "import/SafeAudioReaders.h"

#include <cmath>
#include <cstring>

namespace audioFixtures
{
Bytes& Bytes::tag (const char* fourCharacters) { return raw (fourCharacters, 4); }

Bytes& Bytes::le16 (uint32_t value)
{
    for (int i = 0; i < 2; ++i)
        bytes.push_back (static_cast<uint8_t> (value >> (8 * i)));
    return *this;
}

Bytes& Bytes::le32 (uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back (static_cast<uint8_t> (value >> (8 * i)));
    return *this;
}

Bytes& Bytes::le64 (uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        bytes.push_back (static_cast<uint8_t> (value >> (8 * i)));
    return *this;
}

Bytes& Bytes::be16 (uint32_t value)
{
    for (int i = 1; i >= 0; --i)
        bytes.push_back (static_cast<uint8_t> (value >> (8 * i)));
    return *this;
}

Bytes& Bytes::be32 (uint32_t value)
{
    for (int i = 3; i >= 0; --i)
        bytes.push_back (static_cast<uint8_t> (value >> (8 * i)));
    return *this;
}

Bytes& Bytes::raw (const void* data, std::size_t size)
{
    const auto oldSize = bytes.size();
    bytes.resize (oldSize + size);
    if (size > 0)
        std::memcpy (bytes.data() + oldSize, data, size);
    return *this;
}

Bytes& Bytes::raw (const juce::MemoryBlock& block) { return raw (block.getData(), block.getSize()); }

Bytes& Bytes::repeat (uint8_t value, std::size_t count)
{
    bytes.insert (bytes.end(), count, value);
    return *this;
}

void Bytes::patchLe32 (std::size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.at (offset + (std::size_t) i) = static_cast<uint8_t> (value >> (8 * i));
}

void Bytes::patchBe32 (std::size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.at (offset + (std::size_t) i) = static_cast<uint8_t> (value >> (24 - 8 * i));
}

juce::MemoryBlock Bytes::block() const { return { bytes.data(), bytes.size() }; }

std::vector<float> sine (int length, double period, float amplitude, double phase)
{
    std::vector<float> samples ((std::size_t) length);
    for (int n = 0; n < length; ++n)
        samples[(std::size_t) n] = (float) (amplitude * std::sin (juce::MathConstants<double>::twoPi * n / period + phase));
    return samples;
}

namespace
{
juce::MemoryBlock writeWith (juce::AudioFormat& format, const Channels& channels, double sampleRate, int bits, int quality = 0)
{
    juce::MemoryBlock block;
    auto stream = std::make_unique<juce::MemoryOutputStream> (block, false);
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), sampleRate, (unsigned int) channels.size(), bits, {}, quality));
    if (writer == nullptr)
        return {};
    stream.release();

    std::vector<const float*> pointers;
    for (const auto& channel : channels)
        pointers.push_back (channel.data());
    writer->writeFromFloatArrays (pointers.data(), (int) pointers.size(), (int) channels.front().size());
    writer.reset();
    return block;
}
} // namespace

juce::MemoryBlock wavFile (const Channels& channels, int bitsPerSample, double sampleRate)
{
    juce::WavAudioFormat format;
    return writeWith (format, channels, sampleRate, bitsPerSample);
}

juce::MemoryBlock aiffFile (const Channels& channels, int bitsPerSample, double sampleRate)
{
    juce::AiffAudioFormat format;
    return writeWith (format, channels, sampleRate, bitsPerSample);
}

juce::MemoryBlock flacFile (const Channels& channels, int bitsPerSample, double sampleRate)
{
    juce::FlacAudioFormat format;
    return writeWith (format, channels, sampleRate, bitsPerSample, 5);
}

juce::MemoryBlock oggFile (const Channels& channels, double sampleRate)
{
    juce::OggVorbisAudioFormat format;
    return writeWith (format, channels, sampleRate, 16, 8);
}

juce::MemoryBlock chunk (const char* id, const juce::MemoryBlock& body)
{
    Bytes bytes;
    bytes.tag (id).le32 ((uint32_t) body.getSize()).raw (body);
    if ((body.getSize() & 1) != 0)
        bytes.repeat (0, 1);
    return bytes.block();
}

Bytes craftedWav (uint16_t formatTag, int numChannels, int bitsPerSample, const juce::MemoryBlock& data,
                  const juce::MemoryBlock& before, uint32_t sampleRate)
{
    const auto blockAlign = (uint32_t) (numChannels * bitsPerSample / 8);
    Bytes format;
    format.le16 (formatTag).le16 ((uint32_t) numChannels).le32 (sampleRate).le32 (sampleRate * blockAlign);
    format.le16 (blockAlign).le16 ((uint32_t) bitsPerSample);

    Bytes file;
    file.tag ("RIFF").le32 (0).tag ("WAVE").raw (before).raw (chunk ("fmt ", format.block())).raw (chunk ("data", data));
    file.patchLe32 (4, (uint32_t) file.size() - 8);
    return file;
}

juce::MemoryBlock intSamples (const Channels& channels, int bits, bool bigEndian)
{
    Bytes bytes;
    const int numBytes = bits / 8;
    const double fullScale = std::ldexp (1.0, bits - 1);
    for (std::size_t i = 0; i < channels.front().size(); ++i)
    {
        for (const auto& channel : channels)
        {
            auto value = (int64_t) std::llround (juce::jlimit (-fullScale, fullScale - 1.0, (double) channel[i] * fullScale));
            if (bits == 8)
                value += 128;
            const auto bitsValue = (uint64_t) value;
            for (int b = 0; b < numBytes; ++b)
            {
                const int shift = bigEndian ? 8 * (numBytes - 1 - b) : 8 * b;
                bytes.repeat ((uint8_t) (bitsValue >> shift), 1);
            }
        }
    }
    return bytes.block();
}

juce::MemoryBlock floatSamples (const Channels& channels, bool bigEndian)
{
    Bytes bytes;
    for (std::size_t i = 0; i < channels.front().size(); ++i)
        for (const auto& channel : channels)
        {
            uint32_t bitsValue;
            std::memcpy (&bitsValue, &channel[i], 4);
            if (bigEndian)
                bytes.be32 (bitsValue);
            else
                bytes.le32 (bitsValue);
        }
    return bytes.block();
}

Channels readAll (juce::AudioFormatReader& reader)
{
    const auto length = (int) reader.lengthInSamples;
    juce::AudioBuffer<float> buffer ((int) reader.numChannels, length);
    if (! reader.read (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), 0, length))
        return {};

    Channels channels;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        channels.emplace_back (buffer.getReadPointer (c), buffer.getReadPointer (c) + length);
    return channels;
}

std::unique_ptr<juce::AudioFormatReader> readerForData (const juce::MemoryBlock& bytes)
{
    return WavetableImporter::createReaderForData (std::make_shared<const juce::MemoryBlock> (bytes));
}
} // namespace audioFixtures

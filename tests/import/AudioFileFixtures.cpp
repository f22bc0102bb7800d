/*
 * Builds audio files in memory for tests, along two routes. Whole files come from JUCE's own
 * format writers, all through writeWith, while crafted WAV and AIFF files are put together field
 * by field with the chainable Bytes builder, so a header can hold values that do not fit its data.
 * The crafted files start with a zero size field, which is patched once the rest has been
 * appended. Further helpers rewrite or index encoded FLAC and Ogg bytes, and the last two open a
 * block through the importer and read it back as float channels.
 */
#include "import/AudioFileFixtures.h"

#include "import/SafeAudioReaders.h"

#include <array>
#include <cmath>
#include <cstring>

namespace audioFixtures
{
Bytes& Bytes::tag (const char* fourCharacters) { return raw (fourCharacters, 4); }

// Just the low 16 bits are written and higher ones are dropped: 0x12345 becomes the bytes 45 23.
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
    // The old size is taken before the resize because the new bytes go there. The resize may move
    // the buffer, so data must not point into this same builder. An empty source may come with a
    // null pointer, which memcpy must not be given even for zero bytes, hence the check.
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

// Overwrites four bytes that were appended earlier, usually a le32 (0) placeholder. It does not
// grow the buffer: at() throws if the field reaches past the end.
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

// The period is in samples and may be fractional; the phase is in radians. Each angle is computed
// from n afresh, so rounding errors do not build up over long signals.
std::vector<float> sine (int length, double period, float amplitude, double phase)
{
    std::vector<float> samples ((std::size_t) length);
    for (int n = 0; n < length; ++n)
        samples[(std::size_t) n] = (float) (amplitude * std::sin (juce::MathConstants<double>::twoPi * n / period + phase));
    return samples;
}

// The same seed gives the same samples, so a failing test can be repeated. Values lie from -0.5 up
// to, but not including, 0.5.
std::vector<float> noise (int length, int seed)
{
    juce::Random random (seed);
    std::vector<float> samples ((std::size_t) length);
    for (auto& sample : samples)
        sample = random.nextFloat() - 0.5f;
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
    // Ownership passes to the writer just when one was created. Releasing earlier would leak the
    // stream on the failure path above, and not releasing would delete it twice.
    stream.release();

    std::vector<const float*> pointers;
    for (const auto& channel : channels)
        pointers.push_back (channel.data());
    // The first channel's length is used for all of them, so the others must be at least as long.
    writer->writeFromFloatArrays (pointers.data(), (int) pointers.size(), (int) channels.front().size());
    // The writer must be destroyed before the block is returned: that completes the header and
    // deletes the stream, which trims the block to the bytes written.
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
    // The size field holds the body's length without the pad byte. A body of 3 bytes gives a size
    // of 3 but a chunk of 12 bytes: 8 of header, 3 of body, 1 of padding.
    bytes.tag (id).le32 ((uint32_t) body.getSize()).raw (body);
    if ((body.getSize() & 1) != 0)
        bytes.repeat (0, 1);
    return bytes.block();
}

Bytes craftedWav (uint16_t formatTag, int numChannels, int bitsPerSample, const juce::MemoryBlock& data,
                  const juce::MemoryBlock& before, uint32_t sampleRate)
{
    // The multiplication comes first, so the division rounds down the whole frame: 2 channels of
    // 16 bits give 4 bytes, 1 channel of 12 bits gives 1.
    const auto blockAlign = (uint32_t) (numChannels * bitsPerSample / 8);
    Bytes format;
    format.le16 (formatTag).le16 ((uint32_t) numChannels).le32 (sampleRate).le32 (sampleRate * blockAlign);
    format.le16 (blockAlign).le16 ((uint32_t) bitsPerSample);

    Bytes file;
    // The bytes of before are inserted as they are, ahead of the format chunk, so they need their
    // own headers and padding.
    file.tag ("RIFF").le32 (0).tag ("WAVE").raw (before).raw (chunk ("fmt ", format.block())).raw (chunk ("data", data));
    // The RIFF size leaves out its own tag and size field. With nothing before and empty data the
    // file has 44 bytes and the field says 36.
    file.patchLe32 (4, (uint32_t) file.size() - 8);
    return file;
}

Bytes craftedAiff (int numChannels, int bits, uint32_t numFrames, const char* compression, const juce::MemoryBlock& data,
                   bool withSoundChunk, uint32_t soundOffset)
{
    // The exponent 0x400e less the bias 16383 is 15, and the mantissa's top 16 bits, 0xac44, are
    // 44100 when scaled by 2^15.
    constexpr uint8_t kRate44100[10] = { 0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0 }; // 80-bit extended
    Bytes common;
    common.be16 ((uint32_t) numChannels).be32 (numFrames).be16 ((uint32_t) bits).raw (kRate44100, 10);
    // A compression tag lengthens COMM from 18 to 22 bytes and turns the form type into AIFC. Both
    // lengths are even, so COMM needs no pad byte.
    if (compression != nullptr)
        common.tag (compression);

    Bytes file;
    file.tag ("FORM").be32 (0).tag (compression != nullptr ? "AIFC" : "AIFF");
    file.tag ("COMM").be32 ((uint32_t) common.size()).raw (common.block());
    if (withSoundChunk)
    {
        Bytes sound;
        // The offset field is matched by that many zero bytes ahead of the samples, so the field
        // truly points at the start of data.
        sound.be32 (soundOffset).be32 (0).repeat (0, soundOffset).raw (data);
        file.tag ("SSND").be32 ((uint32_t) sound.size()).raw (sound.block());
        if ((sound.size() & 1) != 0)
            file.repeat (0, 1);
    }
    file.patchBe32 (4, (uint32_t) file.size() - 8);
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
            // Full scale is one step out of reach on the positive side: at 16 bits, 1.0 scales to
            // 32768 and is limited to 32767, while -1.0 gives -32768.
            auto value = (int64_t) std::llround (juce::jlimit (-fullScale, fullScale - 1.0, (double) channel[i] * fullScale));
            // 8-bit samples are stored unsigned around 128, so silence is 128 and the range
            // -128..127 becomes 0..255. This holds for either byte order.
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
            // The bit pattern is copied without scaling or limiting, so NaN, infinities and values
            // beyond full scale reach the file unchanged.
            std::memcpy (&bitsValue, &channel[i], 4);
            if (bigEndian)
                bytes.be32 (bitsValue);
            else
                bytes.le32 (bitsValue);
        }
    return bytes.block();
}

juce::MemoryBlock withFlacLength (const juce::MemoryBlock& flac, uint64_t totalSamples)
{
    // STREAMINFO starts at byte 8; its total sample count (36 bits) fills the low nibble of byte 21
    // and bytes 22..25.
    auto patched = flac;
    auto* bytes = static_cast<uint8_t*> (patched.getData());
    // The high nibble belongs to the field before the count and is kept. A count of 2^32 + 5 puts
    // 1 in the low nibble and 0, 0, 0, 5 in the next four bytes. The block must hold at least 26
    // bytes.
    bytes[21] = (uint8_t) ((bytes[21] & 0xf0) | ((totalSamples >> 32) & 0x0f));
    for (int i = 0; i < 4; ++i)
        bytes[22 + i] = (uint8_t) (totalSamples >> (24 - 8 * i));
    return patched;
}

std::vector<OggPage> oggPages (const juce::MemoryBlock& ogg)
{
    const auto* b = static_cast<const uint8_t*> (ogg.getData());
    std::vector<OggPage> pages;
    for (std::size_t at = 0; at + 27 <= ogg.getSize();)
    {
        // A page is 27 header bytes, a table of segment sizes, and the segments. Two segments of
        // 255 and 10 bytes give 27 + 2 + 265 = 294. The pages must follow each other from byte 0,
        // and a page that is cut off keeps its declared length, which then passes the end.
        std::size_t length = 27 + b[at + 26];
        for (std::size_t s = 0; s < b[at + 26] && at + 27 + s < ogg.getSize(); ++s)
            length += b[at + 27 + s];
        pages.push_back ({ at, length });
        at += length;
    }
    return pages;
}

void repairOggChecksums (uint8_t* data, std::size_t size)
{
    // The Ogg page checksum: CRC-32, polynomial 0x04c11db7, most significant bit first, starting
    // from 0, over the whole page with its checksum field zeroed.
    static const auto table = []
    {
        std::array<uint32_t, 256> entries {};
        for (uint32_t i = 0; i < 256; ++i)
        {
            uint32_t r = i << 24;
            for (int bit = 0; bit < 8; ++bit)
                r = (r & 0x80000000u) != 0 ? (r << 1) ^ 0x04c11db7u : r << 1;
            entries[i] = r;
        }
        return entries;
    }();

    constexpr std::size_t kHeaderSize = 27, kChecksumAt = 22, kSegmentCountAt = 26;
    for (std::size_t at = 0; at + kHeaderSize <= size;)
    {
        if (std::memcmp (data + at, "OggS", 4) != 0)
        {
            // Without a page tag here, the search moves on one byte, so pages after stray bytes
            // are still found.
            ++at;
            continue;
        }
        const std::size_t segments = data[at + kSegmentCountAt];
        std::size_t length = kHeaderSize + segments;
        if (at + length > size)
            break;
        for (std::size_t s = 0; s < segments; ++s)
            length += data[at + kHeaderSize + s];
        if (at + length > size)
        {
            ++at; // a page cut off by the end: leave it as it is
            continue;
        }

        std::memset (data + at + kChecksumAt, 0, 4);
        uint32_t crc = 0;
        for (std::size_t i = 0; i < length; ++i)
            crc = (crc << 8) ^ table[((crc >> 24) ^ data[at + i]) & 0xff];
        // The checksum is stored least significant byte first, although it is computed most
        // significant bit first.
        for (int i = 0; i < 4; ++i)
            data[at + kChecksumAt + (std::size_t) i] = (uint8_t) (crc >> (8 * i));
        at += length;
    }
}

Channels readAll (juce::AudioFormatReader& reader)
{
    const auto length = (int) reader.lengthInSamples;
    juce::AudioBuffer<float> buffer ((int) reader.numChannels, length);
    // A failed read gives no channels at all, not a partly filled set.
    if (! reader.read (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), 0, length))
        return {};

    Channels channels;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        channels.emplace_back (buffer.getReadPointer (c), buffer.getReadPointer (c) + length);
    return channels;
}

std::unique_ptr<juce::AudioFormatReader> readerForData (const juce::MemoryBlock& bytes)
{
    // The bytes are copied into a shared block, so the caller may change or drop its own
    // afterwards.
    return WavetableImporter::createReaderForData (std::make_shared<const juce::MemoryBlock> (bytes));
}
} // namespace audioFixtures

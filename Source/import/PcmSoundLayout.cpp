#include "import/PcmSoundLayout.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

namespace
{
// The framework's WAV and AIFF readers copy samples through a 5760-byte buffer, one whole frame
// (a sample of every channel) at a time: with a larger frame a read makes no progress and loops
// forever (32-bit samples: at most 1440 channels).
constexpr int kMaxFrameBytes = 480 * 3 * 4;
constexpr int kChunkHeaderSize = 8;
constexpr int kContainerHeaderSize = 12;
// Real files hold a handful of chunks; a crafted one of millions of empty chunks would keep the
// import worker walking (without a cancellation check) for as long as the file is big.
constexpr int kMaxChunks = 4096;

struct SampleFormat
{
    int numChannels = 0;
    int bitsPerSample = 0;
    bool isFloat = false;

    int frameBytes() const noexcept { return numChannels * (bitsPerSample / 8); }

    // What those readers convert: 8, 16, 24 or 32-bit integers, 32-bit floats. Other sizes (a
    // 4-bit AIFF gives a frame of 0 bytes, and a division by it) are refused.
    bool isReadable() const noexcept
    {
        const bool bitsOk = isFloat ? bitsPerSample == 32
                                    : (bitsPerSample == 8 || bitsPerSample == 16 || bitsPerSample == 24 || bitsPerSample == 32);
        return bitsOk && numChannels >= 1 && frameBytes() <= kMaxFrameBytes;
    }
};

struct Chunk
{
    char id[4];
    juce::int64 bodyStart;
    uint32_t length;

    bool is (const char* name) const noexcept { return std::memcmp (id, name, 4) == 0; }
};

uint16_t le16 (const uint8_t* b) { return static_cast<uint16_t> (b[0] | (b[1] << 8)); }
uint32_t le32 (const uint8_t* b) { return static_cast<uint32_t> (le16 (b)) | (static_cast<uint32_t> (le16 (b + 2)) << 16); }
uint64_t le64 (const uint8_t* b) { return static_cast<uint64_t> (le32 (b)) | (static_cast<uint64_t> (le32 (b + 4)) << 32); }
uint16_t be16 (const uint8_t* b) { return static_cast<uint16_t> ((b[0] << 8) | b[1]); }
uint32_t be32 (const uint8_t* b) { return (static_cast<uint32_t> (be16 (b)) << 16) | be16 (b + 2); }

bool readAt (juce::InputStream& stream, juce::int64 position, void* destination, int count)
{
    return stream.setPosition (position) && stream.read (destination, count) == count;
}

// End of a container whose header claims `claimedSize` bytes after its first 8, cut to the stream.
juce::int64 containerEnd (uint64_t claimedSize, juce::int64 streamLength)
{
    const auto available = static_cast<uint64_t> (streamLength - kChunkHeaderSize);
    return claimedSize < available ? kChunkHeaderSize + static_cast<juce::int64> (claimedSize) : streamLength;
}

// Hands each chunk between start and end (at most kMaxChunks) to `visit` until it answers false.
// Chunks are padded to an even length. A chunk that runs past `end` ends the walk after its visit: what might follow
// it cannot be found.
template <typename Visit>
void walkChunks (juce::InputStream& stream, juce::int64 start, juce::int64 end, bool bigEndian, Visit&& visit)
{
    int chunks = 0;
    for (auto position = start; position + kChunkHeaderSize <= end && chunks++ < kMaxChunks;)
    {
        uint8_t header[kChunkHeaderSize];
        if (! readAt (stream, position, header, kChunkHeaderSize))
            return;

        Chunk chunk;
        std::memcpy (chunk.id, header, 4);
        chunk.bodyStart = position + kChunkHeaderSize;
        chunk.length = bigEndian ? be32 (header + 4) : le32 (header + 4);
        if (! visit (chunk))
            return;
        position = chunk.bodyStart + chunk.length + (chunk.length & 1);
    }
}

// The sample bytes a chunk holds from `start` on, cut to what the stream really has.
juce::int64 bytesPresent (juce::int64 start, uint64_t declared, juce::int64 streamLength)
{
    const auto available = static_cast<uint64_t> (std::max (streamLength - start, juce::int64 { 0 }));
    return static_cast<juce::int64> (std::min (declared, available));
}

//==============================================================================
struct WavFormat
{
    SampleFormat sample;
    uint32_t sampleRate = 0;
    bool oggVorbis = false;
};

// WAVE_FORMAT_EXTENSIBLE sub-formats, as stored (GUID fields little-endian).
constexpr uint8_t kPcmGuid[16] = { 0x01, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71 };
constexpr uint8_t kFloatGuid[16] = { 0x03, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71 };
constexpr uint8_t kAmbisonicGuid[16] = { 0x01, 0, 0, 0, 0x21, 0x07, 0xd3, 0x11, 0x86, 0x44, 0xc8, 0xc1, 0xca, 0, 0, 0 };

constexpr uint16_t kTagPcm = 1;
constexpr uint16_t kTagFloat = 3;
constexpr uint16_t kTagExtensible = 0xfffe;
constexpr uint32_t kExtensibleFormatLength = 40;
constexpr uint32_t kBasicFormatLength = 16;

// The Ogg Vorbis modes 1, 2, 3 and their "plus" variants.
bool isOggVorbisTag (uint16_t tag) { return (tag >= 0x674f && tag <= 0x6751) || (tag >= 0x676f && tag <= 0x6771); }

std::optional<WavFormat> readWavFormat (juce::InputStream& stream, const Chunk& chunk)
{
    if (chunk.length < kBasicFormatLength)
        return std::nullopt;

    uint8_t body[kExtensibleFormatLength] {};
    const int size = static_cast<int> (chunk.length >= kExtensibleFormatLength ? kExtensibleFormatLength : kBasicFormatLength);
    if (! readAt (stream, chunk.bodyStart, body, size))
        return std::nullopt;

    WavFormat format;
    const auto tag = le16 (body);
    format.sample.numChannels = le16 (body + 2);
    format.sampleRate = le32 (body + 4);
    format.sample.bitsPerSample = le16 (body + 14);

    if (isOggVorbisTag (tag))
        format.oggVorbis = true;
    else if (tag == kTagPcm || tag == kTagFloat)
        format.sample.isFloat = tag == kTagFloat;
    else if (tag == kTagExtensible && chunk.length >= kExtensibleFormatLength)
    {
        const uint8_t* subFormat = body + 24;
        if (std::memcmp (subFormat, kFloatGuid, 16) == 0)
            format.sample.isFloat = true;
        else if (std::memcmp (subFormat, kPcmGuid, 16) != 0 && std::memcmp (subFormat, kAmbisonicGuid, 16) != 0)
            return std::nullopt;
    }
    else
        return std::nullopt;

    if (! format.oggVorbis && ! format.sample.isReadable())
        return std::nullopt;
    return format;
}

// RF64 whatever the size, so that one header form covers data chunks past 4 GiB too.
juce::MemoryBlock makeWavHeader (const WavFormat& format, juce::int64 dataLength)
{
    constexpr int kDs64Length = 28;
    constexpr int kHeaderSize = kContainerHeaderSize + kChunkHeaderSize + kDs64Length + kChunkHeaderSize
                                + static_cast<int> (kBasicFormatLength) + kChunkHeaderSize;
    const auto blockAlign = static_cast<uint32_t> (format.sample.frameBytes());

    juce::MemoryOutputStream out;
    out.write ("RF64", 4);
    out.writeInt (-1); // sizes are in ds64
    out.write ("WAVE", 4);
    out.write ("ds64", 4);
    out.writeInt (kDs64Length);
    out.writeInt64 (kHeaderSize - kChunkHeaderSize + dataLength); // RIFF size
    out.writeInt64 (dataLength);
    out.writeInt64 (0); // sample count (unused)
    out.writeInt (0);   // no size table
    out.write ("fmt ", 4);
    out.writeInt (static_cast<int> (kBasicFormatLength));
    out.writeShort (static_cast<short> (format.sample.isFloat ? kTagFloat : kTagPcm));
    out.writeShort (static_cast<short> (format.sample.numChannels));
    out.writeInt (static_cast<int> (format.sampleRate));
    out.writeInt (static_cast<int> (format.sampleRate * blockAlign)); // bytes per second (truncated; unused)
    out.writeShort (static_cast<short> (blockAlign));
    out.writeShort (static_cast<short> (format.sample.bitsPerSample));
    out.write ("data", 4);
    out.writeInt (-1);
    return out.getMemoryBlock();
}

//==============================================================================
struct AiffFormat
{
    SampleFormat sample;
    uint32_t numFrames = 0;
    uint8_t sampleRate[10] {}; // 80-bit extended float, passed on as it is
    bool littleEndian = false;
};

constexpr uint32_t kAiffCommonLength = 18;
constexpr uint32_t kAifcCommonLength = 22; // plus the compression type
constexpr uint32_t kSoundHeaderLength = 8; // offset and block size before the samples
// What the stand-in's FORM chunk holds besides the samples; its size field is 32 bits.
constexpr juce::int64 kFormBodyBeforeData = 4 + kChunkHeaderSize + kAifcCommonLength + kChunkHeaderSize + kSoundHeaderLength;
constexpr juce::int64 kMaxAiffDataLength = std::numeric_limits<uint32_t>::max() - kFormBodyBeforeData;

std::optional<AiffFormat> readAiffCommon (juce::InputStream& stream, const Chunk& chunk)
{
    if (chunk.length < kAiffCommonLength || (chunk.length > kAiffCommonLength && chunk.length < kAifcCommonLength))
        return std::nullopt;

    uint8_t body[kAifcCommonLength] {};
    const int size = static_cast<int> (chunk.length >= kAifcCommonLength ? kAifcCommonLength : kAiffCommonLength);
    if (! readAt (stream, chunk.bodyStart, body, size))
        return std::nullopt;

    AiffFormat format;
    format.sample.numChannels = be16 (body);
    format.numFrames = be32 (body + 2);
    format.sample.bitsPerSample = be16 (body + 6);
    std::memcpy (format.sampleRate, body + 8, 10);

    if (size == static_cast<int> (kAifcCommonLength))
    {
        const auto* compression = body + 18;
        const auto is = [compression] (const char* name) { return std::memcmp (compression, name, 4) == 0; };
        if (is ("sowt"))
            format.littleEndian = true;
        else if (is ("fl32") || is ("FL32"))
            format.sample.isFloat = true;
        else if (! is ("NONE") && ! is ("twos"))
            return std::nullopt;
    }

    if (! format.sample.isReadable())
        return std::nullopt;
    return format;
}

juce::MemoryBlock makeAiffHeader (const AiffFormat& format, juce::int64 dataLength)
{
    const auto numFrames = std::min ({ static_cast<juce::int64> (format.numFrames), dataLength / format.sample.frameBytes(),
                                       static_cast<juce::int64> (std::numeric_limits<int32_t>::max()) });

    juce::MemoryOutputStream out;
    out.write ("FORM", 4);
    out.writeIntBigEndian (static_cast<int> (kFormBodyBeforeData + dataLength));
    out.write ("AIFC", 4);
    out.write ("COMM", 4);
    out.writeIntBigEndian (static_cast<int> (kAifcCommonLength));
    out.writeShortBigEndian (static_cast<short> (format.sample.numChannels));
    out.writeIntBigEndian (static_cast<int> (numFrames));
    out.writeShortBigEndian (static_cast<short> (format.sample.bitsPerSample));
    out.write (format.sampleRate, 10);
    out.write (format.sample.isFloat ? "fl32" : (format.littleEndian ? "sowt" : "NONE"), 4);
    out.write ("SSND", 4);
    out.writeIntBigEndian (static_cast<int> (kSoundHeaderLength + dataLength));
    out.writeIntBigEndian (0); // offset
    out.writeIntBigEndian (0); // block size
    return out.getMemoryBlock();
}
} // namespace

std::optional<PcmSoundLayout> PcmSoundLayout::readWav (juce::InputStream& stream)
{
    const auto streamLength = stream.getTotalLength();
    uint8_t riff[kContainerHeaderSize];
    if (! readAt (stream, 0, riff, kContainerHeaderSize) || std::memcmp (riff + 8, "WAVE", 4) != 0)
        return std::nullopt;

    const bool isRf64 = std::memcmp (riff, "RF64", 4) == 0;
    if (! isRf64 && std::memcmp (riff, "RIFF", 4) != 0)
        return std::nullopt;

    // RF64 keeps the real RIFF and data sizes in a "ds64" chunk that must come first.
    uint64_t riffSize = le32 (riff + 4), rf64DataSize = 0;
    juce::int64 firstChunk = kContainerHeaderSize;
    if (isRf64)
    {
        uint8_t ds64[kChunkHeaderSize + 16];
        if (! readAt (stream, kContainerHeaderSize, ds64, sizeof (ds64)) || std::memcmp (ds64, "ds64", 4) != 0
            || le32 (ds64 + 4) < 28)
            return std::nullopt;
        riffSize = le64 (ds64 + 8);
        rf64DataSize = le64 (ds64 + 16);
        const auto ds64Length = le32 (ds64 + 4);
        firstChunk += kChunkHeaderSize + ds64Length + (ds64Length & 1);
    }

    std::optional<WavFormat> format;
    bool formatRefused = false, haveData = false;
    PcmSoundLayout layout;

    walkChunks (stream, firstChunk, containerEnd (riffSize, streamLength), false,
                [&] (const Chunk& chunk)
                {
                    if (! format && chunk.is ("fmt "))
                    {
                        format = readWavFormat (stream, chunk);
                        formatRefused = ! format;
                        if (formatRefused || format->oggVorbis)
                            return false;
                    }
                    else if (! haveData && chunk.is ("data"))
                    {
                        haveData = true;
                        layout.dataStart = chunk.bodyStart;
                        const uint64_t declared = isRf64 && rf64DataSize > 0 ? rf64DataSize : chunk.length;
                        layout.dataLength = bytesPresent (chunk.bodyStart, declared, streamLength);
                    }
                    return ! (format && haveData);
                });

    if (formatRefused || ! format)
        return std::nullopt;

    if (format->oggVorbis)
    {
        PcmSoundLayout ogg;
        ogg.oggVorbisInWav = true;
        return ogg;
    }

    if (! haveData)
        return std::nullopt;

    layout.header = makeWavHeader (*format, layout.dataLength);
    return layout;
}

std::optional<PcmSoundLayout> PcmSoundLayout::readAiff (juce::InputStream& stream)
{
    const auto streamLength = stream.getTotalLength();
    uint8_t form[kContainerHeaderSize];
    if (! readAt (stream, 0, form, kContainerHeaderSize) || std::memcmp (form, "FORM", 4) != 0
        || (std::memcmp (form + 8, "AIFF", 4) != 0 && std::memcmp (form + 8, "AIFC", 4) != 0))
        return std::nullopt;

    std::optional<AiffFormat> format;
    bool refused = false, haveData = false;
    PcmSoundLayout layout;

    walkChunks (stream, kContainerHeaderSize, containerEnd (be32 (form + 4), streamLength), true,
                [&] (const Chunk& chunk)
                {
                    if (! format && chunk.is ("COMM"))
                    {
                        format = readAiffCommon (stream, chunk);
                        refused = ! format;
                    }
                    else if (! haveData && chunk.is ("SSND"))
                    {
                        uint8_t offset[4];
                        refused = chunk.length < kSoundHeaderLength || ! readAt (stream, chunk.bodyStart, offset, 4)
                                  || be32 (offset) > chunk.length - kSoundHeaderLength;
                        if (! refused)
                        {
                            haveData = true;
                            layout.dataStart = chunk.bodyStart + kSoundHeaderLength + be32 (offset);
                            layout.dataLength =
                                bytesPresent (layout.dataStart, chunk.length - kSoundHeaderLength - be32 (offset), streamLength);
                        }
                    }
                    return ! refused && ! (format && haveData);
                });

    if (refused || ! format || ! haveData)
        return std::nullopt;

    layout.dataLength = std::min (layout.dataLength, kMaxAiffDataLength);
    layout.header = makeAiffHeader (*format, layout.dataLength);
    return layout;
}

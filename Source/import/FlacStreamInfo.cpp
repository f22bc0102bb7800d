/*
 * Parses the head of a FLAC stream by hand and, separately, test-decodes a whole stream against
 * those stated values. FlacStreamInfo::read leaves the stream just after STREAMINFO, so it must be
 * moved back to the start before isFlacStreamIntact decodes it. During that decoding the libFLAC
 * callbacks share one IntactCheck, which counts samples and records damage, and the decode loop
 * watches both.
 */
#include "import/FlacStreamInfo.h"

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

namespace
{
constexpr int kId3HeaderSize = 10;
constexpr int kStreamInfoType = 0;
constexpr int kStreamInfoLength = 34;

// Holds at most 4 bytes; with more, the first ones would be shifted out.
uint32_t bigEndian (const uint8_t* bytes, int count)
{
    uint32_t value = 0;
    for (int i = 0; i < count; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

bool readExactly (juce::InputStream& stream, void* destination, int count) { return stream.read (destination, count) == count; }

// Skips an ID3v2 tag if one starts here, by its stated size (a "synchsafe" integer: 7 bits per
// byte) as libFLAC does.
bool skipId3Tag (juce::InputStream& stream)
{
    const auto start = stream.getPosition();
    uint8_t header[kId3HeaderSize];
    // No tag, or fewer than 10 bytes, is no failure here: the position is restored and the caller
    // tests for the marker itself.
    if (! readExactly (stream, header, kId3HeaderSize) || std::memcmp (header, "ID3", 3) != 0)
        return stream.setPosition (start);

    juce::int64 size = 0;
    for (int i = 6; i < 10; ++i)
    {
        if ((header[i] & 0x80) != 0)
            return false;
        // Size bytes 00 00 02 01 give 2 * 128 + 1 = 257. The size leaves out the 10 header bytes,
        // which are already read, so the skip counts from the current position.
        size = (size << 7) | header[i];
    }
    return stream.setPosition (stream.getPosition() + size);
}

struct IntactCheck
{
    juce::InputStream& stream;
    uint64_t statedSamples;
    uint64_t samplesDecoded = 0;
    bool damaged = false;
};

FLAC__StreamDecoderReadStatus readBytes (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* context)
{
    auto& stream = static_cast<IntactCheck*> (context)->stream;
    const auto got =
        stream.read (buffer, static_cast<int> (std::min (*bytes, static_cast<size_t> (std::numeric_limits<int>::max()))));
    *bytes = static_cast<size_t> (std::max (got, 0));
    return got > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
}

// libFLAC decodes whatever frames follow, whatever STREAMINFO says: a stream holding more than it
// states is damaged, and is not decoded further.
FLAC__StreamDecoderWriteStatus countSamples (const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const[],
                                             void* context)
{
    auto& check = *static_cast<IntactCheck*> (context);
    // blocksize counts samples per channel, as the stated total does, so the channel count plays
    // no part.
    check.samplesDecoded += frame->header.blocksize;
    // With 10000 stated and frames of 4096, the third frame brings the count to 12288 and marks
    // the stream damaged.
    check.damaged = check.damaged || check.samplesDecoded > check.statedSamples;
    return check.damaged ? FLAC__STREAM_DECODER_WRITE_STATUS_ABORT : FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void noteError (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* context)
{
    static_cast<IntactCheck*> (context)->damaged = true;
}

struct DecoderDeleter
{
    void operator() (FLAC__StreamDecoder* decoder) const noexcept { FLAC__stream_decoder_delete (decoder); }
};
} // namespace

bool FlacStreamInfo::hasMd5() const noexcept
{
    return std::any_of (md5.begin(), md5.end(), [] (uint8_t b) { return b != 0; });
}

std::optional<FlacStreamInfo> FlacStreamInfo::read (juce::InputStream& stream)
{
    if (! skipId3Tag (stream))
        return std::nullopt;

    uint8_t opening[8];
    // The mask drops the top bit, which only flags the last metadata block; the low 7 bits are the
    // block type.
    if (! readExactly (stream, opening, 8) || std::memcmp (opening, "fLaC", 4) != 0 || (opening[4] & 0x7f) != kStreamInfoType
        || bigEndian (opening + 5, 3) != kStreamInfoLength)
        return std::nullopt;

    uint8_t block[kStreamInfoLength];
    if (! readExactly (stream, block, kStreamInfoLength))
        return std::nullopt;

    // Bytes 10..17: sample rate (20 bits), channels - 1 (3), bits - 1 (5), total samples (36).
    FlacStreamInfo info;
    // The fields straddle bytes. For 0A C4 42 F0, the top 20 bits 0AC44 give 44100 Hz, the next
    // three bits (1) give 2 channels, and the five after them (15) give 16 bits.
    info.sampleRate = static_cast<int> (bigEndian (block + 10, 3) >> 4);
    info.numChannels = ((block[12] >> 1) & 0x07) + 1;
    info.bitsPerSample = (((block[12] & 0x01) << 4) | (block[13] >> 4)) + 1;
    // Widened to 64 bits before the shift, as the low half of byte 13 becomes bits 32..35.
    info.totalSamples = (static_cast<uint64_t> (block[13] & 0x0f) << 32) | bigEndian (block + 14, 4);
    std::copy (block + 18, block + 34, info.md5.begin());
    return info;
}

namespace WavetableImporter
{
bool isFlacStreamIntact (juce::InputStream& stream, const FlacStreamInfo& info)
{
    std::unique_ptr<FLAC__StreamDecoder, DecoderDeleter> decoder (FLAC__stream_decoder_new());
    if (decoder == nullptr)
        return false;

    IntactCheck check { stream, info.totalSamples };
    // Must come before initialisation, after which libFLAC refuses the setting.
    FLAC__stream_decoder_set_md5_checking (decoder.get(), true);
    if (FLAC__stream_decoder_init_stream (decoder.get(), readBytes, nullptr, nullptr, nullptr, nullptr, countSamples, nullptr,
                                          noteError, &check)
        != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return false;

    // Frame by frame, so that the first damaged frame ends the work, and bytes after the stated
    // length (a trailing tag, say) are never read.
    while (check.samplesDecoded < info.totalSamples && ! check.damaged)
    {
        // Running out of data also ends the loop, leaving the count short of the stated total.
        if (! FLAC__stream_decoder_process_single (decoder.get())
            || FLAC__stream_decoder_get_state (decoder.get()) == FLAC__STREAM_DECODER_END_OF_STREAM)
            break;
    }

    // finish() is where libFLAC compares the MD5 signature, when the stream has one.
    const bool signatureMatches = FLAC__stream_decoder_finish (decoder.get());
    // The count catches a stream that ends early even when it has no signature to compare.
    return signatureMatches && ! check.damaged && check.samplesDecoded == info.totalSamples;
}
} // namespace WavetableImporter

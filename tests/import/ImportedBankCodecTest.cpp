/*
 * Checks the two text encodings of an imported bank, FLAC and gzipped 16-bit PCM, and the building
 * of a playable bank from the decoded frames. Samples are encoded to Base64, turned back into
 * bytes and decoded with the expected frame count, which must match exactly. Streams made by other
 * means, with zlib or the audio fixtures, keep an encoder and its decoder from agreeing on the
 * same mistake. Refused data must leave the output vector empty, so several tests fill it
 * beforehand.
 */
#include "import/ImportedBankCodec.h"
#include "import/AudioFileFixtures.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <random>

using namespace WavetableImporter;

namespace
{
// Frames of noise across the whole 16-bit range, with both extremes present.
std::vector<int16_t> noiseFrames (int numFrames, unsigned seed = 1)
{
    // A fixed seed gives the same noise on every run with the same library. Noise hardly
    // compresses, which keeps the encoded streams long enough to damage in the middle.
    std::mt19937 random (seed);
    std::uniform_int_distribution<int> value (-32768, 32767);
    std::vector<int16_t> samples ((std::size_t) numFrames * kFrameSize);
    for (auto& sample : samples)
        sample = (int16_t) value (random);
    // Random values may miss the extremes, so they are written in. The frame count must be at
    // least 1 for these indices to exist.
    samples[0] = -32768;
    samples[1] = 32767;
    samples.back() = -32768;
    return samples;
}

juce::MemoryBlock fromBase64 (const juce::String& text)
{
    juce::MemoryOutputStream bytes;
    EXPECT_TRUE (juce::Base64::convertFromBase64 (bytes, text));
    return bytes.getMemoryBlock();
}

bool isStrictBase64 (const juce::String& text)
{
    // Padding is at most two "=" at the end, and the total length is a multiple of 4: "QQ=="
    // passes, "QQ=" does not. Line breaks or a size prefix would fail the alphabet check.
    if (text.isEmpty() || text.length() % 4 != 0)
        return false;
    const auto body = text.trimCharactersAtEnd ("=");
    return text.length() - body.length() <= 2
           && body.containsOnly ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
}

// A gzip stream of `gibibytes` GiB of zeros, built without compressing that much: a deflate
// segment ending in a full flush (no reference to earlier data) can be repeated as it is.
juce::MemoryBlock gzipOfZeros (int gibibytes)
{
    constexpr uLong kSegment = 1 << 20;
    std::vector<Bytef> zeros (kSegment, 0), segment (kSegment), tail (64);

    z_stream z {};
    // Negative window bits select raw deflate, without header or trailer, so the pieces can be
    // joined and wrapped by hand below.
    deflateInit2 (&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    z.next_in = zeros.data();
    z.avail_in = kSegment;
    z.next_out = segment.data();
    z.avail_out = kSegment;
    // The full flush ends on a byte boundary and resets the dictionary. Without both, repeated
    // copies would not decode to the same zeros.
    deflate (&z, Z_FULL_FLUSH);
    segment.resize (kSegment - z.avail_out);
    z.next_out = tail.data();
    z.avail_out = (uInt) tail.size();
    // No input is left here, so this writes only the final block that ends the deflate stream.
    deflate (&z, Z_FINISH);
    tail.resize (tail.size() - z.avail_out);
    deflateEnd (&z);

    const auto segments = (uLong) gibibytes * 1024;
    const auto segmentCrc = crc32 (0, zeros.data(), kSegment);
    uLong crc = 0;
    // Combining checksums gives the CRC of the whole output without running over a gibibyte: each
    // step appends one more segment of 2^20 bytes.
    for (uLong i = 0; i < segments; ++i)
        crc = crc32_combine (crc, segmentCrc, (z_off_t) kSegment);

    audioFixtures::Bytes gzip;
    const uint8_t header[] = { 0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 3 };
    gzip.raw (header, sizeof (header));
    for (uLong i = 0; i < segments; ++i)
        gzip.raw (segment.data(), segment.size());
    gzip.raw (tail.data(), tail.size());
    // A gzip trailer holds the CRC and then the size modulo 2^32, both little-endian. For 1 GiB
    // the size is 2^30. With a correct trailer, the stream is valid gzip and only its size is a
    // reason to refuse it.
    gzip.le32 ((uint32_t) crc).le32 ((uint32_t) (segments * kSegment));
    return gzip.block();
}

// The pcm16gz bytes of samples, made with zlib directly rather than the encoder under test.
juce::MemoryBlock gzipOfSamples (const std::vector<int16_t>& samples)
{
    juce::MemoryOutputStream out;
    {
        // Window bits 31 are 15 plus 16 for the gzip wrapper. The inner scope matters: destroying
        // the compressor writes the end of the stream, which has to happen before the block is
        // taken.
        juce::GZIPCompressorOutputStream gzip (out, 9, 31);
        for (const auto s : samples)
        {
            // Going through uint16_t keeps the two's complement bits, low byte first: -2 is 0xfffe
            // and is written as fe ff.
            const uint8_t bytes[] = { (uint8_t) ((uint16_t) s & 0xff), (uint8_t) ((uint16_t) s >> 8) };
            gzip.write (bytes, 2);
        }
    }
    return out.getMemoryBlock();
}
} // namespace

TEST (ImportedBankCodec, BothEncodingsRoundTripBitExactInStrictBase64)
{
    for (const int numFrames : { 1, 3, kMaxBankFrames })
    {
        const auto samples = noiseFrames (numFrames, (unsigned) numFrames);

        const auto flac = encodeFlac16 (samples);
        const auto gz = encodePcm16Gz (samples);
        EXPECT_TRUE (isStrictBase64 (flac)) << numFrames;
        EXPECT_TRUE (isStrictBase64 (gz)) << numFrames;

        // One vector serves both decoders, so the second has to replace the first one's samples,
        // not append to them.
        std::vector<int16_t> decoded;
        EXPECT_TRUE (decodeStoredFlacBank (fromBase64 (flac), numFrames, decoded)) << numFrames;
        EXPECT_EQ (decoded, samples) << numFrames;
        EXPECT_TRUE (decodePcm16Gz (fromBase64 (gz), numFrames, decoded)) << numFrames;
        EXPECT_EQ (decoded, samples) << numFrames;
    }
}

TEST (ImportedBankCodec, FlacEncodingIsTheAgreedStream)
{
    // These properties are part of the stored format, so they are checked through a general
    // reader. The round trip alone would not notice a changed sample rate.
    const auto samples = noiseFrames (2);
    auto reader = audioFixtures::readerForData (fromBase64 (encodeFlac16 (samples)));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->getFormatName(), "FLAC file");
    EXPECT_EQ (reader->sampleRate, 48000.0);
    EXPECT_EQ (reader->numChannels, 1u);
    EXPECT_EQ (reader->bitsPerSample, 16u);
    EXPECT_EQ (reader->lengthInSamples, 2 * kFrameSize);
}

TEST (ImportedBankCodec, Pcm16GzIsGzipOfLittleEndianSamples)
{
    // Decoded by zlib itself (window bits 31: gzip wrapper required), not by the decoder under test.
    const auto samples = noiseFrames (1);
    const auto bytes = fromBase64 (encodePcm16Gz (samples));
    // A 10-byte header and an 8-byte trailer are the least a gzip stream can have; the check also
    // covers the two indices below.
    ASSERT_GE (bytes.getSize(), 18u);
    EXPECT_EQ ((uint8_t) bytes[0], 0x1f);
    EXPECT_EQ ((uint8_t) bytes[1], 0x8b);

    // The 16 spare bytes let a slightly too long stream finish, so that the total size check
    // reports it.
    std::vector<Bytef> raw (samples.size() * 2 + 16);
    z_stream z {};
    inflateInit2 (&z, 31);
    z.next_in = (Bytef*) bytes.getData();
    z.avail_in = (uInt) bytes.getSize();
    z.next_out = raw.data();
    z.avail_out = (uInt) raw.size();
    // Reaching the stream end in one call also means that zlib found the CRC and length in the
    // trailer correct.
    EXPECT_EQ (inflate (&z, Z_FINISH), Z_STREAM_END);
    inflateEnd (&z);
    ASSERT_EQ (z.total_out, samples.size() * 2);
    // The high byte is shifted up and the value passes through uint16_t to regain its sign: ff ff
    // gives -1.
    for (std::size_t i = 0; i < samples.size(); ++i)
        ASSERT_EQ ((int16_t) (uint16_t) (raw[2 * i] | (raw[2 * i + 1] << 8)), samples[i]) << i;
}

TEST (ImportedBankCodec, DecodersRefuseWrongFrameCountsAndLeaveNoSamples)
{
    const auto samples = noiseFrames (3);
    const auto flac = fromBase64 (encodeFlac16 (samples));
    const auto gz = fromBase64 (encodePcm16Gz (samples));

    // The data holds 3 frames. 2 and 4 are the nearest wrong counts; the others lie outside the
    // range from 1 to the maximum.
    for (const int numFrames : { 2, 4, 0, -1, kMaxBankFrames + 1 })
    {
        // Ten old samples go in, so an empty vector afterwards proves that the decoder cleared it.
        std::vector<int16_t> decoded (10, 7);
        EXPECT_FALSE (decodeStoredFlacBank (flac, numFrames, decoded)) << numFrames;
        EXPECT_TRUE (decoded.empty());
        decoded.assign (10, 7);
        EXPECT_FALSE (decodePcm16Gz (gz, numFrames, decoded)) << numFrames;
        EXPECT_TRUE (decoded.empty());
    }

    std::vector<int16_t> decoded;
    EXPECT_FALSE (decodeStoredFlacBank ({}, 3, decoded));
    EXPECT_FALSE (decodePcm16Gz ({}, 3, decoded));
}

TEST (ImportedBankCodec, EncodingsFedToTheWrongDecoderAreRefused)
{
    const auto samples = noiseFrames (2);
    std::vector<int16_t> decoded;
    EXPECT_FALSE (decodeStoredFlacBank (fromBase64 (encodePcm16Gz (samples)), 2, decoded));
    EXPECT_FALSE (decodePcm16Gz (fromBase64 (encodeFlac16 (samples)), 2, decoded));
}

TEST (ImportedBankCodec, EmptySamplesEncodeToNothing)
{
    EXPECT_TRUE (encodeFlac16 ({}).isEmpty());
    EXPECT_TRUE (encodePcm16Gz ({}).isEmpty());
}

TEST (ImportedBankCodec, StoredFlacMustBeMono16BitOfTheRightLengthAtAnyRate)
{
    const auto cycle = audioFixtures::sine (2 * kFrameSize, 300.0, 0.5f);
    std::vector<int16_t> decoded;

    // The encoder writes 48000 Hz, but the rate is not a condition for decoding. Each refused
    // stream below differs from this one in a single respect: channels, bit depth or container.
    EXPECT_TRUE (decodeStoredFlacBank (audioFixtures::flacFile ({ cycle }, 16, 44100.0), 2, decoded));
    ASSERT_EQ (decoded.size(), cycle.size());
    // One 16-bit step is allowed, for the rounding of the float signal when the fixture encodes
    // it.
    for (std::size_t i = 0; i < cycle.size(); ++i)
        ASSERT_NEAR (decoded[i] / 32768.0, cycle[i], 1.0 / 32768.0) << i;

    EXPECT_FALSE (decodeStoredFlacBank (audioFixtures::flacFile ({ cycle, cycle }, 16, 44100.0), 2, decoded));
    EXPECT_TRUE (decoded.empty());
    EXPECT_FALSE (decodeStoredFlacBank (audioFixtures::flacFile ({ cycle }, 24, 44100.0), 2, decoded));
    EXPECT_FALSE (decodeStoredFlacBank (audioFixtures::wavFile ({ cycle }, 16), 2, decoded));
}

TEST (ImportedBankCodec, DamagedStoredFlacIsRefusedRatherThanDecodedAsSilence)
{
    // A run of bytes in the middle of the frames is overwritten: libFLAC drops the damaged frames
    // and the framework's reader would hand out zeros in their place.
    auto bytes = fromBase64 (encodeFlac16 (noiseFrames (4)));
    std::vector<int16_t> decoded;
    // Decoding before the damage shows that the stream was good, and it leaves samples in the
    // vector that the later refusal has to clear.
    ASSERT_TRUE (decodeStoredFlacBank (bytes, 4, decoded));
    for (std::size_t i = bytes.getSize() / 2; i < bytes.getSize() / 2 + 64; ++i)
        bytes[i] = (char) 0x55;
    EXPECT_FALSE (decodeStoredFlacBank (bytes, 4, decoded));
    EXPECT_TRUE (decoded.empty());
}

TEST (ImportedBankCodec, Pcm16GzRefusesDamagedAndUnboundedData)
{
    const auto samples = noiseFrames (2);
    auto bytes = gzipOfSamples (samples);
    std::vector<int16_t> decoded;
    ASSERT_TRUE (decodePcm16Gz (bytes, 2, decoded));
    EXPECT_EQ (decoded, samples);

    auto damaged = bytes;
    // Bytes 20 to 39 lie after the 10-byte header, in the compressed data, and inverting them
    // changes every one.
    for (std::size_t i = 20; i < 40; ++i)
        damaged[i] = (char) ~damaged[i];
    EXPECT_FALSE (decodePcm16Gz (damaged, 2, decoded));

    // 1 GiB of zeros in about 1 MB: refused once more than numFrames x 4096 bytes inflate.
    const auto bomb = gzipOfZeros (1);
    // Even the largest allowed frame count must not let the whole gibibyte be inflated.
    EXPECT_FALSE (decodePcm16Gz (bomb, kMaxBankFrames, decoded));
    EXPECT_TRUE (decoded.empty());
}

TEST (ImportedBankCodec, BankFromPcm16KeepsAmplitudesAndDropsDc)
{
    ImportedFrames frames;
    frames.name = "loop.wav";
    frames.numFrames = 2;
    frames.samples.resize (2 * kFrameSize);
    for (int n = 0; n < kFrameSize; ++n)
    {
        // Frame 0 is one sine period at half of full scale; frame 1 below is nothing but an
        // offset, so it should turn into silence.
        frames.samples[(std::size_t) n] =
            (int16_t) std::lround (16384.0 * std::sin (juce::MathConstants<double>::twoPi * n / kFrameSize));
        frames.samples[(std::size_t) (kFrameSize + n)] = 12000; // constant
    }

    const auto bank = makeBankFromPcm16 (frames);
    ASSERT_NE (bank, nullptr);
    EXPECT_EQ (bank->name, "loop.wav");
    EXPECT_EQ (bank->numFrames, 2);

    const float* sine = bank->table (0, 0);
    float peak = 0.0f;
    for (int n = 0; n < kFrameSize; ++n)
    {
        // The tolerance is less than one 16-bit step, about 3.1e-5.
        ASSERT_NEAR (sine[n], frames.samples[(std::size_t) n] / 32767.0f, 2e-5f) << n;
        peak = std::max (peak, std::abs (sine[n]));
    }
    // The peak stays near 0.5; normalising the frame would have raised it to 1.
    EXPECT_NEAR (peak, 16384.0f / 32767.0f, 2e-5f);

    // The offset must be gone from every mip level, not just the first.
    for (int level = 0; level < kMipLevels; ++level)
        for (int n = 0; n < kTableSize; ++n)
            ASSERT_NEAR (bank->table (level, 1)[n], 0.0f, 1e-6f) << "level " << level;
}

TEST (ImportedBankCodec, BankFromPcm16RefusesInvalidFrames)
{
    ImportedFrames frames;
    frames.numFrames = 1;
    // One sample short of a frame: the sample count has to equal the frame count times the frame
    // size.
    frames.samples.assign (kFrameSize - 1, 0);
    EXPECT_EQ (makeBankFromPcm16 (frames), nullptr);

    frames.numFrames = kMaxBankFrames + 1;
    // The sample count fits the frame count here, so only the upper limit can be the reason for
    // refusal.
    frames.samples.assign ((std::size_t) frames.numFrames * kFrameSize, 0);
    EXPECT_EQ (makeBankFromPcm16 (frames), nullptr);

    // Zero frames with no samples agree with each other, yet an empty bank is still refused.
    frames.numFrames = 0;
    frames.samples.clear();
    EXPECT_EQ (makeBankFromPcm16 (frames), nullptr);
}

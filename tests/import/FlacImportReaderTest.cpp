/*
 * Opens FLAC streams held in memory with the import's own reader and compares its samples, or its
 * refusal to read, with what the bytes really hold. Streams come from the audio fixtures, and
 * damage is made by editing their bytes. STREAMINFO is parsed first, then the rewound stream and
 * the parsed info go to the reader together. Opening depends on the header alone, so damaged
 * frames show up only as a failed read.
 */
#include "import/FlacImportReader.h"
#include "import/AudioFileFixtures.h"
#include "import/ImportLimits.h"

#include <gtest/gtest.h>

using audioFixtures::Channels;

namespace
{
// Gives null when STREAMINFO can't be parsed, so callers assert on the result before using it. The
// stream keeps its own copy of the bytes, which lets the reader outlive the block passed in.
std::unique_ptr<juce::AudioFormatReader> openFlac (const juce::MemoryBlock& bytes)
{
    auto stream = std::make_unique<juce::MemoryInputStream> (bytes, true);
    const auto info = FlacStreamInfo::read (*stream);
    if (! info)
        return {};
    // Parsing STREAMINFO moved the stream; the reader has to start from the first byte again.
    stream->setPosition (0);
    return WavetableImporter::openFlacReader (std::move (stream), *info);
}

// Reads `count` samples of every channel from `start` as the import does (floats).
bool readRange (juce::AudioFormatReader& reader, juce::int64 start, int count)
{
    juce::AudioBuffer<float> buffer ((int) reader.numChannels, count);
    return reader.read (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, count);
}

// 300 frames' worth of a mono 16-bit FLAC: longer than the import reads, so nothing checks it
// whole before reading.
const juce::MemoryBlock& longFlac()
{
    // Encoded once and shared, because 300 * 2048 = 614400 samples are slow to make. Tests copy
    // the block before they damage it.
    static const auto bytes = audioFixtures::flacFile ({ audioFixtures::sine (300 * 2048, 441.3, 0.6f) });
    return bytes;
}
} // namespace

TEST (FlacImportReader, ReadsWhatTheFrameworksReaderReads)
{
    struct Case
    {
        const char* name;
        Channels signal;
        int bits;
    };
    const Case cases[] = {
        { "mono 16", { audioFixtures::sine (20000, 81.0, 0.7f) }, 16 },
        { "stereo 24", { audioFixtures::sine (20000, 53.0, 0.4f), audioFixtures::sine (20000, 17.0, -0.9f, 0.3) }, 24 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto bytes = audioFixtures::flacFile (c.signal, c.bits);
        juce::FlacAudioFormat format;
        // The format takes ownership of the stream, but the stream only refers to `bytes`, which
        // must therefore outlive the reference reader.
        std::unique_ptr<juce::AudioFormatReader> reference (
            format.createReaderFor (new juce::MemoryInputStream (bytes, false), true));
        auto reader = openFlac (bytes);
        ASSERT_NE (reference, nullptr);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->getFormatName(), "FLAC file");
        EXPECT_EQ (reader->lengthInSamples, 20000);
        EXPECT_EQ (reader->numChannels, reference->numChannels);
        EXPECT_EQ (reader->bitsPerSample, reference->bitsPerSample);
        EXPECT_FALSE (reader->usesFloatingPointData);

        // Forwards, across frame boundaries, backwards (which starts over), and past the end.
        for (const auto& [start, count] :
             { std::pair { 0, 5000 }, std::pair { 4000, 9000 }, std::pair { 100, 50 }, std::pair { 19990, 30 } })
        {
            // Integer samples are compared exactly. Both sides start at -1, so a sample that only
            // one reader leaves unwritten shows up. The last range asks for 19990 to 20019, 20
            // samples past the end, and both readers must fill those alike.
            std::vector<std::vector<int>> expected (c.signal.size(), std::vector<int> ((std::size_t) count, -1));
            std::vector<std::vector<int>> actual (c.signal.size(), std::vector<int> ((std::size_t) count, -1));
            std::vector<int*> expectedPointers, actualPointers;
            for (std::size_t ch = 0; ch < c.signal.size(); ++ch)
            {
                expectedPointers.push_back (expected[ch].data());
                actualPointers.push_back (actual[ch].data());
            }
            ASSERT_TRUE (reference->read (expectedPointers.data(), (int) c.signal.size(), start, count, false));
            ASSERT_TRUE (reader->read (actualPointers.data(), (int) c.signal.size(), start, count, false)) << start;
            EXPECT_EQ (actual, expected) << start;
        }
    }
}

TEST (FlacImportReader, DamageMakesTheReadFailInsteadOfReadingSilence)
{
    const int needed = WavetableImporter::kMaxSourceSamples;
    const auto& intact = longFlac();

    auto damagedAQuarterIn = intact;
    // XOR with a non-zero value changes each of the 64 bytes, whatever it held before.
    for (std::size_t i = intact.getSize() / 4; i < intact.getSize() / 4 + 64; ++i)
        damagedAQuarterIn[i] = (char) (damagedAQuarterIn[i] ^ 0x5a);
    auto truncated = intact;
    // Shrinking keeps the leading bytes, so STREAMINFO still states the full length.
    truncated.setSize (intact.getSize() * 3 / 4);
    const auto fewFrames = audioFixtures::flacFile ({ audioFixtures::sine (9000, 100.0, 0.5f) });

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        int readable; // samples from the start that are still there and intact
    };
    // The readable counts stay below the damage: a quarter of 614400 is about 153600, above
    // 100000, and three quarters is about 460800, above 400000.
    const Case cases[] = {
        { "64 damaged bytes a quarter in", damagedAQuarterIn, 100000 },
        { "cut at three quarters", truncated, 400000 },
        { "claims 2^32 - 1 samples, holds 9000", audioFixtures::withFlacLength (fewFrames, 0xffffffffu), 9000 },
        { "claims 2^32 + 5 samples, holds 9000", audioFixtures::withFlacLength (fewFrames, (uint64_t { 1 } << 32) + 5), 9000 },
    };

    ASSERT_NE (openFlac (intact), nullptr);
    // The check above makes this dereference valid, and the temporary reader lives until the read
    // has returned.
    EXPECT_TRUE (readRange (*openFlac (intact), 0, needed));
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto reader = openFlac (c.bytes);
        ASSERT_NE (reader, nullptr);
        // The length is the stated one, not what the frames hold. 2^32 + 5 cut to 32 bits would be
        // 5 and fail here.
        EXPECT_GE (reader->lengthInSamples, needed);
        // One reader does both reads, so the second also has to go back to the start after a good
        // read.
        EXPECT_TRUE (readRange (*reader, 0, c.readable));
        EXPECT_FALSE (readRange (*reader, 0, needed));
    }
}

TEST (FlacImportReader, FramesThatDoNotMatchStreamInfoAreDamage)
{
    // The stream says stereo, its frames are mono: the framework's reader would copy one channel
    // into the other; here it is damage.
    auto bytes = audioFixtures::flacFile ({ audioFixtures::sine (9000, 100.0, 0.5f) });
    auto* b = static_cast<uint8_t*> (bytes.getData());
    // OR changes only the channel field: the upper four bits belong to the sample rate and bit 0
    // to the bit depth.
    b[20] = (uint8_t) (b[20] | 0x02); // STREAMINFO's channels - 1, bits 3..1 of byte 20: 0 -> 1
    auto reader = openFlac (bytes);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 2u);
    // 4096 is well within the 9000 encoded samples, so the length can't be the cause of the
    // failure.
    EXPECT_FALSE (readRange (*reader, 0, 4096));
}

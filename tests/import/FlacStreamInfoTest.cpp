#include "import/FlacStreamInfo.h"
#include "import/AudioFileFixtures.h"

#include <gtest/gtest.h>

using WavetableImporter::isFlacStreamIntact;

namespace
{
// Byte offsets in a stream written by the framework: "fLaC", the block header, then STREAMINFO.
constexpr std::size_t kMd5 = 26;

std::optional<FlacStreamInfo> infoOf (const juce::MemoryBlock& bytes)
{
    juce::MemoryInputStream stream (bytes, false);
    return FlacStreamInfo::read (stream);
}

bool intact (const juce::MemoryBlock& bytes)
{
    const auto info = infoOf (bytes);
    if (! info)
        return false;
    juce::MemoryInputStream stream (bytes, false);
    return isFlacStreamIntact (stream, *info);
}

juce::MemoryBlock withoutMd5 (juce::MemoryBlock bytes)
{
    std::memset (static_cast<char*> (bytes.getData()) + kMd5, 0, 16);
    return bytes;
}

juce::MemoryBlock overwritten (juce::MemoryBlock bytes, std::size_t from, std::size_t count)
{
    for (std::size_t i = from; i < from + count; ++i)
        bytes[i] = (char) 0x33;
    return bytes;
}

const juce::MemoryBlock& stereoFlac()
{
    static const auto bytes = audioFixtures::flacFile (
        { audioFixtures::sine (30000, 80.0, 0.5f), audioFixtures::sine (30000, 33.0, 0.25f) }, 24, 96000.0);
    return bytes;
}
} // namespace

TEST (FlacStreamInfo, ReadsWhatTheStreamStates)
{
    const auto info = infoOf (stereoFlac());
    ASSERT_TRUE (info.has_value());
    EXPECT_EQ (info->sampleRate, 96000);
    EXPECT_EQ (info->numChannels, 2);
    EXPECT_EQ (info->bitsPerSample, 24);
    EXPECT_EQ (info->totalSamples, 30000u);
    EXPECT_TRUE (info->hasMd5());
    EXPECT_FALSE (infoOf (withoutMd5 (stereoFlac()))->hasMd5());

    const auto longStream = audioFixtures::withFlacLength (stereoFlac(), (uint64_t { 0xa } << 32) + 7);
    EXPECT_EQ (infoOf (longStream)->totalSamples, (uint64_t { 0xa } << 32) + 7);
}

TEST (FlacStreamInfo, SkipsALeadingId3TagAsLibFlacDoes)
{
    // Size 200 as a synchsafe integer (7 bits a byte): 0x01 0x48.
    audioFixtures::Bytes tagged;
    const uint8_t header[] = { 'I', 'D', '3', 4, 0, 0, 0, 0, 0x01, 0x48 };
    tagged.raw (header, sizeof (header)).repeat (0xff, 200).raw (stereoFlac());

    const auto info = infoOf (tagged.block());
    ASSERT_TRUE (info.has_value());
    EXPECT_EQ (info->totalSamples, 30000u);
    EXPECT_TRUE (intact (tagged.block()));

    // The reader finds the same stream behind the tag.
    auto reader = audioFixtures::readerForData (tagged.block());
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 30000);
}

TEST (FlacStreamInfo, RefusesStreamsWithoutStreamInfoFirst)
{
    auto otherBlockFirst = stereoFlac();
    otherBlockFirst[4] = (char) 4; // a VORBIS_COMMENT header where STREAMINFO must be
    auto wrongLength = stereoFlac();
    wrongLength[7] = (char) 33;

    for (const auto& bytes : { otherBlockFirst, wrongLength, audioFixtures::wavFile ({ audioFixtures::sine (100, 10.0, 0.5f) }),
                               audioFixtures::Bytes().tag ("fLaC").block(), juce::MemoryBlock() })
        EXPECT_FALSE (infoOf (bytes).has_value());
}

TEST (FlacStreamInfo, IntactStreamsDecodeWholeAndMatchTheirSignature)
{
    const auto& good = stereoFlac();
    EXPECT_TRUE (intact (good));
    EXPECT_TRUE (intact (withoutMd5 (good))); // no signature: nothing to compare

    auto wrongSignature = good;
    wrongSignature[kMd5 + 5] = (char) (wrongSignature[kMd5 + 5] ^ 1);
    EXPECT_FALSE (intact (wrongSignature));

    // Damaged frames: libFLAC reports them (and, with a signature, the MD5 differs too).
    const auto middle = good.getSize() / 2;
    EXPECT_FALSE (intact (overwritten (good, middle, 40)));
    EXPECT_FALSE (intact (withoutMd5 (overwritten (good, middle, 40))));

    // Cut short: fewer samples than stated.
    auto truncated = withoutMd5 (good);
    truncated.setSize (good.getSize() * 2 / 3);
    EXPECT_FALSE (intact (truncated));
}

TEST (FlacStreamInfo, DecodingStopsAtTheStatedLength)
{
    // A million samples of noise (about 2 MB of FLAC) whose STREAMINFO claims 4096 of them: the
    // check must not decode, nor even read, the rest.
    juce::Random random (7);
    std::vector<float> noise (1000000);
    for (auto& sample : noise)
        sample = random.nextFloat() - 0.5f;
    const auto full = audioFixtures::flacFile ({ noise });
    const auto fullSize = (juce::int64) full.getSize();
    const auto understated = audioFixtures::withFlacLength (full, 4096);

    juce::MemoryInputStream stream (understated, false);
    EXPECT_FALSE (isFlacStreamIntact (stream, *infoOf (understated))); // its MD5 is of a million samples
    EXPECT_LT (stream.getPosition(), fullSize / 10);
}

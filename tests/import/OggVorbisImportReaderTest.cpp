#include "import/OggVorbisImportReader.h"
#include "import/AudioFileFixtures.h"
#include "import/ImportLimits.h"
#include "import/OggVorbisPackets.h"
#include "import/VorbisStreamWriter.h"

#include <gtest/gtest.h>
#include <vorbis/codec.h>

#include <map>

using audioFixtures::Channels;

namespace
{
juce::MemoryBlock withoutPage (const juce::MemoryBlock& bytes, const audioFixtures::OggPage& page)
{
    juce::MemoryBlock result (bytes);
    result.removeSection (page.offset, page.length);
    return result;
}

// Counts the bytes a reader takes from its stream.
class CountingStream final : public juce::MemoryInputStream
{
public:
    CountingStream (const juce::MemoryBlock& bytes, juce::int64& counter)
        : juce::MemoryInputStream (bytes, false), bytesRead (counter)
    {
    }

    int read (void* destination, int count) override
    {
        const int got = juce::MemoryInputStream::read (destination, count);
        bytesRead += got;
        return got;
    }

private:
    juce::int64& bytesRead;
};

std::unique_ptr<juce::AudioFormatReader> openOgg (const juce::MemoryBlock& bytes)
{
    return WavetableImporter::openOggVorbisReader (std::make_unique<juce::MemoryInputStream> (bytes, true));
}

Channels readRange (juce::AudioFormatReader& reader, juce::int64 start, int count, bool& ok)
{
    juce::AudioBuffer<float> buffer ((int) reader.numChannels, count);
    ok = reader.read (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, count);
    Channels channels;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        channels.emplace_back (buffer.getReadPointer (c), buffer.getReadPointer (c) + count);
    return channels;
}

const Channels& stereo (int length = 3000)
{
    static std::map<int, Channels> signals;
    auto& signal = signals[length];
    if (signal.empty())
        signal = { audioFixtures::sine (length, 93.0, 0.6f), audioFixtures::sine (length, 41.0, 0.45f, 1.0) };
    return signal;
}

// A stream of many audio pages: noise costs the encoder many bits.
const juce::MemoryBlock& longOgg()
{
    static const auto bytes = audioFixtures::oggFile ({ audioFixtures::noise (120000, 5), audioFixtures::noise (120000, 6) });
    return bytes;
}

// The samples libvorbis gives when it decodes the whole stream, counted the plain way.
juce::int64 decodedSampleCount (const juce::MemoryBlock& bytes)
{
    juce::MemoryInputStream stream (bytes, false);
    OggVorbisPackets packets (stream);
    vorbis_info info;
    vorbis_comment comment;
    vorbis_info_init (&info);
    vorbis_comment_init (&comment);
    ogg_packet packet;
    for (int i = 0; i < 3; ++i)
        if (packets.next (packet) != OggVorbisPackets::Next::packet || vorbis_synthesis_headerin (&info, &comment, &packet) != 0)
            return -1;
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_synthesis_init (&dsp, &info);
    vorbis_block_init (&dsp, &block);
    juce::int64 count = 0;
    while (packets.next (packet) == OggVorbisPackets::Next::packet)
        if (packet.bytes > 0 && vorbis_synthesis (&block, &packet) == 0 && vorbis_synthesis_blockin (&dsp, &block) == 0)
        {
            const int ready = vorbis_synthesis_pcmout (&dsp, nullptr);
            vorbis_synthesis_read (&dsp, ready);
            count += ready;
        }
    vorbis_block_clear (&block);
    vorbis_dsp_clear (&dsp);
    vorbis_comment_clear (&comment);
    vorbis_info_clear (&info);
    return count;
}

juce::MemoryBlock randomBytes (std::size_t size, int seed)
{
    juce::MemoryBlock bytes (size);
    juce::Random random (seed);
    auto* words = static_cast<int32_t*> (bytes.getData());
    for (std::size_t i = 0; i < size / 4; ++i)
        words[i] = random.nextInt();
    return bytes;
}
} // namespace

TEST (OggVorbisImportReader, ReadsWhatLibvorbisfileReads)
{
    for (const auto& signal : { Channels { audioFixtures::sine (3000, 70.0, 0.5f) }, stereo() })
    {
        SCOPED_TRACE (signal.size());
        const auto bytes = audioFixtures::oggFile (signal);
        juce::OggVorbisAudioFormat format;
        std::unique_ptr<juce::AudioFormatReader> reference (
            format.createReaderFor (new juce::MemoryInputStream (bytes, false), true));
        auto reader = openOgg (bytes);
        ASSERT_NE (reference, nullptr);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->getFormatName(), "Ogg-Vorbis file");
        EXPECT_EQ (reader->lengthInSamples, 3000);
        EXPECT_EQ (reader->lengthInSamples, reference->lengthInSamples);
        EXPECT_EQ (reader->numChannels, signal.size());
        EXPECT_EQ (reader->sampleRate, 44100.0);

        // Forwards, backwards (which starts over) and past the end.
        for (const auto& [start, count] :
             { std::pair { 0, 1000 }, std::pair { 1000, 2000 }, std::pair { 10, 500 }, std::pair { 2900, 300 } })
        {
            bool ok = false, referenceOk = false;
            const auto actual = readRange (*reader, start, count, ok);
            const auto expected = readRange (*reference, start, count, referenceOk);
            ASSERT_TRUE (ok) << start;
            ASSERT_TRUE (referenceOk);
            EXPECT_EQ (actual, expected) << start;
        }
    }
}

TEST (OggVorbisImportReader, TheLengthCountedWithoutDecodingIsWhatDecodingGives)
{
    // The encoder pads the last block and marks the true end in the last granule position; the
    // count must trim as libvorbis does, for every place the end can fall in a block.
    for (const int length : { 1, 100, 1000, 2047, 2048, 2049, 3000, 4095, 4097, 10000, 44100 })
        for (const int channels : { 1, 2 })
        {
            SCOPED_TRACE (juce::String (length) + " samples, " + juce::String (channels) + " channels");
            const auto bytes = audioFixtures::oggFile (Channels ((std::size_t) channels, audioFixtures::noise (length, length)));
            auto reader = openOgg (bytes);
            ASSERT_NE (reader, nullptr);
            EXPECT_EQ (reader->lengthInSamples, length);
            EXPECT_EQ (reader->lengthInSamples, decodedSampleCount (bytes));
        }

    // Without the end flag (no trimming at the end), cut short, and built by hand.
    const auto& bytes = longOgg();
    auto noEndFlag = bytes;
    auto* b = static_cast<uint8_t*> (noEndFlag.getData());
    b[audioFixtures::oggPages (bytes).back().offset + 5] &= (uint8_t) ~0x04;
    audioFixtures::repairOggChecksums (b, noEndFlag.getSize());
    const auto page = audioFixtures::oggPages (bytes)[7];
    const juce::MemoryBlock cut (bytes.getData(), page.offset + page.length / 2);
    for (const auto& file : { noEndFlag, cut, vorbisFixtures::oggStream ({}, 40) })
    {
        auto reader = openOgg (file);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->lengthInSamples, decodedSampleCount (file));
    }
}

TEST (OggVorbisImportReader, MissingOrDamagedPagesAreRefused)
{
    const auto& bytes = longOgg();
    const auto pages = audioFixtures::oggPages (bytes);
    ASSERT_GT (pages.size(), 8u);
    ASSERT_NE (openOgg (bytes), nullptr);

    const auto& middle = pages[pages.size() / 2];
    auto damaged = bytes;
    for (std::size_t i = middle.offset + middle.length / 2; i < middle.offset + middle.length / 2 + 64; ++i)
        damaged[i] = (char) (damaged[i] ^ 0x5a); // its checksum no longer matches: libogg drops the page

    EXPECT_EQ (openOgg (withoutPage (bytes, middle)), nullptr);
    EXPECT_EQ (openOgg (withoutPage (bytes, pages[3])), nullptr);
    EXPECT_EQ (openOgg (damaged), nullptr);
    // Without its setup header there is nothing to decode with.
    EXPECT_EQ (openOgg (withoutPage (bytes, pages[1])), nullptr);
}

TEST (OggVorbisImportReader, ACutStreamGivesTheSamplesItHolds)
{
    const auto& bytes = longOgg();
    auto whole = openOgg (bytes);
    ASSERT_NE (whole, nullptr);
    ASSERT_EQ (whole->lengthInSamples, 120000);

    // Cut in the middle of a page: the pages before it decode as they would in the whole file.
    const auto& page = audioFixtures::oggPages (bytes)[10];
    juce::MemoryBlock cut (bytes.getData(), page.offset + page.length / 2);
    auto reader = openOgg (cut);
    ASSERT_NE (reader, nullptr);
    const auto length = (int) reader->lengthInSamples;
    EXPECT_GT (length, 2048);
    EXPECT_LT (length, 120000);

    bool ok = false, wholeOk = false;
    const auto samples = readRange (*reader, 0, length, ok);
    ASSERT_TRUE (ok);
    EXPECT_EQ (samples, readRange (*whole, 0, length, wholeOk));
}

TEST (OggVorbisImportReader, BytesAfterTheStreamAreNeverRead)
{
    const auto ogg = audioFixtures::oggFile (stereo());
    const auto bytesReadWith = [&ogg] (std::size_t garbageSize, bool endOfStreamFlag)
    {
        juce::MemoryBlock file (ogg.getSize() + garbageSize);
        file.copyFrom (ogg.getData(), 0, ogg.getSize());
        if (! endOfStreamFlag)
        {
            const auto last = audioFixtures::oggPages (ogg).back();
            auto* b = static_cast<uint8_t*> (file.getData());
            b[last.offset + 5] = (uint8_t) (b[last.offset + 5] & ~0x04);
            audioFixtures::repairOggChecksums (b, ogg.getSize());
        }
        static const auto randomMiB = randomBytes (1 << 20, 3);
        for (std::size_t added = 0; added < garbageSize; added += randomMiB.getSize())
            file.copyFrom (randomMiB.getData(), (int) (ogg.getSize() + added),
                           std::min (randomMiB.getSize(), garbageSize - added));

        juce::int64 bytesRead = 0;
        auto reader = WavetableImporter::openOggVorbisReader (std::make_unique<CountingStream> (file, bytesRead));
        EXPECT_NE (reader, nullptr);
        if (reader != nullptr)
        {
            // Without the end flag, libvorbis does not trim the last block to the stream's end.
            EXPECT_GE (reader->lengthInSamples, 3000);
            EXPECT_LT (reader->lengthInSamples, 3000 + 2048);
            bool ok = false;
            readRange (*reader, 0, 3000, ok);
            EXPECT_TRUE (ok);
        }
        return bytesRead;
    };

    // The stream says where it ends: what lies after it costs nothing, however much there is.
    const auto small = bytesReadWith (1 << 20, true);
    EXPECT_EQ (bytesReadWith (64 << 20, true), small);
    EXPECT_LT (small, 2 * ((juce::int64) ogg.getSize() + 65536)); // opened, then read once more

    // A stream whose end flag is lost: the garbage is searched for more of its pages, in one
    // sweep, but no further than 16 MiB without a page (libvorbisfile's link search went over all
    // of it again and again).
    const auto lostEnd = bytesReadWith (20 << 20, false);
    EXPECT_EQ (bytesReadWith (40 << 20, false), lostEnd);
    EXPECT_LT (lostEnd, 2 * (juce::int64) ogg.getSize() + (16 << 20) + 65536);
}

TEST (OggVorbisImportReader, AChainedFileGivesItsFirstStream)
{
    juce::MemoryBlock chain (audioFixtures::oggFile (stereo()));
    const auto second = audioFixtures::oggFile ({ audioFixtures::sine (5000, 20.0, 0.3f) });
    chain.append (second.getData(), second.getSize());
    auto reader = openOgg (chain);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->lengthInSamples, 3000);
}

TEST (OggVorbisImportReader, OtherBytesAreRefused)
{
    EXPECT_EQ (openOgg (randomBytes (100000, 9)), nullptr);
    EXPECT_EQ (openOgg (audioFixtures::wavFile (stereo())), nullptr);
    EXPECT_EQ (openOgg ({}), nullptr);
    // The first page alone: identification, no setup.
    const auto bytes = audioFixtures::oggFile (stereo());
    EXPECT_EQ (openOgg (juce::MemoryBlock (bytes.getData(), audioFixtures::oggPages (bytes)[0].length)), nullptr);
}

TEST (OggVorbisImportReader, SetupsThatLibvorbisAcceptsButCannotDecodeAreRefused)
{
    using namespace vorbisFixtures;
    const SetupSpec valid;
    auto reader = openOgg (oggStream (valid, 40));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 39 * 128);
    bool ok = false;
    readRange (*reader, 0, 39 * 128, ok);
    EXPECT_TRUE (ok);

    // Given to libvorbis (as the framework's reader would), the first makes the decoder's set-up
    // loop forever, the second divides by zero in the first audio packet, the third allocates
    // and fills 32 MB for a book of a few bits.
    SetupSpec endlessSetUp, divisionByZero, hugeBook;
    endlessSetUp.books[1] = { 0, 16, 1 };
    divisionByZero.books[1] = { 0, 16, 2 };
    divisionByZero.residueType = 0;
    hugeBook.books.push_back ({ 1, 1u << 22, 0, true });
    for (const auto& setup : { endlessSetUp, divisionByZero, hugeBook })
        EXPECT_EQ (openOgg (oggStream (setup, 40)), nullptr);
}

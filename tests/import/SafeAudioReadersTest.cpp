/*
 * Builds small audio files in memory, opens them through the checked reader path and compares the
 * decoded samples with the float signal they were made from, or expects no reader at all. Broken
 * files are put together field by field with Bytes, so that one size, count or tag can be wrong
 * while the rest stays valid. Inputs that could make a reader loop go through readWithin, which
 * opens and reads on a separate thread under a time limit. A null reader or an empty optional
 * means that the file was refused. Opening by file extension, sharing of the caller's memory and
 * cancellation have tests of their own.
 */
#include "import/SafeAudioReaders.h"
#include "import/AudioFileFixtures.h"
#include "support/NotRegularFiles.h"
#include "support/ScopedTempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

using namespace WavetableImporter;
using audioFixtures::Bytes;
using audioFixtures::Channels;
using audioFixtures::craftedAiff;

namespace
{
// Built once and kept for the whole run, so test cases may hold references to it. The two channels
// differ, so a reader that swapped or duplicated channels would fail the comparison.
const Channels& stereoSignal()
{
    static const Channels signal { audioFixtures::sine (3000, 93.0, 0.6f), audioFixtures::sine (3000, 41.0, 0.45f, 1.0) };
    return signal;
}

// An RF64 file: sizes in the ds64 chunk, 0xffffffff in the RIFF and data headers.
Bytes craftedRf64 (int numChannels, int bits, const juce::MemoryBlock& data)
{
    // Bytes per frame, all channels together: 2 channels of 16 bits give 2 * 16 / 8 = 4, and so
    // 176400 bytes per second at 44100 Hz.
    const auto blockAlign = (uint32_t) (numChannels * bits / 8);
    Bytes file;
    file.tag ("RF64").le32 (0xffffffff).tag ("WAVE");
    // The RIFF size adds up what follows its own field: 4 for WAVE, 36 for this chunk (8 of
    // header, 28 of body), 24 for the format chunk, 8 for the data header, then the samples. With
    // 12000 bytes of samples that is 12072. The 28 bytes of body are three 64-bit values and one
    // 32-bit value; the sample count and table length stay 0.
    file.tag ("ds64").le32 (28).le64 (4 + 36 + 24 + 8 + data.getSize()).le64 (data.getSize()).le64 (0).le32 (0);
    file.tag ("fmt ")
        .le32 (16)
        .le16 (1)
        .le16 ((uint32_t) numChannels)
        .le32 (44100)
        .le32 (44100 * blockAlign)
        .le16 (blockAlign)
        .le16 ((uint32_t) bits);
    file.tag ("data").le32 (0xffffffff).raw (data);
    return file;
}

// The extensible format chunk: 40 bytes, sub-format GUID last.
juce::MemoryBlock extensibleFormat (int numChannels, int bits, const uint8_t (&guid)[16], uint32_t length = 40)
{
    const auto blockAlign = (uint32_t) (numChannels * bits / 8);
    Bytes format;
    format.le16 (0xfffe)
        .le16 ((uint32_t) numChannels)
        .le32 (44100)
        .le32 (44100 * blockAlign)
        .le16 (blockAlign)
        .le16 ((uint32_t) bits);
    // The extension is 22 bytes: 2 for the valid bits, 4 for the channel mask and 16 for the GUID.
    // With the 16 basic bytes and the 2 of this length field, that makes 40.
    format.le16 (22).le16 ((uint32_t) bits).le32 (0).raw (guid, 16);
    auto body = format.block();
    // Cuts the chunk or pads it with zeros to the requested length, while the extension still
    // claims 22 bytes. A length of 24 ends right after the channel mask, so the GUID is gone.
    body.setSize (length, true);
    return body;
}

// The three GUIDs differ in their first byte alone, so a test that swaps one for another changes
// nothing else about the format.
constexpr uint8_t kPcmGuid[16] = { 0x01, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71 };
constexpr uint8_t kFloatGuid[16] = { 0x03, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71 };
constexpr uint8_t kUnknownGuid[16] = { 0x02, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71 };

// Takes the format chunk's body as it is, whatever its length or content, so that tests can supply
// malformed ones.
Bytes wavWithFormatChunk (const juce::MemoryBlock& format, const juce::MemoryBlock& data)
{
    Bytes file;
    file.tag ("RIFF").le32 (0).tag ("WAVE").raw (audioFixtures::chunk ("fmt ", format)).raw (audioFixtures::chunk ("data", data));
    // The size at offset 4 can be known only once both chunks are appended. It leaves out the 8
    // bytes of the RIFF tag and of the size field itself.
    file.patchLe32 (4, (uint32_t) file.size() - 8);
    return file;
}

// What the framework's own readers make of benign bytes: the reference for the checked path.
Channels frameworkRead (const juce::MemoryBlock& bytes)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // The stream refers to the caller's bytes without copying them, which is fine because the
    // reader is gone before this function returns.
    std::unique_ptr<juce::AudioFormatReader> reader (
        formats.createReaderFor (std::make_unique<juce::MemoryInputStream> (bytes, false)));
    // If the framework refuses the bytes, the result has no channels, and a comparison with real
    // samples then fails on the channel count.
    return reader != nullptr ? audioFixtures::readAll (*reader) : Channels {};
}

// A tolerance of 0 demands equal values. The ASSERT macros need a void function and leave only
// this helper, so the calling test carries on after a mismatch. Sizes are compared first because
// the loops index both sides with the expected counts.
void expectNear (const Channels& actual, const Channels& expected, double tolerance)
{
    ASSERT_EQ (actual.size(), expected.size());
    for (std::size_t c = 0; c < expected.size(); ++c)
    {
        ASSERT_EQ (actual[c].size(), expected[c].size()) << "channel " << c;
        for (std::size_t i = 0; i < expected[c].size(); ++i)
            ASSERT_NEAR (actual[c][i], expected[c][i], tolerance) << "channel " << c << " sample " << i;
    }
}

// Runs the checked path (reader creation and a full read) on its own thread, so that a file that
// made a reader loop forever fails the test instead of stopping the run. Nothing on the thread
// refers to this test's stack.
std::optional<Channels> readWithin (juce::MemoryBlock bytes, std::chrono::seconds limit = std::chrono::seconds (10))
{
    // The thread and this function share ownership of the promise. After a timeout this function
    // returns while the thread may still be running, and the thread must still have somewhere
    // valid to put its result.
    auto result = std::make_shared<std::promise<std::optional<Channels>>>();
    auto future = result->get_future();
    // Detached because joining, or destroying a joinable thread, would not work for a reader that
    // never ends: the first waits forever and the second terminates the program.
    std::thread (
        [bytes = std::move (bytes), result]
        {
            auto reader = audioFixtures::readerForData (bytes);
            result->set_value (reader != nullptr ? std::optional<Channels> (audioFixtures::readAll (*reader)) : std::nullopt);
        })
        .detach();

    // A timeout returns the same empty optional as a refusal. The recorded failure is what keeps a
    // test that expects a refusal from passing when the reader hangs.
    if (future.wait_for (limit) != std::future_status::ready)
    {
        ADD_FAILURE() << "reading did not finish";
        return std::nullopt;
    }
    return future.get();
}

// The returned path is good only while the TemporaryFile lives, since its destructor deletes the
// file. Callers must keep it until they are done reading.
juce::File writeTemporary (const juce::TemporaryFile& file, const juce::MemoryBlock& bytes)
{
    EXPECT_TRUE (file.getFile().replaceWithData (bytes.getData(), bytes.getSize()));
    return file.getFile();
}
} // namespace

// Each layout is checked twice: against the source signal, within what its sample format can hold,
// and against the framework's own reader, with no difference allowed.
TEST (SafeAudioReaders, ReadsEveryLayoutTheFrameworkConverts)
{
    const auto& signal = stereoSignal();
    const Channels three { signal[0], signal[1], audioFixtures::sine (3000, 17.0, 0.3f) };
    const auto pcm16 = audioFixtures::intSamples (signal, 16);
    // Samples of type sowt are little-endian, unlike those of other integer AIFF files, hence the
    // false here and the true for the NONE case below.
    const auto sowt = audioFixtures::intSamples (signal, 16, false);

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        // A reference, so the signals must outlive the table: one is static and the other is
        // declared above it in this test.
        const Channels& expected;
        // About one quantisation step for 8 and 16 bits, 1/127 and 1/32767. The 24-bit step is
        // near 1.2e-7, well inside 1e-6. Float files must match exactly, but 32-bit integers are
        // rounded when they become floats, so they get 1e-7.
        double tolerance;
    };
    const Case cases[] = {
        { "wav 8", audioFixtures::wavFile (signal, 8), signal, 1.0 / 127 },
        { "wav 16", audioFixtures::wavFile (signal, 16), signal, 1.0 / 32767 },
        { "wav 24", audioFixtures::wavFile (signal, 24), signal, 1e-6 },
        { "wav float", audioFixtures::wavFile (signal, 32), signal, 0.0 },
        { "wav extensible float", audioFixtures::wavFile (three, 32), three, 0.0 },
        { "wav extensible 24", audioFixtures::wavFile (three, 24), three, 1e-6 },
        { "wav 32-bit integer", audioFixtures::craftedWav (1, 2, 32, audioFixtures::intSamples (signal, 32)).block(), signal,
          1e-7 },
        { "wav extensible pcm 16", wavWithFormatChunk (extensibleFormat (2, 16, kPcmGuid), pcm16).block(), signal, 1.0 / 32767 },
        { "wav extensible float crafted",
          wavWithFormatChunk (extensibleFormat (2, 32, kFloatGuid), audioFixtures::floatSamples (signal)).block(), signal, 0.0 },
        { "rf64 16", craftedRf64 (2, 16, pcm16).block(), signal, 1.0 / 32767 },
        { "aiff 8", audioFixtures::aiffFile (signal, 8), signal, 1.0 / 127 },
        { "aiff 16", audioFixtures::aiffFile (signal, 16), signal, 1.0 / 32767 },
        { "aiff 24", audioFixtures::aiffFile (signal, 24), signal, 1e-6 },
        { "aifc sowt", craftedAiff (2, 16, 3000, "sowt", sowt).block(), signal, 1.0 / 32767 },
        { "aifc fl32", craftedAiff (2, 32, 3000, "fl32", audioFixtures::floatSamples (signal, true)).block(), signal, 0.0 },
        { "aifc with offset", craftedAiff (2, 16, 3000, "NONE", audioFixtures::intSamples (signal, 16, true), true, 6).block(),
          signal, 1.0 / 32767 },
        { "flac 16", audioFixtures::flacFile (signal, 16), signal, 1.0 / 32767 },
        { "flac 24", audioFixtures::flacFile (signal, 24), signal, 1e-6 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto reader = audioFixtures::readerForData (c.bytes);
        ASSERT_NE (reader, nullptr);
        const auto samples = audioFixtures::readAll (*reader);
        expectNear (samples, c.expected, c.tolerance);
        // The stand-in header changes nothing about what the framework's reader produces.
        expectNear (samples, frameworkRead (c.bytes), 0.0);
    }
}

TEST (SafeAudioReaders, OggVorbisReadsDirectlyAndInsideWav)
{
    const auto& signal = stereoSignal();
    const auto ogg = audioFixtures::oggFile (signal);

    Bytes format;
    // Byte rate and block align are 0, so the Ogg stream inside must be found and read without
    // them. The complete Ogg file, headers included, becomes the data chunk.
    format.le16 (0x6750).le16 (2).le32 (44100).le32 (0).le16 (0).le16 (16);
    const auto oggInWav = wavWithFormatChunk (format.block(), ogg).block();

    for (const auto& bytes : { ogg, oggInWav })
    {
        auto reader = audioFixtures::readerForData (bytes);
        ASSERT_NE (reader, nullptr);
        // This holds for the wrapped file too: although its outer bytes say RIFF, the samples must
        // come from the Ogg reader.
        EXPECT_EQ (reader->getFormatName(), "Ogg-Vorbis file");
        EXPECT_EQ (reader->numChannels, 2u);
        EXPECT_EQ (reader->lengthInSamples, 3000);
        // Lossy: the shape survives, not the exact values.
        const auto samples = audioFixtures::readAll (*reader);
        expectNear (samples, signal, 0.05);
    }
}

TEST (SafeAudioReaders, FrameSizeBeyondTheReadersBufferIsRefused)
{
    // The framework's WAV reader copies whole frames through 5760 bytes: 1441 channels of 32 bits
    // (5764 bytes) would make its read loop forever; 1440 channels still fit.
    struct Case
    {
        int channels, bits;
        bool readable;
    };
    // The limit is on bytes per frame, not on channels, so each sample size is tried on both sides
    // of it: 1440 * 4, 2880 * 2 and 5760 * 1 all make 5760, and one more channel goes over.
    for (const Case c : { Case { 1440, 32, true }, Case { 1441, 32, false }, Case { 2880, 16, true }, Case { 2881, 16, false },
                          Case { 5760, 8, true }, Case { 5761, 8, false } })
    {
        SCOPED_TRACE (juce::String (c.channels) + " x " + juce::String (c.bits));
        const Channels silence ((std::size_t) c.channels, std::vector<float> (4, 0.0f));
        // Format tag 3 means float samples and 1 means integer PCM; the 32-bit cases here are
        // float.
        const auto tag = (uint16_t) (c.bits == 32 ? 3 : 1);
        const auto data = c.bits == 32 ? audioFixtures::floatSamples (silence) : audioFixtures::intSamples (silence, c.bits);
        const auto wav = readWithin (audioFixtures::craftedWav (tag, c.channels, c.bits, data).block());
        EXPECT_EQ (wav.has_value(), c.readable);
        if (wav)
        {
            EXPECT_EQ (wav->size(), (std::size_t) c.channels);
        }

        // The same data block serves for AIFF, whatever its byte order, because only acceptance is
        // checked here and not the sample values.
        const auto aiff = readWithin (craftedAiff (c.channels, c.bits, 4, c.bits == 32 ? "fl32" : nullptr, data).block());
        EXPECT_EQ (aiff.has_value(), c.readable);
    }
}

TEST (SafeAudioReaders, RefusesLayoutsTheReadersCannotConvert)
{
    const auto data = audioFixtures::intSamples ({ audioFixtures::sine (4000, 50.0, 0.5f) }, 16);
    Bytes shortFormat;
    shortFormat.le16 (1).le16 (1).le32 (44100).le32 (88200).le16 (2).le16 (16);
    auto fourteenBytes = shortFormat.block();
    // Removes the last 2 of the 16 bytes, which hold the bits per sample.
    fourteenBytes.setSize (14);

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
    };
    // The RIFF sizes written by hand are correct, for example 28 = 4 for WAVE + 8 + 16 for the
    // format chunk, so those files are refused for the chunk they lack and not for a wrong size.
    const Case cases[] = {
        // The framework's AIFF reader divides by a frame of 0 bytes when it reads this one.
        { "aiff 4-bit, no sound chunk", craftedAiff (1, 4, 10000, nullptr, {}, false).block() },
        { "aiff 4-bit", craftedAiff (1, 4, 8000, nullptr, data).block() },
        { "aiff 12-bit", craftedAiff (1, 12, 4000, nullptr, data).block() },
        { "aiff no channels", craftedAiff (0, 16, 4000, nullptr, data).block() },
        { "aiff no sound chunk", craftedAiff (1, 16, 4000, nullptr, {}, false).block() },
        { "aifc 16-bit float", craftedAiff (1, 16, 4000, "fl32", data).block() },
        { "aifc mu-law", craftedAiff (1, 16, 4000, "ulaw", data).block() },
        { "wav 12-bit", audioFixtures::craftedWav (1, 1, 12, data).block() },
        { "wav 4-bit", audioFixtures::craftedWav (1, 1, 4, data).block() },
        { "wav no channels", audioFixtures::craftedWav (1, 0, 16, data).block() },
        { "wav 64-bit float", audioFixtures::craftedWav (3, 1, 64, data).block() },
        { "wav 16-bit float", audioFixtures::craftedWav (3, 1, 16, data).block() },
        { "wav adpcm", audioFixtures::craftedWav (2, 1, 4, data).block() },
        { "wav format chunk of 14 bytes", wavWithFormatChunk (fourteenBytes, data).block() },
        { "wav extensible, unknown sub-format", wavWithFormatChunk (extensibleFormat (1, 16, kUnknownGuid), data).block() },
        { "wav extensible chunk too short", wavWithFormatChunk (extensibleFormat (1, 16, kPcmGuid, 24), data).block() },
        { "wav without data",
          Bytes().tag ("RIFF").le32 (28).tag ("WAVE").raw (audioFixtures::chunk ("fmt ", shortFormat.block())).block() },
        { "wav without format",
          Bytes().tag ("RIFF").le32 (4 + 8 + 8000).tag ("WAVE").raw (audioFixtures::chunk ("data", data)).block() },
        { "riff header only", Bytes().tag ("RIFF").le32 (4).tag ("WAVE").block() },
        { "noise", Bytes().repeat (0x5a, 5000).block() },
        { "one byte", Bytes().repeat (0, 1).block() },
    };
    for (const auto& c : cases)
        EXPECT_FALSE (readWithin (c.bytes).has_value()) << c.name;

    // The sound chunk offset points past the chunk's end.
    auto offsetPastEnd = craftedAiff (1, 16, 4000, nullptr, data);
    // The sound chunk is the last one, and 16 bytes stand before its samples: tag, size, offset
    // and block size, 4 each. Counting back from the end of the file gives the start of the tag,
    // and the offset field lies 8 bytes further on.
    const auto soundChunk = offsetPastEnd.size() - data.getSize() - 16;
    // The chunk holds 8000 bytes of samples, so an offset of 8001 is the smallest that points
    // beyond them.
    offsetPastEnd.patchBe32 (soundChunk + 8, (uint32_t) data.getSize() + 1);
    EXPECT_FALSE (readWithin (offsetPastEnd.block()).has_value());

    // A null pointer and an empty block are both valid arguments and must give no reader.
    EXPECT_EQ (createReaderForData (nullptr), nullptr);
    EXPECT_EQ (createReaderForData (std::make_shared<const juce::MemoryBlock>()), nullptr);
}

TEST (SafeAudioReaders, MetadataChunksNeverReachTheFrameworkParsers)
{
    const Channels signal { audioFixtures::sine (4000, 50.0, 0.5f) };
    const auto data = audioFixtures::intSamples (signal, 16);

    // 200000 nested iXML elements: the framework parses XML recursively, off the end of the stack.
    juce::MemoryOutputStream nested;
    for (int i = 0; i < 200000; ++i)
        nested << "<a>";
    // A LIST chunk with an "adtl" list claiming more than the file holds: the framework's reader
    // would loop forever at the end of the file.
    const auto overrunningList = Bytes().tag ("LIST").le32 (5000).tag ("adtl").tag ("labl").le32 (8).le32 (1).tag ("abc").block();
    // A broadcast-wave chunk claiming 4 GiB: the framework's reader allocates what it claims.
    const auto hugeBext = Bytes().tag ("bext").le32 (0xffffff00).repeat (0, 16).block();

    // Puts a chunk behind the samples and then rewrites the RIFF size, so that the chunk counts as
    // part of the file and is not just stray bytes after its end.
    const auto appended = [&data] (const juce::MemoryBlock& trailer)
    {
        auto file = audioFixtures::craftedWav (1, 1, 16, data);
        file.raw (trailer);
        file.patchLe32 (4, (uint32_t) file.size() - 8);
        return file.block();
    };

    // Metadata the file carries in good order is skipped.
    const auto big = audioFixtures::chunk ("bext", Bytes().repeat ('x', 1 << 20).block());
    // The first two files carry their metadata, intact but large, ahead of the samples, where it
    // has to be stepped over. The last two have a chunk with a false size after the samples, where
    // it must not matter.
    for (const auto& file :
         { audioFixtures::craftedWav (1, 1, 16, data, audioFixtures::chunk ("iXML", nested.getMemoryBlock())).block(),
           audioFixtures::craftedWav (1, 1, 16, data, big).block(), appended (overrunningList), appended (hugeBext) })
    {
        const auto samples = readWithin (file);
        ASSERT_TRUE (samples.has_value());
        // Comparing the samples also shows that skipping the chunks landed on the right byte; a
        // wrong start would give a reader but other values.
        expectNear (*samples, signal, 1.0 / 32767);
    }

    // In front of the format chunk, a chunk running past the end hides it: refused, promptly.
    EXPECT_FALSE (readWithin (audioFixtures::craftedWav (1, 1, 16, data, overrunningList).block()).has_value());
    EXPECT_FALSE (readWithin (audioFixtures::craftedWav (1, 1, 16, data, hugeBext).block()).has_value());

    // AIFF: an INST chunk claiming 4 GiB after the sound data.
    auto aiff = craftedAiff (1, 16, 4000, nullptr, audioFixtures::intSamples (signal, 16, true));
    // Only 20 bytes follow the claimed size. The samples were made big-endian here because, unlike
    // in the refusal tests, their values are compared.
    aiff.tag ("INST").be32 (0xfffffff0).repeat (0, 20);
    // AIFF stores its overall size big-endian, at the same offset 4 and with the same 8 bytes left
    // out as in RIFF.
    aiff.patchBe32 (4, (uint32_t) aiff.size() - 8);
    const auto aiffSamples = readWithin (aiff.block());
    ASSERT_TRUE (aiffSamples.has_value());
    expectNear (*aiffSamples, signal, 1.0 / 32767);
}

TEST (SafeAudioReaders, ChunkWalkIsBounded)
{
    // Real files hold a handful of chunks before their samples; a file of thousands of empty
    // ones would keep the worker walking for as long as the file is big.
    const Channels signal { audioFixtures::sine (4000, 50.0, 0.5f) };
    const auto data = audioFixtures::intSamples (signal, 16);
    // Each empty chunk is a bare header of 8 bytes, so even 5000 of them add just 40000 bytes: the
    // number of chunks is tested, not the size of the file.
    const auto emptyChunks = [] (int count)
    {
        Bytes chunks;
        for (int i = 0; i < count; ++i)
            chunks.tag ("junk").le32 (0);
        return chunks.block();
    };

    const auto fewChunks = readWithin (audioFixtures::craftedWav (1, 1, 16, data, emptyChunks (100)).block());
    ASSERT_TRUE (fewChunks.has_value());
    expectNear (*fewChunks, signal, 1.0 / 32767);
    // Apart from the count, this file is built like the accepted one, so the count is the reason
    // for the refusal. The limit may lie anywhere from 100 to 4999 without failing this test.
    EXPECT_FALSE (readWithin (audioFixtures::craftedWav (1, 1, 16, data, emptyChunks (5000)).block()).has_value());
}

TEST (SafeAudioReaders, DataCutShortCountsOnlyWhatIsThere)
{
    const Channels signal { audioFixtures::sine (3000, 50.0, 0.5f) };
    auto file = audioFixtures::craftedWav (1, 1, 16, audioFixtures::intSamples (signal, 16));
    // Offset 40 is the size field of the data chunk: 12 bytes of RIFF header, 24 of format chunk
    // and 4 of data tag come before it. The true size is 6000 bytes, which is the 3000 samples
    // expected below.
    file.patchLe32 (40, 20000); // the data chunk claims 10000 samples
    auto reader = audioFixtures::readerForData (file.block());
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 3000);
    expectNear (audioFixtures::readAll (*reader), signal, 1.0 / 32767);
}

TEST (SafeAudioReaders, FlacMustStateItsLength)
{
    const auto flac = audioFixtures::flacFile ({ audioFixtures::sine (5000, 50.0, 0.5f) });
    // Shows that the file is accepted as encoded, so the refusal below can only come from the
    // changed length.
    ASSERT_NE (audioFixtures::readerForData (flac), nullptr);

    // Unstated (0), the length could only be found by decoding the whole stream first.
    EXPECT_EQ (audioFixtures::readerForData (audioFixtures::withFlacLength (flac, 0)), nullptr);
}

TEST (SafeAudioReaders, DamagedFlacShortEnoughToReadWholeIsRefused)
{
    const auto flac = audioFixtures::flacFile ({ audioFixtures::sine (20000, 50.0, 0.5f) });
    auto damaged = flac;
    for (std::size_t i = damaged.getSize() / 2; i < damaged.getSize() / 2 + 32; ++i)
        damaged[i] = (char) 0x33;
    // The damage must show when the file is opened. An importer that learned of it later would
    // already have accepted the file.
    EXPECT_EQ (audioFixtures::readerForData (damaged), nullptr);

    auto truncated = flac;
    // The header at the front is untouched and still states the full 20000 samples, but the last
    // quarter of the bytes is gone.
    truncated.setSize (flac.getSize() * 3 / 4);
    EXPECT_EQ (audioFixtures::readerForData (truncated), nullptr);
}

TEST (SafeAudioReaders, ChosenFilesAreOfferedToTheFormatsClaimingTheirExtension)
{
    const Channels signal { audioFixtures::sine (3000, 50.0, 0.5f) };
    const auto wav = audioFixtures::wavFile (signal, 16);

    struct Case
    {
        const char* extension;
        juce::MemoryBlock bytes;
        const char* format; // nullptr: refused
    };
    // The same WAV bytes are accepted or refused by extension alone, in any mix of upper and lower
    // case. The last two rows show that content does not make up for a wrong extension.
    const Case cases[] = {
        { ".wav", wav, "WAV file" },
        { ".wave", wav, "WAV file" },
        { ".WaVe", wav, "WAV file" },
        { ".WAV", wav, "WAV file" },
        { ".bwf", wav, "WAV file" },
        { ".aif", audioFixtures::aiffFile (signal), "AIFF file" },
        { ".AIFF", audioFixtures::aiffFile (signal), "AIFF file" },
        { ".flac", audioFixtures::flacFile (signal), "FLAC file" },
        { ".ogg", audioFixtures::oggFile (signal), "Ogg-Vorbis file" },
        { ".txt", wav, nullptr },
        { "", wav, nullptr },
        { ".flac", wav, nullptr }, // only the FLAC reader is asked
        { ".wav", audioFixtures::flacFile (signal), nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.extension) + " " + (c.format != nullptr ? c.format : "refused"));
        // Declared before the reader, so it is destroyed after it: the file is deleted only once
        // the reader has let go of it.
        const juce::TemporaryFile temporary (c.extension);
        auto reader = createReaderForFile (writeTemporary (temporary, c.bytes));
        if (c.format == nullptr)
        {
            EXPECT_EQ (reader, nullptr);
            continue;
        }
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->getFormatName(), c.format);
        EXPECT_EQ (reader->lengthInSamples, 3000);
    }

    EXPECT_EQ (createReaderForFile (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("no such file.wav")),
               nullptr);

    // A path swapped for a pipe or a device after it was chosen gives no reader, and no wait.
    ScopedTempFolder folder;
    ASSERT_TRUE (folder.isValid());
    // These paths carry the .wav extension, so a refusal cannot be put down to an unknown
    // extension.
    const NotRegularFiles paths (folder.get(), ".wav");
    for (const auto& path : paths.all())
    {
        std::unique_ptr<juce::AudioFormatReader> reader;
        // The reader starts out null, so the check after this one would also pass if the call had
        // never finished. This expectation tells the two apart.
        EXPECT_TRUE (paths.endsWithoutWaiting ([&] { reader = createReaderForFile (path.file); })) << path.what;
        EXPECT_EQ (reader, nullptr) << path.what;
    }
}

TEST (SafeAudioReaders, DroppedBytesGoToTheFirstFormatThatAcceptsThem)
{
    const Channels signal { audioFixtures::sine (3000, 50.0, 0.5f) };
    struct Case
    {
        juce::MemoryBlock bytes;
        const char* format;
    };
    for (const auto& c :
         { Case { audioFixtures::wavFile (signal), "WAV file" }, Case { audioFixtures::aiffFile (signal), "AIFF file" },
           Case { audioFixtures::flacFile (signal), "FLAC file" }, Case { audioFixtures::oggFile (signal), "Ogg-Vorbis file" } })
    {
        auto bytes = std::make_shared<const juce::MemoryBlock> (c.bytes);
        // No extension is given here, so the format has to be found from the bytes alone.
        auto reader = createReaderForData (bytes);
        ASSERT_NE (reader, nullptr) << c.format;
        EXPECT_EQ (reader->getFormatName(), c.format);

        // Read in place, not copied, and kept alive by the reader alone once the caller lets go.
        EXPECT_EQ (bytes.use_count(), 2) << c.format;
        // Drops the test's reference, leaving the reader's as the last one. Reading everything
        // afterwards fails or crashes if the reader holds no more than a bare pointer.
        bytes.reset();
        // Wrapping one side in juce::String compares the text; two plain char pointers would
        // compare addresses.
        expectNear (audioFixtures::readAll (*reader), signal, c.format == juce::String ("Ogg-Vorbis file") ? 0.05 : 1.0 / 32767);
    }
}

TEST (SafeAudioReaders, ACancelledImportStopsReadingAtOnce)
{
    // 8 MiB that no format claims: the Ogg reader would look through all of it for a page.
    juce::MemoryBlock noise (8 << 20);
    // A fixed seed gives the same bytes on every run, so the number of times the callback is asked
    // does not vary by chance.
    juce::Random random (4);
    for (std::size_t i = 0; i < noise.getSize(); i += 4)
        *reinterpret_cast<int32_t*> (static_cast<char*> (noise.getData()) + i) = random.nextInt();
    int asks = 0;
    // The first three calls answer false, and the fourth and later ones answer true, so the
    // cancellation arrives in the middle of the search and stays in force.
    EXPECT_EQ (createReaderForData (std::make_shared<const juce::MemoryBlock> (noise), [&asks] { return ++asks > 3; }), nullptr);
    EXPECT_LE (asks, 3 + 4); // once the answer turns, each further format asks once more and reads nothing

    // Cancelled after opening: the next read that needs more of the file fails.
    const Channels longNoise { audioFixtures::noise (120000, 1), audioFixtures::noise (120000, 2) };
    for (const auto& file : { audioFixtures::oggFile (longNoise), audioFixtures::flacFile (longNoise, 24) })
    {
        // Captured by reference, so setting it later reaches the reader that is already open. It
        // is declared before the reader and therefore outlives it.
        bool cancel = false;
        auto reader = createReaderForData (std::make_shared<const juce::MemoryBlock> (file), [&cancel] { return cancel; });
        ASSERT_NE (reader, nullptr);
        cancel = true;
        juce::AudioBuffer<float> buffer (2, 100000);
        // The read must report failure; silence returned as success would let a cancelled import
        // pass for a finished one.
        EXPECT_FALSE (reader->read (buffer.getArrayOfWritePointers(), 2, 0, 100000)) << reader->getFormatName();
    }
}

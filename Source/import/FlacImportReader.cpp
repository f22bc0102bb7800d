/*
 * Serves reads at arbitrary positions from libFLAC's front-to-back decoding. readSamples copies
 * out of a cache of one decoded frame; when the wanted position lies past it, decodeNextFrame runs
 * libFLAC, which pulls bytes through readBytes and hands samples to takeFrame, and storeFrame
 * refills the cache. The callbacks report trouble through the damaged flag, which only restart
 * clears. open must succeed before the first read, since it sets the decoder up.
 */
#include "import/FlacImportReader.h"

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <limits>
#include <vector>

namespace WavetableImporter
{
namespace
{
const juce::String kFormatName ("FLAC file");

class FlacImportReader final : public juce::AudioFormatReader
{
public:
    // The base class takes over the released stream and deletes it, after this class's destructor
    // has deleted the decoder that reads from it.
    FlacImportReader (std::unique_ptr<juce::InputStream> stream, const FlacStreamInfo& info)
        : juce::AudioFormatReader (stream.release(), kFormatName), decoder (FLAC__stream_decoder_new())
    {
        sampleRate = info.sampleRate;
        numChannels = static_cast<unsigned int> (info.numChannels);
        bitsPerSample = static_cast<unsigned int> (info.bitsPerSample);
        lengthInSamples = static_cast<juce::int64> (info.totalSamples);
        usesFloatingPointData = false;
        frame.resize (numChannels);
    }

    ~FlacImportReader() override
    {
        if (decoder != nullptr)
            FLAC__stream_decoder_delete (decoder);
    }

    bool open() { return decoder != nullptr && restart(); }

    bool readSamples (int* const* destination, int numDestChannels, int startOffsetInDestBuffer, juce::int64 startSampleInFile,
                      int numSamples) override
    {
        // Past the end: silence, as every reader gives; numSamples becomes what the file holds.
        clearSamplesBeyondAvailableLength (destination, numDestChannels, startOffsetInDestBuffer, startSampleInFile, numSamples,
                                           lengthInSamples);
        // A read wholly past the end has been filled with silence by now and counts as a success.
        if (numSamples <= 0)
            return true;

        for (int done = 0; done < numSamples;)
        {
            const auto at = startSampleInFile + done;
            // restart empties the cache at position 0, so the next test decodes from the first
            // frame on.
            if (at < frameStart && ! restart())
                return false;
            if (at >= frameStart + frameLength)
            {
                if (! decodeNextFrame())
                    return false;
                // Tests the same position again, so a jump forward decodes and drops frames until
                // one covers it.
                continue;
            }
            const auto offset = static_cast<std::size_t> (at - frameStart);
            // Copies up to the end of the cached frame or of the request. With frames of 4096
            // samples, reading 100 from 4090 copies 6 at offset 4090, then 94 at offset 0 of the
            // next frame.
            const int count =
                static_cast<int> (std::min (frameStart + frameLength - at, static_cast<juce::int64> (numSamples - done)));
            for (int c = 0; c < std::min (numDestChannels, static_cast<int> (numChannels)); ++c)
                if (destination[c] != nullptr)
                    std::copy_n (frame[(std::size_t) c].data() + offset, count, destination[c] + startOffsetInDestBuffer + done);
            done += count;
        }
        return true;
    }

private:
    bool restart()
    {
        // A decoder can only be initialised again after finish; on one not yet initialised this
        // does nothing.
        FLAC__stream_decoder_finish (decoder);
        frameStart = frameLength = 0;
        // Cleared before the metadata is processed, because noteError may set it during that step.
        damaged = false;
        return input->setPosition (0)
               && FLAC__stream_decoder_init_stream (decoder, readBytes, nullptr, nullptr, nullptr, nullptr, takeFrame, nullptr,
                                                    noteError, this)
                      == FLAC__STREAM_DECODER_INIT_STATUS_OK
               && FLAC__stream_decoder_process_until_end_of_metadata (decoder) && ! damaged;
    }

    bool decodeNextFrame()
    {
        const auto expectedStart = frameStart + frameLength;
        // One call may process something other than an audio frame, so loop until the cached range
        // has moved. storeFrame refuses empty blocks, so a stored frame moves it.
        while (frameStart + frameLength == expectedStart)
        {
            // At the end of the stream process_single still returns true, so without the state
            // test this would loop forever.
            if (! FLAC__stream_decoder_process_single (decoder) || damaged
                || FLAC__stream_decoder_get_state (decoder) == FLAC__STREAM_DECODER_END_OF_STREAM)
                return false;
        }
        return true;
    }

    FLAC__StreamDecoderWriteStatus storeFrame (const FLAC__Frame& decoded, const FLAC__int32* const samples[])
    {
        const auto& header = decoded.header;
        const auto expectedStart = frameStart + frameLength;
        // The stated position must continue the cache: after samples 0..4095 the next frame must
        // start at 4096. If a damaged frame was dropped, the following one states 8192 and is
        // refused.
        if (header.channels != numChannels || header.bits_per_sample != bitsPerSample || header.blocksize == 0
            || header.number_type != FLAC__FRAME_NUMBER_TYPE_SAMPLE_NUMBER
            || header.number.sample_number != static_cast<FLAC__uint64> (expectedStart))
        {
            damaged = true;
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }

        // Left-aligns to 32 bits: a 16-bit -1 is shifted by 16 and becomes -65536. The shift is
        // done unsigned because the sample may be negative.
        const int shift = 32 - static_cast<int> (bitsPerSample);
        for (unsigned int c = 0; c < numChannels; ++c)
        {
            auto& channel = frame[c];
            channel.resize (header.blocksize);
            for (unsigned int i = 0; i < header.blocksize; ++i)
                channel[i] = static_cast<int> (static_cast<uint32_t> (samples[c][i]) << shift);
        }
        frameStart = expectedStart;
        frameLength = header.blocksize;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    static FLAC__StreamDecoderReadStatus readBytes (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* context)
    {
        auto& reader = *static_cast<FlacImportReader*> (context);
        const auto got = reader.input->read (
            buffer, static_cast<int> (std::min (*bytes, static_cast<size_t> (std::numeric_limits<int>::max()))));
        *bytes = static_cast<size_t> (std::max (got, 0));
        // No bytes means the end of the data, which is also how a cancelled stream looks.
        return got > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }

    static FLAC__StreamDecoderWriteStatus takeFrame (const FLAC__StreamDecoder*, const FLAC__Frame* decoded,
                                                     const FLAC__int32* const samples[], void* context)
    {
        return static_cast<FlacImportReader*> (context)->storeFrame (*decoded, samples);
    }

    static void noteError (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* context)
    {
        // This callback cannot stop libFLAC, which goes on to look for the next frame; the flag
        // makes restart or decodeNextFrame fail.
        static_cast<FlacImportReader*> (context)->damaged = true;
    }

    // Owned; null when libFLAC could not create it, which open checks before use.
    FLAC__StreamDecoder* decoder;
    // The last decoded frame, left-aligned, and where it lies in the stream.
    std::vector<std::vector<int>> frame;
    // The cache covers frameStart up to, not including, frameStart + frameLength; a length of 0
    // means it is empty.
    juce::int64 frameStart = 0, frameLength = 0;
    bool damaged = false;
};
} // namespace

std::unique_ptr<juce::AudioFormatReader> openFlacReader (std::unique_ptr<juce::InputStream> stream, const FlacStreamInfo& info)
{
    if (stream == nullptr)
        return {};
    auto reader = std::make_unique<FlacImportReader> (std::move (stream), info);
    if (! reader->open())
        return {};
    return reader;
}
} // namespace WavetableImporter

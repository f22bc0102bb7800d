#include "import/OggVorbisImportReader.h"

#include "import/ImportLimits.h"
#include "import/OggVorbisPackets.h"
#include "import/VorbisHeaderCheck.h"

#include <vorbis/codec.h>

#include <algorithm>
#include <cstring>

namespace WavetableImporter
{
namespace
{
const juce::String kFormatName ("Ogg-Vorbis file");
constexpr int kHeaderPackets = 3;

// libvorbis wants a comment header between the other two; the file's own (which may carry
// megabytes of pictures) is never parsed. An empty vendor string, no comments, the framing bit.
const uint8_t kEmptyCommentHeader[] = { 0x03, 'v', 'o', 'r', 'b', 'i', 's', 0, 0, 0, 0, 0, 0, 0, 0, 0x01 };

class OggVorbisImportReader final : public juce::AudioFormatReader
{
public:
    explicit OggVorbisImportReader (std::unique_ptr<juce::InputStream> stream)
        : juce::AudioFormatReader (stream.release(), kFormatName)
    {
        vorbis_info_init (&info);
        vorbis_comment_init (&comment);
    }

    ~OggVorbisImportReader() override
    {
        packets.reset();
        if (decoderReady)
        {
            vorbis_block_clear (&block);
            vorbis_dsp_clear (&dsp);
        }
        vorbis_comment_clear (&comment);
        vorbis_info_clear (&info);
    }

    bool open()
    {
        if (! readHeaders())
            return false;

        sampleRate = static_cast<double> (info.rate);
        numChannels = static_cast<unsigned int> (info.channels);
        bitsPerSample = 32;
        usesFloatingPointData = true;

        const auto length = countSamples();
        if (length < 0 || ! restart())
            return false;
        lengthInSamples = length;
        return true;
    }

    bool readSamples (int* const* destination, int numDestChannels, int startOffsetInDestBuffer, juce::int64 startSampleInFile,
                      int numSamples) override
    {
        // Past the end: silence, as every reader gives; numSamples becomes what the file holds.
        clearSamplesBeyondAvailableLength (destination, numDestChannels, startOffsetInDestBuffer, startSampleInFile, numSamples,
                                           lengthInSamples);
        if (numSamples <= 0)
            return true;

        if (startSampleInFile < position && ! restart())
            return false;
        if (! skipTo (startSampleInFile))
            return false;

        for (int done = 0; done < numSamples;)
        {
            float** pcm = nullptr;
            const int ready = vorbis_synthesis_pcmout (&dsp, &pcm);
            if (ready <= 0)
            {
                if (! decodeNextPacket())
                    return false;
                continue;
            }
            const int count = std::min (ready, numSamples - done);
            for (int c = 0; c < std::min (numDestChannels, static_cast<int> (numChannels)); ++c)
                if (destination[c] != nullptr)
                    std::memcpy (destination[c] + startOffsetInDestBuffer + done, pcm[c], sizeof (float) * (std::size_t) count);
            vorbis_synthesis_read (&dsp, count);
            position += count;
            done += count;
        }
        return true;
    }

private:
    bool readHeaders()
    {
        if (! input->setPosition (0))
            return false;
        packets = std::make_unique<OggVorbisPackets> (*input);
        ogg_packet packet;

        if (packets->next (packet) != OggVorbisPackets::Next::packet || packet.b_o_s == 0)
            return false;
        const auto identification = readVorbisIdentification (packet.packet, static_cast<std::size_t> (packet.bytes));
        if (! identification || vorbis_synthesis_headerin (&info, &comment, &packet) != 0)
            return false;

        if (packets->next (packet) != OggVorbisPackets::Next::packet || packet.bytes < 7
            || std::memcmp (packet.packet, kEmptyCommentHeader, 7) != 0)
            return false;
        ogg_packet emptyComment {};
        emptyComment.packet = const_cast<unsigned char*> (kEmptyCommentHeader);
        emptyComment.bytes = static_cast<long> (sizeof (kEmptyCommentHeader));
        emptyComment.packetno = 1;
        if (vorbis_synthesis_headerin (&info, &comment, &emptyComment) != 0)
            return false;

        if (packets->next (packet) != OggVorbisPackets::Next::packet
            || ! isVorbisSetupSafe (packet.packet, static_cast<std::size_t> (packet.bytes), *identification)
            || vorbis_synthesis_headerin (&info, &comment, &packet) != 0)
            return false;

        if (vorbis_synthesis_init (&dsp, &info) != 0)
            return false;
        vorbis_block_init (&dsp, &block);
        decoderReady = true;
        return true;
    }

    // Decodes the stream's next audio packet. False at the end of the stream or on damage.
    bool decodeNextPacket()
    {
        ogg_packet packet;
        for (;;)
        {
            if (packets->next (packet) != OggVorbisPackets::Next::packet)
                return false;
            if (packet.bytes > 0) // an empty packet carries no audio: passed over, as the Vorbis I format requires
                break;
        }
        return vorbis_synthesis (&block, &packet) == 0 && vorbis_synthesis_blockin (&dsp, &block) == 0;
    }

    // The samples decoding will give, up to kMaxSourceSamples and a packet; -1 when damaged.
    // Counted without decoding the audio: track-only synthesis reads a packet's window flags
    // and nothing more, and the count follows libvorbis's own (vorbis_synthesis_blockin in
    // block.c): a packet yields a quarter of its window and a quarter of the one before, the
    // first yields nothing, and the stream's first and last packets are trimmed to their
    // granule positions. Were the count ever to exceed what decoding gives, the reads would
    // fail: never silence.
    juce::int64 countSamples()
    {
        const juce::int64 blockSizes[] = { vorbis_info_blocksize (&info, 0), vorbis_info_blocksize (&info, 1) };
        juce::int64 count = 0, granule = -1, yielded = -1;
        ogg_int64_t lastPacketNumber = -2;
        int lastWindow = 0;
        bool first = true;

        while (count < kMaxSourceSamples)
        {
            ogg_packet packet;
            const auto next = packets->next (packet);
            if (next == OggVorbisPackets::Next::end)
                break;
            if (next == OggVorbisPackets::Next::damaged)
                return -1;
            if (packet.bytes == 0)
                continue; // never given to libvorbis, here or when decoding
            if (vorbis_synthesis_trackonly (&block, &packet) != 0)
                return -1;

            const auto window = block.W;
            const auto span = blockSizes[lastWindow] / 4 + blockSizes[window] / 4;
            juce::int64 available = first ? 0 : span;
            // A packet out of sequence loses the granule count, as in libvorbis.
            if (packet.packetno != lastPacketNumber + 1)
                granule = yielded = -1;
            yielded = yielded < 0 ? 0 : yielded + span;

            if (granule < 0)
            {
                if (packet.granulepos >= 0)
                {
                    granule = packet.granulepos;
                    if (yielded > granule) // a start (or, for a one-page stream, an end) to trim
                        available -= std::min (yielded - granule, available);
                }
            }
            else
            {
                granule += span;
                if (packet.granulepos >= 0 && granule != packet.granulepos)
                {
                    if (granule > packet.granulepos && packet.e_o_s != 0) // the end of the last block to trim
                        available -= std::min (granule - packet.granulepos, available);
                    granule = packet.granulepos;
                }
            }

            count += available;
            lastWindow = window;
            lastPacketNumber = packet.packetno;
            first = false;
        }
        return count;
    }

    // Back to the first audio packet, with the decoder as new.
    bool restart()
    {
        position = 0;
        packets.reset();
        if (! input->setPosition (0) || vorbis_synthesis_restart (&dsp) != 0)
            return false;
        packets = std::make_unique<OggVorbisPackets> (*input);
        ogg_packet packet;
        for (int i = 0; i < kHeaderPackets; ++i)
            if (packets->next (packet) != OggVorbisPackets::Next::packet)
                return false;
        return true;
    }

    bool skipTo (juce::int64 target)
    {
        while (position < target)
        {
            const int ready = vorbis_synthesis_pcmout (&dsp, nullptr);
            if (ready <= 0)
            {
                if (! decodeNextPacket())
                    return false;
                continue;
            }
            const auto count = static_cast<int> (std::min (static_cast<juce::int64> (ready), target - position));
            vorbis_synthesis_read (&dsp, count);
            position += count;
        }
        return true;
    }

    vorbis_info info;
    vorbis_comment comment;
    vorbis_dsp_state dsp {};
    vorbis_block block {};
    bool decoderReady = false;
    std::unique_ptr<OggVorbisPackets> packets;
    juce::int64 position = 0; // the next sample that decoding hands out
};
} // namespace

std::unique_ptr<juce::AudioFormatReader> openOggVorbisReader (std::unique_ptr<juce::InputStream> stream)
{
    if (stream == nullptr)
        return {};
    auto reader = std::make_unique<OggVorbisImportReader> (std::move (stream));
    if (! reader->open())
        return {};
    return reader;
}
} // namespace WavetableImporter

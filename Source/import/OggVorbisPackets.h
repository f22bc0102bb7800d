#pragma once

#include <juce_core/juce_core.h>

#include <ogg/ogg.h>

// The packets of the first Vorbis stream of an Ogg file, in order, read front to back through
// libogg without ever seeking. libvorbisfile's opening instead looks for chained streams all over
// the file through its seek callbacks, which costs time that grows with the square of the bytes
// after a damaged spot.
//
// Pages of other streams multiplexed with it are passed over; the stream ends with its last
// packet, at the end of the data, or where a following chained stream begins. Bytes between pages
// that are no page (damage, or junk after the stream) are skipped by libogg's resynchronisation;
// a page missing from the stream's sequence is reported as damage. More than kMaxJunkBytes in a
// row without a page is taken for the end of the data: a stream that lost its end flag and was
// followed by garbage costs a bounded scan, whatever the garbage's size.
class OggVorbisPackets
{
public:
    // A packet larger than this (the largest file a drop may bring) is refused: libogg would
    // otherwise keep gathering the pages of a packet that never ends.
    static constexpr std::size_t kMaxPacketBytes = 16 * 1024 * 1024;
    // A damaged stretch this long (the same 16 MiB, a few hundred pages) is not a damaged
    // stream any more but something else after it.
    static constexpr std::size_t kMaxJunkBytes = 16 * 1024 * 1024;

    // Reads `input` from its current position; `input` must outlive this object.
    explicit OggVorbisPackets (juce::InputStream& input);
    ~OggVorbisPackets();

    enum class Next
    {
        packet,
        end,
        damaged
    };

    // The stream's next packet, valid until the next call. Its first packet is the Vorbis
    // identification header with b_o_s set; `end` before that means there is no Vorbis stream.
    Next next (ogg_packet& packet);

private:
    bool readPage (ogg_page& page);

    juce::InputStream& input;
    ogg_sync_state sync {};
    ogg_stream_state stream {};
    bool haveStream = false, pastFirstPages = false, ended = false;
    std::size_t bytesSinceLastPacket = 0;

    JUCE_DECLARE_NON_COPYABLE (OggVorbisPackets)
};

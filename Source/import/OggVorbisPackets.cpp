#include "import/OggVorbisPackets.h"

#include <cstring>

namespace
{
constexpr int kReadChunkBytes = 16384;

// A logical stream's first page starts with its first packet: for Vorbis, the identification header.
bool startsVorbisStream (const ogg_page& page) { return page.body_len >= 7 && std::memcmp (page.body, "\x01vorbis", 7) == 0; }
} // namespace

OggVorbisPackets::OggVorbisPackets (juce::InputStream& source) : input (source) { ogg_sync_init (&sync); }

OggVorbisPackets::~OggVorbisPackets()
{
    if (haveStream)
        ogg_stream_clear (&stream);
    ogg_sync_clear (&sync);
}

bool OggVorbisPackets::readPage (ogg_page& page)
{
    for (std::size_t skipped = 0;;)
    {
        // Negative: that many bytes that are no page were skipped; positive: a whole page with a
        // good checksum.
        const long result = ogg_sync_pageseek (&sync, &page);
        if (result > 0)
            return true;
        if (result < 0)
        {
            skipped += static_cast<std::size_t> (-result);
            if (skipped > kMaxJunkBytes)
                return false;
            continue;
        }

        char* buffer = ogg_sync_buffer (&sync, kReadChunkBytes);
        if (buffer == nullptr)
            return false;
        const int got = input.read (buffer, kReadChunkBytes);
        if (got <= 0 || ogg_sync_wrote (&sync, got) != 0)
            return false;
    }
}

OggVorbisPackets::Next OggVorbisPackets::next (ogg_packet& packet)
{
    for (;;)
    {
        if (haveStream)
        {
            const int result = ogg_stream_packetout (&stream, &packet);
            if (result > 0)
            {
                bytesSinceLastPacket = 0;
                ended = ended || packet.e_o_s != 0;
                return Next::packet;
            }
            if (result < 0)
                return Next::damaged; // a hole: pages of the stream are missing
        }
        if (ended)
            return Next::end;

        ogg_page page;
        if (! readPage (page))
            return Next::end; // a packet cut off by the end of the data is dropped

        const bool beginsStream = ogg_page_bos (&page) != 0;
        if (! haveStream)
        {
            // The file opens with the first pages of all its multiplexed streams.
            if (! beginsStream)
                return Next::end;
            if (startsVorbisStream (page))
            {
                ogg_stream_init (&stream, ogg_page_serialno (&page));
                haveStream = true;
                if (ogg_stream_pagein (&stream, &page) != 0)
                    return Next::damaged;
            }
            continue;
        }

        if (beginsStream && pastFirstPages)
        {
            ended = true; // a chained stream begins: ours is over
            continue;
        }
        pastFirstPages = pastFirstPages || ! beginsStream;
        if (ogg_page_serialno (&page) != stream.serialno)
            continue;

        bytesSinceLastPacket += static_cast<std::size_t> (page.header_len + page.body_len);
        if (bytesSinceLastPacket > kMaxPacketBytes || ogg_stream_pagein (&stream, &page) != 0)
            return Next::damaged;
    }
}

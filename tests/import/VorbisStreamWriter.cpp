/*
 * Turns a setup description into Vorbis header packets and wraps them, with simple audio packets,
 * into an Ogg stream. The header fields go through one bit writer in the exact order and widths
 * the format prescribes; nothing in the packet marks where a field begins, so one wrong width
 * shifts all that follows. `oggStream` then leaves paging to libogg, headers first.
 */
#include "import/VorbisStreamWriter.h"

#include <ogg/ogg.h>

#include <string>

namespace vorbisFixtures
{
namespace
{
// Writes bits least significant first, as Vorbis packs them.
class BitWriter
{
public:
    // Appends the low `bits` bits of `value`, at most 32. A field may straddle bytes, since
    // `position` carries over between calls: `put (1, 1).put (5, 3)` gives the bits 1, 1, 0, 1 and
    // so the byte 0x0b.
    BitWriter& put (uint32_t value, int bits)
    {
        for (int i = 0; i < bits; ++i, ++position)
        {
            if (position % 8 == 0)
                bytes.push_back (0);
            if (((value >> i) & 1) != 0)
                bytes.back() = (uint8_t) (bytes.back() | (1 << (position % 8)));
        }
        return *this;
    }

    BitWriter& header (uint8_t type)
    {
        put (type, 8);
        // Iterating over a `std::string` leaves out the terminating zero that the bare literal
        // would add.
        for (const char letter : std::string ("vorbis"))
            put ((uint8_t) letter, 8);
        return *this;
    }

    Packet bytes;

private:
    int position = 0;
};

// The number of bits needed to write `value`: 0 for 0, 4 for 15, 5 for 16.
int ilog (uint32_t value)
{
    int bits = 0;
    for (; value != 0; value >>= 1)
        ++bits;
    return bits;
}

void writeBook (BitWriter& out, const Book& book)
{
    out.put (0x564342, 24).put (book.dimensions, 16).put (book.entries, 24);
    // With a power of two entries, codewords of this length fill the tree exactly: 16 entries give
    // ilog (15) = 4 bits. At least 2 entries are needed, as the length is stored less one.
    const int length = ilog (book.entries - 1);
    // An ordered book stores runs of equal length. One run covers all entries here, so even a huge
    // book takes a few bytes; the other form spends 5 bits on each entry.
    if (book.ordered)
        out.put (1, 1).put ((uint32_t) length - 1, 5).put (book.entries, ilog (book.entries));
    else
    {
        out.put (0, 1).put (0, 1);
        for (uint32_t i = 0; i < book.entries; ++i)
            out.put ((uint32_t) length - 1, 5);
    }

    out.put (book.mapType, 4);
    if (book.mapType == 0)
        return;
    // Map type 2 stores one value per entry and dimension. 64 bits hold the product of the 24-bit
    // and 16-bit fields.
    uint64_t values = (uint64_t) book.entries * book.dimensions;
    if (book.mapType == 1)
    {
        // lookup1_values: the largest v with v ^ dimensions <= entries; libvorbis takes 0 for no
        // dimensions.
        values = book.dimensions == 0 ? 0 : 1;
        // For 16 entries and 2 dimensions, 2 x 2, 3 x 3 and 4 x 4 fit and 5 x 5 does not, leaving
        // 4. Without dimensions the power stays 1 and would never exceed the entries, hence the
        // separate test for 0.
        while (true)
        {
            uint64_t power = 1;
            for (uint32_t d = 0; d < book.dimensions && power <= book.entries; ++d)
                power *= values + 1;
            if (values == 0 || power > book.entries)
                break;
            ++values;
        }
    }
    out.put (0, 32).put (0, 32).put (3, 4).put (0, 1); // minimum, delta, 4-bit values, no sequence
    for (uint64_t v = 0; v < values; ++v)
        out.put ((uint32_t) v & 15, 4);
}

} // namespace

Packet setupPacket (const SetupSpec& setup)
{
    BitWriter out;
    // Counts are stored less one, here and below: two books are written as 1, and an empty list
    // cannot be expressed.
    out.header (5).put ((uint32_t) setup.books.size() - 1, 8);
    for (const auto& book : setup.books)
        writeBook (out, book);

    out.put (0, 6).put (0, 16); // one unused time-domain transform
    if (setup.floor0Order == 0)
        out.put (0, 6).put (1, 16).put (0, 5).put (0, 2).put (4, 4); // floor 1: no partitions, posts 0 and 16
    else // floor 0: the order, rate 44100, 256 bark bands, 6 amplitude bits, 80 dB, one book
        out.put (0, 6).put (0, 16).put (setup.floor0Order, 8).put (44100, 16).put (256, 16).put (6, 6).put (80, 8);
    if (setup.floor0Order != 0)
        out.put (0, 4).put (setup.stageBook, 8);
    out.put (0, 6).put (setup.residueType, 16); // one residue
    // The residue spans 0 to 64 in partitions of 16 (written as 15), so four partitions.
    out.put (0, 24).put (64, 24).put (15, 24).put (setup.classifications - 1, 6).put (setup.classBook, 8);
    for (uint32_t c = 0; c < setup.classifications; ++c)
        out.put (c == 0 ? 1 : 0, 3).put (0, 1); // classification 0 is coded by one stage book
    out.put (setup.stageBook, 8);
    out.put (0, 6).put (0, 16).put (0, 1).put (0, 1).put (0, 2).put (0, 8).put (0, 8).put (0, 8); // one mapping
    out.put (0, 6).put (0, 1).put (setup.windowType, 16).put (0, 16).put (0, 8);                  // one mode
    // The framing bit must come last; libvorbis refuses a setup without it.
    out.put (1, 1);
    return out.bytes;
}

Packet identificationPacket (uint32_t channels, uint32_t sampleRate, uint32_t shortBlockExponent, uint32_t longBlockExponent)
{
    BitWriter out;
    out.header (1).put (0, 32).put (channels, 8).put (sampleRate, 32).put (0, 32).put (0, 32).put (0, 32);
    out.put (shortBlockExponent, 4).put (longBlockExponent, 4).put (1, 1);
    return out.bytes;
}

Packet emptyCommentPacket() { return { 0x03, 'v', 'o', 'r', 'b', 'i', 's', 0, 0, 0, 0, 0, 0, 0, 0, 0x01 }; }

juce::MemoryBlock oggStream (const SetupSpec& setup, int audioPackets)
{
    // Type 0 (audio), no mode bits (one mode), floor 1 in use with both end values at 255, then
    // zeros: the residue's classification word 0, whose class is coded by the stage book.
    Packet audio (32, 0);
    // From the lowest bit up: one 0 for audio, one 1 for the floor in use, then 8 + 8 ones for the
    // two end values. Those 17 ones fill 7 bits of the first byte, 8 of the second and 2 of the
    // third.
    audio[0] = 0xfe;
    audio[1] = 0xff;
    audio[2] = 0x03;

    const std::vector<Packet> headers { identificationPacket (1), emptyCommentPacket(), setupPacket (setup) };
    ogg_stream_state stream;
    ogg_stream_init (&stream, 0x5157);
    juce::MemoryOutputStream out;
    // `ogg_stream_pageout` releases a page once enough data has gathered, `ogg_stream_flush`
    // whatever is waiting. The page points into the stream's own buffers, so it is written out
    // before the next call.
    const auto drain = [&] (bool flush)
    {
        ogg_page page;
        while (flush ? ogg_stream_flush (&stream, &page) != 0 : ogg_stream_pageout (&stream, &page) != 0)
        {
            out.write (page.header, (size_t) page.header_len);
            out.write (page.body, (size_t) page.body_len);
        }
    };

    ogg_int64_t number = 0, granule = 0;
    // libogg copies the packet's data on `ogg_stream_packetin`, so the by-value `bytes` may go
    // when the call returns.
    const auto add = [&] (Packet bytes, bool last)
    {
        ogg_packet packet {};
        packet.packet = bytes.data();
        packet.bytes = (long) bytes.size();
        packet.b_o_s = number == 0 ? 1 : 0;
        packet.e_o_s = last ? 1 : 0;
        packet.packetno = number;
        packet.granulepos = number < 3 ? 0 : granule;
        ogg_stream_packetin (&stream, &packet);
        ++number;
    };
    for (const auto& header : headers)
        add (header, false);
    drain (true); // the headers end their own pages
    for (int i = 0; i < audioPackets; ++i)
    {
        // The first block has nothing to overlap with and yields no samples; each later one
        // completes 256 / 2 = 128. Three packets end at 0, 128 and 256.
        granule += i == 0 ? 0 : 128;
        add (audio, i == audioPackets - 1);
        drain (false);
    }
    drain (true);
    ogg_stream_clear (&stream);
    return out.getMemoryBlock();
}
} // namespace vorbisFixtures

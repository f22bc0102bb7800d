/*
 * Hand-written and encoder-written Vorbis headers are put to both libvorbis and the importer's own
 * check, and the two verdicts are compared. A spec becomes packet bytes through the stream writer;
 * `libvorbisAccepts` feeds them to the library, while `safe` parses an identification packet first
 * and hands the result to the setup check. The check must be stricter than the library: some
 * setups pass the library's header parsing and are still to be refused. Real encoder output guards
 * the other side, that ordinary streams are not turned away.
 */
#include "import/VorbisHeaderCheck.h"
#include "import/AudioFileFixtures.h"
#include "import/OggVorbisPackets.h"
#include "import/VorbisStreamWriter.h"

#include <gtest/gtest.h>
#include <vorbis/codec.h>

#include <string>

using namespace WavetableImporter;
using namespace vorbisFixtures;

namespace
{
// Whether libvorbis takes the three headers (it decodes nothing yet), and with `initialise`
// whether it can set up decoding with them.
bool libvorbisAccepts (const Packet& setup, bool initialise = false, uint32_t channels = 1)
{
    static const Packet comment = emptyCommentPacket();
    vorbis_info info;
    vorbis_comment tags;
    vorbis_info_init (&info);
    vorbis_comment_init (&tags);

    // `ogg_packet` holds a non-const pointer, so the library is given local copies rather than the
    // const argument and the shared static.
    auto identification = identificationPacket (channels);
    auto commentCopy = comment;
    auto setupCopy = setup;
    // The returned packet only borrows `bytes`. Taking it by reference keeps the pointer valid for
    // as long as the three local vectors live, which covers the calls below.
    const auto packetOf = [] (Packet& bytes, bool first)
    {
        ogg_packet packet {};
        packet.packet = bytes.data();
        packet.bytes = (long) bytes.size();
        // libvorbis refuses an identification header that is not flagged as the beginning of the
        // stream.
        packet.b_o_s = first ? 1 : 0;
        return packet;
    };
    auto p1 = packetOf (identification, true), p2 = packetOf (commentCopy, false), p3 = packetOf (setupCopy, false);
    // The order is fixed: identification, comment, setup. `&&` stops at the first refusal, so no
    // later header is parsed on top of a failed one.
    bool accepted = vorbis_synthesis_headerin (&info, &tags, &p1) == 0 && vorbis_synthesis_headerin (&info, &tags, &p2) == 0
                    && vorbis_synthesis_headerin (&info, &tags, &p3) == 0;
    if (accepted && initialise)
    {
        // The decoder state refers to `info`, so it is cleared before `info` is, and only when its
        // setup succeeded.
        vorbis_dsp_state dsp;
        accepted = vorbis_synthesis_init (&dsp, &info) == 0;
        if (accepted)
            vorbis_dsp_clear (&dsp);
    }
    // Reached on refusal too, since headers taken before the refused one have already allocated
    // memory in `info` and `tags`.
    vorbis_comment_clear (&tags);
    vorbis_info_clear (&info);
    return accepted;
}

// The channel count goes through a real identification packet because the setup check depends on
// it: the floor 0 test gets different answers for the same order with different channels.
bool safe (const Packet& setup, uint32_t channels = 1)
{
    const auto identification = identificationPacket (channels);
    const auto parsed = readVorbisIdentification (identification.data(), identification.size());
    return parsed.has_value() && isVorbisSetupSafe (setup.data(), setup.size(), *parsed);
}

// The three header packets of a stream the framework's encoder wrote.
std::vector<Packet> headersOf (const juce::MemoryBlock& ogg)
{
    // `false` means the stream reads `ogg` in place; the block outlives it here. The packets are
    // copied out, so the result depends on neither.
    juce::MemoryInputStream stream (ogg, false);
    OggVorbisPackets packets (stream);
    std::vector<Packet> headers;
    ogg_packet packet;
    // The size is tested first, so no fourth packet is pulled. A stream that ends early gives
    // fewer than three headers, which the caller has to check.
    while (headers.size() < 3 && packets.next (packet) == OggVorbisPackets::Next::packet)
        headers.emplace_back (packet.packet, packet.packet + packet.bytes);
    return headers;
}
} // namespace

TEST (VorbisHeaderCheck, AcceptsWhatAnEncoderWrites)
{
    const auto headers =
        headersOf (audioFixtures::oggFile ({ audioFixtures::sine (3000, 93.0, 0.6f), audioFixtures::sine (3000, 41.0, 0.4f) }));
    ASSERT_EQ (headers.size(), 3u);

    const auto identification = readVorbisIdentification (headers[0].data(), headers[0].size());
    ASSERT_TRUE (identification.has_value());
    EXPECT_EQ (identification->numChannels, 2);
    EXPECT_EQ (identification->sampleRate, 44100u);
    EXPECT_EQ (identification->shortBlockSize, 256);
    EXPECT_EQ (identification->longBlockSize, 2048);
    EXPECT_TRUE (isVorbisSetupSafe (headers[2].data(), headers[2].size(), *identification));

    // Cut anywhere, the setup loses at least its final framing bit: refused, never read past.
    for (std::size_t size = 0; size < headers[2].size(); ++size)
        ASSERT_FALSE (isVorbisSetupSafe (headers[2].data(), size, *identification)) << size;
    for (std::size_t size = 0; size < headers[0].size(); ++size)
        ASSERT_FALSE (readVorbisIdentification (headers[0].data(), size).has_value()) << size;
}

TEST (VorbisHeaderCheck, RefusesWhatLibvorbisAcceptsButCannotDecodeSafely)
{
    // Replaces book 1, the one `SetupSpec` names as its stage book by default, so the given book
    // is the one coding the residue.
    const auto stageBook = [] (Book book)
    {
        SetupSpec setup;
        setup.books[1] = book;
        return setup;
    };
    // Appends books that nothing refers to. They add to the setup's totals without changing how
    // the residue is coded.
    const auto withExtraBooks = [] (int count, Book book)
    {
        SetupSpec setup;
        setup.books.insert (setup.books.end(), (std::size_t) count, book);
        return setup;
    };
    SetupSpec residueZero = stageBook ({ 0, 16, 2 });
    residueZero.residueType = 0;
    SetupSpec undersizedClassBook;
    undersizedClassBook.classifications = 3;
    undersizedClassBook.books[0] = { 2, 8, 0 }; // 3 x 3 classifications do not fit 8 entries
    SetupSpec windowTypeOne;
    windowTypeOne.windowType = 1;

    struct Case
    {
        const char* name;
        SetupSpec setup;
        // The expected verdicts on the headers alone. No row is safe without also being accepted
        // by libvorbis.
        bool libvorbisAccepts, safe;
    };
    // The limits count all books together. Twelve extra books of 65536 entries make 786432 and
    // pass; sixteen make 1048576, plus 18 from the two default books, and fail. Five books of 16
    // dimensions and 65536 entries unfold to 5 x 16 x 65536 = 5242880 values, though each stores
    // just 2.
    const Case cases[] = {
        { "the crafted setup", SetupSpec {}, true, true },
        { "an ordered book of 4096 entries", stageBook ({ 2, 4096, 1, true }), true, true },
        { "books of 65536 entries up to the limits", withExtraBooks (12, { 1, 65536, 0, true }), true, true },
        // libvorbis's value unpacking loops forever on this one when decoding is set up.
        { "a value book of no dimensions", stageBook ({ 0, 16, 1 }), true, false },
        // Residue 0 divides its partition size by the stage book's dimensions: SIGFPE.
        { "residue 0 coded by a book of no dimensions", residueZero, true, false },
        // A few bytes of setup for a table libvorbis allocates and fills in full (8 MB here, up
        // to 128 MB per book), and a sort buffer of 12 bytes per entry on the thread's stack.
        { "a book of a million entries", withExtraBooks (1, { 1, 1u << 20, 0, true }), true, false },
        { "more entries than the limit in all", withExtraBooks (16, { 1, 65536, 0, true }), true, false },
        { "more values than the limit in all", withExtraBooks (5, { 16, 65536, 1, true }), true, false },
        { "a classification book too small", undersizedClassBook, false, false },
        { "a mode with an unknown window", windowTypeOne, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto packet = setupPacket (c.setup);
        EXPECT_EQ (libvorbisAccepts (packet), c.libvorbisAccepts);
        EXPECT_EQ (safe (packet), c.safe);
        // Decoding is set up for the safe rows alone: with the value book of no dimensions the
        // call would not return.
        if (c.safe)
        {
            EXPECT_TRUE (libvorbisAccepts (packet, true)); // and libvorbis sets up decoding with it
        }
    }
}

TEST (VorbisHeaderCheck, IdentificationFollowsLibvorbisLimits)
{
    struct Case
    {
        uint32_t channels, rate, shortExponent, longExponent;
        bool accepted;
    };
    // The accepted rows include the extremes 6 and 13, blocks of 64 and 8192 samples. Each refused
    // row breaks one rule: no channels, no rate, an exponent below 6, a short block longer than
    // the long one, an exponent above 13.
    for (const Case c : { Case { 2, 44100, 8, 11, true }, Case { 255, 1, 6, 13, true }, Case { 0, 44100, 8, 11, false },
                          Case { 2, 0, 8, 11, false }, Case { 2, 44100, 5, 11, false }, Case { 2, 44100, 11, 8, false },
                          Case { 2, 44100, 8, 14, false } })
    {
        const auto packet = identificationPacket (c.channels, c.rate, c.shortExponent, c.longExponent);
        EXPECT_EQ (readVorbisIdentification (packet.data(), packet.size()).has_value(), c.accepted)
            << c.channels << " " << c.rate << " " << c.shortExponent << " " << c.longExponent;
    }
}

TEST (VorbisHeaderCheck, FloorZeroWorkIsBoundedByOrderTimesChannels)
{
    struct Case
    {
        uint32_t channels, order;
        bool safe;
    };
    // The product decides, not either factor: 8 x 255 and 255 x 8 both give 2040 and pass, 9 x 255
    // and 255 x 9 both give 2295 and fail.
    for (const Case c : { Case { 1, 30, true }, Case { 2, 255, true }, Case { 8, 255, true }, Case { 9, 255, false },
                          Case { 255, 8, true }, Case { 255, 9, false }, Case { 255, 255, false } })
    {
        SetupSpec setup;
        setup.floor0Order = c.order;
        const auto packet = setupPacket (setup);
        // libvorbis takes every row, so a refusal below comes from the importer's check alone.
        EXPECT_TRUE (libvorbisAccepts (packet, false, c.channels)) << c.channels << " x " << c.order;
        EXPECT_EQ (safe (packet, c.channels), c.safe) << c.channels << " x " << c.order;
    }
}

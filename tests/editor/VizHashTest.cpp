#include "editor/VizHash.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

// The change hashes against a reference FNV-1a written here over byte sequences laid out by hand:
// each value the integer the page's precision gives it, in 8 little-endian bytes.

namespace
{
std::uint64_t referenceFnv1a (const std::vector<std::uint8_t>& bytes)
{
    std::uint64_t hash = 14695981039346656037ull; // the 64-bit offset basis, in decimal
    for (const auto byte : bytes)
    {
        hash ^= byte;
        hash *= 1099511628211ull; // the 64-bit FNV prime
    }
    return hash;
}

std::vector<std::uint8_t> ascii (const std::string& text) { return { text.begin(), text.end() }; }

// Appends `value` as 8 little-endian bytes, by copying its memory on this little-endian machine.
void append (std::vector<std::uint8_t>& bytes, std::int64_t value)
{
    static_assert (std::endian::native == std::endian::little);
    std::uint8_t raw[8];
    std::memcpy (raw, &value, 8);
    for (const auto byte : raw)
        bytes.push_back (byte);
}

void appendRepeated (std::vector<std::uint8_t>& bytes, std::int64_t value, int count)
{
    for (int i = 0; i < count; ++i)
        append (bytes, value);
}

// A snapshot with a few values set, and the integers its fields scale to, worked out by hand.
CycleSnapshot sampleCycle()
{
    CycleSnapshot s;
    s.cycle[0] = 0.12345f;     // 4 decimals: 1235
    s.cycle[255] = -0.5f;      // -5000
    s.preQ[7] = 0.25f;         // 2500
    s.harmonics.fill (-60.0f); // -6000
    s.harmonics[0] = 0.0f;
    s.harmonicsRaw.fill (-60.0f);
    s.harmonicsRaw[3] = -12.044f; // 2 decimals: -1204
    s.pos = 0.3f;                 // 3000
    s.frame = -1;
    s.level = 5;
    s.kmax = 32;
    s.nyquistH = 54.545456f; // 545455
    s.note = 69;
    s.f0 = 440.0f;  // 4400000
    s.lfo = -0.25f; // 3 decimals: -250
    s.menv = 0.0f;
    s.amp = 1.0f; // 1000
    s.sounding = true;
    return s;
}

std::vector<std::uint8_t> sampleCycleBytes (bool withPreQ)
{
    std::vector<std::uint8_t> b;
    append (b, 1235);
    appendRepeated (b, 0, 254);
    append (b, -5000);
    append (b, 0);
    appendRepeated (b, -6000, 31);
    appendRepeated (b, -6000, 3);
    append (b, -1204);
    appendRepeated (b, -6000, 28);
    append (b, withPreQ ? 1 : 0);
    if (withPreQ)
    {
        appendRepeated (b, 0, 7);
        append (b, 2500);
        appendRepeated (b, 0, 248);
    }
    append (b, 3000);
    append (b, -1);
    append (b, 5);
    append (b, 32);
    append (b, 545455);
    append (b, 69);
    append (b, 4400000);
    append (b, -250);
    append (b, 0);
    append (b, 1000);
    append (b, 1);
    return b;
}
} // namespace

TEST (VizHash, ReferenceMatchesPublishedVectors)
{
    // Published FNV-1a 64 test vectors, so that the reference itself is known to be right.
    EXPECT_EQ (referenceFnv1a ({}), 0xcbf29ce484222325ull);
    EXPECT_EQ (referenceFnv1a (ascii ("a")), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ (referenceFnv1a (ascii ("foobar")), 0x85944171f73967e8ull);

    VizPayload::Fnv1a64 hash;
    for (const auto byte : ascii ("foobar"))
        hash.addByte (byte);
    EXPECT_EQ (hash.getValue(), 0x85944171f73967e8ull);

    // -1 is eight 0xFF bytes.
    VizPayload::Fnv1a64 minusOne;
    minusOne.addInt64 (-1);
    EXPECT_EQ (minusOne.getValue(), referenceFnv1a (std::vector<std::uint8_t> (8, 0xFF)));
}

TEST (VizHash, CycleHashCoversTheSentValuesInOrder)
{
    auto snapshot = sampleCycle();
    EXPECT_EQ (VizPayload::cycleHash (snapshot), referenceFnv1a (sampleCycleBytes (false)));

    snapshot.hasPreQ = true;
    EXPECT_EQ (VizPayload::cycleHash (snapshot), referenceFnv1a (sampleCycleBytes (true)));
}

TEST (VizHash, CycleHashIgnoresWhatThePageDoesNotSee)
{
    const auto base = sampleCycle();
    const auto baseHash = VizPayload::cycleHash (base);

    auto changed = base;
    changed.preQ.fill (0.9f);    // not sent without the quantiser
    changed.emptyBank = true;    // never sent
    changed.cycle[0] = 0.12349f; // still 0.1235 at 4 decimals
    changed.harmonics[5] = -60.004f;
    changed.lfo = -0.2504f;
    EXPECT_EQ (VizPayload::cycleHash (changed), baseHash);

    // Visible changes at the sent precision do change it, one field at a time.
    const std::vector<void (*) (CycleSnapshot&)> visible {
        [] (CycleSnapshot& s) { s.cycle[128] = 0.0001f; },
        [] (CycleSnapshot& s) { s.harmonicsRaw[31] = -59.99f; },
        [] (CycleSnapshot& s) { s.hasPreQ = true; },
        [] (CycleSnapshot& s) { s.pos = 0.3001f; },
        [] (CycleSnapshot& s) { s.frame = 0; },
        [] (CycleSnapshot& s) { s.level = 6; },
        [] (CycleSnapshot& s) { s.kmax = 16; },
        [] (CycleSnapshot& s) { s.nyquistH = 54.5454f; },
        [] (CycleSnapshot& s) { s.note = 70; },
        [] (CycleSnapshot& s) { s.f0 = 440.0001f; },
        [] (CycleSnapshot& s) { s.menv = 0.001f; },
        [] (CycleSnapshot& s) { s.amp = 0.999f; },
        [] (CycleSnapshot& s) { s.sounding = false; },
    };
    for (size_t i = 0; i < visible.size(); ++i)
    {
        auto s = base;
        visible[i](s);
        EXPECT_NE (VizPayload::cycleHash (s), baseHash) << "change " << i;
    }
}

TEST (VizHash, BankHashCoversIndexNameAndPoints)
{
    BankSnapshot snapshot;
    snapshot.bank = 5;
    snapshot.imported = true;
    snapshot.numFrames = 7;                                      // hashed as stored, even beyond the points held
    snapshot.filename = juce::String::fromUTF8 ("\xc3\xa9.wav"); // 6 bytes of UTF-8
    snapshot.frames.assign (kPreviewPoints, 0.0f);
    snapshot.frames[0] = 0.5f;    // 3 decimals: 500
    snapshot.frames[127] = -1.0f; // -1000

    std::vector<std::uint8_t> b;
    append (b, 5);
    append (b, 1);
    append (b, 7);
    append (b, 6);
    for (const std::uint8_t byte : std::initializer_list<std::uint8_t> { 0xC3, 0xA9, '.', 'w', 'a', 'v' })
        b.push_back (byte);
    append (b, 500);
    appendRepeated (b, 0, 126);
    append (b, -1000);
    EXPECT_EQ (VizPayload::bankHash (snapshot), referenceFnv1a (b));

    // A built-in bank with no name and no points.
    BankSnapshot builtIn;
    builtIn.bank = 2;
    std::vector<std::uint8_t> e;
    append (e, 2);
    append (e, 0);
    append (e, 0);
    append (e, 0);
    EXPECT_EQ (VizPayload::bankHash (builtIn), referenceFnv1a (e));
}

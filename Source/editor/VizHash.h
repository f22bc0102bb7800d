#pragma once

#include "processor/BankSnapshot.h"
#include "processor/CycleSnapshot.h"

#include <cstdint>

// Change hashes of the event payloads: the editor sends an event only when the hash of what it
// would send differs from the last one sent. They cover exactly the values the payload shows, at
// the precision it shows them (VizPayload.h), so a change below the sent precision sends nothing.
namespace VizPayload
{
// 64-bit FNV-1a over a sequence of values, each written as a signed 64-bit integer in 8
// little-endian bytes: a rounded number as its roundScaled integer, an int sign-extended, a
// boolean as 0 or 1.
class Fnv1a64
{
public:
    static constexpr std::uint64_t kOffsetBasis = 0xcbf29ce484222325ull;
    static constexpr std::uint64_t kPrime = 0x100000001b3ull;

    void addByte (std::uint8_t byte) noexcept { hash = (hash ^ byte) * kPrime; }
    void addUInt64 (std::uint64_t value) noexcept
    {
        for (int shift = 0; shift < 64; shift += 8)
            addByte (static_cast<std::uint8_t> (value >> shift));
    }
    void addInt64 (std::int64_t value) noexcept { addUInt64 (static_cast<std::uint64_t> (value)); }
    void addRounded (double value, int decimals) noexcept;
    std::uint64_t getValue() const noexcept { return hash; }

private:
    std::uint64_t hash = kOffsetBasis;
};

// cycle, harmonics, harmonicsRaw, hasPreQ, preQ (only while hasPreQ), pos, frame, level, kmax,
// nyquistH, note, f0, lfo, menv, amp, sounding. emptyBank plays no part.
std::uint64_t cycleHash (const CycleSnapshot& snapshot) noexcept;

// bank, imported, numFrames as stored, the file name's UTF-8 length and bytes, every point of
// frames.
std::uint64_t bankHash (const BankSnapshot& snapshot) noexcept;
} // namespace VizPayload

#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

// The Vorbis identification and setup headers, checked before libvorbis is given them.
//
// libvorbis (1.3.7, the newest release) trusts the setup header in ways that a damaged or crafted
// file turns against the process that decodes it:
//  - a codebook of zero dimensions makes the residue decoder divide by zero (SIGFPE) and the
//    unpacking of its value table loop forever;
//  - a codebook's entry count (24 bits) sizes tables that libvorbis allocates and fills in full,
//    and a sort buffer that it takes from the thread's stack; a length-ordered codebook states
//    millions of entries in a few bits, so a setup header of a few hundred bytes can ask for
//    gigabytes, or for more stack than the thread has.
//  - a floor of type 0 (which only the earliest encoders wrote) evaluates a curve of `order`
//    coefficients for every band of every channel: 255 channels of order 255 cost a quarter of a
//    second per packet of a few bytes each, minutes for the import of a small file.
// The check parses both headers bit for bit as libvorbis does, refuses what libvorbis would
// refuse, and also refuses zero-dimension codebooks, tables beyond the sizes below and floor-0
// work beyond kMaxVorbisFloor0Work. Real encoders stay far inside them (libvorbis's own largest
// codebook has 6561 entries of 8 values; floor-0 files had orders of about 30 on one or two
// channels).
namespace WavetableImporter
{
inline constexpr uint32_t kMaxVorbisCodebookEntries = 65536;
// Sums over all the codebooks of a setup header: entries, and values of codebooks with a value
// table (used entries x dimensions).
inline constexpr uint64_t kMaxVorbisSetupEntries = uint64_t { 1 } << 20;
inline constexpr uint64_t kMaxVorbisSetupValues = uint64_t { 1 } << 22;
// The channel count times the largest floor-0 order (8 channels of the largest order pass).
inline constexpr uint64_t kMaxVorbisFloor0Work = 2048;

struct VorbisIdentification
{
    int numChannels = 0;
    uint32_t sampleRate = 0;
    int shortBlockSize = 0, longBlockSize = 0;
};

// The identification header (the stream's first packet), as libvorbis accepts it.
std::optional<VorbisIdentification> readVorbisIdentification (const uint8_t* packet, std::size_t size);

// True when the setup header (the third packet) of a stream with this identification is one that
// libvorbis accepts and can decode with without harm.
bool isVorbisSetupSafe (const uint8_t* packet, std::size_t size, const VorbisIdentification& identification);
} // namespace WavetableImporter

#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

// Vorbis headers written bit by bit, and whole one-channel Ogg Vorbis streams made of them, for
// tests that need setups no encoder writes: the smallest valid one, and the hazardous ones
// libvorbis accepts. The setup: book 0 classifies the residue and book `stageBook` codes it; one
// floor (type 1 without partitions unless said otherwise); one mapping; one short-block mode.
// Books beyond those two are never used.
namespace vorbisFixtures
{
using Packet = std::vector<uint8_t>;

// A codebook of `entries` (a power of two) codewords all of the same length: a complete tree.
struct Book
{
    uint32_t dimensions = 1, entries = 2, mapType = 0;
    bool ordered = false;
};

struct SetupSpec
{
    std::vector<Book> books { Book {}, Book { 2, 16, 1 } };
    uint32_t residueType = 2, classifications = 1, classBook = 0, stageBook = 1;
    uint32_t windowType = 0;
    // 0: a floor of type 1 without partitions; otherwise a floor of type 0 of this order,
    // coded with the stage book.
    uint32_t floor0Order = 0;
};

// Blocks of 2^shortBlockExponent and 2^longBlockExponent samples.
Packet identificationPacket (uint32_t channels, uint32_t sampleRate = 44100, uint32_t shortBlockExponent = 8,
                             uint32_t longBlockExponent = 11);
// No vendor, no comments.
Packet emptyCommentPacket();
Packet setupPacket (const SetupSpec& setup);

// The three headers and `audioPackets` short audio packets (128 samples each once decoded) whose
// residue is coded with the stage book, in Ogg pages, the last one flagged as the stream's end.
juce::MemoryBlock oggStream (const SetupSpec& setup, int audioPackets);
} // namespace vorbisFixtures

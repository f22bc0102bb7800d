#pragma once

#include "engine/WavetableBank.h"
#include "import/ImportedFrames.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <vector>

// The two encodings of an imported bank's 16-bit frames in the host state, both carried as
// base64 text beside a frame count:
//  - "flac16": one FLAC stream from the framework's writer, 48000 Hz (a fixed label: the frames
//    are single cycles, not timed audio), mono, 16 bits, quality option 5;
//  - "pcm16gz": one gzip stream (zlib level 9) of the samples as 16-bit little-endian values.
// Stateless: every call makes and destroys its own streams, formats, writer and reader, so any
// thread may call them.
namespace WavetableImporter
{
// Base64 of the "flac16" bytes; empty when samples is empty or the FLAC writer fails.
juce::String encodeFlac16 (const std::vector<int16_t>& samples);

// Base64 of the "pcm16gz" bytes; empty when samples is empty.
juce::String encodePcm16Gz (const std::vector<int16_t>& samples);

// Decoders of the bytes after base64 decoding. Each empties `samples` first and fills it only on
// success, when the data holds exactly numFrames (1..kMaxBankFrames) frames.
bool decodeStoredFlacBank (const juce::MemoryBlock& bytes, int numFrames, std::vector<int16_t>& samples);
bool decodePcm16Gz (const juce::MemoryBlock& bytes, int numFrames, std::vector<int16_t>& samples);

// A playable bank named after the frames, their amplitudes kept (sample / 32767); empty when the
// frames are not valid.
std::shared_ptr<WavetableBank> makeBankFromPcm16 (const ImportedFrames& frames);
} // namespace WavetableImporter

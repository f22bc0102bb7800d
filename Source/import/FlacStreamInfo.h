#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <optional>

// What a FLAC stream states about itself in its STREAMINFO block. Read before a FLAC stream is
// given to the framework's reader, whose constructor decodes a stream of unstated length in full
// to count its samples, and whose reads fill damaged frames with silence without a word.
struct FlacStreamInfo
{
    int sampleRate = 0;
    int numChannels = 0;
    int bitsPerSample = 0;
    // 0 means "not stated".
    uint64_t totalSamples = 0;
    // MD5 of the decoded samples (little-endian, ceil (bits / 8) bytes each, channels
    // interleaved); all zero when the encoder did not compute one.
    std::array<uint8_t, 16> md5 {};

    bool hasMd5() const noexcept;

    // Reads the stream's opening from the current position: an optional ID3v2 tag (which libFLAC
    // skips too), the "fLaC" marker and the mandatory first metadata block, STREAMINFO. Nothing
    // when the bytes are not that.
    static std::optional<FlacStreamInfo> read (juce::InputStream& stream);
};

// Decodes a FLAC stream from the stream's current position with libFLAC and tells whether it is
// intact: no decoding error, exactly info.totalSamples samples, and the MD5 signature matched
// when there is one. Decoding stops at the first error and at info.totalSamples (plus at most one
// frame), so the work is bounded by what STREAMINFO states.
namespace WavetableImporter
{
bool isFlacStreamIntact (juce::InputStream& stream, const FlacStreamInfo& info);
} // namespace WavetableImporter

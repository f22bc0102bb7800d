#pragma once

#include "import/FlacStreamInfo.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

// A FLAC reader for the import, in place of the framework's, which ignores libFLAC's error
// reports and fills whatever it could not decode with silence. Here a read fails instead when
// libFLAC reports an error (lost sync, a bad frame header, a frame failing its checksum), when a
// frame does not continue the stream where the last one ended or does not match STREAMINFO, and
// when the data ends before the samples the read asks for. Samples come left-aligned in 32 bits,
// as from the framework's reader. It decodes front to back: a read that starts behind the last
// decoded frame starts over from the first.
namespace WavetableImporter
{
// `stream` starts at the first byte of the FLAC stream (any ID3v2 tag in front of it included),
// which `info` describes; nothing when libFLAC cannot read the stream's metadata.
std::unique_ptr<juce::AudioFormatReader> openFlacReader (std::unique_ptr<juce::InputStream> stream, const FlacStreamInfo& info);
} // namespace WavetableImporter

#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

// An Ogg Vorbis reader for the import, in place of the framework's (which opens files through
// libvorbisfile and hands damaged streams to libvorbis unchecked):
//  - the identification and setup headers pass VorbisHeaderCheck before libvorbis sees them;
//  - the stream is read front to back (OggVorbisPackets), never scanned for chained streams;
//  - its length is counted when it is opened, packet by packet without decoding the audio, up
//    to kMaxSourceSamples (a longer stream reports a length of at least that);
//  - a missing page, a packet libvorbis cannot decode, or data that ends before the samples a
//    read asks for makes the read fail, where the framework's reader would return silence.
// It decodes front to back: a read that starts behind the decoded position starts over.
namespace WavetableImporter
{
// Nothing when the stream (from its first byte) holds no Vorbis stream that is safe to decode.
std::unique_ptr<juce::AudioFormatReader> openOggVorbisReader (std::unique_ptr<juce::InputStream> stream);
} // namespace WavetableImporter

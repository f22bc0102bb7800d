#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <memory>

// Audio readers for the import, for the basic formats (WAV, AIFF, FLAC, Ogg Vorbis, in the order
// the framework registers them), made only after the file's own headers have been checked: files
// that would make a reader crash, hang, allocate without bound or decode without end are refused
// with an empty pointer, which the import reports as "unreadable". A read that meets damage fails
// rather than returning silence.
//  - WAV and AIFF: see PcmSoundLayout; the framework's reader sees a stand-in header and the
//    samples only.
//  - FLAC: the stream must state its length (counting it would mean decoding it whole first); a
//    stream short enough for the import to read whole (kMaxSourceSamples) must also decode without
//    error and match its MD5 signature. FlacImportReader reads it.
//  - Ogg Vorbis: OggVorbisImportReader, which checks the Vorbis headers before libvorbis sees them.
//
// Every stream is read through a CancellableInputStream: once `shouldCancel` answers true, the
// data seems to end, and opening or reading stops within one read.
namespace WavetableImporter
{
// For a chosen file: each format that claims the file's extension (".wave" counts as ".wav"; case
// does not matter) is tried in order on a fresh file stream; the first reader wins. Only a regular
// file is opened, and the opening never waits (RegularFileInputStream): a pipe or a device named
// like an audio file gives no reader.
std::unique_ptr<juce::AudioFormatReader> createReaderForFile (const juce::File& file, std::function<bool()> shouldCancel = {});

// For dropped bytes: each format in order is offered a stream over the shared bytes (read in
// place, never copied), from the first byte; the first that accepts wins. The reader shares
// ownership of the bytes, so it may outlive the caller's hold on them.
std::unique_ptr<juce::AudioFormatReader> createReaderForData (std::shared_ptr<const juce::MemoryBlock> bytes,
                                                              std::function<bool()> shouldCancel = {});

// The FLAC step alone, for bytes that can only be FLAC; the stream starts at its first byte.
std::unique_ptr<juce::AudioFormatReader> createFlacReader (std::unique_ptr<juce::InputStream> stream);
} // namespace WavetableImporter

#pragma once

#include <cstddef>

// Limits of audio import, shared by the entry points, the jobs and the decoder.
namespace WavetableImporter
{
// Largest UTF-8 byte count of the base64 text of a dropped file: the text of kMaxMemoryBytes
// bytes (4 x ceil (16777216 / 3)), so the page's own drop limit and this one agree.
inline constexpr std::size_t kMaxBase64Bytes = 22369624;
// Largest decoded size of a dropped file (16 MiB), the same number the page refuses drops above.
inline constexpr std::size_t kMaxMemoryBytes = 16777216;
// At most this many samples are taken from the start of a sound: 256 frames of 2048 samples.
// A longer sound is cut, never refused.
inline constexpr int kMaxSourceSamples = 524288;
// Samples asked of the reader per read; the cancel check runs before each one.
inline constexpr int kReadBlockSamples = 8192;
// At most this many channels are mixed to mono; any further channels are ignored.
inline constexpr int kMaxMixChannels = 64;
// Largest magnitude of a sample as read (1 is full scale): 1000, 60 dB over full scale. Integer
// formats never go beyond full scale and float recordings of hot signals go a few dB over it; a
// float file beyond this holds damaged or mislabelled data, not audio, and mixing it would leave
// nothing of the audio around it.
inline constexpr float kMaxSampleMagnitude = 1000.0f;
// Largest gain of the per-frame peak normalisation: +24 dB (10^(24/20)), so that a fading sound
// keeps its fade below -24 dB instead of every frame being raised to full scale.
inline constexpr float kMaxFrameGain = 15.848932f;
// Longest display name of an imported bank, in code points.
inline constexpr int kMaxImportNameLength = 128;
} // namespace WavetableImporter

#pragma once

#include <array>
#include <cstdint>

// What the page's cycle and harmonics views show: the cycle being played before and after the
// bit-depth quantiser, the levels of its first 32 harmonics (and of its full-band twin), and the
// live readouts. Filled on the message thread by QuillscanAudioProcessor::fillCycleSnapshot.
struct CycleSnapshot
{
    static constexpr int kCyclePoints = 256; // every 8th sample of the 2048-sample cycle
    static constexpr int kHarmonics = 32;

    std::array<float, kCyclePoints> cycle {}; // after the quantiser
    std::array<float, kCyclePoints> preQ {};  // before the quantiser
    // dB relative to the rendered cycle's strongest partial among harmonics 1..1023, -60..0.
    std::array<float, kHarmonics> harmonics {};
    // The full-band (level 0) render of the same frame, on the same scale as `harmonics`.
    std::array<float, kHarmonics> harmonicsRaw {};
    float pos = 0.0f;         // effective scan position 0..1
    std::int32_t frame = -1;  // frame shown; -1 while frames are interpolated
    std::int32_t level = 0;   // band-limit level 0..10 of the rendered cycle
    std::int32_t kmax = 1023; // highest harmonic that level keeps
    float nyquistH = 0.0f;    // harmonic number at the Nyquist frequency for the sounding note; 0 when silent
    std::int32_t note = -1;   // MIDI note of the sounding voice; -1 when silent
    float f0 = 0.0f;          // fundamental of the sounding voice in Hz; 0 when silent
    float lfo = 0.0f;         // LFO value -1..1; 0 while the LFO depth is 0
    float menv = 0.0f;        // modulation-envelope level 0..1
    float amp = 0.0f;         // amplitude-envelope level 0..1
    bool sounding = false;
    bool hasPreQ = false;   // the quantiser is active; only then does the page get preQ
    bool emptyBank = false; // no usable bank; never sent to the page
};

#pragma once

#include <atomic>
#include <cstdint>

// What the newest sounding voice was doing at the end of the last block, for the display. The
// audio thread writes the fields one by one without a lock; a reader on another thread may see
// fields of two different blocks, which a display can live with. position, mipLevel and
// frameIndex are only meaningful while sounding is true.
struct VoiceDisplaySnapshot
{
    std::atomic<float> position { 0.0f };
    std::atomic<std::int32_t> mipLevel { 0 };
    std::atomic<std::int32_t> frameIndex { 0 };
    std::atomic<bool> sounding { false };
    std::atomic<float> lfoValue { 0.0f };
    std::atomic<float> modEnvLevel { 0.0f };
    std::atomic<float> ampEnvLevel { 0.0f };
    std::atomic<std::int32_t> note { -1 };
    std::atomic<float> frequency { 0.0f };
    std::atomic<double> sampleRate { 44100.0 };
};

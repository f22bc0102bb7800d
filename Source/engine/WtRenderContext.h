#pragma once

#include "engine/WavetableBank.h"

// What every voice reads per sample or per block. The processor owns one context, fills it on
// the audio thread before it renders, and guarantees that the arrays hold at least start sample
// plus sample count values for every render call.
struct WtRenderContext
{
    const float* positions = nullptr;           // position parameter, smoothed, 0..1
    const float* lfoValues = nullptr;           // block LFO output, -1..1
    const float* lfoDepths = nullptr;           // LFO depth, smoothed, 0..1
    const float* envAmounts = nullptr;          // modulation-envelope amount, smoothed, -1..1
    const WavetableBank* currentBank = nullptr; // null: silence
    bool interpolate = true;
    bool bandLimited = true;
    int bitDepthChoice = 0; // 0 "Full" .. 14 "3 bits"
};

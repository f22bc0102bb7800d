#pragma once

#include <algorithm>
#include <cmath>

// Bit-depth reduction: a mid-rise quantiser with sign and magnitude, so that 0 never sits on a
// step and every bit depth gives 2^bits symmetric output values.
struct WtQuantiser
{
    int bits = 0;   // 16 down to 3; 0 means off
    int levels = 0; // steps per polarity, 2^(bits - 1)
    float scale = 0.0f;
    float step = 0.0f;

    static constexpr int kMaxChoice = 14; // the bit_depth choices: 0 "Full", 1 "16" ... 14 "3"

    bool isActive() const noexcept { return bits != 0; }

    void setBitDepthChoice (int choice) noexcept
    {
        if (choice <= 0)
        {
            bits = 0;
            return;
        }
        const int c = std::min (choice, kMaxChoice);
        bits = 17 - c;
        levels = 1 << (16 - c);
        scale = static_cast<float> (levels);
        step = 1.0f / static_cast<float> (levels);
    }

    // Only meaningful while active.
    float apply (float x) const noexcept
    {
        const float k = std::abs (x) * scale;
        const float top = static_cast<float> (levels - 1);
        const float q = k < top ? std::trunc (k) : top;
        const float y = (q + 0.5f) * step;
        return x < 0.0f ? -y : y;
    }
};

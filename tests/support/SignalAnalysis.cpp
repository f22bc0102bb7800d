/*
 * Plain single-pass measurements over a buffer of samples: level, jumps, pitch and onset. They
 * keep no state, and an empty buffer gives 0, or -1 from the onset search.
 */
#include "support/SignalAnalysis.h"

#include <algorithm>
#include <cmath>

namespace audioCheck
{
float peak (const float* samples, int count)
{
    float result = 0.0f;
    for (int i = 0; i < count; ++i)
        result = std::max (result, std::abs (samples[i]));
    return result;
}

float peak (const std::vector<float>& samples) { return peak (samples.data(), (int) samples.size()); }

float rms (const float* samples, int count)
{
    if (count <= 0)
        return 0.0f;
    // Summed in double, so that long buffers don't lose small squares to float rounding.
    double sum = 0.0;
    for (int i = 0; i < count; ++i)
        sum += (double) samples[i] * samples[i];
    return (float) std::sqrt (sum / count);
}

float largestStep (const float* samples, int count)
{
    float result = 0.0f;
    for (int i = 1; i < count; ++i)
        result = std::max (result, std::abs (samples[i] - samples[i - 1]));
    return result;
}

double frequencyOf (const float* samples, int count, double sampleRate)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (int i = 1; i < count; ++i)
    {
        // Strict on one side and inclusive on the other, so a sample of exactly 0 counts as one
        // crossing, not two.
        if (samples[i - 1] < 0.0f && samples[i] >= 0.0f)
        {
            // Linear interpolation: samples -1 and 3 at indices 4 and 5 give 4 + 0.25 = 4.25.
            const double at = (i - 1) + samples[i - 1] / (double) (samples[i - 1] - samples[i]);
            if (crossings == 0)
                first = at;
            last = at;
            ++crossings;
        }
    }
    if (crossings < 2)
        return 0.0;
    // Crossings bound periods, so 11 crossings span 10 of them.
    return sampleRate * (crossings - 1) / (last - first);
}

int firstSampleAbove (const float* samples, int count, float threshold)
{
    for (int i = 0; i < count; ++i)
        if (std::abs (samples[i]) > threshold)
            return i;
    return -1;
}
} // namespace audioCheck

#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// Measurements on rendered audio, shared by the engine and processor tests.
namespace audioCheck
{
// Largest absolute sample.
float peak (const float* samples, int count);
float peak (const std::vector<float>& samples);

// Root-mean-square level.
float rms (const float* samples, int count);

// Largest absolute difference between neighbouring samples: a click shows up as a jump far
// above what the waveform's own slope allows.
float largestStep (const float* samples, int count);

// Fundamental frequency of a periodic signal from its upward zero crossings (interpolated
// between samples), averaged over the whole stretch; 0 when fewer than two crossings.
double frequencyOf (const float* samples, int count, double sampleRate);

// Index of the first sample whose magnitude exceeds `threshold`, or -1.
int firstSampleAbove (const float* samples, int count, float threshold);
} // namespace audioCheck

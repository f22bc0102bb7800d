#pragma once

// Helpers shared by the engine tests: an independent double-precision DFT to look inside stored
// tables, spectrum writers in the builder's layout, and small hand-made banks.

#include "engine/BankBuilder.h"
#include "engine/WtRenderContext.h"
#include "engine/WtSound.h"
#include "engine/WtVoice.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <memory>
#include <vector>

namespace engineTest
{
inline constexpr double kPi = 3.14159265358979323846;
inline constexpr double kTwoPi = 2.0 * kPi;

// e^(-2 pi i m / 2048) for m = 0..2047.
inline const std::vector<std::complex<double>>& twiddles()
{
    static const std::vector<std::complex<double>> table = []
    {
        std::vector<std::complex<double>> t ((size_t) kFrameSize);
        for (int m = 0; m < kFrameSize; ++m)
            t[(size_t) m] = std::polar (1.0, -kTwoPi * m / kFrameSize);
        return t;
    }();
    return table;
}

// X[k] = sum over n of x[n] e^(-2 pi i k n / 2048), for k = 0..1024 (unscaled, like the builder's
// forward transform). Plain O(N^2) arithmetic in double: no FFT, no shared code with the engine.
inline std::vector<std::complex<double>> dftOfCycle (const float* samples)
{
    const auto& w = twiddles();
    std::vector<std::complex<double>> bins ((size_t) kFrameSize / 2 + 1);
    for (int k = 0; k <= kFrameSize / 2; ++k)
    {
        std::complex<double> sum = 0.0;
        for (int n = 0; n < kFrameSize; ++n)
            sum += (double) samples[n] * w[(size_t) ((k * n) & (kFrameSize - 1))];
        bins[(size_t) k] = sum;
    }
    return bins;
}

// Same, for the first `highest` + 1 bins only (cheaper when the tail is not needed).
inline std::vector<std::complex<double>> dftOfCycle (const float* samples, int highest)
{
    const auto& w = twiddles();
    std::vector<std::complex<double>> bins ((size_t) highest + 1);
    for (int k = 0; k <= highest; ++k)
    {
        std::complex<double> sum = 0.0;
        for (int n = 0; n < kFrameSize; ++n)
            sum += (double) samples[n] * w[(size_t) ((k * n) & (kFrameSize - 1))];
        bins[(size_t) k] = sum;
    }
    return bins;
}

inline std::vector<float> emptySpectrum() { return std::vector<float> ((size_t) BankBuilder::kSpectrumFloats, 0.0f); }

// A sine partial of amplitude a at harmonic h (bin h = (0, -1024 a)).
inline void addSine (std::vector<float>& spectrum, int harmonic, double amplitude)
{
    spectrum[(size_t) (2 * harmonic + 1)] = (float) (-1024.0 * amplitude);
}

// A cosine partial of amplitude a at harmonic h (bin h = (1024 a, 0)).
inline void addCosine (std::vector<float>& spectrum, int harmonic, double amplitude)
{
    spectrum[(size_t) (2 * harmonic)] = (float) (1024.0 * amplitude);
}

// Small deterministic generator (xorshift64*), so test data does not depend on the standard
// library's distributions.
struct TestRandom
{
    std::uint64_t state;
    explicit TestRandom (std::uint64_t seed) : state (seed | 1u) {}

    // Uniform in [-1, 1).
    double next()
    {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        const std::uint64_t r = state * 0x2545F4914F6CDD1Dull;
        return (double) (r >> 11) * (1.0 / 9007199254740992.0) * 2.0 - 1.0;
    }
};

// A bank whose frames are given as spectra, stored with skipNormalise as the tests choose.
inline std::unique_ptr<WavetableBank> bankFromSpectra (const std::vector<std::vector<float>>& spectra, bool skipNormalise = true)
{
    auto bank = std::make_unique<WavetableBank>();
    bank->setNumFrames ((int) spectra.size());
    BankBuilder builder;
    for (size_t f = 0; f < spectra.size(); ++f)
        builder.addFrameFromSpectrum (*bank, (int) f, spectra[f].data(), skipNormalise);
    return bank;
}

inline std::vector<float> sineSpectrum (int harmonic = 1, double amplitude = 1.0)
{
    auto s = emptySpectrum();
    addSine (s, harmonic, amplitude);
    return s;
}

inline std::vector<float> cosineSpectrum (int harmonic = 1, double amplitude = 1.0)
{
    auto s = emptySpectrum();
    addCosine (s, harmonic, amplitude);
    return s;
}

// A render context filled by hand, as the processor would fill it: position 0, no LFO, no
// modulation envelope, no bank, interpolation and band-limiting on, full bit depth.
struct RenderContextRig
{
    static constexpr int kCapacity = 1 << 16; // samples per render call at most

    RenderContextRig()
    {
        context.positions = positions.data();
        context.lfoValues = lfoValues.data();
        context.lfoDepths = lfoDepths.data();
        context.envAmounts = envAmounts.data();
    }

    RenderContextRig (const RenderContextRig&) = delete;
    RenderContextRig& operator= (const RenderContextRig&) = delete;

    void setPosition (float p) { std::fill (positions.begin(), positions.end(), p); }

    std::vector<float> positions = std::vector<float> ((size_t) kCapacity, 0.0f);
    std::vector<float> lfoValues = std::vector<float> ((size_t) kCapacity, 0.0f);
    std::vector<float> lfoDepths = std::vector<float> ((size_t) kCapacity, 0.0f);
    std::vector<float> envAmounts = std::vector<float> ((size_t) kCapacity, 0.0f);
    WtRenderContext context;
};

// Sustain at full level from the first sample; a 50 ms release.
inline const juce::ADSR::Parameters kInstantEnvelope { 0.0f, 0.0f, 1.0f, 0.05f };

// One prepared voice on its own context, rendered headless into a one-channel buffer.
struct VoiceRig : RenderContextRig
{
    explicit VoiceRig (double rate = 48000.0, juce::ADSR::Parameters amp = kInstantEnvelope,
                       juce::ADSR::Parameters mod = kInstantEnvelope)
        : sampleRate (rate)
    {
        voice.prepare (rate, amp, mod);
    }

    void start (int note, float velocity = 1.0f, int wheel = 8192) { voice.startNote (note, velocity, sound.get(), wheel); }

    // Renders one block into `buffer` (cleared first); allocates nothing.
    const float* renderBlock (int count)
    {
        buffer.clear();
        voice.renderNextBlock (buffer, 0, count);
        return buffer.getReadPointer (0);
    }

    // Renders `count` samples in blocks of `block` and returns them.
    std::vector<float> render (int count, int block = 64)
    {
        std::vector<float> out;
        out.reserve ((size_t) count);
        for (int done = 0; done < count; done += block)
        {
            const int n = std::min (block, count - done);
            const float* samples = renderBlock (n);
            out.insert (out.end(), samples, samples + n);
        }
        return out;
    }

    double sampleRate;
    WtVoice voice { &context };
    juce::SynthesiserSound::Ptr sound { new WtSound() };
    juce::AudioBuffer<float> buffer { 1, kCapacity };
};
} // namespace engineTest

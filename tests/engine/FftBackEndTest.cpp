#include "editor/CycleAnalyser.h"
#include "engine/BankBuilder.h"
#include "engine/BuiltInBanks.h"
#include "import/AudioFileFixtures.h"
#include "import/AudioFrameDecoder.h"
#include "support/FftwSwitch.h"
#include "support/LogCapture.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

// juce::dsp::FFT runs on FFTW where the machine has it and on JUCE's own transform where it has
// not (here: FFTW hidden from this process). Both must give the transforms the bank builder and
// the cycle analysis rely on, and banks built on either must agree. The engine's own tests run a
// second time with FFTW hidden (tests/CMakeLists.txt), so their reference values hold on both.

namespace
{
using Complex = std::complex<double>;
constexpr double kPi = 3.14159265358979323846;

// X[k] = sum over n of x[n] e^(sign 2 pi i k n / N), in double precision.
std::vector<Complex> dft (const std::vector<Complex>& x, int sign)
{
    const auto n = x.size();
    std::vector<Complex> twiddles (n);
    for (size_t m = 0; m < n; ++m)
        twiddles[m] = std::polar (1.0, sign * 2.0 * kPi * (double) m / (double) n);

    std::vector<Complex> result (n);
    for (size_t k = 0; k < n; ++k)
        for (size_t m = 0; m < n; ++m)
            result[k] += x[m] * twiddles[(k * m) % n];
    return result;
}

struct Transform
{
    const char* name;
    bool hideFftw;
};

const Transform kTransforms[] = { { "FFTW", false }, { "JUCE's own transform", true } };

// A transform object of the wanted kind, and proof that JUCE chose that kind: its FFTW back end
// opens FFTW once for every transform object it creates.
std::unique_ptr<juce::dsp::FFT> makeTransform (const Transform& transform)
{
    std::optional<fftwSwitch::ScopedHiddenFftw> hidden;
    if (transform.hideFftw)
        hidden.emplace();
    const int opened = fftwSwitch::timesOpened(), refused = fftwSwitch::timesRefused();
    auto fft = std::make_unique<juce::dsp::FFT> (11);
    EXPECT_EQ (fftwSwitch::timesOpened() - opened, transform.hideFftw ? 0 : 1) << transform.name;
    EXPECT_EQ (fftwSwitch::timesRefused() - refused, transform.hideFftw ? 1 : 0) << transform.name;
    return fft;
}

template <typename Floats>
float largestDifference (const Floats& a, const Floats& b)
{
    EXPECT_EQ (a.size(), b.size());
    float largest = 0.0f;
    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        largest = std::max (largest, std::abs (a[i] - b[i]));
    return largest;
}
} // namespace

// Where a transform's buffers start, counted in floats past an allocation's start. FFTW's plans
// (SIMD ones) may run only on buffers aligned as the ones they were planned with, as allocations
// are; buffers one float further on, or a mix of the two, go to JUCE's own transform instead.
struct Placement
{
    int input, output;
};
const Placement kPlacements[] = { { 0, 0 }, { 1, 1 }, { 0, 1 }, { 1, 0 } };

template <typename Values>
double largestError (const std::complex<float>* actual, const Values& expected, size_t count)
{
    double largest = 0.0;
    for (size_t i = 0; i < count; ++i)
        largest = std::max (largest, std::abs (Complex (actual[i].real(), actual[i].imag()) - Complex (expected[i])));
    return largest;
}

TEST (FftBackEnd, EitherTransformMatchesADoublePrecisionDft)
{
    constexpr int n = kFrameSize;
    std::mt19937 random (7);
    std::uniform_real_distribution<double> uniform (-1.0, 1.0);

    // A frame of noise for the forward transform; for the inverse, a spectrum laid out as the
    // builder lays it out: bins 1..1023 set, DC, Nyquist and the upper half clear.
    std::vector<Complex> samples (n), spectrum (n);
    for (auto& s : samples)
        s = uniform (random);
    for (int k = 1; k < n / 2; ++k)
    {
        spectrum[(size_t) k] = { 1024.0 * uniform (random), 1024.0 * uniform (random) };
        spectrum[(size_t) (n - k)] = std::conj (spectrum[(size_t) k]);
    }
    const auto expectedSpectrum = dft (samples, -1);
    auto expectedSamples = dft (spectrum, +1);
    for (auto& s : expectedSamples)
        s /= n;

    for (const auto& transform : kTransforms)
    {
        const auto fft = makeTransform (transform);
        for (const auto placement : kPlacements)
        {
            SCOPED_TRACE (std::string (transform.name) + ", buffers at floats " + std::to_string (placement.input) + " and "
                          + std::to_string (placement.output));
            std::vector<float> inputBuffer ((size_t) 2 * n + 2, 0.0f), outputBuffer ((size_t) 2 * n + 2, 0.0f);
            float* real = inputBuffer.data() + placement.input;
            auto* complexIn = reinterpret_cast<std::complex<float>*> (inputBuffer.data() + placement.input);
            auto* complexOut = reinterpret_cast<std::complex<float>*> (outputBuffer.data() + placement.output);

            // Real-only transforms work in place: only the input's placement counts.
            for (int i = 0; i < n; ++i)
                real[i] = (float) samples[(size_t) i].real();
            fft->performRealOnlyForwardTransform (real);
            const double realForwardError = largestError (reinterpret_cast<std::complex<float>*> (real), expectedSpectrum, n);

            std::fill_n (real, 2 * n, 0.0f);
            for (int k = 1; k < n / 2; ++k)
            {
                real[2 * k] = (float) spectrum[(size_t) k].real();
                real[2 * k + 1] = (float) spectrum[(size_t) k].imag();
            }
            fft->performRealOnlyInverseTransform (real);
            double realInverseError = 0.0;
            for (int i = 0; i < n; ++i)
                realInverseError = std::max (realInverseError, std::abs (real[i] - expectedSamples[(size_t) i].real()));

            for (int i = 0; i < n; ++i)
                complexIn[i] = { (float) samples[(size_t) i].real(), 0.0f };
            fft->perform (complexIn, complexOut, false);
            const double complexForwardError = largestError (complexOut, expectedSpectrum, n);

            for (int k = 0; k < n; ++k)
                complexIn[k] = { (float) spectrum[(size_t) k].real(), (float) spectrum[(size_t) k].imag() };
            fft->perform (complexIn, complexOut, true);
            const double complexInverseError = largestError (complexOut, expectedSamples, n);

            // Bins reach about 30 and samples about 50: all errors are float rounding.
            EXPECT_LT (realForwardError, 1.0e-4);
            EXPECT_LT (realInverseError, 1.0e-4);
            EXPECT_LT (complexForwardError, 1.0e-4);
            EXPECT_LT (complexInverseError, 1.0e-4);
        }
    }
}

TEST (FftBackEnd, BanksBuiltOnEitherTransformAgree)
{
    // The five built-in banks (spectral recipes and "Drive"'s time-domain frames) and an
    // imported bank of noisy frames, as an import or a state restore builds it.
    std::mt19937 random (11);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    std::vector<float> frames ((size_t) 8 * kFrameSize);
    for (auto& s : frames)
        s = uniform (random);

    struct Built
    {
        std::unique_ptr<BuiltInBanks> builtIns;
        std::unique_ptr<WavetableBank> imported;
    };
    Built built[2];
    for (int t = 0; t < 2; ++t)
    {
        std::optional<fftwSwitch::ScopedHiddenFftw> hidden;
        if (kTransforms[t].hideFftw)
            hidden.emplace();
        const int opened = fftwSwitch::timesOpened(), refused = fftwSwitch::timesRefused();
        built[t] = { std::make_unique<BuiltInBanks>(), makeBankFromFloatFrames (frames.data(), 8, "noise") };
        EXPECT_EQ (fftwSwitch::timesOpened() > opened, ! kTransforms[t].hideFftw) << kTransforms[t].name;
        EXPECT_EQ (fftwSwitch::timesRefused() > refused, kTransforms[t].hideFftw) << kTransforms[t].name;
    }

    // Tables peak near 1 (built-in) or 2 (noise): a few float roundings apart at most.
    for (size_t b = 0; b < (size_t) kBuiltInBankCount; ++b)
    {
        const auto& onFftw = built[0].builtIns->banks[b];
        const auto& onJuce = built[1].builtIns->banks[b];
        EXPECT_LT (largestDifference (onFftw.mipTables, onJuce.mipTables), 2.0e-6f) << onFftw.name;
        EXPECT_LT (largestDifference (onFftw.previews, onJuce.previews), 2.0e-6f) << onFftw.name;
    }
    EXPECT_LT (largestDifference (built[0].imported->mipTables, built[1].imported->mipTables), 4.0e-6f);
}

// An import decodes its frames, then builds its bank, each with a transform object of its own.
// FFTW must stay loaded when they are gone: loading it again and planning afresh costs about
// 8 ms every time, more than a short import's transforms. (Run alone, as ctest runs it, the
// process has not loaded FFTW before.)
TEST (FftBackEnd, FftwStaysLoadedAfterTheLastTransformObjectGoes)
{
    const auto fftwLoaded = []
    {
        void* fftw = dlopen ("libfftw3f.so", RTLD_LAZY | RTLD_NOLOAD);
        if (fftw != nullptr)
            dlclose (fftw);
        return fftw != nullptr;
    };
    const bool loadedBefore = fftwLoaded();
    {
        const auto file = audioFixtures::wavFile ({ audioFixtures::sine (2 * kFrameSize, kFrameSize, 0.5f) });
        juce::WavAudioFormat wav;
        const std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (new juce::MemoryInputStream (file, false), true));
        ASSERT_NE (reader, nullptr);
        const auto decoded = WavetableImporter::decodeAudioToFrames (*reader, "sine", [] { return false; });
        ASSERT_EQ (decoded.error, WavetableImporter::ImportError::ok);
    }
    EXPECT_TRUE (fftwLoaded()) << (loadedBefore ? "loaded before the test began" : "not loaded before the test");
}

// The second run of the engine's tests hides FFTW through the environment; this proves that no
// transform of that run reached it. In the ordinary run there is nothing to prove.
TEST (FftBackEnd, TheEnvironmentHidesFftwFromAWholeRun)
{
    if (std::getenv ("QUILLSCAN_HIDE_FFTW") == nullptr)
        GTEST_SKIP() << "FFTW is hidden only in the run of the engine's tests without it";

    const int opened = fftwSwitch::timesOpened(), refused = fftwSwitch::timesRefused();
    const BankBuilder builder;
    const CycleAnalyser analyser;
    EXPECT_EQ (fftwSwitch::timesOpened(), opened);
    EXPECT_GE (fftwSwitch::timesRefused() - refused, 2);
    EXPECT_EQ (fftwSwitch::availableVersion(), "");
}

// Where FFTW has no threads library (or one older than 3.3.5), its planner cannot be made
// thread-safe: transforms still run on FFTW, under JUCE's lock alone, and the log says so once.
// Only a process that loads FFTW with that library hidden shows it: the run of this test alone
// with QUILLSCAN_HIDE_FFTW_THREADS (tests/CMakeLists.txt).
TEST (FftBackEnd, WithoutItsThreadsLibraryFftwStillTransformsAndTheLogSaysSoOnce)
{
    if (std::getenv ("QUILLSCAN_HIDE_FFTW_THREADS") == nullptr)
        GTEST_SKIP() << "FFTW's threads library is hidden only in the run without it";
    if (fftwSwitch::timesThreadsLibraryRefused() > 0)
        GTEST_SKIP() << "FFTW was loaded before this test: run it alone, as ctest does";

    // Harmonic 3: all of it in the full-band table, none of it in level 9's (harmonics 1 and 2).
    std::vector<float> frame (kFrameSize);
    for (int n = 0; n < kFrameSize; ++n)
        frame[(size_t) n] = (float) (0.5 * std::sin (3.0 * 2.0 * kPi * n / kFrameSize));

    const LogCapture log;
    const int opened = fftwSwitch::timesOpened();
    const auto bank = makeBankFromFloatFrames (frame.data(), 1, "sine");
    const CycleAnalyser analyser;
    const auto again = makeBankFromFloatFrames (frame.data(), 1, "sine");

    EXPECT_GE (fftwSwitch::timesOpened() - opened, 3) << "JUCE did not transform on FFTW";
    EXPECT_EQ (fftwSwitch::timesThreadsLibraryRefused(), 1);
    ASSERT_EQ (log.lines().size(), 1) << log.lines().joinIntoString ("\n");
    EXPECT_TRUE (log.lines()[0].startsWith ("[Transforms] FFTW's planner is not thread-safe")) << log.lines()[0];

    ASSERT_NE (bank, nullptr);
    float fullBandError = 0.0f, level9Peak = 0.0f;
    for (int n = 0; n < kFrameSize; ++n)
    {
        fullBandError = std::max (fullBandError, std::abs (bank->table (0, 0)[n] - frame[(size_t) n]));
        level9Peak = std::max (level9Peak, std::abs (bank->table (9, 0)[n]));
    }
    EXPECT_LT (fullBandError, 1.0e-5f);
    EXPECT_LT (level9Peak, 1.0e-5f);
}

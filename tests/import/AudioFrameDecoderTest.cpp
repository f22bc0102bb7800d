/*
 * Tests the decoder that turns an audio reader into fixed-size frames of 16-bit samples. Most
 * tests build a signal, encode it with the fixtures, decode it through decodeFile and compare the
 * result with expectedFrames, an independent double-precision model of the mixing and clean-up
 * result. ScriptedReader replaces the file where a test needs impossible properties, failing reads
 * or a log of the requests. Together the tests fix the limits on length, channels, gain and sample
 * magnitude, the errors for unusable input, and the points at which cancelling is checked.
 */
#include "import/AudioFrameDecoder.h"
#include "import/AudioFileFixtures.h"
#include "import/ImportLimits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace WavetableImporter;
using audioFixtures::Channels;

namespace
{
const std::function<bool()> neverCancel = [] { return false; };

// The frames the import should give for a mono signal, computed in double precision from the
// closed form of the clean-up: x'[n] = x[n] - mean - c (-1)^n, c = (1/2048) sum x[k] (-1)^k.
std::vector<int> expectedFrames (const std::vector<double>& mono, int numFrames)
{
    std::vector<int> result;
    for (int f = 0; f < numFrames; ++f)
    {
        const double* x = mono.data() + (std::size_t) f * kFrameSize;
        double mean = 0.0, nyquist = 0.0;
        for (int n = 0; n < kFrameSize; ++n)
        {
            mean += x[n];
            // Alternating signs pick out the component that flips at each sample. For a frame of
            // 0.5, -0.5, 0.5, ... the average is 0.5, and subtracting it with the same signs
            // leaves zeros.
            nyquist += (n % 2 == 0 ? x[n] : -x[n]);
        }
        mean /= kFrameSize;
        nyquist /= kFrameSize;

        std::vector<double> cleaned (kFrameSize);
        double peak = 0.0;
        for (int n = 0; n < kFrameSize; ++n)
        {
            cleaned[(std::size_t) n] = x[n] - mean - (n % 2 == 0 ? nyquist : -nyquist);
            peak = std::max (peak, std::abs (cleaned[(std::size_t) n]));
        }
        // The gain brings the peak to 1 but is capped: a peak of 0.5 gets 2, while a peak of 0.01
        // would need 100 and gets kMaxFrameGain. A peak of practically nothing gets 0, which
        // avoids dividing by zero and keeps rounding residue from being amplified.
        const double gain = peak > 1e-12 ? std::min ((double) kMaxFrameGain, 1.0 / peak) : 0.0;
        // The gain times the peak can round to slightly above 1, so the product is clamped before
        // it is scaled to 16 bits.
        for (const double value : cleaned)
            result.push_back ((int) std::lround (std::clamp (gain * value, -1.0, 1.0) * 32767.0));
    }
    return result;
}

// Average of the first `count` channels.
std::vector<double> mixOf (const Channels& channels, std::size_t count)
{
    // The sum is kept in double, so large float samples do not overflow here. count must not
    // exceed the number of channels, and all channels need the first one's length.
    std::vector<double> mono (channels.front().size(), 0.0);
    for (std::size_t c = 0; c < count; ++c)
        for (std::size_t i = 0; i < mono.size(); ++i)
            mono[i] += channels[c][i];
    for (auto& value : mono)
        value /= (double) count;
    return mono;
}

FrameDecodeResult decodeFile (const juce::MemoryBlock& file, const juce::String& name = "test.wav",
                              const std::function<bool()>& shouldCancel = neverCancel)
{
    auto reader = audioFixtures::readerForData (file);
    if (reader == nullptr)
    {
        // A fatal gtest assertion cannot be used in a function that returns a value, so the
        // failure is recorded and a default result goes back to the test.
        ADD_FAILURE() << "no reader";
        return {};
    }
    return decodeAudioToFrames (*reader, name, shouldCancel);
}

void expectFramesNear (const FrameDecodeResult& result, const std::vector<int>& expected)
{
    // These assertions leave just this helper; the calling test carries on. The size is compared
    // first because the loop indexes both vectors with the same i. The tolerance of 1 leaves room
    // for the decoder rounding differently from the double-precision model.
    ASSERT_EQ (result.error, ImportError::ok);
    ASSERT_EQ (result.frames.samples.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_NEAR (result.frames.samples[i], expected[i], 1) << "frame " << i / kFrameSize << " sample " << i % kFrameSize;
}

bool isSilent (const ImportedFrames& frames)
{
    // This is also true for a bank with no samples, so a test must check the frame count
    // separately to know that something was decoded.
    return std::all_of (frames.samples.begin(), frames.samples.end(), [] (int16_t s) { return s == 0; });
}

// A reader of float samples made up on the spot (a sawtooth, shifted per channel), which
// records what it is asked for and can fail.
class ScriptedReader final : public juce::AudioFormatReader
{
public:
    // One entry per call of readSamples, with the position and size that were asked for.
    struct Read
    {
        juce::int64 start;
        int count, channels;
    };

    ScriptedReader (double rate, unsigned int channels, juce::int64 length) : juce::AudioFormatReader (nullptr, "scripted")
    {
        sampleRate = rate;
        numChannels = channels;
        lengthInSamples = length;
        // With these two fields the base class takes the integer buffers as holding 32-bit floats
        // and does not convert them.
        bitsPerSample = 32;
        usesFloatingPointData = true;
    }

    bool readSamples (int* const* destination, int numDestChannels, int offset, juce::int64 start, int count) override
    {
        // The request is logged before the failure check, so failed reads are recorded too.
        reads.push_back ({ start, count, numDestChannels });
        if (failReads)
            return false;
        for (int c = 0; c < numDestChannels; ++c)
            if (destination[c] != nullptr)
                for (int i = 0; i < count; ++i)
                {
                    // The value depends on the absolute position and the channel, so the signal is
                    // the same however the reads are split. Position 1005 of channel 0 gives 5 /
                    // 1000 - 0.5 = -0.495.
                    const float value = (float) ((start + i + 37 * c) % 1000) / 1000.0f - 0.5f;
                    // The destination is typed as int but has to receive the float's bits, so they
                    // are copied; an assignment would convert the value and lose the fraction.
                    std::memcpy (destination[c] + offset + i, &value, sizeof (float));
                }
        return true;
    }

    std::vector<Read> reads;
    bool failReads = false;
};
} // namespace

TEST (AudioFrameDecoder, FrameCountFollowsTheLengthUpToTheCap)
{
    struct Case
    {
        int length;
        ImportError error;
        int frames;
    };
    // One sample short of a frame is an error, and an incomplete last frame is dropped: 6143 is 3
    // x 2048 - 1 and gives 2 frames. Samples past the cap are ignored and do not make the import
    // fail.
    for (const Case c : { Case { 2047, ImportError::tooShort, 0 }, Case { 2048, ImportError::ok, 1 },
                          Case { 6143, ImportError::ok, 2 }, Case { kMaxSourceSamples + 5000, ImportError::ok, kMaxBankFrames } })
    {
        SCOPED_TRACE (c.length);
        // A slow sweep of level and pitch, so that every frame differs.
        std::vector<float> signal ((std::size_t) c.length);
        // The level rises from 0.2 towards 0.9, and the offset of 0.05 gives the mean removal
        // something to do. The quadratic term is evaluated from the left in double; an int n * n
        // would overflow from n = 46341.
        for (int n = 0; n < c.length; ++n)
            signal[(std::size_t) n] = (float) ((0.2 + 0.7 * n / c.length) * std::sin (0.02 * n + 1e-6 * n * n) + 0.05);

        const auto result = decodeFile (audioFixtures::wavFile ({ signal }), "sweep.wav");
        EXPECT_EQ (result.error, c.error);
        EXPECT_EQ (result.frames.numFrames, c.frames);
        if (c.error != ImportError::ok)
        {
            // A failed import leaves neither samples nor a name behind, even though a name was
            // passed in.
            EXPECT_TRUE (result.frames.samples.empty());
            EXPECT_TRUE (result.frames.name.isEmpty());
            continue;
        }
        EXPECT_EQ (result.frames.name, "sweep.wav");
        EXPECT_TRUE (result.frames.isValid());
        expectFramesNear (result, expectedFrames (mixOf ({ signal }, 1), c.frames));
    }
}

TEST (AudioFrameDecoder, MixesAtMostTheFirst64ChannelsAsTheirAverage)
{
    for (const int numChannels : { 2, 5, 70 })
    {
        SCOPED_TRACE (numChannels);
        Channels channels;
        // Each mixed channel has its own period and phase, so leaving one out or counting one
        // twice changes the average.
        for (int c = 0; c < numChannels; ++c)
            channels.push_back (c < kMaxMixChannels ? audioFixtures::sine (3 * kFrameSize, 100.0 + 7 * c, 0.3f, c)
                                                    : audioFixtures::sine (3 * kFrameSize, 37.0, 0.9f));
        // The channels past 64 would change every frame if they were mixed in.
        const auto mixedChannels = (std::size_t) std::min (numChannels, kMaxMixChannels);
        const auto expected = expectedFrames (mixOf (channels, mixedChannels), 3);
        if (numChannels > kMaxMixChannels)
        {
            // Shows that the test can tell the difference: mixing all 70 channels would give other
            // frames than mixing 64.
            ASSERT_NE (expectedFrames (mixOf (channels, (std::size_t) numChannels), 3), expected);
        }

        expectFramesNear (decodeFile (audioFixtures::wavFile (channels)), expected);
    }
}

TEST (AudioFrameDecoder, FramesWithoutShapeBecomeSilent)
{
    const auto length = kFrameSize;
    std::vector<float> alternating ((std::size_t) length), constant ((std::size_t) length, 0.6f),
        zeros ((std::size_t) length, 0.0f);
    for (int n = 0; n < length; ++n)
        alternating[(std::size_t) n] = n % 2 == 0 ? 0.5f : -0.5f;
    const auto wave = audioFixtures::sine (length, 64.0, 0.8f);
    std::vector<float> inverted (wave);
    for (auto& value : inverted)
        value = -value;

    // Four ways to end up with nothing: opposite channels cancel in the average, the alternating
    // signal is all Nyquist part, the constant is all mean, and the zeros were silent from the
    // start.
    for (const auto& channels :
         { Channels { wave, inverted }, Channels { alternating }, Channels { constant }, Channels { zeros } })
    {
        const auto result = decodeFile (audioFixtures::wavFile (channels));
        ASSERT_EQ (result.error, ImportError::ok);
        EXPECT_EQ (result.frames.numFrames, 1);
        EXPECT_TRUE (isSilent (result.frames));
    }
}

TEST (AudioFrameDecoder, QuietFramesRiseBy24DbAtMostAndLoudOnesReachFullScale)
{
    // One cycle per frame: no DC, no Nyquist part, so the clean-up keeps the peak as it is.
    for (const float amplitude : { 0.01f, 0.05f, 2.0f })
    {
        // The sine reaches its peak exactly on a sample, at n = 512, so the measured maximum is
        // the true amplitude. 0.01 and 0.05 stay under the gain cap's reach and peak at about
        // 0.158 and 0.792 of full scale; 2.0 is turned down to 1.
        const auto result = decodeFile (audioFixtures::wavFile ({ audioFixtures::sine (kFrameSize, kFrameSize, amplitude) }));
        ASSERT_EQ (result.error, ImportError::ok);
        const auto peak = *std::max_element (result.frames.samples.begin(), result.frames.samples.end());
        const double expectedPeak = std::min (1.0, (double) amplitude * kMaxFrameGain) * 32767.0;
        EXPECT_NEAR (peak, expectedPeak, 1.0) << amplitude;
    }
    // 0.01 x 15.848932 x 32767
    EXPECT_EQ (std::lround (0.01 * kMaxFrameGain * 32767.0), 5193);
}

TEST (AudioFrameDecoder, StrayNonFiniteSamplesCountAsZero)
{
    const auto wave = audioFixtures::sine (3 * kFrameSize, 128.0, 0.5f);
    Channels channels { wave, wave };
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    channels[0][10] = nan;
    channels[1][500] = inf;
    channels[1][501] = -inf;

    auto cleaned = channels;
    // A bad sample becomes zero but its channel still counts in the divisor: if the other channel
    // holds 0.3 there, the mix is 0.15, not 0.3.
    cleaned[0][10] = cleaned[1][500] = cleaned[1][501] = 0.0f;
    expectFramesNear (decodeFile (audioFixtures::wavFile (channels)), expectedFrames (mixOf (cleaned, 2), 3));
}

TEST (AudioFrameDecoder, FloatsBeyond60DbOverFullScaleAreUnreadable)
{
    // Mixed, the huge values would swamp the audio around them (or overflow): such a file used to
    // import as a silent bank, reported done.
    const auto wave = audioFixtures::sine (3 * kFrameSize, 128.0, 0.5f);
    const auto withSample = [&wave] (int at, float value)
    {
        auto samples = wave;
        samples[(std::size_t) at] = value;
        return samples;
    };
    const auto hot = audioFixtures::sine (3 * kFrameSize, 128.0, 3.98f); // +12 dB
    constexpr float kHuge = 3.0e38f;
    std::vector<float> overflowingSum (wave);
    // Two such channels add up to 6e38, beyond the largest float of about 3.4e38, although each
    // sample is finite. The sign pattern + - - is neither constant nor alternating, so removing
    // the mean and the Nyquist part would not cancel it.
    for (int n = kFrameSize; n < 2 * kFrameSize; ++n)
        overflowingSum[(std::size_t) n] = n % 3 == 0 ? kHuge : -kHuge;

    struct Case
    {
        const char* name;
        Channels channels;
        ImportError expected;
    };
    // The limit itself is still accepted, and -1000.5 shows that the magnitude is what counts.
    // Sample 700 lies in the first frame and sample 5000 in the third, so the check has to cover
    // more than the start. Channel index 64 is the first one outside the mix, and its content does
    // not affect the result.
    const Case cases[] = {
        { "one sample at +60 dB", { withSample (700, kMaxSampleMagnitude) }, ImportError::ok },
        { "one sample just beyond", { withSample (700, -1000.5f) }, ImportError::unreadable },
        { "a frame of sums that overflow", { overflowingSum, overflowingSum }, ImportError::unreadable },
        { "beyond in the second channel only", { wave, withSample (5000, 1.0e36f) }, ImportError::unreadable },
        { "beyond in the 65th channel, which is not mixed",
          [&]
          {
              Channels many (65, wave);
              many[64] = withSample (5000, kHuge);
              return many;
          }(),
          ImportError::ok },
        { "hot: peaks of +12 dB", { hot }, ImportError::ok },
    };
    for (const auto& c : cases)
        EXPECT_EQ (decodeFile (audioFixtures::wavFile (c.channels)).error, c.expected) << c.name;

    // A hot file is scaled as any other: its frames reach full scale.
    const auto result = decodeFile (audioFixtures::wavFile ({ hot }));
    expectFramesNear (result, expectedFrames (mixOf ({ hot }, 1), 3));
    // The gain is 1 / peak here, so the largest sample must land on full scale exactly, without
    // the tolerance used above.
    EXPECT_EQ (*std::max_element (result.frames.samples.begin(), result.frames.samples.end()), 32767);
}

TEST (AudioFrameDecoder, AFrameWithoutAFiniteSampleIsUnreadableWhileSilenceImports)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const auto wave = audioFixtures::sine (3 * kFrameSize, 128.0, 0.5f);
    const std::vector<float> silence ((std::size_t) (3 * kFrameSize), 0.0f), nans ((std::size_t) (3 * kFrameSize), nan);
    std::vector<float> infinities ((std::size_t) (3 * kFrameSize));
    // Adding neighbours of opposite sign would give NaN, so this case differs from one with
    // infinities of a single sign.
    for (std::size_t n = 0; n < infinities.size(); ++n)
        infinities[n] = n % 2 == 0 ? inf : -inf;
    auto middleFrameLost = wave;
    std::fill (middleFrameLost.begin() + kFrameSize, middleFrameLost.begin() + 2 * kFrameSize, nan);

    struct Case
    {
        const char* name;
        Channels channels;
        ImportError expected;
    };
    // A frame is lost when none of its mixed samples is finite, and one lost frame rejects the
    // whole file. A good second channel is enough to save it, and zeros are finite, so silence
    // passes.
    const Case cases[] = {
        { "all NaN", { nans }, ImportError::unreadable },
        { "all infinite", { infinities }, ImportError::unreadable },
        { "one frame of NaN", { middleFrameLost }, ImportError::unreadable },
        { "NaN in one of two channels", { wave, nans }, ImportError::ok },
        { "silence", { silence }, ImportError::ok },
    };
    for (const auto& c : cases)
    {
        const auto result = decodeFile (audioFixtures::wavFile (c.channels));
        EXPECT_EQ (result.error, c.expected) << c.name;
        EXPECT_EQ (result.frames.numFrames, c.expected == ImportError::ok ? 3 : 0) << c.name;
    }

    // The channel of NaN counts as zeros in the average; silence stays silent.
    expectFramesNear (decodeFile (audioFixtures::wavFile ({ wave, nans })), expectedFrames (mixOf ({ wave, silence }, 2), 3));
    EXPECT_TRUE (isSilent (decodeFile (audioFixtures::wavFile ({ silence })).frames));
}

TEST (AudioFrameDecoder, AsksTheCancelCheckBeforeEveryBlockAndFrame)
{
    // 20000 samples: 9 frames (18432 samples) in 3 blocks.
    const auto file = audioFixtures::wavFile ({ audioFixtures::sine (20000, 300.0, 0.5f) });
    int asks = 0;
    // The counter is never negative, so this callback counts the questions without ever
    // cancelling.
    const auto full = decodeFile (file, "x", [&asks] { return ++asks < 0; });
    ASSERT_EQ (full.error, ImportError::ok);
    EXPECT_EQ (full.frames.numFrames, 9);
    // The checks for the blocks come first and those for the frames follow, which is what the
    // positions below rely on. The 1568 samples left over after 9 frames cause no further
    // question.
    EXPECT_EQ (asks, 3 + 9);

    // Cancelled at the first block, at the last block, at the first frame and at the last frame.
    for (const int cancelAt : { 1, 3, 4, 12 })
    {
        asks = 0;
        // The answer is true just once. If the decoder ignored it and asked again, asks would move
        // past cancelAt and the count below would show it.
        const auto result = decodeFile (file, "x", [&asks, cancelAt] { return ++asks == cancelAt; });
        EXPECT_EQ (result.error, ImportError::cancelled) << cancelAt;
        EXPECT_EQ (asks, cancelAt);
        EXPECT_EQ (result.frames.numFrames, 0);
        EXPECT_TRUE (result.frames.samples.empty());
        EXPECT_TRUE (result.frames.name.isEmpty());
    }
}

TEST (AudioFrameDecoder, ReadsAreBoundedHoweverLongTheSource)
{
    // A length of 2^40 does not fit in an int, so it has to be capped while it is still 64 bits
    // wide; narrowed first, it would become 0.
    ScriptedReader reader (48000.0, 100, juce::int64 { 1 } << 40);
    const auto result = decodeAudioToFrames (reader, "endless", neverCancel);
    ASSERT_EQ (result.error, ImportError::ok);
    EXPECT_EQ (result.frames.numFrames, kMaxBankFrames);

    juce::int64 next = 0;
    for (const auto& read : reader.reads)
    {
        // Each read must start where the one before ended, with no gap, overlap or repeat. The
        // total then shows that reading stops at the cap, and the channel count that the 36
        // channels outside the mix are not asked for.
        EXPECT_EQ (read.start, next);
        EXPECT_LE (read.count, kReadBlockSamples);
        EXPECT_EQ (read.channels, kMaxMixChannels);
        next += read.count;
    }
    EXPECT_EQ (next, kMaxSourceSamples);
}

TEST (AudioFrameDecoder, UnusableReadersAreUnreadable)
{
    struct Case
    {
        double rate;
        unsigned int channels;
        juce::int64 length;
        bool failReads;
    };
    // 10000 samples are enough for 4 frames, so the rate, channel and read failures cannot be
    // mistaken for a short file. Lengths of 0 and -5 are below one frame too, yet must be reported
    // as unreadable, not tooShort.
    for (const Case c : { Case { std::numeric_limits<double>::quiet_NaN(), 1, 10000, false },
                          Case { std::numeric_limits<double>::infinity(), 1, 10000, false }, Case { 0.0, 1, 10000, false },
                          Case { -44100.0, 1, 10000, false }, Case { 44100.0, 0, 10000, false }, Case { 44100.0, 1, 0, false },
                          Case { 44100.0, 1, -5, false }, Case { 44100.0, 2, 10000, true } })
    {
        ScriptedReader reader (c.rate, c.channels, c.length);
        reader.failReads = c.failReads;
        const auto result = decodeAudioToFrames (reader, "x", neverCancel);
        EXPECT_EQ (result.error, ImportError::unreadable) << c.rate << " " << c.channels << " " << c.length;
        EXPECT_EQ (result.frames.numFrames, 0);
        EXPECT_TRUE (result.frames.samples.empty());
    }

    // A real file whose data chunk is empty.
    const auto empty = audioFixtures::craftedWav (1, 1, 16, {}).block();
    const auto result = decodeFile (empty);
    EXPECT_EQ (result.error, ImportError::unreadable);
}

TEST (AudioFrameDecoder, ErrorNames)
{
    EXPECT_EQ (importErrorName (ImportError::ok), "");
    EXPECT_EQ (importErrorName (ImportError::unreadable), "unreadable");
    EXPECT_EQ (importErrorName (ImportError::tooShort), "tooShort");
    EXPECT_EQ (importErrorName (ImportError::tooLarge), "tooLarge");
    EXPECT_EQ (importErrorName (ImportError::cancelled), "cancelled");
    // Values outside the enumeration give the same empty name as ok, so an empty name alone does
    // not prove success.
    EXPECT_EQ (importErrorName (static_cast<ImportError> (5)), "");
    EXPECT_EQ (importErrorName (static_cast<ImportError> (-1)), "");
}

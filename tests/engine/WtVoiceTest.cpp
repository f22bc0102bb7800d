// The wavetable voice, driven headless through a hand-filled render context.

#include "engine/BuiltInBanks.h"
#include "engine/EngineTestSupport.h"
#include "engine/TableLookup.h"
#include "engine/WtSynthesiser.h"
#include "support/AllocationCounter.h"
#include "support/SignalAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <vector>

using namespace engineTest;

namespace
{
// Small banks whose sound is known exactly.
struct TestBanks
{
    std::unique_ptr<WavetableBank> sine = bankFromSpectra ({ sineSpectrum() });
    // Same samples as `sine` at another address, so switching to it is a bank change that cannot
    // be heard.
    std::unique_ptr<WavetableBank> sineCopy = bankFromSpectra ({ sineSpectrum() });
    std::unique_ptr<WavetableBank> cosine = bankFromSpectra ({ cosineSpectrum() });
    // Two frames: position 0 plays the sine, position 1 the cosine.
    std::unique_ptr<WavetableBank> sineThenCosine = bankFromSpectra ({ sineSpectrum(), cosineSpectrum() });
    // Harmonic 1 plus harmonic 20 at 0.3: levels 5 and above keep only the fundamental.
    std::unique_ptr<WavetableBank> withHarmonic20 = []
    {
        auto s = sineSpectrum();
        addSine (s, 20, 0.3);
        return bankFromSpectra ({ s });
    }();
};

// Built on first use and shared by the tests, which read the banks without changing them. The
// instance lives until the program ends, so the raw pointers put into render contexts stay valid.
const TestBanks& banks()
{
    static const TestBanks instance;
    return instance;
}

const BuiltInBanks& builtIns()
{
    static const auto set = std::make_unique<BuiltInBanks>();
    return *set;
}

// Equal temperament around note 69 at 440 Hz: note 57, an octave lower, gives 220 Hz and note 60
// about 261.63 Hz.
double noteHz (double note) { return 440.0 * std::pow (2.0, (note - 69.0) / 12.0); }

// Raised-cosine shares after `count` of `length` samples. Fading in runs from 0 to 1 and passes
// 0.5 at the middle, 120 of 240. For equal arguments the two shares add up to 1, so a crossfade
// between equal signals changes nothing.
float fadeInShare (int count, int length) { return (float) (0.5 - 0.5 * std::cos (kPi * count / length)); }
float fadeOutShare (int count, int length) { return (float) (0.5 + 0.5 * std::cos (kPi * count / length)); }

// What a render context says, for the switching tests.
struct Setting
{
    // Null stands for no bank. The context stores this pointer, so the bank has to outlive the
    // rig.
    const WavetableBank* bank;
    bool interpolate = true;
    bool bandLimited = true;
    float position = 0.0f;
    // A choice number, not a count of bits: 0 leaves the samples unquantised and 14 gives three
    // bits, as BitDepthSwitchDoesNotCrossfade shows.
    int bitDepth = 0;
};

void apply (RenderContextRig& rig, const Setting& s)
{
    rig.context.currentBank = s.bank;
    rig.context.interpolate = s.interpolate;
    rig.context.bandLimited = s.bandLimited;
    rig.context.bitDepthChoice = s.bitDepth;
    rig.setPosition (s.position);
}

// A note that plays `setting` from its start.
std::vector<float> steadyNote (const Setting& setting, int note, int samples, int block)
{
    // A new rig starts its note at phase 0 with no earlier fade, so two notes of equal pitch made
    // this way are in phase and can be compared sample by sample.
    VoiceRig rig;
    apply (rig, setting);
    rig.start (note);
    return rig.render (samples, block);
}

// A note that plays `before`, then `after` from sample `switchAt` on.
std::vector<float> switchedNote (const Setting& before, const Setting& after, int note, int switchAt, int samples, int block)
{
    VoiceRig rig;
    apply (rig, before);
    rig.start (note);
    auto out = rig.render (switchAt, block);
    // The note is not restarted, so its phase runs on; the new setting counts from the first
    // sample of the next render call.
    apply (rig, after);
    const auto rest = rig.render (samples - switchAt, block);
    out.insert (out.end(), rest.begin(), rest.end());
    return out;
}

// 440 Hz at 48 kHz moves 18.77 table steps per sample; the log2 of that is 4.23, so level 5 is
// expected. 55 Hz moves 2.35 steps and gives level 2.
int expectedLevel (double hz, double sampleRate)
{
    // ceil(log2(table steps per sample)), limited to the band-limited levels 1..10.
    const double x = hz * 2048.0 / sampleRate;
    return std::clamp ((int) std::ceil (std::log2 (x)), 1, 10);
}
} // namespace

// --- Pitch and level ----------------------------------------------------------------------------

TEST (WtVoice, NoteRendersTheExpectedSineAtHalfLevel)
{
    // "Sine->Saw" frame 0 at velocity 1 and sustain 1: a unit sine times the 0.5 headroom.
    struct Case
    {
        int note;
        double sampleRate;
    };
    // These land on levels 5, 4, 4, 6 and 2, so both the pitch and the sample rate take part in
    // choosing the level.
    for (const Case c :
         { Case { 69, 48000.0 }, Case { 57, 44100.0 }, Case { 60, 48000.0 }, Case { 93, 96000.0 }, Case { 33, 48000.0 } })
    {
        VoiceRig rig (c.sampleRate);
        rig.context.currentBank = &builtIns().banks[0];
        rig.start (c.note);
        // A whole second gives the peak, RMS and frequency estimates enough cycles to settle
        // within their tolerances. A sine with a peak of 0.5 has an RMS of 0.5 / sqrt (2), about
        // 0.3536.
        const auto out = rig.render ((int) c.sampleRate, 512);

        const double hz = noteHz (c.note);
        EXPECT_NEAR (rig.voice.getCurrentHz(), hz, 1e-9 * hz);
        EXPECT_NEAR (audioCheck::peak (out), 0.5f, 2e-3f) << c.note;
        EXPECT_NEAR (audioCheck::rms (out.data(), (int) out.size()), 0.5 / std::sqrt (2.0), 1e-3) << c.note;
        EXPECT_NEAR (audioCheck::frequencyOf (out.data(), (int) out.size(), c.sampleRate), hz, 2e-4 * hz) << c.note;
        EXPECT_EQ (rig.voice.getDisplayLevel(), expectedLevel (hz, c.sampleRate)) << c.note;
        EXPECT_EQ (rig.voice.getDisplayNote(), c.note);
    }
}

// Checks the bend along both ways it can arrive, as an argument of the note start and as a later
// wheel movement. 8192 is the centre and 4096 steps make a semitone, so wheel 0 gives 440 *
// 2^(-2/12), about 392 Hz. The top value 16383 ends one step short of two full semitones.
TEST (WtVoice, PitchWheelBendsTwoSemitonesEachWay)
{
    struct Case
    {
        int wheel;
        double semitones;
    };
    for (const Case c : { Case { 8192, 0.0 }, Case { 0, -2.0 }, Case { 16383, 2.0 * 8191.0 / 8192.0 }, Case { 4096, -1.0 },
                          Case { 12288, 1.0 } })
    {
        // Through the note start ...
        VoiceRig rig;
        rig.context.currentBank = banks().sine.get();
        rig.start (69, 1.0f, c.wheel);
        const double expected = 440.0 * std::pow (2.0, c.semitones / 12.0);
        EXPECT_NEAR (rig.voice.getCurrentHz(), expected, 1e-9 * expected) << c.wheel;
        const auto out = rig.render (48000, 256);
        EXPECT_NEAR (audioCheck::frequencyOf (out.data(), (int) out.size(), 48000.0), expected, 2e-4 * expected) << c.wheel;

        // ... and through the wheel under a held note.
        VoiceRig moved;
        moved.context.currentBank = banks().sine.get();
        moved.start (69);
        moved.voice.pitchWheelMoved (c.wheel);
        EXPECT_NEAR (moved.voice.getCurrentHz(), expected, 1e-9 * expected) << c.wheel;
    }
}

// 12543.9 / 22050 is about 0.569 cycles per sample, which the voice limits to 0.49. The reported
// frequency stays the uncapped pitch of the note, so the two getters part company here.
TEST (WtVoice, PhaseIncrementIsCappedBelowNyquist)
{
    VoiceRig rig (22050.0);
    rig.context.currentBank = banks().sine.get();
    rig.start (127); // 12543.9 Hz, above 0.49 * 22050
    EXPECT_EQ (rig.voice.getPhaseIncrement(), 0.49);
    EXPECT_EQ (rig.voice.getCurrentHz(), noteHz (127));
    const auto out = rig.render (1024);
    EXPECT_NEAR (audioCheck::peak (out), 0.5f, 0.01f); // still a sounding cycle, now read at 0.49
}

TEST (WtVoice, BandLimitHysteresisAtTheQuarterTone)
{
    // At 48 kHz level 5 ends and level 4 begins at 375 Hz (16 table steps per sample). Falling
    // below it stays on level 5 until the pitch times 2^(1/24) is below too (364.32 Hz); rising
    // changes at once.
    struct Step
    {
        double hz;
        int expectedLevel;
    };
    // Falling to 364.5 keeps level 5, since 364.5 * 1.0293 is 375.2 and still above 375; 364.0
    // gives 374.7 and drops to level 4. On the way up 374.9 stays on 4 and 375.5 moves to 5. The
    // same happens an octave lower around 187.5 Hz: 182.5 stays on level 4 (187.8), 182.0 goes to
    // 3 (187.3).
    const Step steps[] = {
        { 392.0, 5 }, { 380.0, 5 }, { 374.0, 5 }, { 366.0, 5 }, { 364.5, 5 }, { 364.0, 4 },
        { 370.0, 4 }, { 374.9, 4 }, { 375.5, 5 }, { 374.5, 5 }, { 360.0, 4 }, { 300.0, 4 },
        { 187.4, 4 }, { 182.5, 4 }, { 182.0, 3 }, { 187.0, 3 }, { 190.0, 4 }, { 349.5, 4 },
    };
    VoiceRig rig;
    rig.context.currentBank = banks().withHarmonic20.get();
    rig.start (67); // 392 Hz

    for (const auto& step : steps)
    {
        // Turns the wanted pitch back into a wheel value: 4096 steps per semitone make 8192 * 6
        // per octave. The low steps lie far outside the real wheel range, about -46200 for 182 Hz,
        // so this relies on the voice bending on linearly without limiting the value. Rounding to
        // a whole step shifts the pitch by less than 0.01 Hz.
        const int wheel = (int) std::lround (8192.0 + 8192.0 * 6.0 * std::log2 (step.hz / noteHz (67)));
        rig.voice.pitchWheelMoved (wheel);
        rig.render (64);
        EXPECT_NEAR (rig.voice.getCurrentHz(), step.hz, 0.05) << step.hz;
        EXPECT_EQ (rig.voice.getDisplayLevel(), step.expectedLevel) << step.hz << " Hz";
    }

    // A new note adopts its level without hysteresis, even below a richer active level.
    rig.voice.pitchWheelMoved (8192);
    rig.render (64);
    ASSERT_EQ (rig.voice.getDisplayLevel(), 5);
    // 370 Hz lies where a held note would stay on level 5, as 370 * 1.0293 is 380.8. Level 4 here
    // shows that the start ignores the level of the note before.
    rig.start (67, 1.0f, (int) std::lround (8192.0 + 8192.0 * 6.0 * std::log2 (370.0 / noteHz (67))));
    rig.render (64);
    EXPECT_EQ (rig.voice.getDisplayLevel(), 4);

    // Band-limiting off plays level 0.
    rig.context.bandLimited = false;
    rig.render (64);
    EXPECT_EQ (rig.voice.getDisplayLevel(), 0);
}

// --- Crossfades -----------------------------------------------------------------------------------

TEST (WtVoice, SwitchingUnderAHeldNoteCrossfadesFromTheFrozenCycle)
{
    const auto& b = banks();
    struct Case
    {
        const char* name;
        Setting before, after;
        int note;
    };
    // Interpolation is switched at position 0.5, where blending two frames and picking one of them
    // sound different. The band limit cases use note 81 because 880 Hz plays level 6, where
    // harmonic 20 is gone, while level 0 still has it.
    const Case cases[] = {
        { "bank sine -> cosine", { b.sine.get() }, { b.cosine.get() }, 57 },
        { "bank -> none", { b.sine.get() }, { nullptr }, 57 },
        { "none -> bank", { nullptr }, { b.cosine.get() }, 57 },
        { "interp on -> off", { b.sineThenCosine.get(), true, true, 0.5f }, { b.sineThenCosine.get(), false, true, 0.5f }, 57 },
        { "interp off -> on", { b.sineThenCosine.get(), false, true, 0.5f }, { b.sineThenCosine.get(), true, true, 0.5f }, 57 },
        { "band limit on -> off", { b.withHarmonic20.get(), true, true }, { b.withHarmonic20.get(), true, false }, 81 },
        { "band limit off -> on", { b.withHarmonic20.get(), true, false }, { b.withHarmonic20.get(), true, true }, 81 },
        { "quantised bank change", { b.sine.get(), true, true, 0.0f, 10 }, { b.cosine.get(), true, true, 0.0f, 10 }, 57 },
    };

    // The switch falls on a block border, 16 * 64. The 240-sample fade then fills three blocks and
    // ends inside the fourth, so its progress has to carry over between render calls.
    constexpr int switchAt = 1024, samples = 4096, block = 64;
    constexpr int fade = 240; // 5 ms at 48 kHz

    for (const auto& c : cases)
    {
        const auto before = steadyNote (c.before, c.note, samples, block);
        const auto after = steadyNote (c.after, c.note, samples, block);
        const auto out = switchedNote (c.before, c.after, c.note, switchAt, samples, block);

        // The switch would be heard as a step without the crossfade.
        float difference = 0.0f;
        // Looks at eight samples only, since the two sounds must differ right where the switch
        // happens for the case to prove anything.
        for (int k = switchAt; k < switchAt + 8; ++k)
            difference = std::max (difference, std::abs (after[(size_t) k] - before[(size_t) k]));
        EXPECT_GT (difference, 0.01f) << c.name;

        for (int k = 0; k < samples; ++k)
        {
            double expected = before[(size_t) k];
            if (k >= switchAt)
            {
                // The old sound goes on as if nothing had changed and stays in phase with the new
                // one, so the two reference notes can be mixed at equal indices. At 120 samples
                // after the switch both count half; from 240 on the new sound is alone.
                const float r = k - switchAt < fade ? fadeInShare (k - switchAt, fade) : 1.0f;
                expected = (1.0 - r) * before[(size_t) k] + r * after[(size_t) k];
            }
            ASSERT_NEAR (out[(size_t) k], expected, 2e-6) << c.name << ", sample " << k;
        }

        // No click: no step beyond the waveforms' own slopes plus what the 5 ms fade adds.
        const float ownSlope =
            std::max (audioCheck::largestStep (before.data(), samples), audioCheck::largestStep (after.data(), samples));
        // 0.5f * 2.0f is the distance between two full-scale waves of opposite sign after the
        // headroom. The raised cosine moves its share by at most pi / 480 per sample, about
        // 0.0065, and the product is what the fade may add to a step.
        EXPECT_LE (audioCheck::largestStep (out.data(), samples), ownSlope + 0.5f * 2.0f * (float) (kPi / (2 * fade))) << c.name;
    }
}

TEST (WtVoice, SwitchingBetweenIdenticalSoundsLeavesTheOutputUnchanged)
{
    const auto& b = banks();
    struct Case
    {
        const char* name;
        Setting before, after;
    };
    // Each pair differs in its settings but not in what is heard: equal tables, a single frame
    // with nothing to blend, a sine without harmonics to remove, and a position exactly on a
    // frame. A crossfade that lost the phase or whose shares did not add up to 1 would show up as
    // a deviation.
    const Case cases[] = {
        { "bank -> identical copy", { b.sine.get() }, { b.sineCopy.get() } },
        { "interp on -> off, one frame", { b.sine.get(), true }, { b.sine.get(), false } },
        { "band limit on -> off, pure sine", { b.sine.get(), true, true }, { b.sine.get(), true, false } },
        { "interp off -> on at a frame",
          { b.sineThenCosine.get(), false, true, 1.0f },
          { b.sineThenCosine.get(), true, true, 1.0f } },
    };
    for (const auto& c : cases)
    {
        const auto before = steadyNote (c.before, 57, 4096, 64);
        const auto out = switchedNote (c.before, c.after, 57, 1024, 4096, 64);
        for (size_t k = 0; k < out.size(); ++k)
            ASSERT_NEAR (out[k], before[k], 1e-6) << c.name << ", sample " << k;
    }
}

TEST (WtVoice, ChangeDuringACrossfadeFreezesTheCurrentMix)
{
    const auto& b = banks();
    const Setting sine { b.sine.get() }, cosine { b.cosine.get() };
    // The second change comes 96 samples into the 240-sample fade. Both switch points are
    // multiples of the block length 32, so a render call starts exactly at each.
    constexpr int first = 1024, second = 1024 + 96, fade = 240, samples = 4096, block = 32;

    const auto s = steadyNote (sine, 57, samples, block);
    const auto c = steadyNote (cosine, 57, samples, block);

    VoiceRig rig;
    apply (rig, sine);
    rig.start (57);
    auto out = rig.render (first, block);
    apply (rig, cosine);
    auto part = rig.render (second - first, block);
    out.insert (out.end(), part.begin(), part.end());
    apply (rig, sine);
    part = rig.render (samples - second, block);
    out.insert (out.end(), part.begin(), part.end());

    // At 96 of 240 the share is 0.5 - 0.5 * cos (0.4 * pi), about 0.345. The frozen mix is thus
    // 34.5 % cosine and 65.5 % sine, and a full new fade starts from it; the first one is not run
    // backwards.
    const float frozenShare = fadeInShare (second - first, fade); // share of the cosine in the frozen mix
    for (int k = 0; k < samples; ++k)
    {
        double expected = s[(size_t) k];
        if (k >= first && k < second)
        {
            const float r = fadeInShare (k - first, fade);
            expected = (1.0 - r) * s[(size_t) k] + r * c[(size_t) k];
        }
        else if (k >= second)
        {
            // The weights are frozen, the waves are not: both parts still move on with the phase.
            const double frozen = frozenShare * c[(size_t) k] + (1.0 - frozenShare) * s[(size_t) k];
            const float r = k - second < fade ? fadeInShare (k - second, fade) : 1.0f;
            expected = (1.0 - r) * frozen + r * s[(size_t) k];
        }
        ASSERT_NEAR (out[(size_t) k], expected, 2e-6) << "sample " << k;
    }
    // A sine of peak 0.5 at 220 Hz moves by at most 0.0144 per sample. The limit leaves room for
    // the fade's own slope but not for a jump at either change.
    EXPECT_LT (audioCheck::largestStep (out.data(), samples), 0.03f);
}

TEST (WtVoice, BitDepthSwitchDoesNotCrossfade)
{
    const Setting full { banks().sine.get() }, threeBits { banks().sine.get(), true, true, 0.0f, 14 };
    const auto quantised = steadyNote (threeBits, 57, 4096, 64);
    const auto out = switchedNote (full, threeBits, 57, 1024, 4096, 64);
    // Equality must hold from the very first sample after the switch, as a fade would leave the
    // early ones between the two sounds. Samples before 1024 are skipped because they are still
    // unquantised.
    for (size_t k = 1024; k < out.size(); ++k)
        ASSERT_EQ (out[k], quantised[k]) << k;

    // Three bits: eight output values, the odd multiples of 1/8, times the 0.5 headroom.
    std::set<float> values (quantised.begin(), quantised.end());
    EXPECT_EQ (values, (std::set<float> { -0.4375f, -0.3125f, -0.1875f, -0.0625f, 0.0625f, 0.1875f, 0.3125f, 0.4375f }));

    const Setting unchanged { banks().sine.get(), true, true, 0.0f, 0 };
    const auto plain = steadyNote (unchanged, 57, 4096, 64);
    // Compares the voice with the table lookup itself. At 48 kHz note 57 moves 9.39 table steps
    // per sample and so plays level 4, and sample k sits at the fractional part of k * 220 /
    // 48000. The factor 0.5 is the headroom.
    for (size_t k = 0; k < 64; ++k)
        EXPECT_NEAR (plain[k],
                     0.5f * readBankSample (*banks().sine, 4, std::fmod ((double) k * noteHz (57) / 48000.0, 1.0), true, 0.0f, 0),
                     1e-7)
            << k;
}

// --- Frames -----------------------------------------------------------------------------------------

TEST (WtVoice, PositionOneWithInterpolationPlaysTheLastFrame)
{
    // Position 1 lands exactly on the last frame. The exact comparison with a bank holding just
    // that frame demands that the sine frame before it adds nothing.
    const auto cosine = steadyNote ({ banks().cosine.get() }, 57, 2048, 64);
    const auto last = steadyNote ({ banks().sineThenCosine.get(), true, true, 1.0f }, 57, 2048, 64);
    for (size_t k = 0; k < last.size(); ++k)
        ASSERT_EQ (last[k], cosine[k]) << k;
}

// With interpolation off the voice keeps its frame until the phase wraps. A cycle of 220 Hz lasts
// 218.18 samples, so the move at 300 falls into the second cycle and frame 1 is first heard at
// sample 437, after the wrap that ends this cycle.
TEST (WtVoice, WithoutInterpolationAFrameChangeWaitsForTheNextCycle)
{
    const auto sine = steadyNote ({ banks().sine.get() }, 57, 2048, 64);
    const auto cosine = steadyNote ({ banks().cosine.get() }, 57, 2048, 64);

    VoiceRig rig;
    rig.context.currentBank = banks().sineThenCosine.get();
    rig.context.interpolate = false;
    constexpr int moveAt = 300; // in the middle of the second cycle
    std::fill (rig.positions.begin() + moveAt, rig.positions.end(), 1.0f);
    rig.start (57);
    rig.buffer.clear();
    rig.voice.renderNextBlock (rig.buffer, 0, 2048); // one call: the context arrays are read per sample
    const float* out = rig.buffer.getReadPointer (0);

    // The first wrap of the phase at or after sample 300: from the next sample on, frame 1 plays.
    const double increment = noteHz (57) / 48000.0;
    double phase = 0.0;
    int changeAt = -1;
    for (int k = 0; changeAt < 0; ++k)
    {
        // Sample k is output before the phase moves on, so a wrap found in round k takes effect at
        // sample k + 1.
        phase += increment;
        if (phase >= 1.0)
        {
            phase -= 1.0;
            if (k >= moveAt)
                changeAt = k + 1;
        }
    }
    // Makes sure that the move and the change lie well apart; otherwise a voice that changed its
    // frame at once could pass for one that waits.
    ASSERT_GT (changeAt, moveAt + 50);
    // The match is exact on both sides of the change, so there is no crossfade here, unlike at a
    // bank switch.
    for (int k = 0; k < 2048; ++k)
        ASSERT_EQ (out[k], k < changeAt ? sine[(size_t) k] : cosine[(size_t) k]) << k << ", change at " << changeAt;
    EXPECT_EQ (rig.voice.getDisplayFrame(), 1);
}

TEST (WtVoice, ContextArraysAreReadAtTheStartSamplePlusTheIndex)
{
    // The same note rendered in one call and in sub-blocks at offsets (as the framework's
    // synthesiser splits a block at MIDI events) must give the same samples.
    const auto renderWithSplits = [] (std::vector<int> splits)
    {
        VoiceRig rig;
        rig.context.currentBank = &builtIns().banks[1];
        // The position ramp and the LFO differ from sample to sample, so reading them at a wrong
        // offset changes the sound. Constant arrays would hide such an error.
        for (size_t k = 0; k < rig.positions.size(); ++k)
        {
            rig.positions[k] = (float) (k % 1000) / 1000.0f;
            rig.lfoValues[k] = (float) std::sin ((double) k / 50.0);
            rig.lfoDepths[k] = 0.4f;
            rig.envAmounts[k] = -0.2f;
        }
        rig.start (52);
        rig.buffer.clear();
        // The list holds ascending end positions. 3000 closes the last piece, so an empty list
        // becomes a single call.
        splits.push_back (3000);
        int start = 0;
        for (int end : splits)
        {
            rig.voice.renderNextBlock (rig.buffer, start, end - start);
            start = end;
        }
        const float* out = rig.buffer.getReadPointer (0);
        return std::vector<float> (out, out + 3000);
    };

    const auto whole = renderWithSplits ({});
    // Silent renders would compare equal as well, so the reference has to be loud first.
    EXPECT_GT (audioCheck::peak (whole), 0.3f);
    // One-sample pieces occur at the start, in the middle (100 to 101) and at the end (2999 to
    // 3000).
    for (const auto& splits : { std::vector<int> { 1 }, std::vector<int> { 100, 101, 777 }, std::vector<int> { 1500, 2999 } })
    {
        const auto split = renderWithSplits (splits);
        for (size_t k = 0; k < whole.size(); ++k)
            ASSERT_EQ (split[k], whole[k]) << "sample " << k << " with " << splits.size() << " splits";
    }
}

TEST (WtVoice, NonFiniteContextValuesReadAsPositionZero)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    const auto sine = steadyNote ({ banks().sine.get() }, 57, 2048, 64);

    struct Case
    {
        const char* name;
        float position, lfoValue, lfoDepth, envAmount;
    };
    // Infinity times a depth of 0 is NaN, so even an LFO without depth can spoil the position. The
    // expected result is the same for each row: the plain sine of frame 0.
    const Case cases[] = {
        { "NaN position", nan, 0.0f, 0.0f, 0.0f },
        { "NaN LFO", 0.0f, nan, 0.5f, 0.0f },
        { "infinite LFO times zero depth", 0.0f, inf, 0.0f, 0.0f },
        { "NaN envelope amount", 0.0f, 0.0f, 0.0f, nan },
        { "minus infinity position", -inf, 0.0f, 0.0f, 0.0f },
    };
    for (bool interpolate : { true, false })
        for (const auto& c : cases)
        {
            VoiceRig rig;
            rig.context.currentBank = banks().sineThenCosine.get();
            rig.context.interpolate = interpolate;
            std::fill (rig.positions.begin(), rig.positions.end(), c.position);
            std::fill (rig.lfoValues.begin(), rig.lfoValues.end(), c.lfoValue);
            std::fill (rig.lfoDepths.begin(), rig.lfoDepths.end(), c.lfoDepth);
            std::fill (rig.envAmounts.begin(), rig.envAmounts.end(), c.envAmount);
            rig.start (57);
            const auto out = rig.render (2048);
            // NaN is unequal to everything, itself included, so a NaN that reaches the output
            // fails this comparison too.
            for (size_t k = 0; k < out.size(); ++k)
                ASSERT_EQ (out[k], sine[k]) << c.name << (interpolate ? ", interpolated" : "") << ", sample " << k;
            EXPECT_EQ (rig.voice.getDisplayPosition(), 0.0f) << c.name;
        }
}

// --- Note ends ----------------------------------------------------------------------------------

TEST (WtVoice, HardStopFadesOverTwoMillisecondsFromTheLastOutput)
{
    struct Case
    {
        double sampleRate;
        int fadeLength;
    };
    // The lengths are 2 ms in whole samples: 88.2 becomes 88 at 44.1 kHz and 44.1 becomes 44 at
    // 22.05 kHz.
    for (const Case c : { Case { 44100.0, 88 }, Case { 48000.0, 96 }, Case { 96000.0, 192 }, Case { 22050.0, 44 } })
    {
        VoiceRig rig (c.sampleRate);
        rig.context.currentBank = banks().sine.get();
        rig.start (57);
        auto out = rig.render (1001, 7);
        // Goes on sample by sample to a point with a clear level, since a fade from near zero
        // could not be told from silence.
        while (std::abs (out.back()) < 0.2f)
            out.push_back (rig.renderBlock (1)[0]);
        const float last = out.back();

        rig.voice.stopNote (0.0f, false);
        // The note counts as ended at once, although its fade still has to be rendered. isSounding
        // speaks for the note, not for the fade left behind.
        EXPECT_FALSE (rig.voice.isSounding());

        // Small blocks that do not divide the fade: it must continue across every boundary.
        const auto fade = rig.render (c.fadeLength + 50, 7);
        for (int j = 0; j < (int) fade.size(); ++j)
        {
            // The oscillator adds nothing after the stop. What follows is the last output scaled
            // down, still at full share for j = 0 and exactly zero once the fade is over.
            const float expected = j < c.fadeLength ? fadeOutShare (j, c.fadeLength) * last : 0.0f;
            ASSERT_FLOAT_EQ (fade[(size_t) j], expected) << c.sampleRate << " Hz, fade sample " << j;
        }
    }
}

TEST (WtVoice, HardStopDuringAFadeRestartsFromTheSumOfFadeAndOutput)
{
    // A steal: the old note's fade runs under the new note, and a second stop fades out both.
    const auto fresh = steadyNote ({ banks().sine.get() }, 64, 256, 64);

    VoiceRig rig;
    rig.context.currentBank = banks().sine.get();
    rig.start (57);
    auto out = rig.render (1000, 8);
    while (std::abs (out.back()) < 0.2f)
        out.push_back (rig.renderBlock (1)[0]);
    const float first = out.back();

    rig.voice.stopNote (0.0f, false);
    rig.start (64);
    const auto under = rig.render (30, 8);
    for (int j = 0; j < 30; ++j)
        ASSERT_NEAR (under[(size_t) j], fadeOutShare (j, 96) * first + fresh[(size_t) j], 1e-6) << j;

    rig.voice.stopNote (0.0f, false);
    // 30 samples of the first fade are used up, so its next share is the one for count 30, 0.5 +
    // 0.5 * cos (30 * pi / 96), about 0.778. The second fade starts from that remainder plus the
    // new note's last output, fresh[29], and runs its full 96 samples.
    const float level = fresh[29] + fadeOutShare (30, 96) * first;
    const auto fade = rig.render (120, 8);
    for (int j = 0; j < 120; ++j)
        ASSERT_NEAR (fade[(size_t) j], j < 96 ? fadeOutShare (j, 96) * level : 0.0f, 1e-6) << j;
}

TEST (WtVoice, HardStopOfAnIdleVoiceAddsNothing)
{
    VoiceRig rig;
    rig.context.currentBank = banks().sine.get();
    rig.voice.stopNote (0.0f, false);
    EXPECT_EQ (audioCheck::peak (rig.render (256)), 0.0f);

    // Also after a release has run out.
    rig.start (60);
    rig.render (500);
    rig.voice.stopNote (0.0f, true);
    rig.render (4000);
    ASSERT_FALSE (rig.voice.isSounding());
    // The finished note's last output must not be picked up as the start of a new fade.
    rig.voice.stopNote (0.0f, false);
    EXPECT_EQ (audioCheck::peak (rig.render (256)), 0.0f);
}

namespace
{
// One voice in a synthesiser, so that the framework's note bookkeeping is real.
struct SingleVoiceSynth : RenderContextRig
{
    explicit SingleVoiceSynth (juce::ADSR::Parameters amp = kInstantEnvelope)
    {
        synth.setCurrentPlaybackSampleRate (48000.0);
        voice = static_cast<WtVoice*> (synth.addVoice (new WtVoice (&context)));
        synth.addSound (new WtSound());
        voice->prepare (48000.0, amp, kInstantEnvelope);
    }

    // Renders until the voice is free or `limit` samples have passed; returns the samples rendered
    // and the index of the last non-zero one.
    std::pair<int, int> renderUntilFree (int limit, int block = 64)
    {
        // lastNonZero stays -1 when the whole run is silent. `done` grows by whole blocks and can
        // therefore pass the true end of the note by part of a block. `block` must not exceed the
        // 4096 samples of the buffer.
        int done = 0, lastNonZero = -1;
        while (done < limit && voice->isVoiceActive())
        {
            buffer.clear();
            // Goes to the voice directly, so the synthesiser's block splitting plays no part in
            // the counts.
            voice->renderNextBlock (buffer, 0, block);
            for (int i = 0; i < block; ++i)
                if (buffer.getSample (0, i) != 0.0f)
                    lastNonZero = done + i;
            done += block;
        }
        return { done, lastNonZero };
    }

    WtSynthesiser synth;
    // Owned by `synth`, which deletes it; it stays valid for the life of the rig.
    WtVoice* voice = nullptr;
    juce::AudioBuffer<float> buffer { 1, 4096 };
};
} // namespace

TEST (WtVoice, ReleaseFreesTheVoice)
{
    struct Case
    {
        float releaseSeconds;
        int releaseSamples;
    };
    // 0.05 s at 48 kHz is 2400 samples. With a release of 0 there is no tail to render, so the
    // note-off itself has to free the voice.
    for (const Case c : { Case { 0.05f, 2400 }, Case { 0.01f, 480 }, Case { 0.0f, 0 } })
    {
        SingleVoiceSynth rig ({ 0.0f, 0.0f, 1.0f, c.releaseSeconds });
        rig.context.currentBank = banks().sine.get();
        rig.synth.noteOn (1, 60, 1.0f);
        ASSERT_EQ (rig.voice->getCurrentlyPlayingNote(), 60);
        // Lets the held note sound for 512 samples. The limit ends this run, as the voice does not
        // become free while its key is down.
        rig.renderUntilFree (512);

        rig.synth.noteOff (1, 60, 0.0f, true);
        if (c.releaseSamples == 0)
        {
            EXPECT_EQ (rig.voice->getCurrentlyPlayingNote(), -1) << "no tail: free at once";
            EXPECT_FALSE (rig.voice->isSounding());
            continue;
        }
        EXPECT_TRUE (rig.voice->isReleased());
        EXPECT_TRUE (rig.voice->isPlayingButReleased());

        const auto [rendered, lastNonZero] = rig.renderUntilFree (c.releaseSamples * 4);
        EXPECT_EQ (rig.voice->getCurrentlyPlayingNote(), -1);
        EXPECT_FALSE (rig.voice->isVoiceActive());
        EXPECT_FALSE (rig.voice->isSounding());
        EXPECT_FALSE (rig.voice->isReleased());
        // The sound may end up to 3 samples away from the nominal length. The voice is seen to be
        // free only at the end of a block, which accounts for the extra 64 below.
        EXPECT_NEAR (lastNonZero, c.releaseSamples, 3);
        EXPECT_LE (rendered, c.releaseSamples + 64);
    }
}

TEST (WtVoice, VoiceWithoutABankIsSilentAndEndsByItsRelease)
{
    // The envelope has to run on although nothing is heard; otherwise a voice without a bank would
    // stay taken after its note-off and be lost to later notes.
    SingleVoiceSynth rig;
    rig.context.currentBank = nullptr;
    rig.synth.noteOn (1, 69, 1.0f);

    rig.buffer.clear();
    rig.voice->renderNextBlock (rig.buffer, 0, 4096);
    EXPECT_EQ (audioCheck::peak (rig.buffer.getReadPointer (0), 4096), 0.0f);
    EXPECT_TRUE (rig.voice->isSounding());
    EXPECT_EQ (rig.voice->getDisplayFrame(), 0);
    EXPECT_EQ (rig.voice->getDisplayLevel(), 5); // the level still follows the pitch

    // An empty bank is the same.
    WavetableBank empty;
    rig.context.currentBank = &empty;
    // The buffer is not cleared first: it still holds the zeros of the call before, and the voice
    // must leave them as they are.
    rig.voice->renderNextBlock (rig.buffer, 0, 64);
    EXPECT_EQ (audioCheck::peak (rig.buffer.getReadPointer (0), 4096), 0.0f);

    rig.synth.noteOff (1, 69, 0.0f, true);
    // 2048 samples are less than the release, so the note is still assigned. renderUntilFree then
    // covers the remainder.
    rig.voice->renderNextBlock (rig.buffer, 0, 2048);
    EXPECT_EQ (rig.voice->getCurrentlyPlayingNote(), 69) << "still in its 2400-sample release";
    rig.renderUntilFree (4096);
    EXPECT_EQ (rig.voice->getCurrentlyPlayingNote(), -1);
    EXPECT_FALSE (rig.voice->isSounding());
}

TEST (WtVoice, VelocityGain)
{
    struct Case
    {
        float velocity, gain;
    };
    // The gain is the square of the velocity limited to 0..1, so 0.5 gives 0.25 and a peak of
    // 0.125. The limit has to come before the square, or -1 would turn into full level. NaN counts
    // as 0, while infinity ends at 1.
    for (const Case c : { Case { std::numeric_limits<float>::quiet_NaN(), 0.0f }, Case { -1.0f, 0.0f }, Case { 0.0f, 0.0f },
                          Case { 0.5f, 0.25f }, Case { 1.0f, 1.0f }, Case { 2.0f, 1.0f },
                          Case { std::numeric_limits<float>::infinity(), 1.0f } })
    {
        VoiceRig rig;
        rig.context.currentBank = banks().sine.get();
        rig.start (69, c.velocity);
        EXPECT_EQ (rig.voice.getGain(), c.gain) << c.velocity;
        const auto out = rig.render (4800);
        if (c.gain == 0.0f)
            EXPECT_EQ (audioCheck::peak (out), 0.0f) << c.velocity;
        else
            EXPECT_NEAR (audioCheck::peak (out), 0.5f * c.gain, 2e-3f) << c.velocity;
    }
}

// --- Envelope parameters ----------------------------------------------------------------------------

TEST (WtVoice, WantedEnvelopeAppliedAtNoteOnGovernsTheFirstStage)
{
    // The wanted parameters are set while the voice is releasing, so they are still pending at the
    // next note start. That start applies them after the envelope's note-on: the note-on picks
    // the stage with the old rates, but juce::ADSR::setParameters recalculates the rates at once,
    // so the stage then runs at the new rates.
    struct Case
    {
        float preparedAttack, wantedAttack;
        int samplesToFullLevel; // index + 1 of the first sample at level 1
    };
    const Case cases[] = {
        { 0.1f, 0.005f, 240 },  // the new, short attack: 0.005 s at 48 kHz
        { 0.005f, 0.1f, 4800 }, // the new, long attack
        { 0.0f, 0.005f, 1 },    // no attack when the note started: sustain at once
        { 0.1f, 0.0f, 1 },      // the attack stage is left at once, towards the sustain level
    };
    for (const auto& c : cases)
    {
        VoiceRig rig (48000.0, { c.preparedAttack, 0.1f, 1.0f, 0.01f }, kInstantEnvelope);
        rig.context.currentBank = banks().sine.get();
        rig.start (60);
        rig.render (256);
        rig.voice.stopNote (0.0f, true);
        rig.voice.setWantedEnvelopeParameters ({ c.wantedAttack, 0.1f, 1.0f, 0.01f }, kInstantEnvelope);
        rig.render (4096);
        // The release of 0.01 s takes 480 of the 4096 samples, so the second start meets a
        // finished voice with the wanted values still waiting.
        ASSERT_FALSE (rig.voice.isSounding());

        rig.start (60);
        int reached = -1;
        // Goes one sample at a time so that the first one at full level can be told exactly. If it
        // does not come within 10000 samples, `reached` stays -1 and the check below fails.
        for (int k = 0; k < 10000 && reached < 0; ++k)
        {
            rig.renderBlock (1);
            if (rig.voice.getLastAmpEnv() >= 1.0f)
                reached = k + 1;
        }
        // Integer division makes the tolerance 1 sample for 240 and 5 for 4800, as rounding in the
        // envelope adds up over a longer attack.
        EXPECT_NEAR (reached, c.samplesToFullLevel, 1 + c.samplesToFullLevel / 1000)
            << "prepared attack " << c.preparedAttack << ", wanted " << c.wantedAttack;
    }
}

TEST (WtVoice, ReleasedVoiceKeepsItsReleaseParameters)
{
    struct Case
    {
        const char* name;
        float wantedRelease;
        bool beforeNoteOff;
        int expectedReleaseSamples;
    };
    // The prepared release of 0.1 s is 4800 samples, and a release already running keeps that
    // length whatever is wanted meanwhile. Values set while the key is still down are in force by
    // the note-off, so 0.01 s then gives 480.
    const Case cases[] = {
        { "longer release wanted during the release", 1.0f, false, 4800 },
        { "shorter release wanted during the release", 0.01f, false, 4800 },
        { "shorter release wanted before the note-off", 0.01f, true, 480 },
    };
    for (const auto& c : cases)
    {
        VoiceRig rig (48000.0, { 0.0f, 0.0f, 1.0f, 0.1f }, kInstantEnvelope);
        rig.context.currentBank = banks().sine.get();
        rig.start (60);
        rig.render (480);
        const juce::ADSR::Parameters wanted { 0.0f, 0.0f, 1.0f, c.wantedRelease };
        if (c.beforeNoteOff)
            rig.voice.setWantedEnvelopeParameters (wanted, kInstantEnvelope);
        rig.voice.stopNote (0.0f, true);
        if (! c.beforeNoteOff)
            rig.voice.setWantedEnvelopeParameters (wanted, kInstantEnvelope);

        int released = 0;
        // The length is counted in blocks of 16, hence the tolerance of 16. The limit lies above
        // the 48000 samples of a 1 s release, so adopting that one would show its real length, and
        // a voice that did not stop could not hang the loop.
        while (rig.voice.isSounding() && released < 100000)
        {
            rig.renderBlock (16);
            released += 16;
        }
        EXPECT_NEAR (released, c.expectedReleaseSamples, 16) << c.name;
    }
}

// --- Real-time safety -----------------------------------------------------------------------------

TEST (WtVoice, RenderingAllocatesNothing)
{
    VoiceRig rig;
    // The first call of builtIns() may have to build the banks, so it must come before the counter
    // starts.
    rig.context.currentBank = &builtIns().banks[2];
    rig.setPosition (0.4f);
    for (size_t k = 0; k < rig.lfoValues.size(); ++k)
    {
        rig.lfoValues[k] = (float) std::sin (kTwoPi * (double) k / 9000.0);
        rig.lfoDepths[k] = 0.6f;
        rig.envAmounts[k] = 0.3f;
    }

    // Counting begins before the note-on, so that starting a note is held to the same rule as
    // rendering it.
    ScopedAllocationCounter counter;
    rig.start (57, 0.8f);
    for (int block = 0; block < 200; ++block)
    {
        if (block == 20)
            rig.context.currentBank = &builtIns().banks[4]; // crossfade
        // Blocks 20 and 21 have 37 and 64 samples, 101 together, so the 240-sample crossfade begun
        // at block 20 is still running.
        if (block == 22)
            rig.context.interpolate = false; // a change during the crossfade
        if (block == 40)
            rig.context.bitDepthChoice = 9;
        if (block == 50)
            rig.voice.pitchWheelMoved (200); // level change: crossfade
        if (block == 60)
            rig.context.bandLimited = false;
        if (block == 80)
        {
            rig.voice.stopNote (0.0f, false); // hard stop: fade-out
            rig.start (72, 0.5f);             // and a new note under it
        }
        if (block == 120)
            rig.voice.stopNote (0.0f, true);
        if (block == 150)
            rig.context.currentBank = nullptr;
        // Started while there is no bank, so a silent note is measured from its start to the hard
        // stop after the loop.
        if (block == 160)
            rig.start (40, 1.0f);
        // Mixing 64 and 37 samples lets the fades end inside blocks as well as run across their
        // borders.
        rig.renderBlock (block % 3 == 0 ? 64 : 37);
    }
    rig.voice.stopNote (0.0f, false);
    rig.renderBlock (256);

    EXPECT_EQ (counter.allocations(), 0u);
    EXPECT_EQ (counter.deallocations(), 0u);
}

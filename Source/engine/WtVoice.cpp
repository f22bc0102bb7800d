/*
 * Renders one note by reading bank tables at a running phase and adding the result to channel 0.
 * startNote or triggerMonoNote sets up gain, phase and envelopes; renderNextBlock then compares
 * bank, level and switches with those of the last block, freezes the old sound if one of them
 * changed, and runs the sample loop. The amplitude envelope decides how long the note lives: once
 * it is idle, endNote frees the voice. A hard stop leaves its fade in the declick fields, which
 * later render calls play even when the voice is free or restarted.
 */
#include "engine/WtVoice.h"

#include "engine/NoteOnCounter.h"
#include "engine/TableLookup.h"
#include "engine/WtSound.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr double kFallbackSampleRate = 44100.0;
constexpr double kQuarterToneUp = 1.029302236643492; // 2^(1/24)
constexpr double kPitchBendSemitones = 2.0;
constexpr float kVoiceHeadroom = 0.5f; // 6 dB for every voice

// Rising half cosine 0 -> 1 over `length` steps; the fade-out uses its mirror image.
float fadeIn (int count, int length) { return static_cast<float> (0.5 - 0.5 * std::cos (kPi * count / length)); }
float fadeOut (int count, int length) { return static_cast<float> (0.5 + 0.5 * std::cos (kPi * count / length)); }

// At least 1, because the fades divide by the length. At 48000 Hz, 5 ms gives 240 samples.
int samplesFor (double sampleRate, double seconds) { return std::max (1, static_cast<int> (std::lround (sampleRate * seconds))); }

// A NaN fails the comparison and becomes 0; otherwise it would stay in the position filter, which
// feeds on its own last value.
float clampUnitPosition (float value) { return value >= 0.0f ? std::min (value, 1.0f) : 0.0f; }
} // namespace

void WtVoice::prepare (double newSampleRate, const juce::ADSR::Parameters& ampParameters,
                       const juce::ADSR::Parameters& modParameters)
{
    sampleRate = (std::isfinite (newSampleRate) && newSampleRate > 0.0) ? newSampleRate : kFallbackSampleRate;
    setCurrentPlaybackSampleRate (sampleRate);

    ampEnv.setSampleRate (sampleRate);
    ampEnv.setParameters (ampParameters);
    ampEnvParams = appliedAmpEnvParams = ampParameters;
    ampEnv.reset();
    modEnv.setSampleRate (sampleRate);
    modEnv.setParameters (modParameters);
    modEnvParams = appliedModEnvParams = modParameters;
    modEnv.reset();
    released = false;

    // A one-pole with a 2 ms time constant.
    positionSmoothing = static_cast<float> (1.0 - std::exp (-1.0 / (sampleRate * 0.002)));
    filteredPosition = lastPosition = lastModEnv = lastAmpEnv = 0.0f;
    phase = 0.0;
    primePosition = firstBlock = refreshFrame = true;

    crossfadeSetting = crossfadeLength = samplesFor (sampleRate, 0.005);
    crossfading = false;
    crossfadeCount = 0;
    oldCycle = 0;
    for (auto& buffer : cycleBuffers)
        std::fill (std::begin (buffer), std::end (buffer), 0.0f);
    cycleSilent[0] = cycleSilent[1] = true;

    declickLength = samplesFor (sampleRate, 0.002);
    declickRemaining = declickCount = 0;
    declickLevel = lastOutput = 0.0f;

    gainRampLength = samplesFor (sampleRate, 0.003);
    gainStep = 0.0f;
    gainRampRemaining = 0;

    updatePitch();
    clearCurrentNote();
}

bool WtVoice::canPlaySound (juce::SynthesiserSound* sound) { return dynamic_cast<WtSound*> (sound) != nullptr; }

void WtVoice::startNote (int midiNote, float velocity, juce::SynthesiserSound*, int pitchWheelPosition)
{
    // Read before noteOn makes the envelope active: a voice still sounding must glide to its new
    // gain, a silent one can jump.
    const bool wasSounding = ampEnv.isActive();

    displayNote = midiNote;
    pitchWheel = pitchWheelPosition;
    // Note 69 is 440 Hz and 12 notes double it, so 81 gives 880 Hz.
    noteHz = 440.0 * std::pow (2.0, (midiNote - 69) / 12.0);
    updatePitch();

    const float v = std::isnan (velocity) ? 0.0f : std::clamp (velocity, 0.0f, 1.0f);
    // The gain is the square of the velocity: 0.5 gives 0.25.
    setGainTarget (v * v, wasSounding);

    noteSerial = takeNoteSerial();
    phase = 0.0;
    firstBlock = refreshFrame = primePosition = true;
    released = false;

    ampEnv.noteOn(); // no reset: the attack starts from the present level
    modEnv.reset();
    modEnv.noteOn();
    // Catches up with parameters that setWantedEnvelopeParameters held back while the voice was
    // releasing.
    applyEnvelopeParameters();
}

void WtVoice::stopNote (float, bool allowTailOff)
{
    if (allowTailOff)
    {
        // juce::ADSR sets its release rate from the level at noteOff, so a second call would
        // stretch a release already running.
        if (! released)
        {
            released = true;
            ampEnv.noteOff();
            modEnv.noteOff();
        }
        // With a release time of 0 the envelope is idle as soon as noteOff returns, so the voice
        // is freed here.
        if (! ampEnv.isActive())
            endNote();
        return;
    }

    if (ampEnv.isActive())
    {
        // The new fade starts from the last output plus what remains of a fade still running, so
        // two hard stops close together make no step.
        float level = lastOutput;
        if (declickRemaining > 0)
            level += declickLevel * fadeOut (declickCount, declickLength);
        lastOutput = 0.0f;

        // A NaN or infinite level would be mixed into the output for the whole fade, so none
        // starts from it.
        if (std::isfinite (level) && level != 0.0f)
        {
            declickRemaining = declickLength;
            declickLevel = level;
            declickCount = 0;
        }
        else
        {
            declickRemaining = 0;
        }
    }

    ampEnv.reset();
    gainRampRemaining = 0;
    endNote();
}

void WtVoice::stopSilently()
{
    stopNote (0.0f, false);
    // Comes after stopNote, which may just have started a fade.
    declickRemaining = 0;
}

void WtVoice::pitchWheelMoved (int newValue)
{
    pitchWheel = newValue;
    updatePitch();
}

void WtVoice::setNote (int midiNote)
{
    displayNote = midiNote;
    noteHz = 440.0 * std::pow (2.0, (midiNote - 69) / 12.0);
    updatePitch();
}

void WtVoice::updatePitch()
{
    // 8192 is the centre of the wheel: 0 bends 2 semitones down, 16383 just under 2 up.
    currentHz = noteHz * std::pow (2.0, ((pitchWheel - 8192) / 8192.0) * kPitchBendSemitones / 12.0);
    const double increment = currentHz / sampleRate;
    // Below half a cycle per sample, so subtracting 1 once is enough to wrap the phase. NaN is
    // tested apart because clamp would pass it on.
    phaseIncrement = std::isnan (increment) ? 0.0 : std::clamp (increment, 0.0, 0.49);
}

void WtVoice::setGainTarget (float newGain, bool ramp)
{
    targetGain = newGain;
    if (ramp && gainRampLength > 1 && ! (newGain == gain))
    {
        // Measured from the present gain, which may itself be in mid-ramp, so a new target bends
        // the glide without a jump.
        gainStep = (newGain - gain) / static_cast<float> (gainRampLength);
        gainRampRemaining = gainRampLength;
    }
    else
    {
        gain = newGain;
        gainRampRemaining = 0;
    }
}

bool WtVoice::parametersDiffer (const juce::ADSR::Parameters& a, const juce::ADSR::Parameters& b) noexcept
{
    // Written as negated equalities so that a NaN always counts as a difference.
    return ! (a.attack == b.attack) || ! (a.decay == b.decay) || ! (a.sustain == b.sustain) || ! (a.release == b.release);
}

void WtVoice::applyEnvelopeParameters()
{
    if (parametersDiffer (ampEnvParams, appliedAmpEnvParams))
    {
        ampEnv.setParameters (ampEnvParams);
        appliedAmpEnvParams = ampEnvParams;
    }
    if (parametersDiffer (modEnvParams, appliedModEnvParams))
    {
        modEnv.setParameters (modEnvParams);
        appliedModEnvParams = modEnvParams;
    }
}

void WtVoice::setWantedEnvelopeParameters (const juce::ADSR::Parameters& amp, const juce::ADSR::Parameters& mod)
{
    ampEnvParams = amp;
    modEnvParams = mod;
    if (! released)
        applyEnvelopeParameters();
}

void WtVoice::triggerMonoNote (float velocityGain)
{
    const bool sounding = ampEnv.isActive();
    setGainTarget (velocityGain, sounding);

    if (! sounding)
    {
        phase = 0.0;
        firstBlock = refreshFrame = primePosition = true;
        modEnv.reset();
    }

    noteSerial = takeNoteSerial();
    released = false;
    ampEnv.noteOn();
    modEnv.noteOn();
    applyEnvelopeParameters();
}

// Leaves the declick fields alone, so the fade of a hard stop outlives its note.
void WtVoice::endNote()
{
    released = false;
    modEnv.reset();
    clearCurrentNote();
}

int WtVoice::chooseLevel() const
{
    // activeLevel still describes the last block, as renderNextBlock updates it after this call.
    // The min below keeps the raised pitch from giving a level above the present one.
    int level = mipLevelFor (currentHz, sampleRate, context->bandLimited);

    // Hysteresis towards richer levels only: a falling pitch moves to a richer level a quarter
    // tone below the boundary, so a vibrato across it does not flip levels every cycle.
    if (! firstBlock && context->bandLimited && activeBandLimit && level < activeLevel)
        level = std::min (mipLevelFor (currentHz * kQuarterToneUp, sampleRate, true), activeLevel);

    return level;
}

// Has to run before renderNextBlock overwrites the active fields: the old bank is read through
// them and must still exist.
void WtVoice::freezeActiveSound()
{
    const bool oldEmpty = activeBank == nullptr || activeBank->numFrames < 1;
    const float activeShare = crossfading ? fadeIn (crossfadeCount, crossfadeLength) : 1.0f;
    // Lines the fading cycle up with the new phase. With oldCyclePhase 0.7 and phase 0.2 the
    // offset is 0.5, so p = 0.6 reads the old buffer at 0.1.
    const double oldOffset = crossfading ? oldCyclePhase - phase : 0.0;
    const float* fading = cycleBuffers[oldCycle];
    const bool fadingSilent = cycleSilent[oldCycle];
    // The mix goes into the other buffer because the loop is still reading the fading one.
    float* spare = cycleBuffers[1 - oldCycle];

    for (int j = 0; j < kFrameSize; ++j)
    {
        const double p = static_cast<double> (j) / kFrameSize;
        float s = oldEmpty ? 0.0f : readBankSample (*activeBank, activeLevel, p, activeInterp, lastPosition, heldFrame);

        // A change during a crossfade freezes the current mix, so no step is heard.
        if (crossfading)
        {
            float o = 0.0f;
            if (! fadingSilent)
                o = oldOffset == 0.0 ? fading[j] : readCycleBuffer (fading, (p + oldOffset) - std::floor (p + oldOffset));
            s = s * activeShare + (1.0f - activeShare) * o;
        }
        spare[j] = s;
    }
    // Repeats sample 0 at the end, as the bank tables do, so interpolation after the last sample
    // needs no wrap.
    spare[kFrameSize] = spare[0];

    oldCyclePhase = phase;
    oldCycleIncrement = lastIncrement;
    cycleSilent[1 - oldCycle] = oldEmpty && (! crossfading || fadingSilent);
    crossfadeLength = crossfadeSetting;
    oldCycle = 1 - oldCycle;
    crossfadeCount = 0;
    crossfading = true;
}

void WtVoice::renderNextBlock (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    // The fade-out of a hard stop runs first and whatever the note state, across as many calls
    // as it needs, also under a note the voice has started since.
    if (declickRemaining > 0 && numSamples > 0 && buffer.getNumChannels() > 0)
    {
        float* out = buffer.getWritePointer (0);
        // A fade of 96 samples spans blocks of 64 as 64 and then 32; declickCount keeps its place
        // in the curve between calls.
        const int count = std::min (numSamples, declickRemaining);
        for (int j = 0; j < count; ++j)
            out[startSample + j] += fadeOut (declickCount++, declickLength) * declickLevel;
        declickRemaining -= count;
    }

    if (! ampEnv.isActive())
    {
        if (getCurrentlyPlayingNote() >= 0)
            endNote();
        return;
    }

    if (context == nullptr || numSamples <= 0 || buffer.getNumChannels() <= 0)
        return;

    const int level = chooseLevel();
    const WavetableBank* bank = context->currentBank;

    if (firstBlock)
    {
        firstBlock = false;
        crossfading = false;
    }
    else if (bank != activeBank || level != activeLevel || context->interpolate != activeInterp
             || context->bandLimited != activeBandLimit)
    {
        if (crossfadeSetting > 0)
            freezeActiveSound();
        else
            crossfading = false;

        // heldFrame was worked out from the old bank's frame count, so a new bank needs it again.
        // A change of level leaves it valid.
        if (bank != activeBank || context->interpolate != activeInterp)
            refreshFrame = true;
    }
    activeBank = bank;
    activeLevel = level;
    activeInterp = context->interpolate;
    activeBandLimit = context->bandLimited;

    quantiser.setBitDepthChoice (context->bitDepthChoice);
    const bool quantise = quantiser.isActive();
    const int frameCount = activeBank != nullptr ? activeBank->numFrames : 0;

    float* out = buffer.getWritePointer (0);
    float a = 0.0f, m = 0.0f, w = lastPosition, c = 0.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        const int k = startSample + i;
        a = ampEnv.getNextSample();
        m = modEnv.getNextSample();

        // The LFO moves the position by at most half its depth either way.
        const float raw =
            (context->lfoDepths[k] * 0.5f * context->lfoValues[k] + context->positions[k]) + m * context->envAmounts[k];
        // Position 0.5 with full LFO depth already sweeps 0 to 1, so the envelope can push the sum
        // outside the range.
        c = clampUnitPosition (raw);

        if (primePosition)
        {
            // Starts the filter at its target, so a new note does not slide in from the position
            // of the last one.
            filteredPosition = c;
            primePosition = false;
        }

        if (activeInterp)
        {
            filteredPosition += (c - filteredPosition) * positionSmoothing;
            w = clampUnitPosition (filteredPosition);
        }
        else
        {
            // Kept up to date while unused, so that switching interpolation on starts from the
            // present position.
            filteredPosition = c;
            w = c;
        }

        if (refreshFrame)
        {
            heldFrame = frameIndexForPosition (c, frameCount);
            refreshFrame = false;
        }

        float sample = 0.0f;
        if (frameCount >= 1)
        {
            sample = readBankSample (*activeBank, activeLevel, phase, activeInterp, w, heldFrame);
            if (quantise)
                sample = quantiser.apply (sample);
        }

        if (crossfading)
        {
            const float r = fadeIn (crossfadeCount, crossfadeLength);
            float old = 0.0f;
            if (! cycleSilent[oldCycle])
            {
                old = readCycleBuffer (cycleBuffers[oldCycle], oldCyclePhase);
                // The frozen cycle is stored before quantising, so the present bit depth is
                // applied as it is read.
                if (quantise)
                    old = quantiser.apply (old);
            }
            // r is 0 at the first step, so the change begins on the old sound alone.
            sample = (1.0f - r) * old + r * sample;

            oldCyclePhase += oldCycleIncrement;
            if (oldCyclePhase >= 1.0)
                oldCyclePhase -= 1.0;
            if (++crossfadeCount >= crossfadeLength)
                crossfading = false;
        }

        if (gainRampRemaining > 0)
        {
            // The last step takes the target itself, which drops the rounding error of the summed
            // steps.
            if (--gainRampRemaining == 0)
                gain = targetGain;
            else
                gain += gainStep;
        }

        const float output = sample * a * (gain * kVoiceHeadroom);
        out[k] += output;
        lastOutput = output;

        phase += phaseIncrement;
        if (phase >= 1.0)
        {
            phase -= 1.0;
            // Without interpolation the frame changes only at a cycle boundary.
            if (! activeInterp)
                heldFrame = frameIndexForPosition (c, frameCount);
        }

        // The envelope can end inside the block; the remaining samples of the buffer keep what
        // other voices added.
        if (! ampEnv.isActive())
            break;
    }

    // The pitch may change before the next block, so the speed heard in this one is kept for
    // freezeActiveSound.
    lastIncrement = phaseIncrement;
    lastModEnv = m;
    lastPosition = w;
    lastAmpEnv = a;
    displayLevel = activeLevel;
    displayPosition = w;
    displayFrame = activeInterp ? frameIndexForPosition (w, frameCount) : heldFrame;

    if (! ampEnv.isActive())
    {
        // The envelope has already brought the note to its end, so no level is left for a later
        // fade to start from.
        lastOutput = 0.0f;
        endNote();
    }
}

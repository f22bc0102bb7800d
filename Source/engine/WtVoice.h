#pragma once

#include "engine/WtQuantiser.h"
#include "engine/WtRenderContext.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

// One note: a phase running through the current bank's single-cycle tables, a scan position
// moved by the parameters, the LFO and a modulation envelope, bit-depth reduction, an amplitude
// envelope and a velocity gain, added into channel 0 of the output.
//
// Clicks are avoided three ways: a 5 ms crossfade from a frozen copy of the old cycle whenever
// the bank, the band-limited level or a switch changes under a sounding note; a 2 ms fade-out
// after a hard stop; and a 3 ms ramp when the velocity gain of a sounding voice changes.
//
// Everything but construction and prepare() runs on the audio thread and allocates nothing.
class WtVoice final : public juce::SynthesiserVoice
{
public:
    explicit WtVoice (const WtRenderContext* renderContext) : context (renderContext) {}

    // Called while no audio runs: returns the voice to Free with every ramp, fade and crossfade cleared.
    void prepare (double newSampleRate, const juce::ADSR::Parameters& ampParameters, const juce::ADSR::Parameters& modParameters);

    bool canPlaySound (juce::SynthesiserSound*) override;
    void startNote (int midiNote, float velocity, juce::SynthesiserSound*, int pitchWheelPosition) override;
    void stopNote (float velocity, bool allowTailOff) override;
    void pitchWheelMoved (int newValue) override;
    void controllerMoved (int, int) override {}
    void renderNextBlock (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) override;
    using juce::SynthesiserVoice::renderNextBlock;

    // A hard stop without the fade-out, for when the output is not being heard (a bypassed
    // block, a reset): a fade started now would only play later, out of place.
    void stopSilently();

    // Retunes without touching envelopes, gain or phase.
    void setNote (int midiNote);
    void updatePitch();
    // Jumps to `newGain`, or glides to it over the ramp length when `ramp` is set.
    void setGainTarget (float newGain, bool ramp);
    // Hands the wanted envelope parameters to the envelopes that do not have them yet.
    void applyEnvelopeParameters();

    // The processor's per-block envelope set-up. A releasing voice keeps the parameters it was
    // released with until its next note start: changing the release rate mid-release would jump.
    void setWantedEnvelopeParameters (const juce::ADSR::Parameters& amp, const juce::ADSR::Parameters& mod);

    // A note start for the mono path, which drives one voice directly: the attack runs from the
    // present envelope level and a sounding voice glides to the new gain; a silent voice starts
    // its cycle from phase 0 with the modulation envelope at 0.
    void triggerMonoNote (float velocityGain);

    // What the voice did in its last block, for the display.
    bool isSounding() const noexcept { return ampEnv.isActive(); }
    bool isReleased() const noexcept { return released; }
    std::uint64_t getNoteSerial() const noexcept { return noteSerial; }
    float getDisplayPosition() const noexcept { return displayPosition; }
    int getDisplayLevel() const noexcept { return displayLevel; }
    int getDisplayFrame() const noexcept { return displayFrame; }
    int getDisplayNote() const noexcept { return displayNote; }
    float getLastModEnv() const noexcept { return lastModEnv; }
    float getLastAmpEnv() const noexcept { return lastAmpEnv; }
    double getCurrentHz() const noexcept { return currentHz; }
    double getPhaseIncrement() const noexcept { return phaseIncrement; }
    float getGain() const noexcept { return gain; }

private:
    void endNote();
    // Freezes one cycle of exactly what sounds now into the spare buffer and starts a crossfade from it.
    void freezeActiveSound();
    int chooseLevel() const;

    static bool parametersDiffer (const juce::ADSR::Parameters& a, const juce::ADSR::Parameters& b) noexcept;

    const WtRenderContext* context;
    double sampleRate = 44100.0;

    juce::ADSR ampEnv;
    juce::ADSR::Parameters ampEnvParams;
    juce::ADSR::Parameters appliedAmpEnvParams;
    juce::ADSR modEnv;
    juce::ADSR::Parameters modEnvParams;
    juce::ADSR::Parameters appliedModEnvParams;
    bool released = false;

    float positionSmoothing = 1.0f;
    float filteredPosition = 0.0f;
    bool primePosition = true;
    float lastPosition = 0.0f;
    float lastModEnv = 0.0f;
    float lastAmpEnv = 0.0f;

    WtQuantiser quantiser;

    double noteHz = 440.0;
    double currentHz = 440.0;
    double phaseIncrement = 0.0;
    double phase = 0.0;
    int pitchWheel = 8192;

    float gain = 0.0f;
    float targetGain = 0.0f;
    float gainStep = 0.0f;
    int gainRampRemaining = 0;
    int gainRampLength = 1;

    float lastOutput = 0.0f;
    float declickLevel = 0.0f;
    int declickCount = 0;
    int declickRemaining = 0;
    int declickLength = 1;

    // The state rendered last block; a change of any of these under a sounding note crossfades.
    const WavetableBank* activeBank = nullptr;
    int activeLevel = 0;
    bool activeInterp = true;
    bool activeBandLimit = true;
    bool firstBlock = true;
    bool refreshFrame = true;
    int heldFrame = 0;

    float cycleBuffers[2][kTableSize] {};
    bool cycleSilent[2] { true, true };
    int oldCycle = 0;
    bool crossfading = false;
    int crossfadeCount = 0;
    int crossfadeLength = 1;
    int crossfadeSetting = 1;
    double oldCyclePhase = 0.0;
    double oldCycleIncrement = 0.0;
    double lastIncrement = 0.0;

    std::uint64_t noteSerial = 0;
    float displayPosition = 0.0f;
    int displayLevel = 0;
    int displayFrame = 0;
    int displayNote = -1;
};

#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// juce::Synthesiser with an allocation-free, lock-free stealing choice for the audio thread, and
// All Sound Off as the mute that MIDI defines it to be.
class WtSynthesiser final : public juce::Synthesiser
{
public:
    // Candidates beyond this many usable voices are never chosen.
    static constexpr int kMaxStealCandidates = 64;

protected:
    // The framework treats All Sound Off (controller 120) like All Notes Off (123) and lets the
    // notes of the channel ring out through their release, which can last seconds. It is the
    // panic message of hosts and controllers: here it stops the channel's voices at once, each
    // with its short de-click fade. All Notes Off keeps the release.
    void handleMidiEvent (const juce::MidiMessage& message) override;

    // Protects the lowest and the highest held notes as long as anything else can be taken;
    // otherwise takes the oldest voice already playing the requested note, then the oldest
    // released voice, then the oldest without a key down, then the oldest at all.
    juce::SynthesiserVoice* findVoiceToSteal (juce::SynthesiserSound* sound, int midiChannel, int midiNote) const override;
};

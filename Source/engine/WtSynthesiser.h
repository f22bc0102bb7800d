#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// juce::Synthesiser with an allocation-free, lock-free stealing choice for the audio thread.
class WtSynthesiser final : public juce::Synthesiser
{
public:
    // Candidates beyond this many usable voices are never chosen.
    static constexpr int kMaxStealCandidates = 64;

protected:
    // Protects the lowest and the highest held notes as long as anything else can be taken;
    // otherwise takes the oldest voice already playing the requested note, then the oldest
    // released voice, then the oldest without a key down, then the oldest at all.
    juce::SynthesiserVoice* findVoiceToSteal (juce::SynthesiserSound* sound, int midiChannel, int midiNote) const override;
};

/*
 * Chooses the voice that gives way to a new note, and cuts a channel's voices hard on All Sound
 * Off. The choice gathers usable voices in a fixed array on the stack, notes the lowest and
 * highest unreleased ones, sorts by age and then runs a series of searches, each returning its
 * oldest match.
 */
#include "engine/WtSynthesiser.h"

#include <algorithm>
#include <array>

void WtSynthesiser::handleMidiEvent (const juce::MidiMessage& message)
{
    if (message.isAllSoundOff())
        allNotesOff (message.getChannel(), false);
    else
        juce::Synthesiser::handleMidiEvent (message);
}

juce::SynthesiserVoice* WtSynthesiser::findVoiceToSteal (juce::SynthesiserSound* sound, int, int midiNote) const
{
    if (getNumVoices() == 0)
        return nullptr;

    std::array<juce::SynthesiserVoice*, kMaxStealCandidates> candidates {};
    int count = 0;
    juce::SynthesiserVoice* low = nullptr;
    juce::SynthesiserVoice* top = nullptr;

    for (auto* voice : voices)
    {
        if (count == kMaxStealCandidates)
            break;
        if (voice == nullptr || ! voice->canPlaySound (sound))
            continue;

        candidates[(size_t) count++] = voice;

        // Released notes (no key, no pedal) are not worth protecting.
        if (! voice->isPlayingButReleased())
        {
            const int note = voice->getCurrentlyPlayingNote();
            if (low == nullptr || note < low->getCurrentlyPlayingNote())
                low = voice;
            if (top == nullptr || note > top->getCurrentlyPlayingNote())
                top = voice;
        }
    }

    if (count == 0)
        return nullptr;

    const auto begin = candidates.begin();
    const auto end = begin + count;
    // Oldest first, so the first hit of find_if is the oldest. std::sort works in place, where
    // std::stable_sort may allocate.
    std::sort (begin, end,
               [] (const juce::SynthesiserVoice* a, const juce::SynthesiserVoice* b) { return a->wasStartedBefore (*b); });

    // With a single protected voice, only the low note is kept.
    if (low == top)
        top = nullptr;

    const auto unprotected = [&] (const juce::SynthesiserVoice* v) { return v != low && v != top; };
    const auto oldestWhere = [&] (auto&& predicate) -> juce::SynthesiserVoice*
    {
        const auto found = std::find_if (begin, end, predicate);
        return found != end ? *found : nullptr;
    };

    // This search ignores the protection: a repeated note takes over its own voice even if that is
    // the lowest or highest.
    if (auto* v = oldestWhere ([&] (auto* c) { return c->getCurrentlyPlayingNote() == midiNote; }))
        return v;
    if (auto* v = oldestWhere ([&] (auto* c) { return unprotected (c) && c->isPlayingButReleased(); }))
        return v;
    if (auto* v = oldestWhere ([&] (auto* c) { return unprotected (c) && ! c->isKeyDown(); }))
        return v;
    if (auto* v = oldestWhere (unprotected))
        return v;

    // Only the protected voices are left here. With 40 and 64 held and 67 arriving, 64 goes and
    // the bass stays.
    return top != nullptr ? top : low;
}

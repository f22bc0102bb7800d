#include "processor/PluginProcessor.h"
#include "processor/TimeOrderedMidi.h"

// Mono mode: voice 0 alone plays, with last-note priority over the held keys. A key pressed
// while others are held only retunes the sounding voice (legato); releasing the newest key falls
// back to the newest one still held; the voice is released when the last key goes up. Voices 1
// to 15 only finish the fades left by the switch to Mono.

namespace
{
constexpr int kAllSoundOff = 120;
constexpr int kAllNotesOff = 123;

int statusOf (const juce::MidiMessageMetadata& event) noexcept { return event.data[0] & 0xF0; }
} // namespace

void QuillscanAudioProcessor::renderMonoSubBlock (juce::AudioBuffer<float>& view, const juce::MidiBuffer& events, int length)
{
    // The synthesiser keeps every channel's wheel value for later Poly note starts.
    monoWheelMidi.clear();
    for (const auto event : events)
        if (event.numBytes >= 3 && statusOf (event) == 0xE0)
            appendInTimeOrder (monoWheelMidi, event, event.samplePosition);
    if (! monoWheelMidi.isEmpty())
        synth.renderNextBlock (view, monoWheelMidi, 0, 0);

    auto& voice = *voices[0];
    int rendered = 0;

    for (const auto event : events)
    {
        const int at = std::clamp (event.samplePosition, 0, length);
        if (at > rendered)
        {
            voice.renderNextBlock (view, rendered, at - rendered);
            rendered = at;
        }

        if (event.numBytes < 2)
            continue;

        const int status = statusOf (event);
        const int note = event.data[1] & 0x7F;
        const int velocity = event.numBytes >= 3 ? (event.data[2] & 0x7F) : 0;

        if (status == 0x90 && velocity > 0)
            monoNoteOn (note, velocity);
        else if (status == 0x80 || status == 0x90)
            monoNoteOff (note);
        else if (status == 0xB0 && event.numBytes >= 3 && event.data[1] == kAllNotesOff)
        {
            monoNotes.clear();
            monoRelease();
        }
        else if (status == 0xB0 && event.numBytes >= 3 && event.data[1] == kAllSoundOff)
        {
            // A mute, not a release: the voice stops at once with its short de-click fade.
            monoNotes.clear();
            voice.stopNote (0.0f, false);
        }
        else if (status == 0xE0 && event.numBytes >= 3)
        {
            voice.pitchWheelMoved ((event.data[2] & 0x7F) * 128 + (event.data[1] & 0x7F));
        }
    }

    if (rendered < length)
        voice.renderNextBlock (view, rendered, length - rendered);

    for (int i = 1; i < kNumVoices; ++i)
        voices[(size_t) i]->renderNextBlock (view, 0, length);
}

void QuillscanAudioProcessor::monoNoteOn (int note, int velocity)
{
    const bool wasHeld = ! monoNotes.isEmpty();
    monoNotes.press (note);

    auto& voice = *voices[0];
    voice.setNote (note);
    if (wasHeld)
        return; // legato: no new envelope, gain or serial

    const float level = std::min (1.0f, static_cast<float> (velocity) * (1.0f / 127.0f));
    voice.triggerMonoNote (level * level);
}

void QuillscanAudioProcessor::monoNoteOff (int note)
{
    const bool wasHeld = ! monoNotes.isEmpty();
    monoNotes.remove (note);

    if (! monoNotes.isEmpty())
        voices[0]->setNote (monoNotes.newest());
    else if (wasHeld)
        monoRelease();
}

void QuillscanAudioProcessor::monoRelease() { voices[0]->stopNote (0.0f, true); }

/*
 * Times processBlock on one prepared processor per benchmark run. The shared fixture gives the
 * processor and its buffer the same block size. One benchmark starts a chord and then renders it
 * with empty MIDI, the other passes the same dense note list to every block. Setup stays ahead of
 * the timed loops.
 */
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

// The whole audio callback as a host calls it: 16 sounding voices at 48 kHz for several host
// block sizes, and the worst MIDI a block can bring. Items are output samples.

namespace
{
// Items per second over this rate gives the speed against real time: 480000 items per second is
// ten times.
constexpr double kSampleRate = 48000.0;

struct PreparedProcessor
{
    explicit PreparedProcessor (int blockSize) : buffer (2, blockSize)
    {
        processor.setPlayConfigDetails (0, 2, kSampleRate, blockSize);
        processor.prepareToPlay (kSampleRate, blockSize);
        setPlain ("amp_sustain", 1.0f);
        setPlain ("amp_release", 5.0f);
        setPlain ("lfo_depth", 0.5f);
        setPlain ("position", 0.4f);
    }

    void setPlain (const char* id, float value)
    {
        // The id must exist, as the pointer is used unchecked. The setter takes 0 to 1, hence the
        // conversion.
        auto* parameter = processor.getValueTreeState().getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    void startSixteenNotes()
    {
        juce::MidiBuffer chord;
        // Steps of three semitones keep the notes distinct: 16 of them span 36 to 81.
        for (int i = 0; i < QuillscanAudioProcessor::kNumVoices; ++i)
            chord.addEvent (juce::MidiMessage::noteOn (1, 36 + 3 * i, (juce::uint8) 100), 0);
        processor.processBlock (buffer, chord);
    }

    QuillscanAudioProcessor processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer noMidi;
};

void processBlockSixteenVoices (benchmark::State& state)
{
    const int blockSize = static_cast<int> (state.range (0));
    PreparedProcessor host (blockSize);
    host.startSixteenNotes();

    for (auto _ : state)
    {
        host.processor.processBlock (host.buffer, host.noMidi);
        benchmark::DoNotOptimize (host.buffer.getReadPointer (0));
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
}
BENCHMARK (processBlockSixteenVoices)->Arg (32)->Arg (64)->Arg (512);

void processBlockMidiFlood (benchmark::State& state)
{
    constexpr int blockSize = 512;
    PreparedProcessor host (blockSize);
    juce::MidiBuffer flood;
    // Each note-on is followed by its own note-off, all at sample 0: i = 82 starts note 26, i = 83
    // ends it.
    for (int i = 0; i < 4000; ++i)
        flood.addEvent (i % 2 == 0 ? juce::MidiMessage::noteOn (1, 24 + i % 80, (juce::uint8) 100)
                                   : juce::MidiMessage::noteOff (1, 24 + (i - 1) % 80),
                        0);

    for (auto _ : state)
    {
        host.processor.processBlock (host.buffer, flood);
        benchmark::DoNotOptimize (host.buffer.getReadPointer (0));
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
}
BENCHMARK (processBlockMidiFlood);
} // namespace

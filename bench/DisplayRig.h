#pragma once

// A prepared processor driven tick by tick as the editor's timer sees it, for the benchmarks of
// the editor tick: audio rendered in 33 ms blocks, parameters set as a host would, the largest
// bank imported through the processor's own worker, and the display half of a tick.

#include "editor/VizHash.h"
#include "editor/VizPayload.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <thread>

inline constexpr double kSampleRate = 48000.0;
inline constexpr int kTickSamples = 1584; // 33 ms at 48 kHz
inline constexpr int kLargestImport = kMaxBankFrames;

struct DisplayRig
{
    DisplayRig() : buffer (2, kTickSamples)
    {
        processor.setPlayConfigDetails (0, 2, kSampleRate, kTickSamples);
        processor.prepareToPlay (kSampleRate, kTickSamples);
    }

    void setPlain (const char* id, float value)
    {
        auto* parameter = processor.getValueTreeState().getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    void renderTick (const juce::MidiBuffer& midi = {})
    {
        juce::MidiBuffer events (midi);
        processor.processBlock (buffer, events);
    }

    // A held note (level 5: a band-limited and a full-band analysis) with the LFO moving the position.
    void holdNoteWithMovingLfo()
    {
        setPlain ("lfo_depth", 0.5f);
        setPlain ("lfo_rate", 3.0f);
        setPlain ("amp_sustain", 1.0f);
        juce::MidiBuffer note;
        note.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), 0);
        renderTick (note);
    }

    // The cycle half of one editor tick; true when a cycleUpdate would be sent.
    bool cycleTick()
    {
        processor.fillCycleSnapshot (cycleSnapshot);
        const auto hash = VizPayload::cycleHash (cycleSnapshot);
        if (hash == lastCycleHash)
            return false;
        lastCycleHash = hash;
        benchmark::DoNotOptimize (juce::JSON::toString (VizPayload::cycleToVar (cycleSnapshot), true));
        return true;
    }

    // The bank half of one editor tick that saw the bank change; true when a bankUpdate would be sent.
    bool bankTick()
    {
        processor.fillBankSnapshot (bankSnapshot);
        const auto hash = VizPayload::bankHash (bankSnapshot);
        if (hash == lastBankHash)
            return false;
        lastBankHash = hash;
        benchmark::DoNotOptimize (juce::JSON::toString (VizPayload::bankToVar (bankSnapshot), true));
        return true;
    }

    // Imports kLargestImport frames of noise-like partials through the processor's own worker.
    bool importLargestBank()
    {
        juce::AudioBuffer<float> audio (1, kLargestImport * kFrameSize);
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (0, i, 0.5f * std::sin (0.001f * (float) i * (float) (1 + i % 97)));

        juce::MemoryBlock wav;
        {
            juce::WavAudioFormat format;
            auto* stream = new juce::MemoryOutputStream (wav, false);
            std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream, kSampleRate, 1, 16, {}, 0));
            if (writer == nullptr)
            {
                delete stream;
                return false;
            }
            writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        }
        if (! processor.importAudioData ("bench.wav", std::move (wav)))
            return false;

        // The switch to "Imported" is the message loop's job; this thread only waits for the worker.
        while (processor.getImportStatus().state == ImportState::busy)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        setPlain ("bank", (float) kImportedBankIndex);
        return processor.getImportStatus().state == ImportState::done;
    }

    QuillscanAudioProcessor processor;
    juce::AudioBuffer<float> buffer;
    CycleSnapshot cycleSnapshot;
    BankSnapshot bankSnapshot;
    std::uint64_t lastCycleHash = 0, lastBankHash = 0;
};

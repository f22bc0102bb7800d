// The editor tick's display work, as the editor's 33 ms timer does it (the tick budget is 1 ms):
//   - the cycle snapshot and its change hash, silent (nothing is sent) and with a note held and
//     the LFO moving (a cycleUpdate payload is built and serialised whenever the hash changes);
//   - the bank payload text of a 256-frame import built once, and the bank flipping between that
//     import and a built-in bank on every tick (snapshot, hash, payload text), whose target is
//     within 3x of building the 256-frame text once.

#include "editor/VizHash.h"
#include "editor/VizPayload.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace
{
constexpr double kSampleRate = 48000.0;
constexpr int kTickSamples = 1584; // 33 ms at 48 kHz
constexpr int kLargestImport = kMaxBankFrames;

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

// A silent instrument: the analysis runs, the hash finds nothing new, nothing is built.
void BM_TickCycleSilent (benchmark::State& state)
{
    DisplayRig rig;
    rig.renderTick();
    for (auto _ : state)
        benchmark::DoNotOptimize (rig.cycleTick());
}
BENCHMARK (BM_TickCycleSilent)->Unit (benchmark::kMicrosecond);

// A held note (level 5: a band-limited and a full-band analysis) with the LFO moving the
// position: the payload is built and serialised on almost every tick. Audio is rendered between
// ticks outside the timing.
void BM_TickCycleNoteAndLfo (benchmark::State& state)
{
    DisplayRig rig;
    rig.setPlain ("lfo_depth", 0.5f);
    rig.setPlain ("lfo_rate", 3.0f);
    rig.setPlain ("amp_sustain", 1.0f);
    juce::MidiBuffer note;
    note.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), 0);
    rig.renderTick (note);

    std::int64_t sent = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        rig.renderTick();
        state.ResumeTiming();
        sent += rig.cycleTick() ? 1 : 0;
    }
    state.counters["sent_fraction"] = (double) sent / (double) state.iterations();
}
BENCHMARK (BM_TickCycleNoteAndLfo)->Unit (benchmark::kMicrosecond);

// The 256-frame bank's payload and its JSON text, built once.
void BM_BankPayloadText256 (benchmark::State& state)
{
    DisplayRig rig;
    if (! rig.importLargestBank())
    {
        state.SkipWithError ("import failed");
        return;
    }
    rig.processor.fillBankSnapshot (rig.bankSnapshot);
    for (auto _ : state)
        benchmark::DoNotOptimize (juce::JSON::toString (VizPayload::bankToVar (rig.bankSnapshot), true));
}
BENCHMARK (BM_BankPayloadText256)->Unit (benchmark::kMicrosecond);

// The bank parameter flipping between the 256-frame import and "Sine->Saw" on every tick: each
// tick fills the snapshot, hashes it and, the hash having changed, builds and serialises the
// payload. Per tick, so half the ticks carry the large bank.
void BM_TickBankFlip (benchmark::State& state)
{
    DisplayRig rig;
    if (! rig.importLargestBank())
    {
        state.SkipWithError ("import failed");
        return;
    }
    bool imported = true;
    for (auto _ : state)
    {
        state.PauseTiming();
        imported = ! imported;
        rig.setPlain ("bank", imported ? (float) kImportedBankIndex : 0.0f);
        state.ResumeTiming();
        benchmark::DoNotOptimize (rig.bankTick());
    }
}
BENCHMARK (BM_TickBankFlip)->Unit (benchmark::kMicrosecond);
} // namespace

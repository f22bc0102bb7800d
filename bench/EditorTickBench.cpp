// The editor's whole tick, as its 33 ms timer runs it (EditorBridge::tick: the pending preset
// baseline, the counters, the preset's modified test, the snapshots, hashes and payloads), with
// each event turned into JSON text as the web view does before sending it. Target: a steady tick
// under 1 ms; the bank flipping on every tick within 3x of BM_BankPayloadText256 (DisplayBench).
//   - silent: nothing changes and nothing is sent;
//   - a held note with the LFO moving: a cycleUpdate on (almost) every tick;
//   - the bank flipping between a 256-frame import and "Sine->Saw" on every tick: a bankUpdate and
//     a cycleUpdate on every tick, half of them carrying the large bank.

#include "DisplayRig.h"
#include "editor/EditorBridge.h"

namespace
{
// What the web view does with an event: its payload as JSON text.
struct SerialisingSink final : EditorEventSink
{
    void emitEvent (const juce::Identifier&, const juce::var& payload) override
    {
        benchmark::DoNotOptimize (juce::JSON::toString (payload, true));
        ++sent;
    }
    std::int64_t sent = 0;
};

struct EditorTickRig : DisplayRig
{
    EditorTickRig() { bridge.takeCurrentStateAsSeen(); }

    SerialisingSink sink;
    EditorBridge bridge { processor, sink };
};

void reportSent (benchmark::State& state, const SerialisingSink& sink)
{
    state.counters["events_per_tick"] = (double) sink.sent / (double) std::max<benchmark::IterationCount> (1, state.iterations());
}

void BM_EditorTickSilent (benchmark::State& state)
{
    EditorTickRig rig;
    rig.renderTick();
    rig.bridge.tick();
    rig.sink.sent = 0;
    for (auto _ : state)
        rig.bridge.tick();
    reportSent (state, rig.sink);
}
BENCHMARK (BM_EditorTickSilent)->Unit (benchmark::kMicrosecond);

// Audio is rendered between ticks outside the timing.
void BM_EditorTickNoteAndLfo (benchmark::State& state)
{
    EditorTickRig rig;
    rig.holdNoteWithMovingLfo();
    rig.bridge.tick();
    rig.sink.sent = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        rig.renderTick();
        state.ResumeTiming();
        rig.bridge.tick();
    }
    reportSent (state, rig.sink);
}
BENCHMARK (BM_EditorTickNoteAndLfo)->Unit (benchmark::kMicrosecond);

// The audio thread sees each flip in one block, as the bank change counter needs.
void BM_EditorTickBankFlip (benchmark::State& state)
{
    EditorTickRig rig;
    if (! rig.importLargestBank())
    {
        state.SkipWithError ("import failed");
        return;
    }
    rig.renderTick();
    rig.bridge.tick();
    rig.sink.sent = 0;
    bool imported = true;
    for (auto _ : state)
    {
        state.PauseTiming();
        imported = ! imported;
        rig.setPlain ("bank", imported ? (float) kImportedBankIndex : 0.0f);
        rig.renderTick();
        state.ResumeTiming();
        rig.bridge.tick();
    }
    reportSent (state, rig.sink);
}
BENCHMARK (BM_EditorTickBankFlip)->Unit (benchmark::kMicrosecond);
} // namespace

// The editor tick's display work, as the editor's 33 ms timer does it (the tick budget is 1 ms):
//   - the cycle snapshot and its change hash, silent (nothing is sent) and with a note held and
//     the LFO moving (a cycleUpdate payload is built and serialised whenever the hash changes);
//   - the bank payload text of a 256-frame import built once, and the bank flipping between that
//     import and a built-in bank on every tick (snapshot, hash, payload text), whose target is
//     within 3x of building the 256-frame text once.

#include "DisplayRig.h"

namespace
{
// A silent instrument: the analysis runs, the hash finds nothing new, nothing is built.
void BM_TickCycleSilent (benchmark::State& state)
{
    DisplayRig rig;
    rig.renderTick();
    for (auto _ : state)
        benchmark::DoNotOptimize (rig.cycleTick());
}
BENCHMARK (BM_TickCycleSilent)->Unit (benchmark::kMicrosecond);

// A held note with the LFO moving the position: the payload is built and serialised on almost
// every tick. Audio is rendered between ticks outside the timing.
void BM_TickCycleNoteAndLfo (benchmark::State& state)
{
    DisplayRig rig;
    rig.holdNoteWithMovingLfo();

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

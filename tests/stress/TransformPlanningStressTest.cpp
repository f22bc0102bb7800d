// Transform objects are created on the message thread (a processor's cycle analyser), the import
// worker and wherever a state restore runs (the builders of imported banks), and, for the
// built-in banks, on whichever thread creates the first processor: several at once across the
// plug-in instances of one process. On FFTW every transform object plans in FFTW's planner, which
// is not thread-safe, so plan creation must be serialised (JUCE's FFTW back end holds one lock
// around every plan and destroy call); the transforms themselves run without a lock. Here two
// threads build banks while a third creates analysers and runs them, all at once, on the FFTW
// probe (FftwPlannerProbe.cpp) in place of FFTW: ThreadSanitizer reports any two planner calls
// that no lock orders, and every bank must come out as it does when built alone.

#include "editor/CycleAnalyser.h"
#include "engine/BankBuilder.h"
#include "engine/BuiltInBanks.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace
{
constexpr int kImportedFrames = 4;

// What the probe counted, read through the name JUCE opened it by.
struct ProbeCounts
{
    long plannerCalls = -1;
    long overlappingCalls = -1;
};

ProbeCounts readProbe()
{
    ProbeCounts counts;
    if (void* probe = dlopen ("libfftw3f.so", RTLD_LAZY | RTLD_NOLOAD))
    {
        using Counter = long (*)();
        if (auto* calls = reinterpret_cast<Counter> (dlsym (probe, "quillscan_fftw_probe_planner_calls")))
            counts.plannerCalls = calls();
        if (auto* overlaps = reinterpret_cast<Counter> (dlsym (probe, "quillscan_fftw_probe_overlapping_calls")))
            counts.overlappingCalls = overlaps();
        dlclose (probe);
    }
    return counts;
}

// Frames with a few harmonics each, as an import or a state restore hands them to the builder.
std::vector<float> importedFrames()
{
    std::vector<float> frames ((size_t) kImportedFrames * kFrameSize);
    for (size_t n = 0; n < frames.size(); ++n)
    {
        const double phase = 2.0 * 3.141592653589793 * (double) (n % kFrameSize) / kFrameSize;
        const double f = (double) (n / kFrameSize);
        frames[n] = (float) (0.5 * std::sin (phase) + 0.1 * f * std::sin (5.0 * phase));
    }
    return frames;
}
} // namespace

TEST (TransformStress, BanksBuildOnTwoThreadsWhileAThirdCreatesAnalysers)
{
    constexpr int kBuiltInSets = 3, kImportedBanks = 60, kAnalysers = 60;

    const auto frames = importedFrames();
    const auto importedAlone = makeBankFromFloatFrames (frames.data(), kImportedFrames, "alone");
    const auto builtInsAlone = std::make_unique<BuiltInBanks>();
    const auto callsBefore = readProbe().plannerCalls;
    ASSERT_GT (callsBefore, 0) << "the FFTW probe was not loaded: JUCE did not reach FFTW";

    std::atomic<bool> start { false };
    std::atomic<int> wrongBanks { 0 }, wrongAnalyses { 0 };
    const auto waitForStart = [&]
    {
        while (! start.load())
            std::this_thread::yield();
    };

    std::thread builtIns (
        [&]
        {
            waitForStart();
            for (int i = 0; i < kBuiltInSets; ++i)
            {
                const auto set = std::make_unique<BuiltInBanks>();
                for (size_t b = 0; b < set->banks.size(); ++b)
                    if (set->banks[b].mipTables != builtInsAlone->banks[b].mipTables)
                        wrongBanks.fetch_add (1);
            }
        });

    std::thread imports (
        [&]
        {
            waitForStart();
            for (int i = 0; i < kImportedBanks; ++i)
            {
                const auto bank = makeBankFromFloatFrames (frames.data(), kImportedFrames, "imported");
                if (bank == nullptr || bank->mipTables != importedAlone->mipTables)
                    wrongBanks.fetch_add (1);
            }
        });

    std::thread analysers (
        [&]
        {
            waitForStart();
            for (int i = 0; i < kAnalysers; ++i)
            {
                // Frame 0 of the imported bank is one sine: harmonic 1 at 0 dB, the rest on the floor.
                const auto analyser = std::make_unique<CycleAnalyser>();
                CycleSnapshot snapshot;
                analyser->computeCyclePayload (importedAlone.get(), 0, false, 0.0f, 0, 0, snapshot);
                if (snapshot.harmonics[0] != 0.0f || snapshot.harmonics[1] != CycleAnalyser::kFloorDb)
                    wrongAnalyses.fetch_add (1);
            }
        });

    start.store (true);
    builtIns.join();
    imports.join();
    analysers.join();

    EXPECT_EQ (wrongBanks.load(), 0);
    EXPECT_EQ (wrongAnalyses.load(), 0);
    const auto counts = readProbe();
    EXPECT_GT (counts.plannerCalls, callsBefore);
    EXPECT_EQ (counts.overlappingCalls, 0);
}

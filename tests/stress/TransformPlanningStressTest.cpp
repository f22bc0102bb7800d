// Transform objects are created on the message thread (a processor's cycle analyser), the import
// worker and wherever a state restore runs (the builders of imported banks), and, for the
// built-in banks, on whichever thread creates the first processor: several at once across the
// plug-in instances of one process. On FFTW every transform object plans in FFTW's planner, which
// is not thread-safe, so plan creation must be serialised (JUCE's FFTW back end holds one lock
// around every plan and destroy call); the transforms themselves run without a lock. Here two
// threads build banks while a third creates analysers and runs them, all at once, on the FFTW
// probe (FftwPlannerProbe.cpp) in place of FFTW: ThreadSanitizer reports any two planner calls
// that no lock orders, and every bank must come out as it does when built alone.
//
// JUCE's lock orders only JUCE's own calls. The host and other plug-ins in the same process may
// use the same FFTW and plan whenever they like, so the plug-in makes FFTW's planner thread-safe
// before its first plan, for every user. The second test plans and destroys plans on a third
// thread, as such a user would, while banks build on two others.

#include "editor/CycleAnalyser.h"
#include "engine/BankBuilder.h"
#include "engine/BuiltInBanks.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fftw3.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <iterator>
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
    long threadSafeCalls = -1;              // of fftwf_make_planner_thread_safe
    long plannerCallsBeforeThreadSafe = -1; // -1 while the planner is not thread-safe
};

ProbeCounts readProbe()
{
    ProbeCounts counts;
    if (void* probe = dlopen ("libfftw3f.so", RTLD_LAZY | RTLD_NOLOAD))
    {
        const auto read = [probe] (const char* name, long& count)
        {
            if (auto* counter = reinterpret_cast<long (*)()> (dlsym (probe, name)))
                count = counter();
        };
        read ("quillscan_fftw_probe_planner_calls", counts.plannerCalls);
        read ("quillscan_fftw_probe_overlapping_calls", counts.overlappingCalls);
        read ("quillscan_fftw_probe_thread_safe_calls", counts.threadSafeCalls);
        read ("quillscan_fftw_probe_planner_calls_before_thread_safe", counts.plannerCallsBeforeThreadSafe);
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

// Another user of the FFTW that JUCE loaded, as the host or another plug-in in the same process
// would be: a handle of its own to the same library, plans of its own, and no part in JUCE's
// lock. (In a host it would link libfftw3f.so.3; here the probe stands in for FFTW under JUCE's
// name.)
class OtherFftwUser
{
public:
    OtherFftwUser()
        : library (dlopen ("libfftw3f.so", RTLD_NOW | RTLD_LOCAL)),
          planForward (find<decltype (&fftwf_plan_dft_r2c_1d)> ("fftwf_plan_dft_r2c_1d")),
          planInverse (find<decltype (&fftwf_plan_dft_c2r_1d)> ("fftwf_plan_dft_c2r_1d")),
          destroy (find<decltype (&fftwf_destroy_plan)> ("fftwf_destroy_plan"))
    {
    }

    ~OtherFftwUser()
    {
        if (library != nullptr)
            dlclose (library);
    }

    OtherFftwUser (const OtherFftwUser&) = delete;
    OtherFftwUser& operator= (const OtherFftwUser&) = delete;

    bool isReady() const { return planForward != nullptr && planInverse != nullptr && destroy != nullptr; }

    // Plans a forward and an inverse real transform of `size` points, then destroys both. False
    // when FFTW made no plan.
    bool planAndDestroy (int size)
    {
        std::vector<float> samples ((size_t) size), spectrum ((size_t) size + 2);
        auto* bins = reinterpret_cast<fftwf_complex*> (spectrum.data());
        fftwf_plan forward = planForward (size, samples.data(), bins, FFTW_ESTIMATE);
        fftwf_plan inverse = planInverse (size, bins, samples.data(), FFTW_ESTIMATE);
        for (fftwf_plan plan : { forward, inverse })
            if (plan != nullptr)
                destroy (plan);
        return forward != nullptr && inverse != nullptr;
    }

private:
    template <typename Function>
    Function find (const char* name) const
    {
        return library != nullptr ? reinterpret_cast<Function> (dlsym (library, name)) : nullptr;
    }

    void* library;
    decltype (&fftwf_plan_dft_r2c_1d) planForward;
    decltype (&fftwf_plan_dft_c2r_1d) planInverse;
    decltype (&fftwf_destroy_plan) destroy;
};
} // namespace

// The banks as built alone, which every bank built under load must match, and the start line
// that the test's threads leave together.
class TransformStress : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_GT (readProbe().plannerCalls, 0) << "the FFTW probe was not loaded: JUCE did not reach FFTW"; }

    std::thread startingTogether (std::function<void()> work)
    {
        return std::thread (
            [this, work = std::move (work)]
            {
                while (! start.load())
                    std::this_thread::yield();
                work();
            });
    }

    // Builds `sets` sets of the built-in banks, counting the banks that differ from those built alone.
    void buildBuiltIns (int sets)
    {
        for (int i = 0; i < sets; ++i)
        {
            const auto set = std::make_unique<BuiltInBanks>();
            for (size_t b = 0; b < set->banks.size(); ++b)
                if (set->banks[b].mipTables != builtInsAlone->banks[b].mipTables)
                    wrongBanks.fetch_add (1);
        }
    }

    // Builds `count` banks of the imported frames, as imports and state restores do, counting
    // those that differ from the one built alone.
    void buildImported (int count)
    {
        for (int i = 0; i < count; ++i)
        {
            const auto bank = makeBankFromFloatFrames (frames.data(), kImportedFrames, "imported");
            if (bank == nullptr || bank->mipTables != importedAlone->mipTables)
                wrongBanks.fetch_add (1);
        }
    }

    const std::vector<float> frames = importedFrames();
    const std::unique_ptr<WavetableBank> importedAlone = makeBankFromFloatFrames (frames.data(), kImportedFrames, "alone");
    const std::unique_ptr<BuiltInBanks> builtInsAlone = std::make_unique<BuiltInBanks>();
    std::atomic<bool> start { false };
    std::atomic<int> wrongBanks { 0 };
};

TEST_F (TransformStress, BanksBuildOnTwoThreadsWhileAThirdCreatesAnalysers)
{
    constexpr int kBuiltInSets = 3, kImportedBanks = 60, kAnalysers = 60;
    const auto callsBefore = readProbe().plannerCalls;
    std::atomic<int> wrongAnalyses { 0 };

    std::thread builtIns = startingTogether ([&] { buildBuiltIns (kBuiltInSets); });
    std::thread imports = startingTogether ([&] { buildImported (kImportedBanks); });
    std::thread analysers = startingTogether (
        [&]
        {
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

TEST_F (TransformStress, BanksBuildOnTwoThreadsWhileAnotherFftwUserPlansOnAThird)
{
    constexpr int kBuiltInSets = 2, kImportedBanks = 30;
    constexpr int kSizes[] = { 256, 512, 1024, 2048, 4096 };
    OtherFftwUser otherUser;
    ASSERT_TRUE (otherUser.isReady());
    std::atomic<int> buildersRunning { 2 }, failedPlans { 0 };

    std::thread builtIns = startingTogether (
        [&]
        {
            buildBuiltIns (kBuiltInSets);
            buildersRunning.fetch_sub (1);
        });
    std::thread imports = startingTogether (
        [&]
        {
            buildImported (kImportedBanks);
            buildersRunning.fetch_sub (1);
        });
    std::thread other = startingTogether (
        [&]
        {
            // Every size once at least, and on until both builders are done.
            for (size_t i = 0; i < std::size (kSizes) || buildersRunning.load() > 0; ++i)
                if (! otherUser.planAndDestroy (kSizes[i % std::size (kSizes)]))
                    failedPlans.fetch_add (1);
        });

    start.store (true);
    builtIns.join();
    imports.join();
    other.join();

    EXPECT_EQ (wrongBanks.load(), 0);
    EXPECT_EQ (failedPlans.load(), 0);
    const auto counts = readProbe();
    EXPECT_EQ (counts.threadSafeCalls, 1);
    EXPECT_EQ (counts.plannerCallsBeforeThreadSafe, 0) << "a transform object planned before FFTW's planner was made thread-safe";
    EXPECT_EQ (counts.overlappingCalls, 0);
}

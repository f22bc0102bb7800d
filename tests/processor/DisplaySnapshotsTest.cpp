#include "import/AudioFileFixtures.h"
#include "processor/ProcessorFixture.h"
#include "support/AllocationCounter.h"

#include <chrono>
#include <thread>

// The processor's display snapshots: which bank the page is shown (built-in, imported, none),
// the cycle a sounding note plays, and that refilling allocates nothing.

namespace
{
using namespace std::chrono_literals;

// A mono 16-bit WAV of `frames` frames, frame f a sine of f + 1 cycles.
juce::MemoryBlock wavOfFrames (int frames)
{
    std::vector<float> samples;
    for (int f = 0; f < frames; ++f)
    {
        const auto cycle = audioFixtures::sine (kFrameSize, (double) kFrameSize / (f + 1), 0.5f);
        samples.insert (samples.end(), cycle.begin(), cycle.end());
    }
    return audioFixtures::wavFile ({ samples }, 16);
}
} // namespace

class DisplaySnapshots : public ProcessorFixture
{
protected:
    void SetUp() override
    {
        ProcessorFixture::SetUp();
        setParameter ("interp", 0.0f); // frames shown one at a time, not blended
    }

    // Imports `frames` frames as `name` and waits until the processor has switched to the import.
    void importFrames (const juce::String& name, int frames)
    {
        bool accepted = false;
        runOnMessageThread ([&] { accepted = processor->importAudioData (name, wavOfFrames (frames)); });
        ASSERT_TRUE (accepted);
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (processor->getBankIndex() != kImportedBankIndex && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for (2ms);
        ASSERT_EQ (processor->getBankIndex(), kImportedBankIndex);
        ASSERT_EQ (processor->getImportStatus().state, ImportState::done);
    }

    void fillBoth()
    {
        runOnMessageThread (
            [this]
            {
                processor->fillBankSnapshot (bankSnapshot);
                processor->fillCycleSnapshot (cycleSnapshot);
            });
    }

    BankSnapshot bankSnapshot;
    CycleSnapshot cycleSnapshot;
};

TEST_F (DisplaySnapshots, BuiltInBank)
{
    setParameter ("bank", 2.0f);
    fillBoth();
    const auto& bank = processor->getBuiltInBanks().banks[2];
    EXPECT_EQ (bankSnapshot.bank, 2);
    EXPECT_FALSE (bankSnapshot.imported);
    EXPECT_EQ (bankSnapshot.numFrames, 32);
    EXPECT_TRUE (bankSnapshot.filename.isEmpty());
    EXPECT_EQ (bankSnapshot.frames, bank.previews);
    EXPECT_FALSE (cycleSnapshot.emptyBank);
    EXPECT_EQ (cycleSnapshot.frame, 0);
}

TEST_F (DisplaySnapshots, ImportedBankWithoutAnImport)
{
    setParameter ("bank", 5.0f);
    bankSnapshot.filename = "stale.wav";
    bankSnapshot.frames.assign (100, 1.0f);
    fillBoth();
    EXPECT_EQ (bankSnapshot.bank, 5);
    EXPECT_TRUE (bankSnapshot.imported);
    EXPECT_EQ (bankSnapshot.numFrames, 0);
    EXPECT_TRUE (bankSnapshot.filename.isEmpty());
    EXPECT_TRUE (bankSnapshot.frames.empty());
    EXPECT_GE (bankSnapshot.frames.capacity(), BankSnapshot::kReservedPoints);
    EXPECT_TRUE (cycleSnapshot.emptyBank);
    EXPECT_EQ (cycleSnapshot.frame, 0);
}

TEST_F (DisplaySnapshots, ImportedBankAndItsName)
{
    importFrames ("three frames.wav", 3);
    fillBoth();
    const auto imported = processor->getImportedBank();
    ASSERT_NE (imported, nullptr);
    EXPECT_TRUE (bankSnapshot.imported);
    EXPECT_EQ (bankSnapshot.numFrames, 3);
    EXPECT_EQ (bankSnapshot.filename, "three frames.wav");
    EXPECT_EQ (bankSnapshot.frames, imported->previews);
    EXPECT_FALSE (cycleSnapshot.emptyBank);

    // Silent at position 0: frame 0 of the import, a sine of one cycle.
    EXPECT_EQ (cycleSnapshot.frame, 0);
    EXPECT_NEAR (cycleSnapshot.harmonics[0], 0.0f, 0.002f);
    EXPECT_EQ (cycleSnapshot.harmonics[1], -60.0f);

    // A built-in bank never shows the imported file's name.
    setParameter ("bank", 1.0f);
    fillBoth();
    EXPECT_FALSE (bankSnapshot.imported);
    EXPECT_TRUE (bankSnapshot.filename.isEmpty());
    EXPECT_EQ (bankSnapshot.numFrames, 32);
}

TEST_F (DisplaySnapshots, SoundingNoteReadouts)
{
    render (kBlockSize, noteOn (69, 0));
    fillBoth();
    EXPECT_TRUE (cycleSnapshot.sounding);
    EXPECT_EQ (cycleSnapshot.note, 69);
    EXPECT_NEAR (cycleSnapshot.f0, 440.0f, 1.0e-3f);
    EXPECT_NEAR (cycleSnapshot.nyquistH, 24000.0f / 440.0f, 1.0e-3f);
    // 440 Hz at 48 kHz steps 18.77 table samples per output sample: level 5 keeps 32 harmonics.
    EXPECT_EQ (cycleSnapshot.level, 5);
    EXPECT_EQ (cycleSnapshot.kmax, 32);
    EXPECT_GT (cycleSnapshot.amp, 0.0f);
}

TEST_F (DisplaySnapshots, VoiceFrameAfterABankSwitchShowsAFrameOfTheNewBank)
{
    importFrames ("three frames.wav", 3);
    setParameter ("bank", 0.0f);
    setParameter ("position", 1.0f);
    render (4 * kBlockSize); // lets the position settle
    render (kBlockSize, noteOn (60, 0));
    fillBoth();
    ASSERT_TRUE (cycleSnapshot.sounding);
    ASSERT_EQ (cycleSnapshot.frame, 31);
    const int level = cycleSnapshot.level;

    // Switched to the 3-frame import before the next block: the voice still reports frame 31.
    setParameter ("bank", 5.0f);
    fillBoth();
    EXPECT_EQ (cycleSnapshot.frame, 2);
    const auto imported = processor->getImportedBank();
    const float* table = imported->table (level, 2);
    for (int k = 0; k < CycleSnapshot::kCyclePoints; ++k)
        ASSERT_EQ (cycleSnapshot.cycle[(size_t) k], table[8 * k]) << k;
}

TEST_F (DisplaySnapshots, RefillingAllocatesNothing)
{
    importFrames ("three frames.wav", 3);
    render (kBlockSize, noteOn (72, 0));

    for (const float bank : { 5.0f, 3.0f })
    {
        setParameter ("bank", bank);
        runOnMessageThread (
            [this]
            {
                processor->fillBankSnapshot (bankSnapshot);
                processor->fillCycleSnapshot (cycleSnapshot);
                const ScopedAllocationCounter counter;
                processor->fillBankSnapshot (bankSnapshot);
                processor->fillCycleSnapshot (cycleSnapshot);
                EXPECT_EQ (counter.allocations(), 0u);
            });
    }
}

/*
 * Exercises the processor through the calls a host makes around rendering: capability and layout
 * queries, a second instance, repeated preparation and the release of resources. The fixture has
 * already prepared the processor at 48 kHz with 512-sample blocks, so each test starts from a
 * playable instance. Rendered audio is appended to `left`, which therefore has to be cleared
 * before a stretch is measured.
 */
#include "processor/ProcessorFixture.h"
#include "support/SignalAnalysis.h"

TEST_F (ProcessorFixture, AnswersTheHostAsAStereoOrMonoInstrument)
{
    EXPECT_EQ (processor->getName(), "Quillscan");
    EXPECT_TRUE (processor->acceptsMidi());
    EXPECT_FALSE (processor->producesMidi());
    EXPECT_EQ (processor->getTailLengthSeconds(), 5.0);
    EXPECT_EQ (processor->getNumPrograms(), 1);
    EXPECT_EQ (processor->getProgramName (0), "Default");
    EXPECT_EQ (processor->getBusCount (true), 0);
    ASSERT_EQ (processor->getBusCount (false), 1);
    EXPECT_EQ (processor->getBus (false, 0)->getName(), "Output");

    struct Case
    {
        juce::AudioChannelSet input, output;
        bool supported;
    };
    for (const auto& c : { Case { {}, juce::AudioChannelSet::stereo(), true }, Case { {}, juce::AudioChannelSet::mono(), true },
                           Case { {}, juce::AudioChannelSet::createLCR(), false },
                           Case { juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo(), false } })
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses.add (c.output);
        // A default-constructed channel set is disabled, so those cases describe a layout with no
        // input bus at all. The last case shows that adding an input makes even a stereo output
        // unsupported.
        if (! c.input.isDisabled())
            layout.inputBuses.add (c.input);
        EXPECT_EQ (processor->checkBusesLayoutSupported (layout), c.supported) << c.output.getDescription();
    }
}

TEST_F (ProcessorFixture, InstancesShareTheBuiltInBanksWhileAnyLives)
{
    std::unique_ptr<QuillscanAudioProcessor> second;
    runOnMessageThread ([&] { second = std::make_unique<QuillscanAudioProcessor>(); });
    // Comparing addresses proves that both instances use one object, not equal copies.
    EXPECT_EQ (&second->getBuiltInBanks(), &processor->getBuiltInBanks());
    EXPECT_EQ (second->getObservedBankIndex(), second->getBankIndex());
    runOnMessageThread ([&] { second.reset(); });
}

TEST_F (ProcessorFixture, PrepareSizesSubBlocksAndSanitisesTheSampleRate)
{
    struct Case
    {
        double sampleRate;
        int blockSize, subBlockSize;
        double displayedRate;
    };
    for (const Case c : { Case { 48000.0, 0, 1, 48000.0 }, Case { 44100.0, 512, 512, 44100.0 },
                          Case { std::numeric_limits<double>::quiet_NaN(), 64, 64, 44100.0 }, Case { -1.0, 64, 64, 44100.0 },
                          Case { std::numeric_limits<double>::infinity(), 64, 64, 44100.0 } })
    {
        prepare (c.sampleRate, c.blockSize);
        EXPECT_EQ (processor->getSubBlockSize(), c.subBlockSize);
        EXPECT_EQ (processor->getVoiceDisplay().sampleRate.load(), c.displayedRate);

        // A note still plays at its pitch at the sanitised rate.
        left.clear();
        // render advances by the block size, so a block size of 0 would loop forever; hence the
        // minimum of 1. A fifth of a second is 8820 samples at 44100 Hz, enough to leave out the
        // first 1000 and still measure the pitch.
        render (c.displayedRate / 5, noteOn (69, 0), std::max (1, c.blockSize));
        EXPECT_NEAR (audioCheck::frequencyOf (left.data() + 1000, (int) left.size() - 1000, c.displayedRate), 440.0, 0.2)
            << c.sampleRate;
    }
}

TEST_F (ProcessorFixture, ReleaseResourcesSilencesEverythingButTheDeclickAndStillRenders)
{
    // The note is never released, so releaseResources meets a voice at full sound.
    render (kBlockSize * 4, noteOn (69, 0));
    processor->releaseResources();
    EXPECT_FALSE (processor->getVoiceDisplay().sounding.load());
    EXPECT_EQ (processor->getBankExchange().getBankInUse(), nullptr);

    left.clear();
    render (kBlockSize);
    // 2 ms at 48 kHz is 96 samples. The fade must be audible within the first 8 samples, and
    // everything from sample 96 on must be exactly zero.
    const int declick = (int) std::lround (kSampleRate * 0.002);
    EXPECT_GT (audioCheck::peak (left.data(), 8), 0.0f);
    EXPECT_EQ (audioCheck::peak (left.data() + declick, kBlockSize - declick), 0.0f);

    left.clear();
    render (kBlockSize * 4, noteOn (60, 0)); // still prepared: a new note plays
    EXPECT_GT (audioCheck::peak (left), 0.1f);
}

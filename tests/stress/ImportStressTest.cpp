// Imports arrive every few milliseconds while the audio thread plays the imported bank and the
// message thread's timer retires replaced banks. Built twice, with ThreadSanitizer and with
// AddressSanitizer on the plug-in's code: the first reports any data race between the audio
// thread, the import worker and the message thread; the second any read of a bank that was
// freed while a block could still reach it. That includes the crossfade at the start of a block,
// which reads the bank the previous block used.

#include "import/AudioFileFixtures.h"
#include "processor/PluginProcessor.h"
#include "support/MessageThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>

namespace
{
using namespace std::chrono_literals;

constexpr double kSampleRate = 48000.0;
constexpr int kBlockSize = 128;

// Frames that differ from import to import, so every install changes the sound.
juce::MemoryBlock wavOfFrames (int frames, int seed)
{
    std::vector<float> samples;
    for (int f = 0; f < frames; ++f)
    {
        const auto cycle = audioFixtures::sine (2048, 2048.0 / (1 + (f + seed) % 7), 0.2f + 0.1f * (float) (seed % 5));
        samples.insert (samples.end(), cycle.begin(), cycle.end());
    }
    return audioFixtures::wavFile ({ samples }, 16);
}

void setPlain (QuillscanAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.getValueTreeState().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}
} // namespace

TEST (ImportStress, ImportsWhileTheAudioThreadPlaysTheImportedBank)
{
    std::unique_ptr<QuillscanAudioProcessor> processor;
    runOnMessageThread (
        [&]
        {
            processor = std::make_unique<QuillscanAudioProcessor>();
            setPlain (*processor, "bank", 5.0f);
            setPlain (*processor, "amp_attack", 0.001f);
            setPlain (*processor, "amp_sustain", 1.0f);
            setPlain (*processor, "amp_release", 0.01f);
            setPlain (*processor, "lfo_depth", 1.0f);
            setPlain (*processor, "lfo_rate", 20.0f);
        });
    processor->setPlayConfigDetails (0, 2, kSampleRate, kBlockSize);
    processor->prepareToPlay (kSampleRate, kBlockSize);

    std::atomic<bool> stop { false };
    std::atomic<int> nonFinite { 0 }, blocks { 0 };

    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, kBlockSize);
            for (int block = 0; ! stop.load(); ++block)
            {
                // Notes start and stop all the time, so voices cross every kind of state change.
                juce::MidiBuffer midi;
                const int note = 40 + (block * 7) % 48;
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), block % kBlockSize);
                if (block % 3 == 0)
                    midi.addEvent (juce::MidiMessage::noteOff (1, 40 + ((block - 9) * 7) % 48), 0);
                processor->processBlock (buffer, midi);
                for (int i = 0; i < kBlockSize; ++i)
                    if (! std::isfinite (buffer.getSample (0, i)))
                        nonFinite.fetch_add (1);
                blocks.fetch_add (1);
                // A host leaves gaps between blocks; installs and frees then happen with no block in
                // flight, and the next block's voices start by crossfading from the previous bank.
                if (block % 4 == 0)
                    std::this_thread::sleep_for (3ms);
            }
        });

    // A fixed amount of work rather than a fixed time, so a slow machine only takes longer.
    constexpr int kImports = 300, kBlocks = 2000;
    std::mt19937 random (1234);
    int imports = 0;
    while (imports < kImports || blocks.load() < kBlocks)
    {
        const int frames = 1 + (int) (random() % 4);
        auto bytes = wavOfFrames (frames, imports);
        // Entry points belong to the message thread; its timer runs there between them.
        runOnMessageThread ([&] { processor->importAudioData ("stress.wav", std::move (bytes)); });
        if (imports % 16 == 0)
            runOnMessageThread ([&] { processor->getImportStatus(); });
        ++imports;
        std::this_thread::sleep_for (std::chrono::milliseconds (1 + random() % 4));
    }

    // Let the last import land, then stop the audio and destroy the processor with work queued.
    std::this_thread::sleep_for (100ms);
    stop.store (true);
    audio.join();
    runOnMessageThread (
        [&]
        {
            processor->importAudioData ("last.wav", wavOfFrames (2, 99));
            processor.reset();
        });

    EXPECT_EQ (nonFinite.load(), 0);
}

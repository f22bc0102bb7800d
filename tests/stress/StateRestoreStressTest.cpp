// State restores arrive while imports run on the worker and the audio thread plays the imported
// bank. Built with ThreadSanitizer and with AddressSanitizer like the import stress test: the
// first reports any data race between the restore on the message thread, the import worker and
// the audio thread; the second any use of a bank the restore retired. Every restore must end in
// its own outcome: an import it overtook never installs its bank or reports.

#include "import/AudioFileFixtures.h"
#include "import/ImportedBankCodec.h"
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

std::vector<float> cycles (int frames, int harmonic)
{
    std::vector<float> samples;
    for (int f = 0; f < frames; ++f)
    {
        const auto cycle = audioFixtures::sine (2048, 2048.0 / (harmonic + f), 0.4f);
        samples.insert (samples.end(), cycle.begin(), cycle.end());
    }
    return samples;
}

std::vector<int16_t> asInt16 (const std::vector<float>& samples)
{
    std::vector<int16_t> result;
    for (auto sample : samples)
        result.push_back ((int16_t) std::lround (sample * 32767.0f));
    return result;
}

struct RestoreCase
{
    juce::MemoryBlock blob;
    ImportState state;
    juce::String filename, error;
};

// A state playing the imported bank ("bank" 5) with the given IMPORTED_BANK, or none.
juce::MemoryBlock stateWithBank (const juce::String& filename, const juce::String& encoding, const juce::String& data, int frames)
{
    juce::XmlElement document ("PARAMETERS");
    auto* bank = document.createNewChildElement ("PARAM");
    bank->setAttribute ("id", "bank");
    bank->setAttribute ("value", 5.0);
    if (encoding.isNotEmpty())
    {
        auto* element = document.createNewChildElement ("IMPORTED_BANK");
        element->setAttribute ("version", 1);
        element->setAttribute ("filename", filename);
        element->setAttribute ("numFrames", frames);
        element->setAttribute ("encoding", encoding);
        element->setAttribute ("data", data);
    }
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (document, blob);
    return blob;
}

std::vector<RestoreCase> restoreCases()
{
    const auto frames = asInt16 (cycles (3, 2));
    return {
        { stateWithBank ("gz.wav", "pcm16gz", WavetableImporter::encodePcm16Gz (frames), 3), ImportState::done, "gz.wav", "" },
        { stateWithBank ("flac.wav", "flac16", WavetableImporter::encodeFlac16 (frames), 3), ImportState::done, "flac.wav", "" },
        { stateWithBank ("bad.wav", "pcm16gz", "AAAA", 3), ImportState::error, "", "unreadable" },
        { stateWithBank ({}, {}, {}, 0), ImportState::idle, "", "" },
    };
}
} // namespace

TEST (StateRestoreStress, RestoresOvertakeImportsWhileTheAudioThreadPlays)
{
    const auto cases = restoreCases();
    std::unique_ptr<QuillscanAudioProcessor> processor;
    runOnMessageThread ([&] { processor = std::make_unique<QuillscanAudioProcessor>(); });
    processor->setPlayConfigDetails (0, 2, kSampleRate, kBlockSize);
    processor->prepareToPlay (kSampleRate, kBlockSize);

    std::atomic<bool> stop { false };
    std::atomic<int> nonFinite { 0 };
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, kBlockSize);
            for (int block = 0; ! stop.load(); ++block)
            {
                juce::MidiBuffer midi;
                midi.addEvent (juce::MidiMessage::noteOn (1, 48 + block % 24, (juce::uint8) 100), 0);
                if (block % 2 == 0)
                    midi.addEvent (juce::MidiMessage::noteOff (1, 48 + (block + 12) % 24), 1);
                processor->processBlock (buffer, midi);
                for (int i = 0; i < kBlockSize; ++i)
                    if (! std::isfinite (buffer.getSample (0, i)))
                        nonFinite.fetch_add (1);
                if (block % 4 == 0)
                    std::this_thread::sleep_for (2ms);
            }
        });

    // A fixed amount of work, not a fixed time: a slow machine only takes longer.
    constexpr int kRounds = 80;
    std::mt19937 random (4321);
    int mismatches = 0;
    for (int round = 0; round < kRounds; ++round)
    {
        const auto& restoreCase = cases[(size_t) round % cases.size()];
        runOnMessageThread (
            [&] {
                processor->importAudioData ("import.wav", audioFixtures::wavFile ({ cycles (1 + round % 4, 1 + round % 5) }, 16));
            });
        // The restore lands before, during or after the import's work.
        std::this_thread::sleep_for (std::chrono::microseconds (random() % 4000));
        runOnMessageThread ([&]
                            { processor->setStateInformation (restoreCase.blob.getData(), (int) restoreCase.blob.getSize()); });

        // Time for an overtaken import to finish its (now useless) work before the next round.
        std::this_thread::sleep_for (30ms);
        ImportStatus status;
        runOnMessageThread ([&] { status = processor->getImportStatus(); });
        const auto bank = processor->getImportedBank();
        const bool matches =
            status.state == restoreCase.state && status.filename == restoreCase.filename && status.error == restoreCase.error
            && (restoreCase.state == ImportState::done ? bank != nullptr && bank->name == restoreCase.filename : bank == nullptr);
        if (! matches)
            ++mismatches;
    }

    stop.store (true);
    audio.join();
    runOnMessageThread (
        [&]
        {
            processor->importAudioData ("last.wav", audioFixtures::wavFile ({ cycles (2, 3) }, 16));
            processor->setStateInformation (cases[0].blob.getData(), (int) cases[0].blob.getSize());
            processor.reset();
        });

    EXPECT_EQ (mismatches, 0);
    EXPECT_EQ (nonFinite.load(), 0);
}

#include "import/AudioFileFixtures.h"
#include "import/ImportLimits.h"
#include "processor/ProcessorFixture.h"
#include "support/ScopedTempFolder.h"
#include "support/SignalAnalysis.h"

#include <chrono>
#include <thread>

// Import through the processor's entry points, its worker thread, the bank exchange and the
// switch of the bank parameter to "Imported" on the message thread.

namespace
{
using namespace std::chrono_literals;

// A mono WAV holding `frames` frames, frame f a sine of f + 1 cycles.
juce::MemoryBlock wavOfFrames (int frames, float amplitude = 0.5f)
{
    std::vector<float> samples;
    for (int f = 0; f < frames; ++f)
    {
        const auto cycle = audioFixtures::sine (2048, 2048.0 / (f + 1), amplitude);
        samples.insert (samples.end(), cycle.begin(), cycle.end());
    }
    return audioFixtures::wavFile ({ samples }, 16);
}

// A silent 16-bit WAV large enough that decoding it takes a while: the import worker is still
// busy with it when the test's next request arrives.
juce::File writeSlowImportFile (const juce::File& folder)
{
    const int channels = 32, samples = WavetableImporter::kMaxSourceSamples;
    juce::MemoryBlock data ((size_t) channels * samples * 2, true);
    auto file = folder.getChildFile ("long take.wav");
    const auto bytes = audioFixtures::craftedWav (1, channels, 16, data).block();
    file.replaceWithData (bytes.getData(), bytes.getSize());
    return file;
}
} // namespace

class AudioImport : public ProcessorFixture
{
protected:
    ImportStatus waitWhileBusy()
    {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        auto status = processor->getImportStatus();
        while (status.state == ImportState::busy && std::chrono::steady_clock::now() < deadline)
        {
            std::this_thread::sleep_for (2ms);
            status = processor->getImportStatus();
        }
        return status;
    }

    bool waitForBankIndex (int index)
    {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (processor->getBankIndex() != index && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for (2ms);
        return processor->getBankIndex() == index;
    }

    bool importData (const juce::String& name, juce::MemoryBlock bytes)
    {
        bool accepted = false;
        runOnMessageThread ([&] { accepted = processor->importAudioData (name, std::move (bytes)); });
        return accepted;
    }

    ScopedTempFolder folder;
};

TEST_F (AudioImport, DroppedFileBecomesTheImportedBankAndIsSelected)
{
    const int counterBefore = processor->getImportStatusCounter();
    auto* bankParameter = processor->getValueTreeState().getParameter ("bank");
    GestureRecorder recorder;
    bankParameter->addListener (&recorder);

    // A left-to-right mark hidden in the name is removed from what the page shows.
    ASSERT_TRUE (importData (juce::String::fromUTF8 ("C:\\Loops\\three\u200E frames.wav"), wavOfFrames (3)));

    const auto status = waitWhileBusy();
    EXPECT_EQ (status.state, ImportState::done);
    EXPECT_EQ (status.filename, "three frames.wav");
    EXPECT_EQ (status.frames, 3);
    EXPECT_EQ (status.error, "");
    EXPECT_EQ (processor->getImportStatusCounter(), counterBefore + 2); // busy, then done

    const auto bank = processor->getImportedBank();
    ASSERT_NE (bank, nullptr);
    EXPECT_EQ (bank->numFrames, 3);
    EXPECT_EQ (bank->name, "three frames.wav");

    ASSERT_TRUE (waitForBankIndex (kImportedBankIndex));
    runOnMessageThread (
        [&]
        {
            bankParameter->removeListener (&recorder);
            // One host gesture moves the bank to "Imported".
            EXPECT_EQ (recorder.begins, 1);
            EXPECT_EQ (recorder.ends, 1);
            ASSERT_EQ (recorder.values.size(), 1u);
            EXPECT_FLOAT_EQ (recorder.values[0], 1.0f);
        });

    render (kBlockSize * 8, noteOn (69, 0));
    EXPECT_EQ (processor->getBankExchange().getBankInUse(), bank.get());
    EXPECT_GT (audioCheck::peak (left), 0.1f);
}

TEST_F (AudioImport, RefusalsAtTheEntryPoints)
{
    struct Case
    {
        const char* what;
        std::function<bool (QuillscanAudioProcessor&)> request;
        const char* error;
    };
    const std::vector<Case> cases {
        { "base64 over the limit",
          [] (QuillscanAudioProcessor& p) {
              return p.importDroppedAudio ("big.wav",
                                           juce::String::repeatedString ("A", (int) WavetableImporter::kMaxBase64Bytes + 4));
          },
          "tooLarge" },
        { "not base64", [] (QuillscanAudioProcessor& p) { return p.importDroppedAudio ("odd.wav", "abc$"); }, "unreadable" },
        { "incomplete group", [] (QuillscanAudioProcessor& p) { return p.importDroppedAudio ("odd.wav", "QUJD R"); },
          "unreadable" },
        { "empty", [] (QuillscanAudioProcessor& p) { return p.importDroppedAudio ("none.wav", ""); }, "unreadable" },
        { "decoded over the limit",
          [] (QuillscanAudioProcessor& p)
          { return p.importAudioData ("big.wav", juce::MemoryBlock (WavetableImporter::kMaxMemoryBytes + 1, true)); },
          "tooLarge" },
        { "missing file", [] (QuillscanAudioProcessor& p) { return p.importAudioFile (juce::File ("/nonexistent/loop.wav")); },
          "unreadable" },
        { "folder", [this] (QuillscanAudioProcessor& p) { return p.importAudioFile (folder.get()); }, "unreadable" },
    };

    for (const auto& c : cases)
    {
        bool accepted = true;
        runOnMessageThread ([&] { accepted = c.request (*processor); });
        EXPECT_FALSE (accepted) << c.what;
        const auto status = processor->getImportStatus();
        EXPECT_EQ (status.state, ImportState::error) << c.what;
        EXPECT_EQ (status.error, c.error) << c.what;
    }
    EXPECT_EQ (processor->getImportedBank(), nullptr);
}

TEST_F (AudioImport, LargestAcceptedDropsAreDecodedAndJudgedByTheWorker)
{
    // 16 MiB of bytes encode to exactly the base64 limit; neither is a sound, so the worker refuses them.
    const juce::MemoryBlock sixteenMiB (WavetableImporter::kMaxMemoryBytes, true);
    const auto text = juce::Base64::toBase64 (sixteenMiB.getData(), sixteenMiB.getSize());
    ASSERT_EQ ((size_t) text.getNumBytesAsUTF8(), WavetableImporter::kMaxBase64Bytes);

    bool accepted = false;
    runOnMessageThread ([&] { accepted = processor->importDroppedAudio ("noise.wav", text); });
    EXPECT_TRUE (accepted);
    EXPECT_EQ (waitWhileBusy().error, "unreadable");

    EXPECT_TRUE (importData ("noise.wav", sixteenMiB));
    EXPECT_EQ (waitWhileBusy().error, "unreadable");
}

TEST_F (AudioImport, WorkerErrorsReachTheStatus)
{
    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        const char* error;
    };
    const std::vector<Case> cases { { "short.wav", audioFixtures::wavFile ({ std::vector<float> (2047, 0.25f) }, 16),
                                      "tooShort" },
                                    { "text.wav", juce::MemoryBlock ("not audio at all", 16), "unreadable" } };
    for (const auto& c : cases)
    {
        ASSERT_TRUE (importData (c.name, c.bytes)) << c.name;
        const auto status = waitWhileBusy();
        EXPECT_EQ (status.state, ImportState::error) << c.name;
        EXPECT_EQ (status.error, c.error) << c.name;
        EXPECT_EQ (status.filename, c.name);
    }
}

TEST_F (AudioImport, ChosenFilesAreReadByTheFormatOfTheirExtension)
{
    const auto& dir = folder.get();
    ASSERT_TRUE (folder.isValid());
    const auto wave = dir.getChildFile ("take.wave");
    const auto bytes = wavOfFrames (2);
    ASSERT_TRUE (wave.replaceWithData (bytes.getData(), bytes.getSize()));
    const auto unknown = dir.getChildFile ("take.xyz");
    ASSERT_TRUE (unknown.replaceWithData (bytes.getData(), bytes.getSize()));

    bool accepted = false;
    runOnMessageThread ([&] { accepted = processor->importAudioFile (wave); });
    ASSERT_TRUE (accepted);
    auto status = waitWhileBusy();
    ASSERT_EQ (status.state, ImportState::done) << status.error;
    EXPECT_EQ (status.filename, "take.wave");
    EXPECT_EQ (status.frames, 2);

    runOnMessageThread ([&] { accepted = processor->importAudioFile (unknown); });
    ASSERT_TRUE (accepted); // the file exists; only the worker finds no format for it
    status = waitWhileBusy();
    EXPECT_EQ (status.error, "unreadable");
    const auto bank = processor->getImportedBank();
    ASSERT_NE (bank, nullptr);
    EXPECT_EQ (bank->numFrames, 2); // a failure leaves the bank as it was
}

TEST_F (AudioImport, ANewerImportSilencesTheOlderOne)
{
    const auto& dir = folder.get();
    ASSERT_TRUE (folder.isValid());
    const auto slow = writeSlowImportFile (dir);
    const int counterBefore = processor->getImportStatusCounter();

    runOnMessageThread (
        [&]
        {
            EXPECT_TRUE (processor->importAudioFile (slow));
            EXPECT_TRUE (processor->importAudioData ("quick.wav", wavOfFrames (5)));
        });

    const auto status = waitWhileBusy();
    EXPECT_EQ (status.state, ImportState::done);
    EXPECT_EQ (status.filename, "quick.wav");
    EXPECT_EQ (processor->getImportedBank()->numFrames, 5);
    std::this_thread::sleep_for (100ms);                                // room for a stale report, which must not come
    EXPECT_EQ (processor->getImportStatusCounter(), counterBefore + 3); // busy, busy, done
    EXPECT_EQ (processor->getImportStatus().filename, "quick.wav");
}

TEST_F (AudioImport, ARefusalDuringARunningImportDoesNotCancelIt)
{
    const auto& dir = folder.get();
    ASSERT_TRUE (folder.isValid());
    const auto slow = writeSlowImportFile (dir);

    ImportStatus refused;
    runOnMessageThread (
        [&]
        {
            EXPECT_TRUE (processor->importAudioFile (slow));
            EXPECT_FALSE (processor->importDroppedAudio ("bad.wav", "***"));
            refused = processor->getImportStatus();
        });
    EXPECT_EQ (refused.state, ImportState::error); // shown at once

    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (processor->getImportStatus().state != ImportState::done && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (5ms);
    const auto status = processor->getImportStatus();
    EXPECT_EQ (status.state, ImportState::done);
    EXPECT_EQ (status.filename, "long take.wav");
    EXPECT_EQ (status.frames, 256);
}

TEST_F (AudioImport, AnErrorStaysUntilTheBankParameterMoves)
{
    ASSERT_TRUE (importData ("short.wav", audioFixtures::wavFile ({ std::vector<float> (100, 0.0f) }, 16)));
    ASSERT_EQ (waitWhileBusy().state, ImportState::error);

    std::this_thread::sleep_for (600ms); // two timer ticks without a change
    EXPECT_EQ (processor->getImportStatus().state, ImportState::error);

    runOnMessageThread ([this] { setParameter ("bank", 2.0f); });
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    while (processor->getImportStatus().state == ImportState::error && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (10ms);
    const auto status = processor->getImportStatus();
    EXPECT_EQ (status.state, ImportState::idle);
    EXPECT_EQ (status.filename, "");
    EXPECT_EQ (status.error, "");
}

TEST_F (AudioImport, DestructionDuringAnImportWaitsForTheWorker)
{
    const auto& dir = folder.get();
    ASSERT_TRUE (folder.isValid());
    const auto slow = writeSlowImportFile (dir);
    runOnMessageThread (
        [&]
        {
            EXPECT_TRUE (processor->importAudioFile (slow));
            processor.reset(); // the job finds itself stale and stops before touching anything
        });
    EXPECT_EQ (processor, nullptr);
}

#include "import/AudioFileFixtures.h"
#include "import/ImportLimits.h"
#include "processor/ProcessorFixture.h"
#include "support/NotRegularFiles.h"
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

// A valid Ogg Vorbis file of three frames followed by `garbageBytes` of noise (a repeated
// random mebibyte), as a file cut and pasted together by accident would be. Without its end
// flag, the reader has to look through the garbage for more of the stream.
juce::File writeGarbageTailedOgg (const juce::File& folder, std::size_t garbageBytes, bool endFlag)
{
    auto bytes = audioFixtures::oggFile ({ audioFixtures::sine (7000, 2048.0 / 3, 0.5f) });
    if (! endFlag)
    {
        auto* b = static_cast<uint8_t*> (bytes.getData());
        b[audioFixtures::oggPages (bytes).back().offset + 5] &= (uint8_t) ~0x04;
        audioFixtures::repairOggChecksums (b, bytes.getSize());
    }
    juce::MemoryBlock randomMiB (1 << 20);
    juce::Random random (11);
    for (std::size_t i = 0; i < randomMiB.getSize(); ++i)
        randomMiB[i] = (char) random.nextInt (256);

    auto file = folder.getChildFile (endFlag ? "tail.ogg" : "lost end.ogg");
    juce::FileOutputStream out (file);
    out.write (bytes.getData(), bytes.getSize());
    for (std::size_t written = 0; written < garbageBytes; written += randomMiB.getSize())
        out.write (randomMiB.getData(), std::min (randomMiB.getSize(), garbageBytes - written));
    return file;
}

juce::MemoryBlock fixture (const char* name)
{
    juce::MemoryBlock bytes;
    juce::File (QUILLSCAN_IMPORT_FIXTURES).getChildFile (name).loadFileAsData (bytes);
    return bytes;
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
        const auto deadline = std::chrono::steady_clock::now() + 20s;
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
        { "folder", [this] (QuillscanAudioProcessor& p) { return p.importAudioFile (folder.get()); }, "notRegularFile" },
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
    const auto deadline = std::chrono::steady_clock::now() + 20s;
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

// A user may choose, by mistake or through a file manager's "virtual file", a path that is not a
// regular file: it is refused at once, before anything opens it, and the bank stays. Opening the
// pipe would wait for a writer for ever, and with it the closing of the project.
TEST_F (AudioImport, PathsThatAreNotRegularFilesAreRefusedWithoutWaitingForThem)
{
    ASSERT_TRUE (folder.isValid());
    const NotRegularFiles paths (folder.get(), ".wav");
    ASSERT_EQ (paths.all().size(), 4u);

    for (const auto& path : paths.all())
    {
        SCOPED_TRACE (path.what);
        runOnMessageThread ([this] { processor = std::make_unique<QuillscanAudioProcessor>(); });
        ASSERT_TRUE (importData ("loop.wav", wavOfFrames (3)));
        ASSERT_EQ (waitWhileBusy().state, ImportState::done);
        const auto bank = processor->getImportedBank();

        // The status is read at once on the message thread: the processor's timer clears an error
        // when it sees the bank switch to "Imported" after the import above, which may come later.
        bool accepted = true;
        ImportStatus status;
        EXPECT_TRUE (paths.endsWithoutWaiting (
            [&]
            {
                runOnMessageThread (
                    [&]
                    {
                        accepted = processor->importAudioFile (path.file);
                        status = processor->getImportStatus();
                    });
            }));
        EXPECT_FALSE (accepted);
        EXPECT_EQ (status.state, ImportState::error);
        EXPECT_EQ (status.error, "notRegularFile");
        EXPECT_EQ (status.filename, path.file.getFileName());
        EXPECT_EQ (processor->getImportedBank(), bank);

        // Deleting the instance (closing the project) right after returns at once.
        EXPECT_TRUE (paths.endsWithoutWaiting ([this] { runOnMessageThread ([this] { processor.reset(); }); }));
    }
    runOnMessageThread ([this] { processor = std::make_unique<QuillscanAudioProcessor>(); });
}

TEST_F (AudioImport, DamagedFilesEndUnreadableNeverDoneWithSilence)
{
    const auto fewFrames = audioFixtures::flacFile ({ audioFixtures::sine (3 * 2048 + 100, 300.0, 0.5f) });
    auto truncated = audioFixtures::withFlacLength (fewFrames, 1000000000);
    truncated.setSize (44);
    auto damaged = audioFixtures::flacFile ({ audioFixtures::sine (300 * 2048, 2048.0 / 7, 0.5f) });
    for (std::size_t i = damaged.getSize() / 4; i < damaged.getSize() / 4 + 64; ++i)
        damaged[i] = (char) 0x33;
    const auto ogg = audioFixtures::oggFile ({ audioFixtures::noise (60000, 1), audioFixtures::noise (60000, 2) });
    const auto middlePage = audioFixtures::oggPages (ogg)[audioFixtures::oggPages (ogg).size() / 2];
    juce::MemoryBlock lostPage (ogg);
    lostPage.removeSection (middlePage.offset, middlePage.length);
    const std::vector<float> nans (3 * 2048, std::numeric_limits<float>::quiet_NaN());
    // A two-frame sine in which a few dozen samples hold values from 1e36 to 3.4e38 and a few
    // NaN, as a damaged or mislabelled float file does.
    auto swamped = audioFixtures::sine (2 * 2048, 2048.0, 0.5f);
    for (int i = 0; i < 40; ++i)
        swamped[(std::size_t) (97 * i + 13)] = (i % 2 == 0 ? 1.0f : -1.0f) * (1.0e36f + (float) i * 8.5e36f);
    for (int i = 0; i < 4; ++i)
        swamped[(std::size_t) (1001 * i + 500)] = std::numeric_limits<float>::quiet_NaN();
    auto oneBeyond = audioFixtures::sine (2 * 2048, 2048.0, 0.5f);
    oneBeyond[3000] = 1200.0f; // 61.6 dB over full scale

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
    };
    const Case cases[] = {
        { "44 bytes of a long.flac", truncated },
        { "claims 2^32 - 1 samples.flac", audioFixtures::withFlacLength (fewFrames, 0xffffffffu) },
        { "damaged a quarter in.flac", damaged },
        { "floats that are no numbers.wav", audioFixtures::wavFile ({ nans }, 32) },
        { "floats up to 3.4e38.wav", audioFixtures::wavFile ({ swamped }, 32) },
        { "one float 61 dB over full scale.wav", audioFixtures::wavFile ({ oneBeyond }, 32) },
        { "a page lost.ogg", lostPage },
        // The fuzzer's findings: libvorbis divided by zero in their residue decoding (SIGFPE).
        { "vorbis-failed-codebook-init-residue1.ogg", fixture ("vorbis-failed-codebook-init-residue1.ogg") },
        { "vorbis-failed-codebook-init-residue2.ogg", fixture ("vorbis-failed-codebook-init-residue2.ogg") },
    };
    for (const auto& c : cases)
    {
        ASSERT_GT (c.bytes.getSize(), 0u) << c.name;
        ASSERT_TRUE (importData (c.name, c.bytes)) << c.name;
        const auto status = waitWhileBusy();
        EXPECT_EQ (status.state, ImportState::error) << c.name;
        EXPECT_EQ (status.error, "unreadable") << c.name;
        EXPECT_EQ (status.frames, 0) << c.name;
    }
    EXPECT_EQ (processor->getImportedBank(), nullptr);
}

TEST_F (AudioImport, AHotFloatFileImportsAtFullScale)
{
    // Peaks of +12 dB, as a float recording of a hot signal holds: each frame is brought to full
    // scale like any other.
    ASSERT_TRUE (importData ("hot.wav", audioFixtures::wavFile ({ audioFixtures::sine (2 * 2048, 2048.0, 3.98f) }, 32)));
    const auto status = waitWhileBusy();
    EXPECT_EQ (status.state, ImportState::done);
    EXPECT_EQ (status.frames, 2);
    const auto bank = processor->getImportedBank();
    ASSERT_NE (bank, nullptr);
    const float* table = bank->table (0, 0);
    EXPECT_NEAR (*std::max_element (table, table + 2048), 1.0f, 1e-3f);
}

TEST_F (AudioImport, ASilentFileStillImports)
{
    ASSERT_TRUE (importData ("silence.wav", audioFixtures::wavFile ({ std::vector<float> (2 * 2048, 0.0f) }, 16)));
    const auto status = waitWhileBusy();
    EXPECT_EQ (status.state, ImportState::done);
    EXPECT_EQ (status.frames, 2);
    const auto bank = processor->getImportedBank();
    ASSERT_NE (bank, nullptr);
    EXPECT_TRUE (std::all_of (bank->previews.begin(), bank->previews.end(), [] (float v) { return v == 0.0f; }));
}

TEST_F (AudioImport, AnOggFileWithAGarbageTailImportsAsIfTheGarbageWereNotThere)
{
    ASSERT_TRUE (folder.isValid());
    // libvorbisfile searched these 64 MiB for chained streams, in time growing with their square
    // (37 s); the import reads the stream up to its end flag and stops there. The bytes read are
    // counted by the reader's own test; the generous bound here is waitWhileBusy's.
    const auto file = writeGarbageTailedOgg (folder.get(), 64 << 20, true);
    bool accepted = false;
    runOnMessageThread ([&] { accepted = processor->importAudioFile (file); });
    ASSERT_TRUE (accepted);
    const auto status = waitWhileBusy();
    EXPECT_EQ (status.state, ImportState::done);
    EXPECT_EQ (status.frames, 3);
}

TEST_F (AudioImport, DestroyingTheProcessorAtAnyMomentOfAnImportReturnsPromptly)
{
    ASSERT_TRUE (folder.isValid());
    const juce::File files[] = { writeGarbageTailedOgg (folder.get(), 64 << 20, false), writeSlowImportFile (folder.get()) };

    // The fixture's processor stays alive throughout, so the built-in banks are not rebuilt for
    // every instance.
    for (const auto& file : files)
        for (const int delayMs : { 0, 5, 40, 150 })
        {
            SCOPED_TRACE (file.getFileName() + " after " + juce::String (delayMs) + " ms");
            std::unique_ptr<QuillscanAudioProcessor> doomed;
            runOnMessageThread (
                [&]
                {
                    doomed = std::make_unique<QuillscanAudioProcessor>();
                    EXPECT_TRUE (doomed->importAudioFile (file));
                });
            std::this_thread::sleep_for (std::chrono::milliseconds (delayMs));

            // The job stops at its next read, block or frame, so destroying waits milliseconds
            // for it. Waited for up to a deadline that a loaded machine leaves far behind, and
            // that a destruction waiting for the whole import does not (the pool would wait 10 s
            // and then kill its thread, taking the host down; reading this Ogg stream to its end
            // took 37 s).
            auto destroying = std::make_shared<std::unique_ptr<QuillscanAudioProcessor>> (std::move (doomed));
            auto destroyed = std::make_shared<juce::WaitableEvent>();
            juce::MessageManager::callAsync (
                [destroying, destroyed]
                {
                    destroying->reset();
                    destroyed->signal();
                });
            EXPECT_TRUE (destroyed->wait (8000)) << "still destroying";
        }
}

#include "import/AudioFrameDecoder.h"
#include "import/ImportLimits.h"
#include "import/ImportName.h"
#include "import/ImportedBankCodec.h"
#include "import/SafeAudioReaders.h"
#include "processor/PluginProcessor.h"
#include "regular-files/RegularFileInputStream.h"

// Audio import: the entry points run on the message thread, check the limits, take a new import
// generation and queue one job; the job runs on the import worker, turns the sound into frames
// and a bank, and installs it only if no newer import, state restore or destruction came first.

namespace
{
const juce::String kUnreadable ("unreadable");
const juce::String kTooLarge ("tooLarge");
const juce::String kNotRegularFile ("notRegularFile");

// The cancel check of one import: true once a newer import, a state restore or the destruction
// has taken a new generation. The readers ask it before every read of the file or the bytes, and
// the decoder before every block and frame, so a stale job stops within one step wherever it is.
std::function<bool()> cancelCheck (const std::atomic<int>& currentGeneration, int generation)
{
    return [&currentGeneration, generation] { return currentGeneration.load() != generation; };
}
} // namespace

bool QuillscanAudioProcessor::importDroppedAudio (const juce::String& name, const juce::String& base64)
{
    if (base64.getNumBytesAsUTF8() > WavetableImporter::kMaxBase64Bytes)
    {
        setImportStatus (ImportState::error, WavetableImporter::sanitiseImportName (name), kTooLarge);
        return false;
    }

    juce::MemoryBlock bytes;
    bool valid = false;
    {
        juce::MemoryOutputStream decoded (bytes, false);
        valid = juce::Base64::convertFromBase64 (decoded, base64);
    }
    if (! valid)
    {
        setImportStatus (ImportState::error, WavetableImporter::sanitiseImportName (name), kUnreadable);
        return false;
    }
    return importAudioData (name, std::move (bytes));
}

bool QuillscanAudioProcessor::importAudioData (const juce::String& name, juce::MemoryBlock&& bytes)
{
    const auto cleanName = WavetableImporter::sanitiseImportName (name);
    if (bytes.isEmpty() || bytes.getSize() > WavetableImporter::kMaxMemoryBytes)
    {
        setImportStatus (ImportState::error, cleanName, bytes.isEmpty() ? kUnreadable : kTooLarge);
        return false;
    }

    const int generation = beginImport (cleanName);
    auto shared = std::make_shared<const juce::MemoryBlock> (std::move (bytes));
    importPool.addJob (
        [this, shared = std::move (shared), cleanName, generation]() mutable
        {
            const auto isStale = cancelCheck (importGeneration, generation);
            if (isStale())
                return;
            runImportJob (WavetableImporter::createReaderForData (std::move (shared), isStale), cleanName, generation);
        });
    return true;
}

bool QuillscanAudioProcessor::importAudioFile (const juce::File& file)
{
    const auto path = file.getFullPathName();
    const auto cleanName = WavetableImporter::sanitiseImportName (path.fromLastOccurrenceOf ("\\", false, false));

    if (path.isEmpty() || ! file.exists())
    {
        setImportStatus (ImportState::error, cleanName, kUnreadable);
        return false;
    }
    // A pipe that nobody writes to, or a device, would hold the import (and the closing of the
    // project, which waits for it) for as long as nothing arrives: refused before it is opened.
    if (! isRegularFile (file))
    {
        setImportStatus (ImportState::error, cleanName, kNotRegularFile);
        return false;
    }

    const int generation = beginImport (cleanName);
    importPool.addJob (
        [this, path, cleanName, generation]
        {
            const auto isStale = cancelCheck (importGeneration, generation);
            if (isStale())
                return;
            const juce::File chosen (path);
            auto reader = WavetableImporter::createReaderForFile (chosen, isStale);
            // The path may have been swapped for something else since it was chosen: the reader
            // opens only a regular file, and the status says why there was none.
            if (reader == nullptr && ! isRegularFile (chosen))
                setImportErrorIfCurrent (generation, cleanName, kNotRegularFile);
            else
                runImportJob (std::move (reader), cleanName, generation);
        });
    return true;
}

int QuillscanAudioProcessor::beginImport (const juce::String& name)
{
    // Taken before the lock: an older job can then never overwrite the busy status set below.
    const int generation = importGeneration.fetch_add (1) + 1;
    setImportStatus (ImportState::busy, name, {});
    return generation;
}

void QuillscanAudioProcessor::runImportJob (std::unique_ptr<juce::AudioFormatReader> reader, const juce::String& name,
                                            int generation)
{
    using WavetableImporter::ImportError;

    if (reader == nullptr)
    {
        setImportErrorIfCurrent (generation, name, kUnreadable);
        return;
    }

    const auto isStale = cancelCheck (importGeneration, generation);
    auto result = WavetableImporter::decodeAudioToFrames (*reader, name, isStale);
    reader.reset(); // releases the file or the dropped bytes before the slower steps

    if (result.error == ImportError::cancelled || isStale())
        return;
    if (result.error != ImportError::ok)
    {
        setImportErrorIfCurrent (generation, name, WavetableImporter::importErrorName (result.error));
        return;
    }

    juce::String encoding ("flac16");
    auto data = WavetableImporter::encodeFlac16 (result.frames.samples);
    if (data.isEmpty())
    {
        encoding = "pcm16gz";
        data = WavetableImporter::encodePcm16Gz (result.frames.samples);
    }
    // Encoding and building take a few tens of milliseconds each and cannot stop midway: a job
    // made stale meanwhile stops between them.
    if (isStale())
        return;
    auto bank = WavetableImporter::makeBankFromPcm16 (result.frames);
    if (bank == nullptr || data.isEmpty())
    {
        setImportErrorIfCurrent (generation, name, kUnreadable);
        return;
    }

    {
        const juce::ScopedLock lock (bankLock);
        if (isStale())
            return; // the bank and its data are dropped here, on the worker
        const int numFrames = result.frames.numFrames;
        installImportedBank (std::move (bank));
        importedBankRecord = { name, encoding, data, numFrames, {} };
        importStatus = { ImportState::done, name, numFrames, {} };
        importStatusCounter.fetch_add (1);
        switchToImportedPending = true;
    }
    triggerAsyncUpdate();
}

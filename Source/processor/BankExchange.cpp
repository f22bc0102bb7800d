/*
 * Links the import worker to the message thread through state guarded by bankLock: the imported
 * bank, the import status and the pending switch. A finished job installs its bank and leaves a
 * flag, which handleAsyncUpdate turns into a move of the bank parameter. The counters rise with
 * each change made here to the bank or the status.
 */
#include "processor/PluginProcessor.h"

// Takes no lock itself: the import job calls it with bankLock held, so that bank, record and
// status change together.
void QuillscanAudioProcessor::installImportedBank (std::shared_ptr<WavetableBank> bank)
{
    bankExchange.install (std::move (bank));
    bankChangeCounter.fetch_add (1);
}

std::shared_ptr<WavetableBank> QuillscanAudioProcessor::getImportedBank() const
{
    const juce::ScopedLock lock (bankLock);
    return bankExchange.getImportedBank();
}

ImportStatus QuillscanAudioProcessor::getImportStatus() const
{
    const juce::ScopedLock lock (bankLock);
    return importStatus;
}

void QuillscanAudioProcessor::setImportStatus (ImportState state, const juce::String& filename, const juce::String& error)
{
    const juce::ScopedLock lock (bankLock);
    importStatus = { state, filename, 0, error };
    importStatusCounter.fetch_add (1);
}

void QuillscanAudioProcessor::setImportErrorIfCurrent (int generation, const juce::String& filename, const juce::String& error)
{
    const juce::ScopedLock lock (bankLock);
    // Compared under the lock: if job 3 fails after import 4 has begun, 3 differs from 4 and the
    // newer status stays.
    if (generation != importGeneration.load())
        return;
    importStatus = { ImportState::error, filename, 0, error };
    importStatusCounter.fetch_add (1);
}

void QuillscanAudioProcessor::timerCallback()
{
    const int bankIndex = getBankIndex();

    // An import error stays on the page until the bank parameter moves (by the user, the host or
    // a preset); then it has served its purpose.
    if (observedBankIndex.exchange (bankIndex) != bankIndex)
    {
        const juce::ScopedLock lock (bankLock);
        if (importStatus.state == ImportState::error)
        {
            importStatus = {};
            importStatusCounter.fetch_add (1);
        }
    }

    const juce::ScopedLock lock (bankLock);
    bankExchange.releaseRetiredBanks();
}

void QuillscanAudioProcessor::handleAsyncUpdate()
{
    bool switchToImported = false;
    {
        const juce::ScopedLock lock (bankLock);
        // Takes and clears the request in one step; the lock is released before the parameter
        // moves, because that calls listeners synchronously.
        std::swap (switchToImported, switchToImportedPending);
    }

    if (! switchToImported)
        return;

    if (auto* bankParameter = valueTreeState.getParameter (kParameterIds[ParamIndex::bank]))
    {
        gestures.begin (ParamIndex::bank);
        bankParameter->setValueNotifyingHost (bankParameter->convertTo0to1 (static_cast<float> (kImportedBankIndex)));
        gestures.end (ParamIndex::bank);
    }
}

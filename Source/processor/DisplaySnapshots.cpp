#include "processor/PluginProcessor.h"

// The display snapshots the editor fills on the message thread. The imported bank is copied under
// bankLock as a shared pointer, which keeps it alive while it is read even if an import replaces
// it meanwhile; built-in banks never change and are read without a lock.

void QuillscanAudioProcessor::fillBankSnapshot (BankSnapshot& snapshot) const
{
    const int bankIndex = getBankIndex();
    if (bankIndex < kBuiltInBankCount)
    {
        fillBankSnapshotFrom (snapshot, bankIndex, &builtInBanks->banks[(size_t) bankIndex], {});
        return;
    }

    std::shared_ptr<WavetableBank> imported;
    juce::String filename;
    {
        const juce::ScopedLock lock (bankLock);
        imported = bankExchange.getImportedBank();
        filename = importedBankRecord.filename;
    }
    fillBankSnapshotFrom (snapshot, bankIndex, imported.get(), filename);
}

void QuillscanAudioProcessor::fillCycleSnapshot (CycleSnapshot& snapshot)
{
    const int bankIndex = getBankIndex();
    const std::shared_ptr<WavetableBank> imported = bankIndex < kBuiltInBankCount ? nullptr : getImportedBank();
    const WavetableBank* bank = bankIndex < kBuiltInBankCount ? &builtInBanks->banks[(size_t) bankIndex] : imported.get();

    const CycleDisplayParameters parameters { rawParameter (ParamIndex::position), rawParameter (ParamIndex::interp),
                                              rawParameter (ParamIndex::bitDepth), rawParameter (ParamIndex::lfoDepth) };
    fillCycleSnapshotFrom (bank, parameters, voiceDisplay, cycleAnalyser, snapshot);
}

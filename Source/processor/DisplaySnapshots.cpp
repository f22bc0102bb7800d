#include "processor/DisplaySnapshots.h"

#include "engine/TableLookup.h"
#include "processor/ParameterReading.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>

void fillBankSnapshotFrom (BankSnapshot& snapshot, int bankIndex, const WavetableBank* bank, const juce::String& filename)
{
    snapshot.bank = bankIndex;
    snapshot.imported = bankIndex == kImportedBankIndex;

    if (bank == nullptr || bank->numFrames < 1)
    {
        snapshot.numFrames = 0;
        snapshot.filename = {};
        snapshot.frames.clear();
        return;
    }

    // A bank's previews hold numFrames x kPreviewPoints values; never read past what is there.
    const auto points = std::min (static_cast<std::size_t> (bank->numFrames) * kPreviewPoints, bank->previews.size());
    snapshot.numFrames = bank->numFrames;
    snapshot.filename = snapshot.imported ? filename : juce::String();
    snapshot.frames.assign (bank->previews.begin(), bank->previews.begin() + static_cast<std::ptrdiff_t> (points));
}

void fillCycleSnapshotFrom (const WavetableBank* bank, const CycleDisplayParameters& parameters,
                            const VoiceDisplaySnapshot& voice, CycleAnalyser& analyser, CycleSnapshot& snapshot)
{
    const bool usable = bank != nullptr && bank->numFrames >= 1;
    const int n = usable ? bank->numFrames : 0;
    const int lastFrame = std::max (n - 1, 0);

    const bool interpolate = ParameterReading::switchOn (parameters.interp);
    const int bitDepthIndex = choiceIndex (parameters.bitDepth, kBitDepthChoices);

    // The voice fields are read one by one without a lock: they may come from two blocks, and a
    // voice may still report the frame it played in the bank before a switch or an import. Its
    // frame index is therefore limited to the bank shown before any table is read.
    const bool sounding = voice.sounding.load();
    float position = 0.0f;
    int level = 0;
    int frameIndex = 0;
    if (sounding)
    {
        position = voice.position.load();
        level = std::clamp<int> (voice.mipLevel.load(), 0, kMipLevels - 1);
        frameIndex = std::clamp<int> (voice.frameIndex.load(), 0, lastFrame);
    }
    else
    {
        position = std::isfinite (parameters.position) ? std::clamp (parameters.position, 0.0f, 1.0f) : 0.0f;
        frameIndex = frameIndexForPosition (position, n);
    }

    analyser.computeCyclePayload (usable ? bank : nullptr, level, interpolate, position, frameIndex, bitDepthIndex, snapshot);

    snapshot.pos = std::isnan (position) ? 0.0f : std::clamp (position, 0.0f, 1.0f);
    snapshot.frame = interpolate ? -1 : frameIndex;
    snapshot.level = level;
    snapshot.kmax = level > 0 ? (1024 >> level) : 1023;
    snapshot.sounding = sounding;

    if (sounding)
    {
        const float frequency = voice.frequency.load();
        const double sampleRate = voice.sampleRate.load();
        snapshot.note = voice.note.load();
        snapshot.f0 = std::isfinite (frequency) && frequency > 0.0f ? frequency : 0.0f;
        snapshot.nyquistH = snapshot.f0 > 0.0f && sampleRate > 0.0
                                ? static_cast<float> (sampleRate * 0.5 / static_cast<double> (snapshot.f0))
                                : 0.0f;
    }
    else
    {
        snapshot.note = -1;
        snapshot.f0 = 0.0f;
        snapshot.nyquistH = 0.0f;
    }

    const float lfoDepth = std::isfinite (parameters.lfoDepth) ? parameters.lfoDepth : 0.0f;
    snapshot.lfo = lfoDepth > 0.0f ? voice.lfoValue.load() : 0.0f;
    snapshot.menv = voice.modEnvLevel.load();
    snapshot.amp = voice.ampEnvLevel.load();
}

// The processor's side: which bank to show. The imported bank is copied under bankLock as a
// shared pointer, which keeps it alive while it is read even if an import replaces it
// meanwhile; built-in banks never change and are read without a lock.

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

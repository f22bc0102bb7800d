#include "processor/CycleSnapshot.h"

#include "editor/CycleAnalyser.h"
#include "engine/TableLookup.h"
#include "processor/ParameterLayout.h"
#include "processor/ParameterReading.h"
#include "processor/VoiceDisplaySnapshot.h"

#include <algorithm>
#include <cmath>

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

#pragma once

#include "import/ImportedFrames.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>

namespace WavetableImporter
{
// Result code of an import's decoding and job. The decoder itself produces ok, unreadable,
// tooShort and cancelled; tooLarge comes from the entry points' size limits.
enum class ImportError
{
    ok = 0,
    unreadable = 1,
    tooShort = 2,
    tooLarge = 3,
    cancelled = 4
};

// The code the page is told: "unreadable", "tooShort", "tooLarge", "cancelled"; empty for ok and
// any other value.
juce::String importErrorName (ImportError error);

struct FrameDecodeResult
{
    ImportError error = ImportError::ok;
    // Empty (no name, 0 frames, no samples) unless error is ok.
    ImportedFrames frames;
};

// Cuts the start of a sound (at most kMaxSourceSamples samples, no resampling) into whole frames
// of kFrameSize samples, mixes the first kMaxMixChannels channels to mono, removes each frame's
// DC and Nyquist components and normalises each frame on its own (gain at most kMaxFrameGain).
// A failed read, a finite sample beyond kMaxSampleMagnitude in a mixed channel, or a frame that
// holds no finite sample in any mixed channel, makes the result unreadable. shouldCancel is asked before every read block and
// every frame; when it answers true the result is cancelled, with empty frames. Runs on the import worker.
FrameDecodeResult decodeAudioToFrames (juce::AudioFormatReader& reader, const juce::String& name,
                                       const std::function<bool()>& shouldCancel);
} // namespace WavetableImporter

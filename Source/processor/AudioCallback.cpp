#include "processor/MergedMidiCursor.h"
#include "processor/ParameterReading.h"
#include "processor/PluginProcessor.h"
#include "processor/TimeOrderedMidi.h"

#include <cmath>

namespace
{
constexpr int kMidiEventOverhead = 6; // how the framework stores an event: 32-bit time, 16-bit length
constexpr int kMaxForwardedEventBytes = 3;

// A note-on with a velocity (with velocity 0 it is a note-off).
bool isNoteStart (const juce::MidiMessageMetadata& event) noexcept
{
    return (event.data[0] & 0xF0) == 0x90 && (event.numBytes < 3 || event.data[2] != 0);
}

bool isPitchWheel (const juce::MidiMessageMetadata& event) noexcept
{
    return event.numBytes == 3 && (event.data[0] & 0xF0) == 0xE0;
}

// Data bytes are 7-bit; a malformed byte must not push the wheel outside 0..16383.
int pitchWheelValue (const juce::MidiMessageMetadata& event) noexcept
{
    return (event.data[2] & 0x7F) * 128 + (event.data[1] & 0x7F);
}
} // namespace

void QuillscanAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;
    bankExchange.beginBlock();

    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    buffer.clear();

    if (! prepared.load())
    {
        bankExchange.finishSilentBlock();
        return;
    }

    takeOnScreenKeyboardMidi (numSamples);
    followVoiceMode();

    // Hosts do send blocks without samples (the VST3 wrapper passes a flush on) or without
    // channels, and their MIDI counts: a note-off dropped here would leave its note sounding.
    if (numSamples <= 0 || numChannels <= 0)
    {
        applyMidiWithoutRendering (midi, true);
        publishNewestVoice();
        bankExchange.finishSilentBlock();
        return;
    }

    const int bankIndex = getBankIndex();
    if (bankIndex != lastRenderedBankIndex)
    {
        bankChangeCounter.fetch_add (1);
        lastRenderedBankIndex = bankIndex;
    }
    const WavetableBank* bank = getBankTable (bankIndex);
    renderContext.currentBank = bank;
    renderContext.interpolate = ParameterReading::switchOn (rawParameter (ParamIndex::interp));
    renderContext.bandLimited = ParameterReading::switchOn (rawParameter (ParamIndex::bandlimit));
    renderContext.bitDepthChoice = choiceIndex (rawParameter (ParamIndex::bitDepth), kBitDepthChoices);

    const auto amp = getAmpEnvParameters();
    const auto mod = getModEnvParameters();
    for (auto* voice : voices)
        voice->setWantedEnvelopeParameters (amp, mod);

    smoothedPosition.setTargetValue (getPosition());
    smoothedLfoDepth.setTargetValue (getLfoDepth());
    smoothedEnvAmount.setTargetValue (getEnvAmount());

    const int lfoShape = choiceIndex (rawParameter (ParamIndex::lfoShape), kLfoShapeChoices);
    const bool lfoSync = choiceIndex (rawParameter (ParamIndex::lfoSync), kLfoSyncChoices) == 1;
    const int lfoDivision = choiceIndex (rawParameter (ParamIndex::lfoDiv), kLfoDivChoices);
    const double lfoRate = ParameterReading::lfoRateHz (rawParameter (ParamIndex::lfoRate));

    renderSubBlocks (buffer, midi, readLfoTiming(), lfoShape, lfoSync, lfoRate, lfoDivision);
    publishNewestVoice();

    smoothedOutputGain.setTargetValue (getOutputGain());
    const float gainAtStart = smoothedOutputGain.getCurrentValue();
    const float gainAtEnd = smoothedOutputGain.skip (numSamples);
    buffer.applyGainRamp (0, 0, numSamples, gainAtStart, gainAtEnd);

    float* channel0 = buffer.getWritePointer (0);
    for (int i = 0; i < numSamples; ++i)
        if (! std::isfinite (channel0[i]))
            channel0[i] = 0.0f;

    for (int channel = 1; channel < numChannels; ++channel)
        buffer.copyFrom (channel, 0, buffer, 0, 0, numSamples);

    bankExchange.finishRenderedBlock (bank);
}

void QuillscanAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // While the host bypasses the plug-in the output is silent, but what the player ends still
    // counts: note-offs, All Sound Off and All Notes Off, the pedals and the pitch wheel reach the
    // voices (only note starts are dropped), so that ending the bypass never brings back a note
    // released meanwhile. Held notes wait for the bypass to end. A voice that nothing holds any
    // more stops silently: its release or fade-out would only sound, out of place, at the end of
    // the bypass.
    bankExchange.beginBlock();
    buffer.clear();

    if (prepared.load())
    {
        takeOnScreenKeyboardMidi (buffer.getNumSamples());
        followVoiceMode();
        applyMidiWithoutRendering (midi, false);
        for (auto* voice : voices)
            if (voice->isReleased() || ! voice->isSounding())
                voice->stopSilently();
        publishNewestVoice();
    }

    bankExchange.finishSilentBlock();
}

void QuillscanAudioProcessor::takeOnScreenKeyboardMidi (int numSamples)
{
    uiMidiBlock.clear();
    // The collector places its events by arrival time within the block, which needs a sample;
    // without one they wait for the next block.
    if (numSamples > 0)
        midiCollector.removeNextBlockOfMessages (uiMidiBlock, numSamples);
}

void QuillscanAudioProcessor::followVoiceMode()
{
    const int mode = choiceIndex (rawParameter (ParamIndex::voiceMode), kVoiceModeChoices);
    if (mode == activeVoiceMode)
        return;

    synth.allNotesOff (0, false);
    monoNotes.clear();
    activeVoiceMode = mode;
    if (mode == 1)
        voices[0]->pitchWheelMoved (lastPitchWheel);
}

LfoTiming QuillscanAudioProcessor::readLfoTiming()
{
    LfoTiming timing;
    auto* playHead = getPlayHead();
    if (playHead == nullptr)
        return timing;

    const auto position = playHead->getPosition();
    if (! position.hasValue())
        return timing;

    if (const auto bpm = position->getBpm(); bpm.hasValue() && std::isfinite (*bpm) && *bpm > 0.0)
    {
        timing.hasBpm = true;
        timing.bpm = *bpm;
    }

    // A stopped transport's position says nothing about where the music is.
    if (const auto ppq = position->getPpqPosition();
        position->getIsPlaying() && timing.hasBpm && ppq.hasValue() && std::isfinite (*ppq))
    {
        timing.hasPpq = true;
        timing.ppqPosition = *ppq;
    }
    return timing;
}

void QuillscanAudioProcessor::renderSubBlocks (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& hostMidi,
                                               const LfoTiming& timing, int lfoShape, bool lfoSync, double lfoRate,
                                               int lfoDivision)
{
    const int numSamples = buffer.getNumSamples();
    float* channel0 = buffer.getWritePointer (0);
    MergedMidiCursor events (hostMidi, uiMidiBlock);
    int lastLength = 0;

    for (int start = 0; start < numSamples;)
    {
        const int length = collectSubBlockEvents (events, start, std::min (numSamples - start, subBlockSize), numSamples, true);

        for (int i = 0; i < length; ++i)
        {
            positionBuffer[(size_t) i] = smoothedPosition.getNextValue();
            lfoDepthBuffer[(size_t) i] = smoothedLfoDepth.getNextValue();
            envAmountBuffer[(size_t) i] = smoothedEnvAmount.getNextValue();
        }

        auto subTiming = timing;
        if (subTiming.hasPpq && start > 0)
            subTiming.ppqPosition += start * subTiming.bpm / (blockLfo.getSampleRate() * 60.0);
        blockLfo.render (length, lfoShape, lfoSync, lfoRate, lfoDivision, subTiming);

        if (length > 0)
            lastLength = length;

        float* viewChannel = channel0 + start;
        juce::AudioBuffer<float> view (&viewChannel, 1, length);
        renderVoices (view, length);

        start += length;
    }

    const bool haveLfoValue = lastLength > 0 && lastLength <= blockLfo.getCapacity();
    voiceDisplay.lfoValue.store (haveLfoValue ? blockLfo.getOutput()[lastLength - 1] : 0.0f);
}

void QuillscanAudioProcessor::applyMidiWithoutRendering (const juce::MidiBuffer& hostMidi, bool takeNoteStarts)
{
    // Sub-blocks of length 0: the voices take every event and render nothing. One is enough
    // unless a flood of events needs more than the reserved room.
    MergedMidiCursor events (hostMidi, uiMidiBlock);
    juce::AudioBuffer<float> noAudio;
    while (! events.atEnd())
    {
        collectSubBlockEvents (events, 0, 0, 0, takeNoteStarts);
        renderVoices (noAudio, 0);
    }
}

int QuillscanAudioProcessor::collectSubBlockEvents (MergedMidiCursor& events, int start, int length, int numSamples,
                                                    bool takeNoteStarts)
{
    subBlockMidi.clear();
    int bytes = 0;
    // Events outside the block belong to its first or last sample; the last sub-block takes
    // every event left, which for a block without samples means all of them.
    const int lastSample = std::max (0, numSamples - 1);
    const bool lastSubBlock = start + length >= numSamples;

    // An event belongs to the sub-block holding its sample; when a sub-block's events would
    // overflow the reserved room, it ends at the first event that does not fit (possibly with
    // length 0), and that event opens the next one. Every pass consumes an event or a sample.
    for (; ! events.atEnd(); events.advance())
    {
        const auto event = events.current();
        const int at = std::clamp (event.samplePosition, 0, lastSample);
        if (at >= start + length && ! lastSubBlock)
            break;
        if (event.numBytes > kMaxForwardedEventBytes)
            continue; // system exclusive: nothing here plays it, and it would need heap storage downstream
        if (! takeNoteStarts && isNoteStart (event))
            continue;

        if (bytes + kMidiEventOverhead + event.numBytes > kSubBlockMidiBytes)
            return at - start;
        appendInTimeOrder (subBlockMidi, event, at - start);
        bytes += kMidiEventOverhead + event.numBytes;
        if (isPitchWheel (event))
            lastPitchWheel = pitchWheelValue (event);
    }
    return length;
}

void QuillscanAudioProcessor::renderVoices (juce::AudioBuffer<float>& view, int length)
{
    if (activeVoiceMode == 1)
        renderMonoSubBlock (view, subBlockMidi, length);
    else
        synth.renderNextBlock (view, subBlockMidi, 0, length);
}

void QuillscanAudioProcessor::publishNewestVoice()
{
    const WtVoice* newest = nullptr;
    for (const auto* voice : voices)
        if (voice->isSounding() && (newest == nullptr || voice->getNoteSerial() > newest->getNoteSerial()))
            newest = voice;

    if (newest == nullptr)
    {
        voiceDisplay.modEnvLevel.store (0.0f);
        voiceDisplay.ampEnvLevel.store (0.0f);
        voiceDisplay.note.store (-1);
        voiceDisplay.frequency.store (0.0f);
        voiceDisplay.sounding.store (false);
        return;
    }

    voiceDisplay.position.store (newest->getDisplayPosition());
    voiceDisplay.mipLevel.store (newest->getDisplayLevel());
    voiceDisplay.frameIndex.store (newest->getDisplayFrame());
    voiceDisplay.modEnvLevel.store (newest->getLastModEnv());
    voiceDisplay.ampEnvLevel.store (newest->getLastAmpEnv());
    voiceDisplay.note.store (newest->getDisplayNote());
    voiceDisplay.frequency.store (static_cast<float> (newest->getCurrentHz()));
    voiceDisplay.sounding.store (true);
}

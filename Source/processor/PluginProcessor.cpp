#include "processor/PluginProcessor.h"

#include "editor/PluginEditor.h"
#include "engine/WtSound.h"
#include "processor/ParameterReading.h"

#include <cmath>
#include <limits>

namespace
{
constexpr double kFallbackSampleRate = 44100.0;
constexpr double kSmoothingSeconds = 0.02;
constexpr int kTimerPeriodMs = 250;

double sanitisedSampleRate (double sampleRate)
{
    return (std::isfinite (sampleRate) && sampleRate > 0.0) ? sampleRate : kFallbackSampleRate;
}
} // namespace

QuillscanAudioProcessor::QuillscanAudioProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      valueTreeState (*this, nullptr, "PARAMETERS", createParameterLayout()),
      presetManager (&valueTreeState, "Quillscan", "Default"), gestures (valueTreeState), builtInBanks (getSharedBuiltInBanks()),
      importPool (juce::ThreadPoolOptions().withThreadName ("Qscn import").withNumberOfThreads (1))
{
    for (int i = 0; i < kNumParameters; ++i)
        rawParameters[(size_t) i] = valueTreeState.getRawParameterValue (kParameterIds[(size_t) i]);

    for (auto*& voice : voices)
    {
        voice = new WtVoice (&renderContext);
        synth.addVoice (voice);
    }
    synth.addSound (new WtSound());
    // Every MIDI event takes effect at its exact sample.
    synth.setMinimumRenderingSubdivisionSize (1, true);

    midiCollector.reset (kFallbackSampleRate);
    // uiMidi adds to this queue under the lock the audio thread takes to drain it: with room
    // reserved, adding a note never allocates while holding that lock.
    midiCollector.ensureStorageAllocated (kSubBlockMidiBytes);

    // The first factory preset is active from the start. No parameter changes: its only value,
    // the first bank, is also the layout's default, so a new instance is not "modified".
    const auto& initPreset = kFactoryPresets.front();
    setActivePreset (initPreset.displayName, makePresetSnapshot (factoryPresetToNormalised (initPreset)), true, false);

    observedBankIndex.store (getBankIndex());
    startTimer (kTimerPeriodMs);
}

QuillscanAudioProcessor::~QuillscanAudioProcessor()
{
    // A running import finds itself stale at its next check (every read of its file, every block
    // and frame it decodes) and stops without touching anything, so the wait is short. It has no
    // time limit: a limit would end in the pool killing its thread mid-job, which takes the host
    // down with it.
    importGeneration.fetch_add (1);
    importPool.removeAllJobs (true, -1);
    stopTimer();
    cancelPendingUpdate();
}

juce::AudioProcessorEditor* QuillscanAudioProcessor::createEditor() { return new QuillscanAudioProcessorEditor (*this); }

bool QuillscanAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet().size() == 0;
}

void QuillscanAudioProcessor::prepareToPlay (double requestedSampleRate, int maximumBlockSize)
{
    // Hosts have been seen to pass 0 here; every length below is derived from the rate.
    const double sampleRate = sanitisedSampleRate (requestedSampleRate);

    subBlockSize = std::max (1, maximumBlockSize);
    midiCollector.reset (sampleRate);
    synth.setCurrentPlaybackSampleRate (sampleRate);

    positionBuffer.assign ((size_t) subBlockSize, 0.0f);
    lfoDepthBuffer.assign ((size_t) subBlockSize, 0.0f);
    envAmountBuffer.assign ((size_t) subBlockSize, 0.0f);
    blockLfo.prepare (sampleRate, subBlockSize);

    renderContext.positions = positionBuffer.data();
    renderContext.lfoValues = blockLfo.getOutput();
    renderContext.lfoDepths = lfoDepthBuffer.data();
    renderContext.envAmounts = envAmountBuffer.data();

    for (auto* midi : { &subBlockMidi, &monoWheelMidi, &uiMidiBlock })
    {
        midi->clear();
        midi->ensureSize (kSubBlockMidiBytes);
    }

    const auto resetSmoother = [sampleRate] (juce::SmoothedValue<float>& smoother, float value)
    {
        smoother.reset (sampleRate, kSmoothingSeconds);
        smoother.setCurrentAndTargetValue (value);
    };
    resetSmoother (smoothedOutputGain, getOutputGain());
    resetSmoother (smoothedPosition, getPosition());
    resetSmoother (smoothedLfoDepth, getLfoDepth());
    resetSmoother (smoothedEnvAmount, getEnvAmount());

    const auto amp = getAmpEnvParameters();
    const auto mod = getModEnvParameters();
    for (auto* voice : voices)
        voice->prepare (sampleRate, amp, mod);

    monoNotes.clear();
    activeVoiceMode = choiceIndex (rawParameter (ParamIndex::voiceMode), kVoiceModeChoices);
    lastRenderedBankIndex = -1;
    bankExchange.forgetBankInUse();
    resetVoiceDisplay (sampleRate);
    setLatencySamples (0);
    prepared.store (true);
}

void QuillscanAudioProcessor::releaseResources()
{
    synth.allNotesOff (0, false);
    monoNotes.clear();
    bankExchange.forgetBankInUse();
    resetVoiceDisplay (voiceDisplay.sampleRate.load());
}

void QuillscanAudioProcessor::reset()
{
    // The VST3 wrapper calls this when the host stops processing, from the audio or the message
    // thread; the callback lock keeps it out of a block in flight. Nothing is heard until
    // processing resumes, so the voices stop without the fade-out that would only start then.
    const juce::ScopedLock lock (getCallbackLock());
    for (auto* voice : voices)
        voice->stopSilently();
    monoNotes.clear();
    resetVoiceDisplay (voiceDisplay.sampleRate.load());
}

void QuillscanAudioProcessor::resetVoiceDisplay (double sampleRate)
{
    voiceDisplay.sounding.store (false);
    voiceDisplay.lfoValue.store (0.0f);
    voiceDisplay.modEnvLevel.store (0.0f);
    voiceDisplay.ampEnvLevel.store (0.0f);
    voiceDisplay.note.store (-1);
    voiceDisplay.frequency.store (0.0f);
    voiceDisplay.sampleRate.store (sampleRate);
}

//==============================================================================
float QuillscanAudioProcessor::rawParameter (int index) const noexcept
{
    const auto* value = rawParameters[(size_t) index];
    return value != nullptr ? value->load() : std::numeric_limits<float>::quiet_NaN();
}

float QuillscanAudioProcessor::getPosition() const noexcept
{
    return ParameterReading::unit (rawParameter (ParamIndex::position));
}

float QuillscanAudioProcessor::getLfoDepth() const noexcept
{
    return ParameterReading::unit (rawParameter (ParamIndex::lfoDepth));
}

float QuillscanAudioProcessor::getEnvAmount() const noexcept
{
    return ParameterReading::envAmount (rawParameter (ParamIndex::envAmount));
}

float QuillscanAudioProcessor::getOutputGain() const noexcept
{
    return ParameterReading::outputGain (rawParameter (ParamIndex::outputLevel));
}

juce::ADSR::Parameters QuillscanAudioProcessor::getAmpEnvParameters() const noexcept
{
    using namespace ParamIndex;
    return ParameterReading::ampEnvelope (rawParameter (ampAttack), rawParameter (ampDecay), rawParameter (ampSustain),
                                          rawParameter (ampRelease));
}

juce::ADSR::Parameters QuillscanAudioProcessor::getModEnvParameters() const noexcept
{
    using namespace ParamIndex;
    return ParameterReading::modEnvelope (rawParameter (menvAttack), rawParameter (menvDecay), rawParameter (menvSustain),
                                          rawParameter (menvRelease));
}

int QuillscanAudioProcessor::getBankIndex() const noexcept { return choiceIndex (rawParameter (ParamIndex::bank), kBankChoices); }

const WavetableBank* QuillscanAudioProcessor::getBankTable (int bankIndex) const noexcept
{
    if (bankIndex < 0)
        return nullptr;
    if (bankIndex < kBuiltInBankCount)
        return &builtInBanks->banks[(size_t) bankIndex];
    return bankExchange.importedBankForAudioThread();
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new QuillscanAudioProcessor(); }

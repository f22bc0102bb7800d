#pragma once

#include "editor/CycleAnalyser.h"
#include "engine/BuiltInBanks.h"
#include "engine/WtLfo.h"
#include "engine/WtRenderContext.h"
#include "engine/WtSynthesiser.h"
#include "engine/WtVoice.h"
#include "import/ImportStatus.h"
#include "preset-manager/TamblorPresetManager.h"
#include "presets/FactoryPresets.h"
#include "presets/PresetValueSet.h"
#include "processor/BankSnapshot.h"
#include "processor/CycleSnapshot.h"
#include "processor/ImportedBankExchange.h"
#include "processor/MergedMidiCursor.h"
#include "processor/MonoNoteStack.h"
#include "processor/ParameterGestures.h"
#include "processor/ParameterLayout.h"
#include "processor/VoiceDisplaySnapshot.h"
#include "state/ImportedBankRecord.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <vector>

// The plug-in instance the host creates: parameters, voices, the audio callback, the imported
// bank's hand-over to the audio thread, and the services the editor calls.
//
// Threads: the host's audio thread runs processBlock (no allocation, no lock of ours); the
// message thread runs construction, the timer, state save/restore, the presets and the editor
// services; prepareToPlay/releaseResources run on the host's activation calls while no block runs.
// presetLock and bankLock are never held together, nor across file access or parameter changes.
//
// The implementation is split by concern:
//   PluginProcessor.cpp    construction, lifecycle, host answers, parameter readers, timer
//   AudioCallback.cpp      processBlock, processBlockBypassed and the sub-block loop
//   MonoVoicePath.cpp      the Mono mode's last-note path on voice 0
//   EditorServices.cpp     on-screen keyboard and stepped-knob gestures
//   BankExchange.cpp       installing the imported bank, the 250 ms timer, the switch to "Imported"
//   AudioImport.cpp        audio import: entry points and the jobs of the import worker
//   ActivePreset.cpp       preset values, the active preset and its "modified" test
//   PresetLibrary.cpp      the factory preset files, user presets and the preset list
//   ProcessorState.cpp     the host state, with the imported bank and the active preset
//   DisplaySnapshots.cpp   the bank and cycle snapshots behind the editor's views
class QuillscanAudioProcessor final : public juce::AudioProcessor, private juce::AsyncUpdater, private juce::Timer
{
public:
    static constexpr int kNumVoices = 16;
    // Room for one sub-block's MIDI, counted as the framework stores it: 6 bytes per event plus its data.
    static constexpr int kSubBlockMidiBytes = 32768;

    QuillscanAudioProcessor();
    ~QuillscanAudioProcessor() override;

    //==================================================================== host answers
    const juce::String getName() const override { return "Quillscan"; }
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 5.0; }
    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    // A named program: VST3 validators reject unnamed ones and hosts show them blank.
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}

    //==================================================================== lifecycle and audio
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    // Stops every voice at once; hosts call it when they stop processing.
    void reset() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    // Silence, while the voices still take what ends notes.
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlockBypassed;

    //==================================================================== state (message thread)
    void getStateInformation (juce::MemoryBlock& destination) override;
    // A blob that is not this plug-in's document, or is refused, changes nothing.
    void setStateInformation (const void* data, int sizeInBytes) override;
    // Appends the IMPORTED_BANK element of the stored record (or the element held unchanged).
    void appendImportedBank (juce::ValueTree& state) const;
    // Decodes and installs the bank of an IMPORTED_BANK element, or records in the import status
    // why not; an invalid tree means the document had none.
    void restoreImportedBank (const juce::ValueTree& element);
    // No imported bank and no record any more, `heldElement` kept for the next save; the status
    // becomes the error `errorCode` for `fileName`, or idle when the code is empty.
    void clearImportedBank (const juce::String& errorCode, const juce::String& fileName, const juce::ValueTree& heldElement);
    // The attribute's text; empty for an invalid tree, an empty name or an absent attribute.
    static juce::String getStringProperty (const juce::ValueTree& tree, const char* name);

    //==================================================================== presets (message thread)
    // A row's entries as normalised values (NaN where it names nothing); the complete, legal set
    // that applying `values` produces; the stored parameters' current values.
    PresetValueSet factoryPresetToNormalised (const FactoryPreset& preset) const;
    PresetValueSet makePresetSnapshot (const PresetValueSet& values) const;
    PresetValueSet captureParameterValues() const;

    // The active preset: its name ("" for none) and the values it was applied or saved with.
    void setActivePreset (const juce::String& name, const PresetValueSet& baseline, bool valid, bool pending);
    juce::String getActivePresetName() const;
    bool isActivePresetFactory() const;
    juce::String getActivePresetFactoryId() const;
    // Sets the stored parameters to the snapshot of `values`, one gesture per changed parameter;
    // output_level is never touched. Drops a queued switch of the bank to "Imported".
    bool applyPresetValues (const PresetValueSet& values);
    bool applyFactoryPresetById (const juce::String& id);
    bool isActivePresetModified() const;
    // The editor tick's first step: a restored user preset's baseline read from its file.
    void refreshPendingPresetBaseline();
    // The preset name of a restored state made active; changes no parameter.
    void restoreActivePreset (const juce::String& name);
    int getPresetStateCounter() const noexcept { return presetStateCounter.load(); }

    // Preset files and the preset list. Names from the page are outside input.
    void ensureFactoryPresets();
    juce::StringArray buildPresetList() const;
    juce::var buildPresetCatalog() const;
    juce::String getAdjacentPresetName (int direction) const;
    bool loadPresetByName (const juce::String& name);
    bool saveUserPreset (const juce::String& name);
    bool deleteUserPreset (const juce::String& name);
    TamblorPresetManager& getPresetManager() noexcept { return presetManager; }

    //==================================================================== parameters
    juce::AudioProcessorValueTreeState& getValueTreeState() noexcept { return valueTreeState; }
    // The raw (plain-unit) value of parameter `index` of kParameterIds; NaN if the tree lacks it.
    float rawParameter (int index) const noexcept;
    float getPosition() const noexcept;
    float getLfoDepth() const noexcept;
    float getEnvAmount() const noexcept;
    float getOutputGain() const noexcept;
    juce::ADSR::Parameters getAmpEnvParameters() const noexcept;
    juce::ADSR::Parameters getModEnvParameters() const noexcept;
    int getBankIndex() const noexcept;
    // Built-in bank 0..4, the imported bank for 5 and above (null when none), null below 0.
    const WavetableBank* getBankTable (int bankIndex) const noexcept;

    //==================================================================== editor services (message thread)
    void uiMidi (int note, bool on, float velocity);
    int releaseAllUiNotes();
    bool stepKnobDrag (const juce::String& parameterId, int phase, int index);
    void endKnobDrags();

    //==================================================================== audio import (message thread)
    // A file dropped on the page, as base64 text; true when an import job was queued.
    bool importDroppedAudio (const juce::String& name, const juce::String& base64);
    // The decoded bytes of a dropped file; true when an import job was queued.
    bool importAudioData (const juce::String& name, juce::MemoryBlock&& bytes);
    // A file chosen in the file chooser; true when an import job was queued. Anything but a regular
    // file (a folder, a pipe, a device) is refused at once with the error "notRegularFile".
    bool importAudioFile (const juce::File& file);

    //==================================================================== imported bank (message thread, worker)
    // Makes `bank` (or none) the imported bank; the caller holds bankLock.
    void installImportedBank (std::shared_ptr<WavetableBank> bank);
    std::shared_ptr<WavetableBank> getImportedBank() const;
    ImportStatus getImportStatus() const;
    void setImportStatus (ImportState state, const juce::String& filename, const juce::String& error);
    // As setImportStatus with an error, but only while `generation` is still the current import.
    void setImportErrorIfCurrent (int generation, const juce::String& filename, const juce::String& error);
    int getImportStatusCounter() const noexcept { return importStatusCounter.load(); }

    //==================================================================== display snapshots (message thread)
    // The current bank's previews; reuses the capacity of snapshot.frames.
    void fillBankSnapshot (BankSnapshot& snapshot) const;
    // What the newest sounding voice plays, or the frame under the position knob when none
    // sounds, with its harmonics and readouts. Runs the analysis; allocates nothing.
    void fillCycleSnapshot (CycleSnapshot& snapshot);

    int getUiLanguageIndex() const noexcept { return uiLanguageIndex.load(); }
    void setUiLanguageIndex (int index) noexcept { uiLanguageIndex.store (index); }

    //==================================================================== observation
    const VoiceDisplaySnapshot& getVoiceDisplay() const noexcept { return voiceDisplay; }
    int getBankChangeCounter() const noexcept { return bankChangeCounter.load(); }
    int getObservedBankIndex() const noexcept { return observedBankIndex.load(); }
    const ImportedBankExchange& getBankExchange() const noexcept { return bankExchange; }
    const BuiltInBanks& getBuiltInBanks() const noexcept { return *builtInBanks; }
    int getSubBlockSize() const noexcept { return subBlockSize; }
    WtVoice& getVoice (int index) const noexcept { return *voices[(size_t) index]; }

private:
    void timerCallback() override;
    void handleAsyncUpdate() override;

    void resetVoiceDisplay (double sampleRate);
    void takeOnScreenKeyboardMidi (int numSamples);
    // A change of voice_mode takes effect at a block start: every voice stops at once.
    void followVoiceMode();
    LfoTiming readLfoTiming();
    void renderSubBlocks (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& hostMidi, const LfoTiming& timing,
                          int lfoShape, bool lfoSync, double lfoRate, int lfoDivision);
    // Hands the block's events (the host's and the on-screen keyboard's) to the voices without
    // rendering anything; note starts only when `takeNoteStarts` is set.
    void applyMidiWithoutRendering (const juce::MidiBuffer& hostMidi, bool takeNoteStarts);
    // Moves the events of the sub-block [start, start + length) of a block of `numSamples` samples
    // into subBlockMidi, with times relative to `start`; returns the sub-block's length, shorter
    // when the reserved MIDI room fills up first.
    int collectSubBlockEvents (MergedMidiCursor& events, int start, int length, int numSamples, bool takeNoteStarts);
    // Voices of the active mode take subBlockMidi and render `length` samples into channel 0 of `view`.
    void renderVoices (juce::AudioBuffer<float>& view, int length);
    void renderMonoSubBlock (juce::AudioBuffer<float>& view, const juce::MidiBuffer& events, int length);
    void monoNoteOn (int note, int velocity);
    void monoNoteOff (int note);
    void monoRelease();
    void publishNewestVoice();
    int beginImport (const juce::String& name);
    void runImportJob (std::unique_ptr<juce::AudioFormatReader> reader, const juce::String& name, int generation);
    bool* dragFlagFor (const juce::String& parameterId) noexcept;
    // The user folder's file of a listed or active preset name: the name plus ".json", taken literally.
    juce::File userPresetFile (const juce::String& name) const;

    std::atomic<int> uiLanguageIndex { 0 }; // 0 "en", 1 "fr", 2 "zh-Hans"
    juce::AudioProcessorValueTreeState valueTreeState;
    TamblorPresetManager presetManager;
    ParameterGestures gestures;

    // Guards the active preset below, held only to copy it in or out; never on the audio thread.
    juce::CriticalSection presetLock;
    juce::String activePresetName;
    PresetValueSet presetBaseline {};
    bool presetBaselineValid = false;
    bool presetBaselinePending = false; // read from the user file at the next editor tick
    std::atomic<int> presetStateCounter { 0 };
    bool factoryPresetsChecked = false;

    std::atomic<int> observedBankIndex { 0 };

    bool uiHeldNotes[128] {};
    bool bitDepthDragOpen = false;
    bool lfoDivDragOpen = false;

    std::shared_ptr<BuiltInBanks> builtInBanks;
    WtSynthesiser synth;
    juce::MidiMessageCollector midiCollector;

    ImportedBankExchange bankExchange;
    // Guards the imported bank and everything below it up to the counters; never taken on the audio thread.
    juce::CriticalSection bankLock;
    ImportedBankRecord importedBankRecord;
    ImportStatus importStatus;
    bool switchToImportedPending = false; // a finished import asks for the bank parameter to move to "Imported"
    std::atomic<int> importGeneration { 0 };
    std::atomic<int> importStatusCounter { 0 };
    std::atomic<int> bankChangeCounter { 0 };
    int lastRenderedBankIndex = -1;

    std::array<std::atomic<float>*, kNumParameters> rawParameters {};
    std::array<WtVoice*, kNumVoices> voices {};

    WtRenderContext renderContext;
    std::vector<float> positionBuffer, lfoDepthBuffer, envAmountBuffer;
    WtLfo blockLfo;
    juce::MidiBuffer subBlockMidi, monoWheelMidi;
    // The on-screen keyboard's events of one block. They are merged with the host's events while
    // cutting sub-blocks instead of being added to the host's buffer, which could grow it here.
    juce::MidiBuffer uiMidiBlock;

    juce::SmoothedValue<float> smoothedOutputGain { 1.0f };
    juce::SmoothedValue<float> smoothedPosition, smoothedLfoDepth, smoothedEnvAmount;

    MonoNoteStack monoNotes;
    int activeVoiceMode = 0; // 0 Poly, 1 Mono
    int subBlockSize = 512;
    int lastPitchWheel = 8192;
    std::atomic<bool> prepared { false };

    VoiceDisplaySnapshot voiceDisplay;
    CycleAnalyser cycleAnalyser; // fillCycleSnapshot's work buffers (message thread)

    // Last member, so the first destroyed: its worker may still reach every member above.
    juce::ThreadPool importPool;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuillscanAudioProcessor)
};

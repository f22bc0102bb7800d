#pragma once

#include "editor/EditorEventSink.h"
#include "processor/BankSnapshot.h"
#include "processor/CycleSnapshot.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QuillscanAudioProcessor;

// Everything the editor does between the processor and its page, without a window: the native
// functions the page calls and the four events it is sent. The editor owns one, registers its
// native functions with the web view and forwards its timer to it; tests drive it directly with a
// recording sink.
//
// The processor never calls the editor: it bumps change counters, and the tick compares them, the
// bank index, the preset's modified flag and two content hashes with the last values seen, and
// sends only what changed, at most one event of each kind per tick, in the order bankUpdate,
// importStatus, presetState, cycleUpdate.
//
// Threads: the message thread only.
class EditorBridge
{
public:
    using Arguments = juce::Array<juce::var>;
    using Completion = juce::WebBrowserComponent::NativeFunctionCompletion;

    // A native function: the page's name for it and the handler that computes its answer. The
    // answer is handed to the page by call(), so every function completes exactly once, before
    // call() returns, whatever its arguments.
    struct NativeFunction
    {
        const char* name;
        juce::var (EditorBridge::*handler) (const Arguments&);
    };

    // The native functions in the order the editor registers them.
    static const std::vector<NativeFunction>& nativeFunctions();

    // Opens the import dialog: the editor launches the framework's chooser; tests put a stand-in here.
    using ChooserLauncher =
        std::function<void (juce::FileChooser&, int flags, std::function<void (const juce::FileChooser&)> chosen)>;

    EditorBridge (QuillscanAudioProcessor& processor, EditorEventSink& events);

    // Takes the processor's current counters, bank and preset state as already sent: the editor's
    // first tick reports only what changes after this (and the cycle).
    void takeCurrentStateAsSeen();
    // The editor's 33 ms timer.
    void tick();

    //==================================================================== events
    void sendBankUpdate (bool force);
    void sendImportStatus();
    void sendPresetState (bool force);
    void sendCycleUpdate (bool force);

    void call (const NativeFunction& function, const Arguments& arguments, const Completion& complete);

    void setChooserLauncher (ChooserLauncher launcher) { launchChooser = std::move (launcher); }
    bool isChooserOpen() const noexcept { return chooserOpen; }
    // The import dialog's answer: an existing file is imported, anything else changes nothing.
    void onImportFileChosen (const juce::File& chosen);

    //==================================================================== native functions
    juce::var getParameterDefaults (const Arguments&);
    juce::var getUiLanguage (const Arguments&);
    juce::var setUiLanguage (const Arguments&);
    juce::var uiReady (const Arguments&);
    juce::var importAudio (const Arguments&);
    juce::var importDroppedAudio (const Arguments&);
    juce::var uiMidi (const Arguments&);
    juce::var applyFactoryPreset (const Arguments&);
    juce::var getPresetList (const Arguments&);
    juce::var getCurrentPreset (const Arguments&);
    juce::var selectNextPreset (const Arguments&);
    juce::var selectPreviousPreset (const Arguments&);
    juce::var loadPreset (const Arguments&);
    juce::var savePreset (const Arguments&);
    juce::var deletePreset (const Arguments&);
    juce::var isFactoryPreset (const Arguments&);
    juce::var savePresetWithDialog (const Arguments&);
    juce::var loadPresetFromFile (const Arguments&);
    juce::var getPresetCatalog (const Arguments&);
    juce::var stepKnobDrag (const Arguments&);

private:
    QuillscanAudioProcessor& processorRef;
    EditorEventSink& eventSink;

    CycleSnapshot cycleSnapshot;
    BankSnapshot bankSnapshot; // reserves room for the largest bank's previews
    int lastImportSequence = 0;
    int lastBankGeneration = 0;
    int lastBankIndex = -1;
    std::uint64_t lastBankHash = 0;
    std::uint64_t lastCycleHash = 0;
    bool forceCycleUpdate = true;
    int lastPresetCounter = 0;
    bool lastPresetModified = false;

    std::unique_ptr<juce::FileChooser> fileChooser;
    bool chooserOpen = false;
    ChooserLauncher launchChooser;

    JUCE_DECLARE_WEAK_REFERENCEABLE (EditorBridge)
    JUCE_DECLARE_NON_COPYABLE (EditorBridge)
};

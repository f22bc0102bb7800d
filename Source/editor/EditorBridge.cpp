/*
 * Polls the processor for changes, sends them to the page as events, and dispatches the page's
 * native function calls. tick() compares change counters with the last values seen, and the send
 * methods filter further by content hash or preset state unless forced. Those last-seen fields are
 * shared by tick(), takeCurrentStateAsSeen() and the send methods, and each is stored before its
 * event goes out. The bank and cycle snapshots are members refilled in place on each send attempt.
 */
#include "editor/EditorBridge.h"

#include "editor/EditorEvents.h"
#include "editor/VizHash.h"
#include "editor/VizPayload.h"
#include "processor/PluginProcessor.h"

#include <utility>

namespace
{
// Building an Identifier from text looks it up in the framework's string pool, so each event name
// is converted once here instead of on every emit.
const juce::Identifier kBankUpdate { editorEvents::bankUpdate };
const juce::Identifier kImportStatus { editorEvents::importStatus };
const juce::Identifier kPresetState { editorEvents::presetState };
const juce::Identifier kCycleUpdate { editorEvents::cycleUpdate };
} // namespace

// The default launcher is asynchronous: launchAsync returns before the user has answered, and
// `chosen` runs later. The chooser must therefore outlive this call, which is why the caller keeps
// it in a member.
EditorBridge::EditorBridge (QuillscanAudioProcessor& processor, EditorEventSink& events)
    : processorRef (processor), eventSink (events),
      launchChooser ([] (juce::FileChooser& chooser, int flags, std::function<void (const juce::FileChooser&)> chosen)
                     { chooser.launchAsync (flags, std::move (chosen)); })
{
}

const std::vector<EditorBridge::NativeFunction>& EditorBridge::nativeFunctions()
{
    // Built on the first call and kept for the rest of the program, so the returned reference and
    // its entries stay valid.
    static const std::vector<NativeFunction> functions {
        { "getParameterDefaults", &EditorBridge::getParameterDefaults },
        { "getUiLanguage", &EditorBridge::getUiLanguage },
        { "setUiLanguage", &EditorBridge::setUiLanguage },
        { "uiReady", &EditorBridge::uiReady },
        { "importAudio", &EditorBridge::importAudio },
        { "importDroppedAudio", &EditorBridge::importDroppedAudio },
        { "uiMidi", &EditorBridge::uiMidi },
        { "applyFactoryPreset", &EditorBridge::applyFactoryPreset },
        { "getPresetList", &EditorBridge::getPresetList },
        { "getCurrentPreset", &EditorBridge::getCurrentPreset },
        { "selectNextPreset", &EditorBridge::selectNextPreset },
        { "selectPreviousPreset", &EditorBridge::selectPreviousPreset },
        { "loadPreset", &EditorBridge::loadPreset },
        { "savePreset", &EditorBridge::savePreset },
        { "deletePreset", &EditorBridge::deletePreset },
        { "isFactoryPreset", &EditorBridge::isFactoryPreset },
        { "savePresetWithDialog", &EditorBridge::savePresetWithDialog },
        { "loadPresetFromFile", &EditorBridge::loadPresetFromFile },
        { "getPresetCatalog", &EditorBridge::getPresetCatalog },
        { "stepKnobDrag", &EditorBridge::stepKnobDrag },
    };
    return functions;
}

void EditorBridge::call (const NativeFunction& function, const Arguments& arguments, const Completion& complete)
{
    // The handler runs before the completion is tested, so its side effects happen even when
    // nobody waits for the answer.
    const auto answer = (this->*function.handler) (arguments);
    if (complete != nullptr)
        complete (answer);
}

// Leaves the two content hashes and forceCycleUpdate alone. The flag starts true, so the first
// tick still sends a cycle.
void EditorBridge::takeCurrentStateAsSeen()
{
    lastImportSequence = processorRef.getImportStatusCounter();
    lastBankGeneration = processorRef.getBankChangeCounter();
    lastBankIndex = processorRef.getBankIndex();
    lastPresetCounter = processorRef.getPresetStateCounter();
    lastPresetModified = processorRef.isActivePresetModified();
}

void EditorBridge::tick()
{
    // May bump the preset counter, which this tick then reports.
    processorRef.refreshPendingPresetBaseline();

    const int bankGeneration = processorRef.getBankChangeCounter();
    const int bankIndex = processorRef.getBankIndex();
    // Either value can move alone: generation 4 to 5 with the index still 2 counts as a change.
    if (bankGeneration != lastBankGeneration || bankIndex != lastBankIndex)
    {
        lastBankGeneration = bankGeneration;
        lastBankIndex = bankIndex;
        sendBankUpdate (false);
        // Set even when the bank hash matched and no bank event went out; the send at the end of
        // this same tick consumes it.
        forceCycleUpdate = true;
    }

    // The counter is read before the status itself, so a change arriving in between is reported
    // again on the next tick rather than lost.
    const int importSequence = processorRef.getImportStatusCounter();
    if (importSequence != lastImportSequence)
    {
        lastImportSequence = importSequence;
        sendImportStatus();
    }

    sendPresetState (false);
    // std::exchange clears the flag before the call starts, so one request forces one send.
    sendCycleUpdate (std::exchange (forceCycleUpdate, false));
}

void EditorBridge::sendBankUpdate (bool force)
{
    processorRef.fillBankSnapshot (bankSnapshot);
    const auto hash = VizPayload::bankHash (bankSnapshot);
    if (! force && hash == lastBankHash)
        return;
    lastBankHash = hash;
    eventSink.emitEvent (kBankUpdate, VizPayload::bankToVar (bankSnapshot));
}

void EditorBridge::sendImportStatus()
{
    eventSink.emitEvent (kImportStatus, VizPayload::importStatusToVar (processorRef.getImportStatus()));
}

void EditorBridge::sendPresetState (bool force)
{
    const int counter = processorRef.getPresetStateCounter();
    const bool modified = processorRef.isActivePresetModified();
    // The modified flag is compared separately, so a change in it is reported even if the counter
    // stands still.
    if (! force && counter == lastPresetCounter && modified == lastPresetModified)
        return;
    lastPresetCounter = counter;
    lastPresetModified = modified;
    eventSink.emitEvent (kPresetState, VizPayload::presetStateToVar (processorRef.getActivePresetName(),
                                                                     processorRef.getActivePresetFactoryId(),
                                                                     processorRef.isActivePresetFactory(), modified));
}

void EditorBridge::sendCycleUpdate (bool force)
{
    // Analysed and hashed on every tick; the payload is built only when it is sent.
    processorRef.fillCycleSnapshot (cycleSnapshot);
    const auto hash = VizPayload::cycleHash (cycleSnapshot);
    // A forced send also stores its hash, so the next unforced tick stays quiet if the content is
    // the same.
    if (! force && hash == lastCycleHash)
        return;
    lastCycleHash = hash;
    eventSink.emitEvent (kCycleUpdate, VizPayload::cycleToVar (cycleSnapshot));
}

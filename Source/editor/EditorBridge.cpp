#include "editor/EditorBridge.h"

#include "processor/PluginProcessor.h"

EditorBridge::EditorBridge (QuillscanAudioProcessor& processor, EditorEventSink& events)
    : processorRef (processor), eventSink (events),
      launchChooser ([] (juce::FileChooser& chooser, int flags, std::function<void (const juce::FileChooser&)> chosen)
                     { chooser.launchAsync (flags, std::move (chosen)); })
{
}

const std::vector<EditorBridge::NativeFunction>& EditorBridge::nativeFunctions()
{
    static const std::vector<NativeFunction> functions {
        { "getParameterDefaults", &EditorBridge::getParameterDefaults },
        { "getUiLanguage", &EditorBridge::getUiLanguage },
        { "setUiLanguage", &EditorBridge::setUiLanguage },
        { "importAudio", &EditorBridge::importAudio },
        { "importDroppedAudio", &EditorBridge::importDroppedAudio },
        { "uiMidi", &EditorBridge::uiMidi },
        { "stepKnobDrag", &EditorBridge::stepKnobDrag },
    };
    return functions;
}

void EditorBridge::call (const NativeFunction& function, const Arguments& arguments, const Completion& complete)
{
    const auto answer = (this->*function.handler) (arguments);
    if (complete != nullptr)
        complete (answer);
}

void EditorBridge::takeCurrentStateAsSeen()
{
    lastImportSequence = processorRef.getImportStatusCounter();
    lastBankGeneration = processorRef.getBankChangeCounter();
    lastBankIndex = processorRef.getBankIndex();
}

void EditorBridge::tick() {}

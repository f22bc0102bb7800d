#include "editor/EditorBridge.h"

#include "presets/FactoryPresets.h"
#include "processor/PluginProcessor.h"

#include <cmath>
#include <limits>
#include <optional>

// The native functions the page calls. Each computes its answer from its arguments; a missing or
// mistyped argument gives the answer of the unchanged state (false, nothing), never an exception.

namespace
{
constexpr float kDefaultUiVelocity = 0.8f;
// Numbers from the page are taken only below this magnitude: far beyond any note, phase or
// choice index, and small enough that rounding to an int is always defined.
constexpr double kMaxPageNumber = 1000000.0;

const juce::String kLanguageCodes[] { "en", "fr", "zh-Hans" };

bool isNumber (const juce::var& value) noexcept { return value.isInt() || value.isInt64() || value.isDouble(); }

// A page number as an int, rounded half away from zero; nothing for a non-number, a non-finite
// number or one of magnitude kMaxPageNumber or more.
std::optional<int> pageInteger (const juce::var& value)
{
    if (! isNumber (value))
        return std::nullopt;
    const double number = value;
    if (! std::isfinite (number) || std::abs (number) >= kMaxPageNumber)
        return std::nullopt;
    return (int) std::lround (number);
}
bool hasStringArgument (const juce::Array<juce::var>& arguments) { return ! arguments.isEmpty() && arguments[0].isString(); }

// The answer of the two dialog functions, which this editor does not offer.
juce::var unsupportedResult()
{
    auto* result = new juce::DynamicObject();
    result->setProperty ("success", false);
    result->setProperty ("name", "");
    return result;
}
} // namespace

juce::var EditorBridge::getParameterDefaults (const Arguments&)
{
    auto* defaults = new juce::DynamicObject();
    for (const char* id : kParameterIds)
    {
        if (auto* parameter = processorRef.getValueTreeState().getParameter (id))
        {
            const auto& range = parameter->getNormalisableRange();
            const float normalised = std::clamp (parameter->getDefaultValue(), 0.0f, 1.0f);
            defaults->setProperty (id, range.snapToLegalValue (range.convertFrom0to1 (normalised)));
        }
    }
    return defaults;
}

juce::var EditorBridge::getUiLanguage (const Arguments&)
{
    const int index = processorRef.getUiLanguageIndex();
    return kLanguageCodes[(index == 1 || index == 2) ? index : 0];
}

juce::var EditorBridge::setUiLanguage (const Arguments& arguments)
{
    if (arguments.isEmpty())
        return {};
    const auto code = arguments[0].toString();
    processorRef.setUiLanguageIndex (code == kLanguageCodes[2] ? 2 : code == kLanguageCodes[1] ? 1 : 0);
    return {};
}

juce::var EditorBridge::uiReady (const Arguments&)
{
    // The page listens now: it gets the bank, import and preset state at once and the cycle on the
    // next tick, which does not send the first three again for the same state.
    lastBankGeneration = processorRef.getBankChangeCounter();
    lastBankIndex = processorRef.getBankIndex();
    lastImportSequence = processorRef.getImportStatusCounter();
    lastPresetCounter = processorRef.getPresetStateCounter();
    lastPresetModified = processorRef.isActivePresetModified();
    sendBankUpdate (true);
    sendImportStatus();
    sendPresetState (true);
    forceCycleUpdate = true;
    return true;
}

juce::var EditorBridge::importAudio (const Arguments&)
{
    if (chooserOpen)
        return true;
    chooserOpen = true;
    fileChooser =
        std::make_unique<juce::FileChooser> ("Import audio", juce::File(), "*.wav;*.wave;*.aif;*.aiff;*.flac;*.ogg", true, false);
    launchChooser (*fileChooser, juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                   [weakThis = juce::WeakReference<EditorBridge> (this)] (const juce::FileChooser& chooser)
                   {
                       if (weakThis != nullptr)
                           weakThis->onImportFileChosen (chooser.getResult());
                   });
    return true;
}

void EditorBridge::onImportFileChosen (const juce::File& chosen)
{
    chooserOpen = false;
    if (chosen.getFullPathName().isNotEmpty() && chosen.existsAsFile())
        processorRef.importAudioFile (chosen);
}

juce::var EditorBridge::importDroppedAudio (const Arguments& arguments)
{
    if (arguments.size() < 2)
        return false;
    return processorRef.importDroppedAudio (arguments[0].toString(), arguments[1].toString());
}

juce::var EditorBridge::uiMidi (const Arguments& arguments)
{
    if (arguments.size() < 2)
        return {};
    // The note is checked like stepKnobDrag's numbers: converting a huge or non-finite number to
    // an int would be undefined, and a string or a bool is not a note.
    const auto note = pageInteger (arguments[0]);
    if (! note.has_value())
        return {};

    float velocity = kDefaultUiVelocity;
    if (arguments.size() >= 3)
    {
        // Narrowed only once in range: a double beyond float's range has no defined float value.
        // The processor clamps velocity to 0..1 and plays a non-finite one at its default.
        const double requested = arguments[2];
        velocity =
            std::isfinite (requested) ? (float) std::clamp (requested, -1.0, 2.0) : std::numeric_limits<float>::quiet_NaN();
    }
    processorRef.uiMidi (*note, (bool) arguments[1], velocity);
    return {};
}

juce::var EditorBridge::applyFactoryPreset (const Arguments& arguments)
{
    const bool applied = ! arguments.isEmpty() && processorRef.applyFactoryPresetById (arguments[0].toString());
    forceCycleUpdate = true;
    return applied;
}

// The preset functions below write the factory preset files first, once per processor.

juce::var EditorBridge::getPresetList (const Arguments&)
{
    processorRef.ensureFactoryPresets();
    juce::Array<juce::var> names;
    for (const auto& name : processorRef.buildPresetList())
        names.add (name);
    return names;
}

juce::var EditorBridge::getCurrentPreset (const Arguments&)
{
    processorRef.ensureFactoryPresets();
    return processorRef.getActivePresetName();
}

juce::var EditorBridge::selectNextPreset (const Arguments&)
{
    processorRef.ensureFactoryPresets();
    return processorRef.getAdjacentPresetName (+1);
}

juce::var EditorBridge::selectPreviousPreset (const Arguments&)
{
    processorRef.ensureFactoryPresets();
    return processorRef.getAdjacentPresetName (-1);
}

juce::var EditorBridge::loadPreset (const Arguments& arguments)
{
    processorRef.ensureFactoryPresets();
    const bool loaded = hasStringArgument (arguments) && processorRef.loadPresetByName (arguments[0].toString());
    forceCycleUpdate = true;
    return loaded;
}

juce::var EditorBridge::savePreset (const Arguments& arguments)
{
    processorRef.ensureFactoryPresets();
    return hasStringArgument (arguments) && processorRef.saveUserPreset (arguments[0].toString());
}

juce::var EditorBridge::deletePreset (const Arguments& arguments)
{
    processorRef.ensureFactoryPresets();
    return hasStringArgument (arguments) && processorRef.deleteUserPreset (arguments[0].toString());
}

juce::var EditorBridge::isFactoryPreset (const Arguments& arguments)
{
    processorRef.ensureFactoryPresets();
    return hasStringArgument (arguments) && findFactoryPresetByName (arguments[0].toString()) != nullptr;
}

juce::var EditorBridge::savePresetWithDialog (const Arguments&)
{
    processorRef.ensureFactoryPresets();
    return unsupportedResult();
}

juce::var EditorBridge::loadPresetFromFile (const Arguments&)
{
    processorRef.ensureFactoryPresets();
    return unsupportedResult();
}

juce::var EditorBridge::getPresetCatalog (const Arguments&)
{
    processorRef.ensureFactoryPresets();
    return processorRef.buildPresetCatalog();
}

juce::var EditorBridge::stepKnobDrag (const Arguments& arguments)
{
    if (arguments.size() < 3 || ! arguments[0].isString())
        return false;
    const auto phase = pageInteger (arguments[1]);
    const auto index = pageInteger (arguments[2]);
    if (! phase.has_value() || ! index.has_value())
        return false;
    return processorRef.stepKnobDrag (arguments[0].toString(), *phase, *index);
}

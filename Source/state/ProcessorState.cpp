#include "processor/PluginProcessor.h"

#include "import/ImportName.h"
#include "import/ImportedBankCodec.h"
#include "state/StateDocumentPruner.h"
#include "state/StateDocumentReading.h"

#include <vector>

// The host state: one PARAMETERS document in the framework's binary XML wrapper, holding a PARAM
// child per parameter (its plain value), the interface language and the active preset's name as
// root attributes, any child a restored document brought along, and, last, at most one
// IMPORTED_BANK element carrying the imported bank's 16-bit frames in one of two encodings.
//
// A restore is defensive: a blob that is not this plug-in's document changes nothing; a
// parameter missing from it, or stored as NaN or infinity, returns to its default; an imported
// bank of a newer version is held and written back unchanged; one that cannot be decoded is
// dropped. The import status reports the bank's outcome. What the document holds beyond what this
// version reads (a newer version's additions) is written back too, up to kMaxUnknownStateItems
// attributes and elements; the rest is dropped, with one log line.

namespace
{
const juce::Identifier kUiLanguage ("uiLanguage");
const juce::Identifier kCurrentPreset ("currentPreset");
const juce::Identifier kParamType ("PARAM");
const juce::Identifier kIdAttribute ("id");
const juce::Identifier kValueAttribute ("value");
const juce::Identifier kImportedBankType ("IMPORTED_BANK");
const juce::Identifier kVersionAttribute ("version");
const juce::Identifier kFilenameAttribute ("filename");
const juce::Identifier kNumFramesAttribute ("numFrames");
const juce::Identifier kEncodingAttribute ("encoding");
const juce::Identifier kDataAttribute ("data");

const juce::String kFlac16 ("flac16");
const juce::String kPcm16Gz ("pcm16gz");
const juce::String kUnreadable ("unreadable");
const juce::String kUnsupported ("unsupported");

juce::String uiLanguageCode (int index)
{
    switch (index)
    {
        case 1: return "fr";
        case 2: return "zh-Hans";
        default: return "en";
    }
}

int uiLanguageFromCode (const juce::String& code)
{
    if (code == "zh-Hans")
        return 2;
    if (code == "fr")
        return 1;
    return 0;
}

// In one pass: the children that stay are taken out and put back in their order. Removing each
// bank on its own would search from the first child and shift every child after it, each time.
void removeImportedBankChildren (juce::ValueTree& tree)
{
    std::vector<juce::ValueTree> kept;
    kept.reserve ((std::size_t) tree.getNumChildren());
    for (const auto& child : tree)
        if (! child.hasType (kImportedBankType))
            kept.push_back (child);
    if ((int) kept.size() == tree.getNumChildren())
        return;

    tree.removeAllChildren (nullptr);
    for (const auto& child : kept)
        tree.appendChild (child, nullptr);
}

// Makes every parameter's child ready for the parameter tree: a parameter without one gets one
// holding its default; a stored value is read here and handed over as a number (the framework's
// own reading of the text overflows on long exponents), its default when it is not finite.
void prepareParameterChildren (juce::ValueTree& state, juce::AudioProcessorValueTreeState& parameters)
{
    for (const auto* id : kParameterIds)
    {
        auto* parameter = parameters.getParameter (id);
        if (parameter == nullptr)
            continue;
        const double defaultValue = parameter->convertFrom0to1 (parameter->getDefaultValue());

        bool present = false;
        for (auto child : state)
        {
            if (child.getProperty (kIdAttribute).toString() != id)
                continue;
            present = true;
            if (child.hasProperty (kValueAttribute))
                child.setProperty (kValueAttribute, readFiniteNumber (child[kValueAttribute].toString()).value_or (defaultValue),
                                   nullptr);
        }

        if (! present)
        {
            juce::ValueTree child (kParamType);
            child.setProperty (kIdAttribute, id, nullptr);
            child.setProperty (kValueAttribute, defaultValue, nullptr);
            state.appendChild (child, nullptr);
        }
    }
}

struct RestoredBank
{
    std::shared_ptr<WavetableBank> bank;
    ImportedBankRecord record;
};

// The bank of a version 1 element in either encoding; nothing when anything about it is wrong.
// The bytes go through the same decoders (and their checks) as a freshly imported bank.
std::optional<RestoredBank> decodeBankElement (const juce::ValueTree& element, int version, const juce::String& encoding)
{
    using Processor = QuillscanAudioProcessor;
    const int numFrames = readSaturatingInt (Processor::getStringProperty (element, "numFrames"));
    const auto data = Processor::getStringProperty (element, "data");
    if (version != WavetableImporter::kImportedBankVersion || numFrames < 1 || numFrames > kMaxBankFrames || data.isEmpty()
        || data.length() > WavetableImporter::kMaxStoredDataChars)
        return std::nullopt;

    juce::MemoryBlock bytes;
    {
        juce::MemoryOutputStream decoded (bytes, false);
        if (! juce::Base64::convertFromBase64 (decoded, data))
            return std::nullopt;
    }

    ImportedFrames frames { WavetableImporter::sanitiseImportName (Processor::getStringProperty (element, "filename")),
                            numFrames,
                            {} };
    const bool decoded = encoding == kPcm16Gz ? WavetableImporter::decodePcm16Gz (bytes, numFrames, frames.samples)
                                              : WavetableImporter::decodeStoredFlacBank (bytes, numFrames, frames.samples);
    if (! decoded)
        return std::nullopt;

    auto bank = WavetableImporter::makeBankFromPcm16 (frames);
    if (bank == nullptr)
        return std::nullopt;
    // The text is kept as it came, not encoded again: a save writes back the same bytes.
    return RestoredBank { std::move (bank), { frames.name, encoding, data, numFrames, {} } };
}
} // namespace

juce::String QuillscanAudioProcessor::getStringProperty (const juce::ValueTree& tree, const char* name)
{
    if (! tree.isValid() || name == nullptr || *name == 0)
        return {};
    return tree.getProperty (juce::Identifier (name)).toString();
}

//==============================================================================
void QuillscanAudioProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    auto state = valueTreeState.copyState();
    removeImportedBankChildren (state);
    state.setProperty (kUiLanguage, uiLanguageCode (uiLanguageIndex.load()), nullptr);
    state.setProperty (kCurrentPreset, getActivePresetName(), nullptr);
    appendImportedBank (state);

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destination);
}

void QuillscanAudioProcessor::appendImportedBank (juce::ValueTree& state) const
{
    const juce::ScopedLock lock (bankLock);
    if (importedBankRecord.rawTree.isValid())
    {
        state.appendChild (importedBankRecord.rawTree.createCopy(), nullptr);
    }
    else if (importedBankRecord.data.isNotEmpty())
    {
        juce::ValueTree element (kImportedBankType);
        element.setProperty (kVersionAttribute, WavetableImporter::kImportedBankVersion, nullptr);
        element.setProperty (kFilenameAttribute, importedBankRecord.filename, nullptr);
        element.setProperty (kNumFramesAttribute, importedBankRecord.numFrames, nullptr);
        element.setProperty (kEncodingAttribute, importedBankRecord.encoding, nullptr);
        element.setProperty (kDataAttribute, importedBankRecord.data, nullptr);
        state.appendChild (element, nullptr);
    }
}

//==============================================================================
void QuillscanAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto document = readStateDocument (data, sizeInBytes);
    if (document.root == nullptr)
        return;

    auto state = juce::ValueTree::fromXml (*document.root);
    if (! state.isValid() || state.getType() != valueTreeState.state.getType())
        return; // not this plug-in's document: ignored whole

    if (document.droppedUnknownItems > 0)
        juce::Logger::writeToLog ("[State] Restored without " + juce::String (document.droppedUnknownItems)
                                  + " attributes or elements that this version does not read, beyond the "
                                  + juce::String (kMaxUnknownStateItems) + " it keeps");

    if (state.hasProperty (kUiLanguage))
        uiLanguageIndex.store (uiLanguageFromCode (state[kUiLanguage].toString()));
    const auto presetName = state[kCurrentPreset].toString();

    const auto bankElement = state.getChildWithName (kImportedBankType).createCopy();
    removeImportedBankChildren (state);

    prepareParameterChildren (state, valueTreeState);
    valueTreeState.replaceState (state);

    // A running import can no longer install its bank or report: the restore's outcome stands.
    importGeneration.fetch_add (1);
    restoreImportedBank (bankElement);
    restoreActivePreset (presetName);

    // The restored bank parameter counts as seen, so the timer does not take it for the user's
    // change and clear the status of this restore.
    observedBankIndex.exchange (getBankIndex());
}

void QuillscanAudioProcessor::restoreImportedBank (const juce::ValueTree& element)
{
    if (! element.isValid())
    {
        clearImportedBank ({}, {}, {});
        return;
    }

    const int version = readSaturatingInt (getStringProperty (element, "version"));
    const auto encoding = getStringProperty (element, "encoding");
    if (version > WavetableImporter::kImportedBankVersion
        || (version == WavetableImporter::kImportedBankVersion && encoding != kFlac16 && encoding != kPcm16Gz))
    {
        // Written by a newer version: kept for the next save, though it cannot be played.
        clearImportedBank (kUnsupported, WavetableImporter::sanitiseImportName (getStringProperty (element, "filename")),
                           element.createCopy());
        return;
    }

    auto restored = decodeBankElement (element, version, encoding);
    if (! restored)
    {
        clearImportedBank (kUnreadable, {}, {});
        return;
    }

    const juce::ScopedLock lock (bankLock);
    installImportedBank (std::move (restored->bank));
    importedBankRecord = std::move (restored->record);
    switchToImportedPending = false;
    importStatus = { ImportState::done, importedBankRecord.filename, importedBankRecord.numFrames, {} };
    importStatusCounter.fetch_add (1);
}

void QuillscanAudioProcessor::clearImportedBank (const juce::String& errorCode, const juce::String& fileName,
                                                 const juce::ValueTree& heldElement)
{
    const juce::ScopedLock lock (bankLock);
    installImportedBank (nullptr);
    importedBankRecord = { {}, {}, {}, 0, heldElement };
    switchToImportedPending = false;
    importStatus = errorCode.isNotEmpty() ? ImportStatus { ImportState::error, fileName, 0, errorCode } : ImportStatus {};
    importStatusCounter.fetch_add (1);
}

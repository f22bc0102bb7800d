// Fuzz targets of the documents the plug-in reads from outside, run by ctest under
// AddressSanitizer and UndefinedBehaviorSanitizer (see CMakeLists.txt):
//   host-state       a state blob through setStateInformation, from the state of a new instance
//                    and hand-made states with an imported bank in each encoding and in a newer
//                    version's element; most mutants get the framework's wrapper (magic, length)
//                    made right again, so that their text reaches the parser. No parameter may be
//                    left other than finite, and a state the plug-in accepts must, once saved, be
//                    one it reads again;
//   preset-document  a user preset file loaded, restored as the active preset and read for its
//                    pending baseline, from a saved user preset and a factory preset. No parameter
//                    may be left other than finite.
// Both mutate with the tokens and the nesting of their format as well as bytes, and now and then
// with a run of one token of up to a MiB. Each of the runner's child processes plays a host: one
// plug-in instance, called on a message thread of its own, made before the child's first input,
// meets the child's inputs one after another. An input that takes longer than its target's
// budget allows for its size is a finding: a host restores and saves on its message thread, and
// work that grows faster than the state freezes it.

#include "FuzzHarness.h"

#include "import/ImportedBankCodec.h"
#include "processor/PluginProcessor.h"
#include "state/StateDocumentReading.h"
#include "support/MessageThread.h"
#include "support/ScopedHomeFolder.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <iostream>
#include <string_view>

namespace
{
using namespace std::string_view_literals;

fuzz::Bytes bytesOf (const juce::MemoryBlock& block)
{
    const auto* data = static_cast<const uint8_t*> (block.getData());
    return { data, data + block.getSize() };
}

fuzz::Bytes bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return bytesOf (block);
}

fuzz::Bytes token (std::string_view text) { return { text.begin(), text.end() }; }

std::vector<fuzz::Bytes> dictionaryOf (std::initializer_list<std::string_view> tokens)
{
    std::vector<fuzz::Bytes> dictionary;
    for (const auto text : tokens)
        dictionary.push_back (token (text));
    return dictionary;
}

// A plug-in instance as a host runs it: made, called and destroyed on JUCE's message thread, with
// that thread's timers and asynchronous updates running between calls.
class PluginSession
{
public:
    PluginSession()
    {
        runOnMessageThread ([this] { processor = std::make_unique<QuillscanAudioProcessor>(); });
    }

    ~PluginSession()
    {
        runOnMessageThread ([this] { processor.reset(); });
    }

    template <typename Work>
    void call (Work&& work)
    {
        runOnMessageThread ([&] { work (*processor); });
    }

private:
    ScopedMessageThread messageThread;
    std::unique_ptr<QuillscanAudioProcessor> processor;
};

// The instance of this process, made at its first input: in the runner's child, where every
// input runs (or in this process for --replay), never in the runner, which forks.
PluginSession& session()
{
    static PluginSession instance;
    return instance;
}

// In runs of the costliest seed (a state with a bank to decode, 2.7 ms under AddressSanitizer on
// an 8-core development machine; a saved preset, 1 ms): about half a second and a second per MiB
// of input there, five times what no input of a long run exceeded, and some ten times a restore of
// a MiB of hostile state; a restore whose work grows with the square of the state's size (as names
// did, cleaned one appended code point at a time) crosses it from about 100 KiB on.
constexpr fuzz::TimeBudget kHostStateBudget { 200.0, 400.0 };
constexpr fuzz::TimeBudget kPresetDocumentBudget { 500.0, 1000.0 };

void checkParametersFinite (QuillscanAudioProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
        if (! std::isfinite (parameter->getValue()))
            fuzz::fail ("parameter " + parameter->getName (64).toStdString() + " is not finite");
}

//==============================================================================
const auto kStateTokens = dictionaryOf ({
    "<",
    ">",
    "/>",
    "</",
    "<n>",
    "</n>",
    "<n/>",
    "<!--",
    "-->",
    "<![CDATA[",
    "]]>",
    "<?",
    "?>",
    "\"",
    "'",
    "=",
    "&",
    ";",
    "&amp;",
    "&lt;",
    "&#",
    "&#x",
    "&#1114112;",
    "&e;",
    "<!DOCTYPE d [<!ENTITY e \"<n><n/></n>\">]>",
    " ",
    "\n",
    "\0"sv,
    "PARAMETERS",
    "PARAM",
    "IMPORTED_BANK",
    "<IMPORTED_BANK/>",
    " x=\"1\"",
    "id=\"position\"",
    "id=\"bank\"",
    "value=\"",
    "1e99999999999",
    "nan",
    "inf",
    "-1e400",
    "99999999999999999999",
    "version=\"2\"",
    "version=\"1\"",
    "encoding=\"flac16\"",
    "encoding=\"pcm16gz\"",
    "numFrames=\"256\"",
    "numFrames=\"0\"",
    "data=\"",
    "AAAA",
    "====",
    "currentPreset=\"",
    "uiLanguage=\"fr\"",
    "~",
    "..",
    "base64:data=\"",
    "\xc3\xa9",
    "\xff",
    "\xf0\x9f",
});

// A state with an imported bank of two frames, as this plug-in writes it (version 1), or as a
// newer version might (a version 2 element with children of its own, held and written back).
fuzz::Bytes stateWithBank (const juce::String& encoding, int version)
{
    std::vector<int16_t> samples;
    for (int n = 0; n < 2 * kFrameSize; ++n)
        samples.push_back ((int16_t) std::lround (10000.0 * std::sin (n * 0.01)));
    juce::XmlElement document ("PARAMETERS");
    document.setAttribute ("uiLanguage", "fr");
    document.setAttribute ("currentPreset", "Vowel Pad");
    auto* param = document.createNewChildElement ("PARAM");
    param->setAttribute ("id", "position");
    param->setAttribute ("value", 0.25);
    auto* bank = document.createNewChildElement ("IMPORTED_BANK");
    bank->setAttribute ("version", version);
    bank->setAttribute ("filename", "seed.wav");
    bank->setAttribute ("numFrames", 2);
    bank->setAttribute ("encoding", encoding);
    bank->setAttribute ("data", encoding == "flac16" ? WavetableImporter::encodeFlac16 (samples)
                                                     : WavetableImporter::encodePcm16Gz (samples));
    if (version > 1)
        bank->createNewChildElement ("EXTRA")->createNewChildElement ("DEEPER")->setAttribute ("x", "&<>\"'");
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (document, blob);
    return bytesOf (blob);
}

fuzz::Target hostState()
{
    const auto newInstanceState = fuzz::makeInChildProcess (
        []
        {
            PluginSession plugin;
            juce::MemoryBlock state;
            plugin.call ([&] (QuillscanAudioProcessor& processor) { processor.getStateInformation (state); });
            return std::vector<fuzz::Bytes> { bytesOf (state) };
        });
    if (! newInstanceState)
        return {};

    fuzz::Target target;
    target.name = "host-state";
    target.seeds = { newInstanceState->front(), stateWithBank ("pcm16gz", 1), stateWithBank ("flac16", 1),
                     stateWithBank ("pcm16gz", 2) };
    target.dictionary = kStateTokens;
    target.nesting = { { token ("<n>"), token ("</n>") } };
    target.prepare = [] { session(); };
    target.timeBudget = kHostStateBudget;
    target.repair = [] (fuzz::Bytes& bytes, fuzz::Random& random)
    {
        // The framework's wrapper: "VC2!", the text's length (32 bits, little-endian), the text.
        // Most mutants get a wrapper that matches (or is one byte short), the rest keep whatever
        // the edits left of it.
        if (bytes.size() < 8 || random.below (10) < 3)
            return;
        const auto length = (uint32_t) (bytes.size() - 8 - random.below (2));
        std::memcpy (bytes.data(), "VC2!", 4);
        for (int i = 0; i < 4; ++i)
            bytes[(std::size_t) (4 + i)] = (uint8_t) (length >> (8 * i));
    };
    target.run = [] (const fuzz::Bytes& bytes)
    {
        session().call (
            [&] (QuillscanAudioProcessor& processor)
            {
                const int before = processor.getPresetStateCounter();
                processor.setStateInformation (bytes.data(), (int) bytes.size());
                checkParametersFinite (processor);

                // Accepted (every restore of a state restores the active preset, which the page
                // learns of through the counter): what the plug-in saves now, it must read again.
                if (processor.getPresetStateCounter() != before)
                {
                    juce::MemoryBlock saved;
                    processor.getStateInformation (saved);
                    if (readStateDocument (saved.getData(), (int) saved.getSize()).root == nullptr)
                        fuzz::fail ("the state saved after this one is refused when read back");
                }
            });
    };
    return target;
}

//==============================================================================
const auto kPresetTokens = dictionaryOf ({
    "{",
    "}",
    "[",
    "]",
    "\"",
    "'",
    ":",
    ",",
    "\\",
    "\\u",
    "\\uD800",
    "true",
    "false",
    "null",
    "-",
    "1e99999999999",
    "12345678901234567890",
    "1e-400",
    "0.5",
    "\"parameters\"",
    "\"bank\"",
    "\"position\": ",
    "[[[[[[[[",
    "]]]]]]]]",
    "{\"a\": {\"b\": {\"c\": ",
    "\xff",
    "\0"sv,
});

// Mutants are written to this user preset and read back through the preset library.
const juce::String kFuzzPresetName ("Fuzz");

fuzz::Target presetDocument (const ScopedHomeFolder& home)
{
    const auto userFolder = home.userFolder();
    const auto documents = fuzz::makeInChildProcess (
        [&]
        {
            PluginSession plugin;
            plugin.call (
                [] (QuillscanAudioProcessor& processor)
                {
                    processor.ensureFactoryPresets();
                    processor.saveUserPreset ("Seed");
                });
            return std::vector<fuzz::Bytes> { bytesOf (userFolder.getChildFile ("Seed.json")),
                                              bytesOf (home.factoryFolder().getChildFile ("Vowel Pad.json")) };
        });
    if (! documents)
        return {};

    fuzz::Target target;
    target.name = "preset-document";
    target.seeds = *documents;
    target.dictionary = kPresetTokens;
    target.nesting = { { token ("{\"a\":"), token ("}") } };
    target.prepare = [] { session(); };
    target.timeBudget = kPresetDocumentBudget;
    target.run = [userFolder] (const fuzz::Bytes& bytes)
    {
        // As the page's load and the editor's tick read a preset file.
        session().call (
            [&] (QuillscanAudioProcessor& processor)
            {
                userFolder.getChildFile (kFuzzPresetName + ".json").replaceWithData (bytes.data(), bytes.size());
                processor.loadPresetByName (kFuzzPresetName);
                processor.restoreActivePreset (kFuzzPresetName);
                processor.refreshPendingPresetBaseline();
                processor.isActivePresetModified();
                checkParametersFinite (processor);
            });
    };
    return target;
}
} // namespace

int main (int argc, char** argv)
{
    // The preset folders of every process of the run, seeds' and children's: the runner's own
    // process makes and removes it.
    const ScopedHomeFolder home;
    const std::vector targets { hostState(), presetDocument (home) };
    for (const auto& target : targets)
    {
        if (target.seeds.empty())
        {
            std::cerr << "fuzz: the seeds could not be made\n";
            return 1;
        }
    }
    return fuzz::main (argc, argv, targets);
}

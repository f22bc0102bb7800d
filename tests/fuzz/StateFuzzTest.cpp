// Seeded mutation fuzzing of the plug-in's two readers of documents from outside: the host state
// (setStateInformation) and preset documents (as text, and as files loaded or read for a pending
// baseline). Inputs are mutated from valid seeds with byte edits and tokens of the two formats,
// so that most of them reach the parsers. Built with AddressSanitizer and UBSan: a crash, a
// sanitizer report or a hang fails the run, and the plug-in must always read back what it saves.
//
// The run is deterministic (a fixed seed) and bounded: at most kDefaultIterations inputs per target,
// stopped early by a time budget on a slow machine. For longer runs by hand,
// QUILLSCAN_FUZZ_ITERATIONS and QUILLSCAN_FUZZ_SECONDS (per target) raise both. A failure names
// the target and the input's number; the same seed reproduces it.

#include "import/ImportedBankCodec.h"
#include "processor/PluginProcessor.h"
#include "processor/PresetDocuments.h"
#include "processor/StateDocumentReading.h"
#include "support/MessageThread.h"
#include "support/ScopedHomeFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <random>
#include <string>
#include <vector>

namespace
{
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kSeed = 0x5157u;
constexpr int kDefaultIterations = 15000;
// Per target, so that the whole run stays under a minute of CI time.
constexpr int kDefaultSeconds = 20;
// One input taking longer than this is a hang.
constexpr auto kSlowInput = 5s;

int fromEnvironment (const char* name, int fallback)
{
    if (const char* text = std::getenv (name))
        return std::max (1, std::atoi (text));
    return fallback;
}

int iterations() { return fromEnvironment ("QUILLSCAN_FUZZ_ITERATIONS", kDefaultIterations); }

Clock::time_point deadline()
{
    return Clock::now() + std::chrono::seconds (fromEnvironment ("QUILLSCAN_FUZZ_SECONDS", kDefaultSeconds));
}

const std::vector<std::string> kXmlTokens {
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
    "\0",
    "PARAMETERS",
    "PARAM",
    "IMPORTED_BANK",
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
};

const std::vector<std::string> kJsonTokens {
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
    "\0",
};

class Mutator
{
public:
    explicit Mutator (std::uint32_t seed) : random (seed) {}

    std::string mutate (std::string input, const std::vector<std::string>& tokens, const std::vector<std::string>& corpus)
    {
        const int edits = 1 + below (4);
        for (int edit = 0; edit < edits; ++edit)
        {
            const auto at = input.empty() ? 0 : (std::size_t) below ((int) input.size() + 1);
            switch (below (8))
            {
                case 0:
                    if (! input.empty())
                        input[std::min (at, input.size() - 1)] ^= (char) (1 << below (8));
                    break;
                case 1:
                    if (! input.empty())
                        input[std::min (at, input.size() - 1)] = (char) below (256);
                    break;
                case 2: input.erase (at, (std::size_t) (1 + below (below (2) == 0 ? 16 : 4096))); break;
                case 3: input.insert (at, tokens[(std::size_t) below ((int) tokens.size())]); break;
                case 4:
                {
                    // A piece of the input again: grows nesting and repeats elements.
                    const auto from = (std::size_t) below ((int) input.size() + 1);
                    input.insert (at, input.substr (from, (std::size_t) (1 + below (256))));
                    break;
                }
                case 5:
                {
                    const auto& other = corpus[(std::size_t) below ((int) corpus.size())];
                    input = input.substr (0, at) + other.substr ((std::size_t) below ((int) other.size() + 1));
                    break;
                }
                case 6:
                {
                    const auto& token = tokens[(std::size_t) below ((int) tokens.size())];
                    std::string repeated;
                    for (int n = 1 + below (24); n > 0; --n)
                        repeated += token;
                    input.insert (at, repeated);
                    break;
                }
                default: input.resize (at); break;
            }
        }
        return input;
    }

    int below (int limit) { return limit <= 1 ? 0 : (int) (random() % (std::uint32_t) limit); }

private:
    std::mt19937 random;
};

std::string toString (const juce::MemoryBlock& block) { return { static_cast<const char*> (block.getData()), block.getSize() }; }

// The framework's wrapper: magic, length, text. Most mutated blobs get a matching header, so that
// their text reaches the parser; the rest keep whatever header the mutation left.
std::string withHeader (const std::string& blob, Mutator& mutator)
{
    if (blob.size() < 8 || mutator.below (10) < 3)
        return blob;
    std::string fixed = blob;
    const auto length = (std::uint32_t) (blob.size() - 8 - (std::size_t) mutator.below (2));
    std::memcpy (fixed.data(), "VC2!", 4);
    for (int i = 0; i < 4; ++i)
        fixed[(std::size_t) (4 + i)] = (char) ((length >> (8 * i)) & 0xff);
    return fixed;
}

juce::MemoryBlock stateWithBank (const juce::String& encoding, int version)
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
    return blob;
}

bool allParametersFinite (QuillscanAudioProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
        if (! std::isfinite (parameter->getValue()))
            return false;
    return true;
}
} // namespace

TEST (StateFuzz, HostStateBlobs)
{
    ScopedHomeFolder home;
    std::unique_ptr<QuillscanAudioProcessor> processor;
    std::vector<std::string> corpus;
    runOnMessageThread (
        [&]
        {
            processor = std::make_unique<QuillscanAudioProcessor>();
            juce::MemoryBlock fresh;
            processor->getStateInformation (fresh);
            corpus = { toString (fresh), toString (stateWithBank ("pcm16gz", 1)), toString (stateWithBank ("flac16", 1)),
                       toString (stateWithBank ("pcm16gz", 2)) };
        });

    Mutator mutator (kSeed);
    const auto end = deadline();
    int done = 0;
    for (; done < iterations() && Clock::now() < end; ++done)
    {
        const auto input =
            withHeader (mutator.mutate (corpus[(std::size_t) mutator.below ((int) corpus.size())], kXmlTokens, corpus), mutator);
        const auto started = Clock::now();
        bool finite = true, readable = true;
        runOnMessageThread (
            [&]
            {
                const int before = processor->getPresetStateCounter();
                processor->setStateInformation (input.data(), (int) input.size());
                finite = allParametersFinite (*processor);

                if (processor->getPresetStateCounter() != before)
                {
                    // Accepted: what the plug-in saves now it must be able to read again.
                    juce::MemoryBlock saved;
                    processor->getStateInformation (saved);
                    readable = readStateDocument (saved.getData(), (int) saved.getSize()) != nullptr;
                    if (corpus.size() < 64)
                        corpus.push_back (input);
                }
            });
        ASSERT_LT (Clock::now() - started, kSlowInput) << "state input " << done << " hangs";
        ASSERT_TRUE (finite) << "state input " << done << " left a parameter that is not finite";
        ASSERT_TRUE (readable) << "state input " << done << " was saved as something the plug-in cannot read back";
    }
    runOnMessageThread ([&] { processor.reset(); });
    std::cout << "[ fuzz ] " << done << " state inputs, corpus " << corpus.size() << std::endl;
}

TEST (StateFuzz, PresetDocuments)
{
    ScopedHomeFolder home;
    std::unique_ptr<QuillscanAudioProcessor> processor;
    std::vector<std::string> corpus;
    runOnMessageThread (
        [&]
        {
            processor = std::make_unique<QuillscanAudioProcessor>();
            processor->ensureFactoryPresets();
            processor->saveUserPreset ("Seed");
            corpus = { home.userFolder().getChildFile ("Seed.json").loadFileAsString().toStdString(),
                       home.factoryFolder().getChildFile ("Vowel Pad.json").loadFileAsString().toStdString() };
        });

    Mutator mutator (kSeed + 1);
    const auto end = deadline();
    int done = 0;
    for (; done < iterations() && Clock::now() < end; ++done)
    {
        const auto input = mutator.mutate (corpus[(std::size_t) mutator.below ((int) corpus.size())], kJsonTokens, corpus);
        const auto text = juce::String::fromUTF8 (input.data(), (int) input.size());
        const auto started = Clock::now();

        PresetValueSet values;
        if (parsePresetDocument (parsePresetText (text), values) && corpus.size() < 64)
            corpus.push_back (input);

        // Every so often through the files, as the page's load and the editor's tick read them.
        if (done % 8 == 0)
        {
            bool finite = true;
            runOnMessageThread (
                [&]
                {
                    home.userFolder().getChildFile ("Fuzz.json").replaceWithData (input.data(), input.size());
                    processor->loadPresetByName ("Fuzz");
                    processor->restoreActivePreset ("Fuzz");
                    processor->refreshPendingPresetBaseline();
                    processor->isActivePresetModified();
                    finite = allParametersFinite (*processor);
                });
            ASSERT_TRUE (finite) << "preset input " << done << " left a parameter that is not finite";
        }
        ASSERT_LT (Clock::now() - started, kSlowInput) << "preset input " << done << " hangs";
    }
    runOnMessageThread ([&] { processor.reset(); });
    std::cout << "[ fuzz ] " << done << " preset inputs, corpus " << corpus.size() << std::endl;
}

/*
 * Feeds state blobs to a live processor and checks what its getters and its next save show
 * afterwards. A case builds an XmlElement or raw text, turns it into a blob, restores it on the
 * message thread, then reads the result back through save and a parse of the saved text. One
 * processor often serves a whole loop of cases, so a case first sets the values whose change or
 * survival it wants to see. Tests that race an import against a restore depend on which thread
 * runs what, and on waits. The last two tests call the number readers directly, without a
 * processor.
 */
#include "import/AudioFileFixtures.h"
#include "import/ImportedBankCodec.h"
#include "presets/PresetFixture.h"
#include "presets/PresetNames.h"
#include "state/StateBlobs.h"
#include "state/StateDocumentPruner.h"
#include "state/StateDocumentReading.h"
#include "support/CpuTime.h"
#include "support/LogCapture.h"
#include "support/ScopedTempFolder.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <numbers>
#include <string_view>
#include <thread>

// The host state: its byte layout, round trips of parameters, language, preset and imported
// bank, the four outcomes of the bank restore, and every refusal of a damaged or hostile blob.

namespace
{
using namespace std::chrono_literals;

// Half of 16-bit full scale: floatsOf turns it into exactly 0.5, while the bank test expects 16384
// / 32767, about 0.50002, from the restored table.
constexpr int kSineAmplitude = 16384;

// Frame f is one sine of f + 1 cycles at amplitude kSineAmplitude.
std::vector<int16_t> sineFrames (int numFrames)
{
    // The frames lie end to end without a header, so the size is numFrames * kFrameSize and each
    // frame starts at a zero crossing. The differing cycle counts make frames distinguishable:
    // frame 0 holds one cycle, frame 1 two.
    std::vector<int16_t> samples;
    for (int f = 0; f < numFrames; ++f)
        for (int n = 0; n < kFrameSize; ++n)
            samples.push_back (
                (int16_t) std::lround (kSineAmplitude * std::sin (2.0 * std::numbers::pi * (f + 1) * n / kFrameSize)));
    return samples;
}

juce::MemoryBlock blobOf (const juce::XmlElement& document)
{
    // The framework's own writer adds the header, the length and the closing zero, so this suits
    // documents that are well formed. Malformed text has to go through blobOfText or blobOfBytes
    // instead.
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (document, blob);
    return blob;
}

using stateBlobs::blobOfBytes;

// For text no XmlElement would write, such as unclosed tags, stray quotes or a document type.
juce::MemoryBlock blobOfText (const juce::String& text) { return blobOfBytes (text.toRawUTF8()); }

juce::String textOf (const juce::MemoryBlock& blob)
{
    // Skips the 8 header bytes and leaves out the final zero, hence 9 in all: a blob of 109 bytes
    // gives 100 bytes of text. A blob shorter than 9 bytes would give a negative length, so the
    // size is asserted before this is called.
    return juce::String::fromUTF8 (static_cast<const char*> (blob.getData()) + 8, (int) blob.getSize() - 9);
}

// Parses with the framework's reader, which knows nothing of the plugin's own limits. It serves to
// inspect saves and returns null when the text does not parse. Tests that ask whether a save would
// load again use readStateDocument instead.
std::unique_ptr<juce::XmlElement> documentOf (const juce::MemoryBlock& blob)
{
    return juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
}

// Strings throughout, so that a case can store what no int could hold, such as "one" or
// "4294967298". The cases fill it by position, so the order of the members matters: version,
// filename, numFrames, encoding, data.
struct BankAttributes
{
    juce::String version = "1", filename = "loop.wav", numFrames = "2", encoding = "pcm16gz", data;
};

// The document owns the returned element, so the pointer is valid only while the document lives.
// Tests keep it to add children or to compare it with what a save wrote.
juce::XmlElement* addBankElement (juce::XmlElement& document, const BankAttributes& bank)
{
    auto* element = document.createNewChildElement ("IMPORTED_BANK");
    element->setAttribute ("version", bank.version);
    element->setAttribute ("filename", bank.filename);
    element->setAttribute ("numFrames", bank.numFrames);
    element->setAttribute ("encoding", bank.encoding);
    element->setAttribute ("data", bank.data);
    return element;
}

juce::XmlElement documentWithBank (const BankAttributes& bank)
{
    juce::XmlElement document ("PARAMETERS");
    addBankElement (document, bank);
    return document;
}

// The result has no line breaks, which is why the case with a break in its data has to insert one
// by hand.
juce::String base64Of (const juce::MemoryBlock& bytes) { return juce::Base64::toBase64 (bytes.getData(), bytes.getSize()); }

juce::MemoryBlock gzipOf (const juce::MemoryBlock& raw)
{
    juce::MemoryOutputStream out;
    {
        // In zlib's terms 31 is the largest window, 15, plus 16 to ask for a gzip header and
        // trailer instead of the zlib ones. 9 is the strongest compression.
        juce::GZIPCompressorOutputStream gzip (out, 9, 31);
        gzip.write (raw.getData(), raw.getSize());
    }
    // Read only after the inner block has closed: the compressor writes its last bytes and the
    // trailer when it is destroyed, so reading earlier would give a truncated stream.
    return out.getMemoryBlock();
}

// Little-endian 16-bit samples, as "pcm16gz" stores them before compression.
juce::MemoryBlock rawPcm (const std::vector<int16_t>& samples)
{
    juce::MemoryOutputStream out;
    // writeShort puts the low byte first whatever the machine: 16384, or 0x4000, becomes the bytes
    // 00 40.
    for (auto sample : samples)
        out.writeShort (sample);
    return out.getMemoryBlock();
}

// A frame as a float cycle for the audio fixtures' FLAC writer.
std::vector<float> floatsOf (const std::vector<int16_t>& samples)
{
    // Dividing by 32768 maps -32768 to -1.0 and 16384 to 0.5. A float holds each 16-bit value
    // divided by a power of two exactly, so nothing is rounded here.
    std::vector<float> floats;
    for (auto sample : samples)
        floats.push_back ((float) sample / 32768.0f);
    return floats;
}
} // namespace

// Saves and restores run on the message thread and are waited for, since their lambdas use the
// caller's locals by reference and the tests read the result straight afterwards. The getters are
// called from the test's own thread.
class ProcessorState : public PresetFixture
{
protected:
    // The value in the parameter's own units, such as -12 for output_level, not the normalised 0
    // to 1. The id must name an existing parameter, because the framework returns null for an
    // unknown one.
    float plain (const char* id) const { return processor->getValueTreeState().getRawParameterValue (id)->load(); }

    juce::MemoryBlock save()
    {
        juce::MemoryBlock blob;
        runOnMessageThread ([&] { processor->getStateInformation (blob); });
        return blob;
    }

    void restore (const void* data, int size)
    {
        runOnMessageThread ([&] { processor->setStateInformation (data, size); });
    }

    void restore (const juce::MemoryBlock& blob) { restore (blob.getData(), (int) blob.getSize()); }

    // What a restore can change, for the refusal tests.
    struct Observed
    {
        // Compared member by member, the floats exactly. The counters are included so that a
        // restore which ends with the same values but announced a change still counts as a
        // difference.
        std::vector<float> values;
        int language, presetCounter, statusCounter, bankCounter;
        juce::String preset;
        bool operator== (const Observed&) const = default;
    };

    Observed observe() const
    {
        // The initialisers follow the order of the members. Four of them are plain ints, so two
        // swapped entries would compile and merely mislabel what is compared. The values start
        // empty and are filled in the order of kParameterIds.
        Observed observed { {},
                            processor->getUiLanguageIndex(),
                            processor->getPresetStateCounter(),
                            processor->getImportStatusCounter(),
                            processor->getBankChangeCounter(),
                            processor->getActivePresetName() };
        for (const auto* id : kParameterIds)
            observed.values.push_back (normalised (id));
        return observed;
    }

    // Restores a state that holds nothing but the bank, so the parameters go to their defaults
    // too. The status can be read at once because the restore has settled the bank by the time it
    // returns.
    ImportStatus restoreBank (const BankAttributes& bank)
    {
        restore (blobOf (documentWithBank (bank)));
        return processor->getImportStatus();
    }
};

TEST_F (ProcessorState, FreshSaveLayout)
{
    const auto blob = save();

    // The framework's binary XML: "VC2!", the text length (size - 9), the text, a zero byte.
    ASSERT_GT (blob.getSize(), 9u);
    // The bytes 56 43 32 21, "VC2!", read as a little-endian number.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (blob.getData()), 0x21324356u);
    // The length excludes the 8 header bytes and the final zero, so a blob of 109 bytes stores
    // 100.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (static_cast<const char*> (blob.getData()) + 4), blob.getSize() - 9);
    EXPECT_EQ (static_cast<const char*> (blob.getData())[blob.getSize() - 1], 0);

    const auto text = textOf (blob);
    // Pins the order of the root attributes and the single space after the declaration, so a
    // change to the writing format shows up here even if the parsed document stays the same.
    EXPECT_TRUE (text.startsWith (
        R"(<?xml version="1.0" encoding="UTF-8"?> <PARAMETERS uiLanguage="en" currentPreset="Init - Additive Build">)"))
        << text;
    EXPECT_TRUE (text.endsWith ("</PARAMETERS>"));
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));

    const auto document = documentOf (blob);
    ASSERT_NE (document, nullptr);
    // Checked besides the lookups below, because finding each id would not reveal an extra or
    // doubled child.
    EXPECT_EQ (document->getNumChildElements(), kNumParameters);
    for (const auto* id : kParameterIds)
    {
        const auto* param = document->getChildByAttribute ("id", id);
        ASSERT_NE (param, nullptr) << id;
        EXPECT_TRUE (param->hasTagName ("PARAM"));
        EXPECT_NEAR (param->getDoubleAttribute ("value"), ranges().at (id).defaultValue, 1e-6) << id;
    }
    EXPECT_EQ (document->getChildByName ("IMPORTED_BANK"), nullptr);
}

TEST_F (ProcessorState, ParametersLanguageAndPresetRoundTrip)
{
    // The preset comes first because applying it sets parameters and would overwrite the edits
    // below. The edits then make the preset count as modified.
    ASSERT_TRUE (processor->applyFactoryPresetById ("vowelPad"));
    setParameter ("position", 0.3f);
    setParameter ("voice_mode", 1.0f);
    setParameter ("output_level", -12.0f);
    processor->setUiLanguageIndex (2);
    const auto blob = save();

    // Restoring into the old processor would prove little, as it already holds these values.
    SetUp(); // a new instance
    restore (blob);
    EXPECT_NEAR (plain ("position"), 0.3f, 1e-6f);
    // The test never sets bank itself: 3 comes from the preset and shows that the preset's own
    // values were saved along with the edits.
    EXPECT_EQ (plain ("bank"), 3.0f);
    EXPECT_EQ (plain ("voice_mode"), 1.0f);
    EXPECT_NEAR (plain ("output_level"), -12.0f, 1e-4f);
    EXPECT_EQ (processor->getUiLanguageIndex(), 2);
    EXPECT_EQ (processor->getActivePresetName(), "Vowel Pad");
    EXPECT_TRUE (processor->isActivePresetModified()) << "position moved away from the preset";

    // Root attributes and children no parameter reads come back on the next save.
    auto document = documentOf (blob);
    // Stands in for what a newer version might have stored. A root attribute and a child element
    // are both tried, since an unknown item can take either form.
    document->setAttribute ("futureSetting", "kept");
    document->createNewChildElement ("FUTURE")->setAttribute ("x", "1");
    restore (blobOf (*document));
    const auto again = documentOf (save());
    EXPECT_EQ (again->getStringAttribute ("futureSetting"), "kept");
    ASSERT_NE (again->getChildByName ("FUTURE"), nullptr);
    EXPECT_EQ (again->getChildByName ("FUTURE")->getStringAttribute ("x"), "1");
}

TEST_F (ProcessorState, LanguageAndPresetAttributes)
{
    struct Case
    {
        const char* language; // nullptr: no attribute
        int expectedLanguage;
    };
    // The match is exact and sensitive to case: "FR" and "fr-CA" are not taken as "fr" but fall
    // back to 0. An absent attribute is different from an empty one: it leaves the current
    // language alone, hence 1 in the last case.
    const Case cases[] { { "fr", 1 }, { "zh-Hans", 2 }, { "FR", 0 }, { "fr-CA", 0 }, { "", 0 }, { nullptr, 1 } };
    for (const auto& c : cases)
    {
        // Starting from 1 on each pass separates falling back to 0 from leaving the language
        // unchanged.
        processor->setUiLanguageIndex (1);
        juce::XmlElement document ("PARAMETERS");
        if (c.language != nullptr)
            document.setAttribute ("uiLanguage", c.language);
        restore (blobOf (document));
        EXPECT_EQ (processor->getUiLanguageIndex(), c.expectedLanguage) << (c.language ? c.language : "(none)");
        EXPECT_EQ (processor->getActivePresetName(), "") << "no currentPreset: no active preset";
    }

    juce::XmlElement document ("PARAMETERS");
    document.setAttribute ("currentPreset", "My Pad");
    restore (blobOf (document));
    EXPECT_EQ (processor->getActivePresetName(), "My Pad");
    EXPECT_FALSE (processor->isActivePresetModified()) << "pending until the editor's first tick";
}

TEST_F (ProcessorState, MissingAndNonFiniteParametersTakeTheirDefaults)
{
    const double kDefault = 0.5; // lfo_rate's default, in Hz
    // A number is read from the start of the text and what follows is ignored, so "  7.25xyz"
    // gives 7.25. Words for infinity or not-a-number, and values past the range of a double such
    // as 1 followed by 400 zeros, give the default instead of reaching the parameter.
    const std::pair<std::string, double> cases[] {
        { "2.5", 2.5 },
        { "  7.25xyz", 7.25 },
        { "25e-1", 2.5 },
        { "+3", 3.0 },
        { "nan", kDefault },
        { "-nan", kDefault },
        { "inf", kDefault },
        { "-Infinity", kDefault },
        { "1e999", kDefault },
        { "1e99999999999999", kDefault },
        { "1" + std::string (400, '0'), kDefault },
    };
    for (const auto& [stored, expected] : cases)
    {
        // Both parameters are moved off their defaults first, so a default seen after the restore
        // was put there by it.
        setParameter ("lfo_rate", 7.0f);
        setParameter ("position", 0.9f);
        juce::XmlElement document ("PARAMETERS");
        auto* rate = document.createNewChildElement ("PARAM");
        rate->setAttribute ("id", "lfo_rate");
        // Stored as text, because the odd spellings would not survive being converted to a double
        // and printed again.
        rate->setAttribute ("value", juce::String (stored));
        restore (blobOf (document));

        EXPECT_NEAR (plain ("lfo_rate"), expected, 1e-5) << stored;
        EXPECT_EQ (plain ("position"), 0.0f) << "missing: its default";
        const auto saved = documentOf (save());
        // The next save must carry the number in use, not the text that came in, or a bad value
        // would pass from one project file to the next.
        EXPECT_NEAR (saved->getChildByAttribute ("id", "lfo_rate")->getDoubleAttribute ("value"), expected, 1e-5) << stored;
    }
}

TEST_F (ProcessorState, RefusedBlobsChangeNothing)
{
    // Neither value is one a refused blob would leave: those that name a language say "zh-Hans",
    // index 2, and position would go to 0 or 0.1. A partly applied restore therefore shows.
    setParameter ("position", 0.7f);
    processor->setUiLanguageIndex (1);
    // Refused before any slow work: a refusal costs no more than a small multiple of restoring an
    // ordinary state, measured alike in this process (the parser's slow paths took minutes). The
    // least of a few restores, so that one the machine slowed does not set the measure.
    const auto ordinary = save();
    // Starts far above any real time, so the first measurement replaces it.
    double ordinaryCpu = 1.0e9;
    for (int i = 0; i < 3; ++i)
        ordinaryCpu = std::min (ordinaryCpu, cpuTime::secondsOf ([&] { restore (ordinary); }));
    // Taken after the ordinary restores, since each of those raises the counters that observe
    // records.
    const auto before = observe();

    // The root is level 1, so the deepest <n> sits at level depth + 1. That is why nested
    // (kMaxStateNesting) is exactly one level too deep. The inner text goes inside the deepest
    // element.
    const auto nested = [] (int depth, const char* inner = "")
    {
        return "<PARAMETERS uiLanguage=\"zh-Hans\">" + juce::String::repeatedString ("<n>", depth) + inner
               + juce::String::repeatedString ("</n>", depth) + "</PARAMETERS>";
    };

    juce::XmlElement foreignRoot ("OTHER_PLUGIN");
    foreignRoot.setAttribute ("uiLanguage", "zh-Hans");
    // The hand-written blobs pass their sizes because they contain zero bytes, where a string
    // length would stop. Four ff bytes are -1 as a signed length, and the 21 bytes of that case
    // are the 8-byte header plus the 13 characters of "<PARAMETERS/>".
    const std::pair<const char*, juce::MemoryBlock> blobs[] {
        { "empty", {} },
        { "eight bytes", juce::MemoryBlock ("VC2!\x01\0\0\0", 8) },
        { "wrong magic", juce::MemoryBlock ("XC2!\x04\0\0\0<a/>", 12) },
        { "negative length", juce::MemoryBlock ("VC2!\xff\xff\xff\xff<PARAMETERS/>", 21) },
        { "not XML", blobOfText ("hello") },
        { "foreign root", blobOf (foreignRoot) },
        { "unterminated", blobOfText ("<PARAMETERS uiLanguage=\"zh-Hans\"><PARAM id=\"position\" value=\"0\"/>") },
        { "nested 30000 deep", blobOfText (nested (30000)) },
        { "nested one too deep", blobOfText (nested (kMaxStateNesting)) },
        // Entities a document type declares would be expanded, and parsed as elements.
        { "document type", blobOfText ("<!DOCTYPE P [<!ENTITY e \"<n><n></n></n>\">]>" + nested (1, "&e;")) },
        { "unknown entity", blobOfText (nested (1, "&e;")) },
        // The parser stops reading a tag at a stray quote and reads on as text: the quote must
        // not hide the elements after it.
        { "stray quote", blobOfText ("<PARAMETERS uiLanguage=\"zh-Hans\"><a \"" + nested (20) + "\"/></PARAMETERS>") },
        { "comment inside a tag",
          blobOfText ("<PARAMETERS uiLanguage=\"zh-Hans\"><a <!-- /> -->>" + nested (20) + "</a></PARAMETERS>") },
        { "numeric reference swallowing a quote", blobOfText ("<PARAMETERS uiLanguage=\"zh-Hans\" x=\"&#1\"/>" + nested (20)) },
        // The parser would loop for ever: it skips the instruction, finds text, steps back.
        { "processing instruction before text", blobOfText ("<PARAMETERS uiLanguage=\"zh-Hans\"><?pi?>text</PARAMETERS>") },
        // The parser copies the value read so far at every reference: minutes for this one.
        { "long value full of references",
          blobOfText ("<PARAMETERS uiLanguage=\"zh-Hans\" x=\"" + juce::String::repeatedString ("&gt;", 4097) + "\"/>") },
        // Written back with a reference for each '>', which the next load would refuse: the
        // project would lose its state one save later.
        { "long value with characters a save escapes",
          blobOfText ("<PARAMETERS uiLanguage=\"zh-Hans\" x=\"" + juce::String::repeatedString ("A>", 4000) + "\"/>") },
        // Read as a code point beyond Unicode, which a save would write back as a reference the
        // next load refuses: the project would lose its state one save later.
        { "not UTF-8", blobOfBytes ("<PARAMETERS uiLanguage=\"zh-Hans\"><PARAM id=\"position\" value=\"0.1\"/>"
                                    "<IMPORTED_BANK version=\"2\" data=\"\xf7\x83\x83\x83\"/></PARAMETERS>") },
    };
    for (const auto& [what, blob] : blobs)
    {
        SCOPED_TRACE (what);
        EXPECT_LT (cpuTime::secondsOf ([&] { restore (blob); }), 100.0 * ordinaryCpu)
            << "refused before any slow work (an ordinary restore: " << ordinaryCpu << " s)";
        // The same snapshot serves for the whole loop, so a blob that was wrongly accepted would
        // also fail the cases after it: the first failure is the one to look at.
        EXPECT_TRUE (observe() == before);
    }
}

TEST_F (ProcessorState, LongPlainValuesAndEscapedNamesAreKeptAndReadBack)
{
    // A preset name full of characters the framework escapes, and a newer version's bank element
    // with a long base64 text: both kept, and the state saved after them reads back.
    juce::XmlElement document ("PARAMETERS");
    // 4000 characters, each of which is written as a reference, so the saved text is several times
    // longer than the name.
    document.setAttribute ("currentPreset", juce::String::repeatedString ("<&>\"", 1000));
    // Version 2 and the encoding "wavelet" both lie outside what is restored, so the element is
    // held, not decoded. Its data is 200,000 characters that need no escaping.
    auto* element =
        addBankElement (document, { "2", "future.wav", "4", "wavelet", juce::String::repeatedString ("AAAA", 50000) });

    restore (blobOf (document));
    EXPECT_EQ (processor->getImportStatus().error, "unsupported");
    const auto blob = save();
    // Read with the plugin's own reader, because its limits decide whether the project opens
    // again.
    const auto saved = readStateDocument (blob.getData(), (int) blob.getSize()).root;
    ASSERT_NE (saved, nullptr);
    const auto* held = saved->getChildByName ("IMPORTED_BANK");
    ASSERT_NE (held, nullptr);
    // False means that the order of the attributes counts too. The element compared against is
    // still owned by the document above.
    EXPECT_TRUE (held->isEquivalentTo (element, false));
}

TEST_F (ProcessorState, NestingUpToTheLimitIsKeptAndWrittenBack)
{
    // A newer version's bank element with children of its own, the deepest at the limit.
    juce::XmlElement document ("PARAMETERS");
    auto* element = addBankElement (document, { "2", "future.wav", "4", "wavelet", "AAAA" });
    auto* inner = element;
    // The root is level 1 and the bank element level 2, so the first child added is level 3. With
    // a limit of 5, for example, three would be added and the last would lie at level 5.
    for (int depth = 3; depth <= kMaxStateNesting; ++depth)
        inner = inner->createNewChildElement ("LEVEL");
    inner->setAttribute ("deepest", "yes");

    restore (blobOf (document));
    EXPECT_EQ (processor->getImportStatus().error, "unsupported");
    const auto saved = documentOf (save());
    ASSERT_NE (saved, nullptr);
    const auto* held = saved->getChildByName ("IMPORTED_BANK");
    ASSERT_NE (held, nullptr);
    EXPECT_TRUE (held->isEquivalentTo (element, false));
}

TEST_F (ProcessorState, BankRestoreOutcomes)
{
    const auto samples = sineFrames (2);
    const auto pcm = base64Of (gzipOf (rawPcm (samples)));
    // One frame more than the bank element will declare: decoding works, but the size does not
    // match.
    const auto threeFrames = base64Of (gzipOf (rawPcm (sineFrames (3))));
    auto oneByteShort = rawPcm (samples);
    // Leaves half a sample at the end; its counterpart below has one stray byte after the last
    // whole sample.
    oneByteShort.setSize (oneByteShort.getSize() - 1);
    auto oneByteLong = rawPcm (samples);
    oneByteLong.append ("x", 1);
    const auto cycles = floatsOf (samples);
    const auto flacOf = [] (const audioFixtures::Channels& channels, int bits)
    { return base64Of (audioFixtures::flacFile (channels, bits, 44100.0)); };
    auto damagedFlac = audioFixtures::flacFile ({ cycles }, 16, 44100.0);
    // Flips bits 20 bytes before the end, well away from the header at the start, so the file
    // still looks like FLAC and the damage has to be noticed while decoding.
    static_cast<char*> (damagedFlac.getData())[damagedFlac.getSize() - 20] ^= 0x5a;

    struct Case
    {
        const char* what;
        BankAttributes bank;
        const char* error;    // "" for done
        const char* filename; // in the status
    };
    // A done or unsupported bank reports its filename, cleaned; an unreadable one reports none. A
    // version above 1 or an unknown encoding is unsupported, even a version too large for an int.
    // 4294967298 is 2^32 + 2: cut to 32 bits it would be 2 and match the data, so it must not
    // wrap. Likewise, 4194305 characters is 4 * 1024 * 1024 + 1, and "QQ" leaves a base64 group of
    // two where four are needed.
    const Case cases[] {
        { "pcm16gz", { "1", "loop.wav", "2", "pcm16gz", pcm }, "", "loop.wav" },
        { "flac16 at 44100 Hz", { "1", "loop.wav", "2", "flac16", flacOf ({ cycles }, 16) }, "", "loop.wav" },
        { "name cleaned",
          { "1", juce::String::fromUTF8 ("C:\\audio\\take\xe2\x80\xae.wav"), "2", "pcm16gz", pcm },
          "",
          "take.wav" },
        { "empty name", { "1", "", "2", "pcm16gz", pcm }, "", "imported" },
        { "newer version", { "2", "new/loop.wav", "2", "pcm16gz", pcm }, "unsupported", "loop.wav" },
        { "encoding in capitals", { "1", "loop.wav", "2", "FLAC16", pcm }, "unsupported", "loop.wav" },
        { "version huge", { "99999999999999999999", "a.wav", "2", "pcm16gz", pcm }, "unsupported", "a.wav" },
        { "version 0", { "0", "loop.wav", "2", "pcm16gz", pcm }, "unreadable", "" },
        { "version missing", { "", "loop.wav", "2", "pcm16gz", pcm }, "unreadable", "" },
        { "version not a number", { "one", "loop.wav", "2", "pcm16gz", pcm }, "unreadable", "" },
        { "no frames", { "1", "loop.wav", "0", "pcm16gz", pcm }, "unreadable", "" },
        { "257 frames", { "1", "loop.wav", "257", "pcm16gz", pcm }, "unreadable", "" },
        { "frame count wraps", { "1", "loop.wav", "4294967298", "pcm16gz", pcm }, "unreadable", "" },
        { "no data", { "1", "loop.wav", "2", "pcm16gz", "" }, "unreadable", "" },
        { "data too long", { "1", "loop.wav", "2", "pcm16gz", juce::String::repeatedString ("A", 4194305) }, "unreadable", "" },
        { "line break in data",
          { "1", "loop.wav", "2", "pcm16gz", pcm.substring (0, 8) + "\n" + pcm.substring (8) },
          "unreadable",
          "" },
        { "incomplete base64 group", { "1", "loop.wav", "2", "pcm16gz", pcm + "QQ" }, "unreadable", "" },
        { "fewer frames stored", { "1", "loop.wav", "2", "pcm16gz", threeFrames }, "unreadable", "" },
        { "one byte short", { "1", "loop.wav", "2", "pcm16gz", base64Of (gzipOf (oneByteShort)) }, "unreadable", "" },
        { "one byte long", { "1", "loop.wav", "2", "pcm16gz", base64Of (gzipOf (oneByteLong)) }, "unreadable", "" },
        { "flac16 stereo", { "1", "loop.wav", "2", "flac16", flacOf ({ cycles, cycles }, 16) }, "unreadable", "" },
        { "flac16 24 bits", { "1", "loop.wav", "2", "flac16", flacOf ({ cycles }, 24) }, "unreadable", "" },
        { "flac16 one frame short", { "1", "loop.wav", "3", "flac16", flacOf ({ cycles }, 16) }, "unreadable", "" },
        { "flac16 damaged", { "1", "loop.wav", "2", "flac16", base64Of (damagedFlac) }, "unreadable", "" },
        { "flac16 holding a WAV",
          { "1", "loop.wav", "2", "flac16", base64Of (audioFixtures::wavFile ({ cycles }, 16)) },
          "unreadable",
          "" },
        { "pcm16gz holding FLAC", { "1", "loop.wav", "2", "pcm16gz", flacOf ({ cycles }, 16) }, "unreadable", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Read afresh for each case, as the counters keep rising. A restore must raise both by
        // exactly one whether it succeeds or fails, so that whoever watches them notices a bank
        // that went away as well as one that arrived.
        const int statusCounter = processor->getImportStatusCounter(), bankCounter = processor->getBankChangeCounter();
        const auto status = restoreBank (c.bank);
        EXPECT_EQ (processor->getImportStatusCounter(), statusCounter + 1);
        EXPECT_EQ (processor->getBankChangeCounter(), bankCounter + 1);
        EXPECT_EQ (status.filename, juce::String::fromUTF8 (c.filename));

        const auto saved = documentOf (save());
        const auto* written = saved->getChildByName ("IMPORTED_BANK");
        const auto bank = processor->getImportedBank();
        if (juce::String (c.error).isEmpty())
        {
            EXPECT_EQ (status.state, ImportState::done);
            EXPECT_EQ (status.frames, 2);
            ASSERT_NE (bank, nullptr);
            EXPECT_EQ (bank->numFrames, 2);
            EXPECT_EQ (bank->name, status.filename);
            // Imported frames keep their amplitude: level 0 of frame 1 is two cycles at 16384/32767.
            const float* table = bank->table (0, 1);
            // Frame 1 holds two cycles, so an eighth of the frame is a quarter of a cycle, where
            // the sine peaks: sin (pi / 2) = 1, giving 16384 / 32767.
            EXPECT_NEAR (table[kFrameSize / 8], (double) kSineAmplitude / 32767.0, 2e-3);
            ASSERT_NE (written, nullptr);
            // The stored text is kept instead of being encoded again, so FLAC data stays FLAC and
            // repeated saves cannot alter it.
            EXPECT_EQ (written->getStringAttribute ("data"), c.bank.data) << "stored as it came";
            EXPECT_EQ (written->getStringAttribute ("filename"), status.filename);
            EXPECT_EQ (written->getStringAttribute ("encoding"), c.bank.encoding);
            EXPECT_EQ (written->getIntAttribute ("numFrames"), 2);
            EXPECT_EQ (written->getIntAttribute ("version"), 1);
        }
        else
        {
            EXPECT_EQ (status.state, ImportState::error);
            EXPECT_EQ (status.error, c.error);
            EXPECT_EQ (status.frames, 0);
            EXPECT_EQ (bank, nullptr);
            // The two errors part here: an unsupported bank is kept for a version that can read
            // it, while an unreadable one is dropped from the next save.
            if (juce::String (c.error) == "unsupported")
            {
                ASSERT_NE (written, nullptr) << "held and written back unchanged";
                EXPECT_EQ (written->getStringAttribute ("data"), c.bank.data);
                EXPECT_EQ (written->getStringAttribute ("version"), c.bank.version);
                // The original name is written back, not the cleaned one: the status shows
                // "loop.wav" while the element still says "new/loop.wav".
                EXPECT_EQ (written->getStringAttribute ("filename"), c.bank.filename);
            }
            else
            {
                EXPECT_EQ (written, nullptr) << "nothing of it survives";
            }
        }
    }

    // A document without a bank: none, and the status idle.
    restore (blobOf (juce::XmlElement ("PARAMETERS")));
    // The last case left an error behind, so idle shows that a state without a bank clears the
    // status too.
    EXPECT_EQ (processor->getImportStatus().state, ImportState::idle);
    EXPECT_EQ (processor->getImportedBank(), nullptr);
}

TEST_F (ProcessorState, OnlyTheFirstBankElementIsRestored)
{
    const auto pcm = base64Of (gzipOf (rawPcm (sineFrames (2))));
    auto document = documentWithBank ({ "1", "first.wav", "2", "pcm16gz", pcm });
    // Valid in itself, with its own name and frame count, so it is passed over for its position
    // and not for its content.
    addBankElement (document, { "1", "second.wav", "1", "pcm16gz", base64Of (gzipOf (rawPcm (sineFrames (1)))) });
    restore (blobOf (document));
    EXPECT_EQ (processor->getImportStatus().filename, "first.wav");

    const auto saved = documentOf (save());
    int banks = 0;
    for (auto* child : saved->getChildWithTagNameIterator ("IMPORTED_BANK"))
        banks += child != nullptr ? 1 : 0;
    EXPECT_EQ (banks, 1);
    // The place of the element is pinned as well as the count: the parameters come before it.
    EXPECT_EQ (saved->getChildElement (saved->getNumChildElements() - 1)->getTagName(), "IMPORTED_BANK") << "written last";
}

TEST_F (ProcessorState, HostileShapesRestoreAndSaveInTimeLinearInTheirSize)
{
    // At the larger of these sizes a restore or a save that grows with the square of the state
    // takes seconds to minutes, 64 times what it takes at an eighth of the size; in linear time
    // each takes milliseconds, and 8 times what it takes at an eighth at most.
    const auto dropLines = [] (const LogCapture& log)
    { return log.lines().joinIntoString ("\n").contains ("[State] Restored without ") ? 1 : 0; };

    // The argument scales the size, so the two lists hold the same shapes at one and eight times.
    // They are paired by index, and the outcomes and the expected log lines below follow the same
    // order.
    const auto smallShapes = stateBlobs::allShapes (1);
    const auto shapes = stateBlobs::allShapes (8);
    // Asserted because the tables below have four entries each: a fifth shape would read past
    // their ends.
    ASSERT_EQ (shapes.size(), 4u);
    ASSERT_EQ (smallShapes.size(), 4u);
    // What each shape leaves: the state read, and what its saves carry back.
    const std::function<void (const juce::XmlElement&)> outcomes[] {
        [&] (const juce::XmlElement&)
        {
            const auto name = juce::String::repeatedString ("Vowel Pad ", 7);
            EXPECT_EQ (processor->getActivePresetName(), name.substring (0, kMaxPresetNameLength).trimEnd());
        },
        [&] (const juce::XmlElement& saved)
        {
            const auto status = processor->getImportStatus();
            EXPECT_EQ (status.state, ImportState::done);
            // Thirteen times ten characters is 130, cut to 128. The cut falls after "Vowel Pa", so
            // no space is left at the end to trim, unlike the preset name above.
            EXPECT_EQ (status.filename, juce::String::repeatedString ("Vowel Pad ", 13).substring (0, 128));
            EXPECT_EQ (saved.getChildByName ("IMPORTED_BANK")->getStringAttribute ("filename"), status.filename);
        },
        [&] (const juce::XmlElement& saved)
        {
            EXPECT_EQ (processor->getImportStatus().error, "unreadable") << "the first bank, \"AAAA\", is read";
            // Each unknown child is three items: itself, its id and its value.
            EXPECT_EQ (saved.getNumChildElements(), kNumParameters + kMaxUnknownStateItems / 3);
            EXPECT_EQ (saved.getChildByName ("IMPORTED_BANK"), nullptr);
        },
        [&] (const juce::XmlElement& saved)
        {
            // The two are uiLanguage and currentPreset. Each unknown attribute of the root counts
            // as one item, so the full allowance is kept.
            EXPECT_EQ (saved.getNumAttributes(), 2 + kMaxUnknownStateItems);
            EXPECT_EQ (saved.getStringAttribute ("currentPreset"), "Init - Additive Build");
        },
    };
    // Each entry says whether a restore logs that it dropped something, not how many lines it
    // logs. Only the last two shapes hold more unknown items than are kept.
    const int expectedDropLines[] { 0, 0, 1, 1 };
    const auto timedRestore = [this] (const juce::MemoryBlock& state)
    { return [this, &state] { return cpuTime::secondsOf ([&] { restore (state); }); }; };
    // Saved twice, as a host's autosave does: neither save may grow with what the first kept.
    const auto timedSaves = [this] (const juce::MemoryBlock& state)
    {
        return [this, &state]
        {
            // Outside the timed part, so that a slow restore cannot be mistaken for a slow save.
            // It also gives each measurement the same starting state.
            restore (state);
            return cpuTime::secondsOf (
                [this]
                {
                    save();
                    save();
                });
        };
    };

    for (std::size_t i = 0; i < shapes.size(); ++i)
    {
        SCOPED_TRACE (shapes[i].name);
        const auto& small = smallShapes[i].blob;
        const auto& large = shapes[i].blob;
        double ratio = 0.0;
        EXPECT_TRUE (cpuTime::growsInProportion (timedRestore (small), timedRestore (large), 8.0, &ratio))
            << "a restore of eight times the size cost " << ratio << " times as much";
        EXPECT_TRUE (cpuTime::growsInProportion (timedSaves (small), timedSaves (large), 8.0, &ratio))
            << "saves of eight times the size cost " << ratio << " times as much";

        // Begins after the timed runs, so it holds lines from the one restore below and not from
        // the earlier ones.
        LogCapture log;
        restore (large);
        EXPECT_EQ (dropLines (log), expectedDropLines[i]);
        juce::MemoryBlock saved;
        // The second save is the one examined, so anything the first added or lost in the kept
        // items would show. The loop variable hides the method of the same name, hence this->.
        for (int save = 0; save < 2; ++save)
            saved = this->save();
        const auto document = readStateDocument (saved.getData(), (int) saved.getSize());
        ASSERT_NE (document.root, nullptr) << "the saved state stays loadable";
        // What was saved has already been cut to the limit. If it had not been, each load would
        // log a loss again.
        EXPECT_EQ (document.droppedUnknownItems, 0) << "nothing more to drop";
        outcomes[i](*document.root);

        // Restored again, it saves the same bytes.
        restore (saved);
        // Restoring and saving has reached a fixed point: a project opened and saved over and over
        // neither grows nor loses more.
        EXPECT_EQ (save(), saved);
    }
}

TEST_F (ProcessorState, UnreadableStatusSurvivesTheTimer)
{
    juce::XmlElement document ("PARAMETERS");
    auto* bank = document.createNewChildElement ("PARAM");
    bank->setAttribute ("id", "bank");
    bank->setAttribute ("value", 5.0);
    // "AAAA" is valid base64 for three zero bytes, which are not a gzip stream, so the failure
    // comes from decoding and not from the text.
    addBankElement (document, { "1", "gone.wav", "2", "pcm16gz", "AAAA" });
    restore (blobOf (document));
    EXPECT_EQ (plain ("bank"), 5.0f) << "the restore does not move the bank parameter";
    EXPECT_EQ (processor->getObservedBankIndex(), 5);
    // The error must outlast the timer's regular work: reading the status only right after the
    // restore would miss a tick that cleared it.
    std::this_thread::sleep_for (600ms); // two timer ticks
    EXPECT_EQ (processor->getImportStatus().error, "unreadable");
}

TEST_F (ProcessorState, RestoreDropsAQueuedSwitchToImported)
{
    // On the message thread throughout, so that the import's switch cannot run in between.
    const auto earlier = save();
    runOnMessageThread (
        [&]
        {
            // The lambda holds the message thread until it ends, so the switch to the imported
            // bank stays queued while the decoding goes on elsewhere. A failed ASSERT in here
            // leaves the lambda, not the test.
            ASSERT_TRUE (processor->importAudioData ("cycle.wav", audioFixtures::wavFile ({ floatsOf (sineFrames (1)) }, 16)));
            // Bounds the polling, so that an import which never finishes fails the test instead of
            // hanging it.
            const auto deadline = std::chrono::steady_clock::now() + 20s;
            while (processor->getImportStatus().state == ImportState::busy && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for (2ms);
            ASSERT_EQ (processor->getImportStatus().state, ImportState::done);
            // Called directly and not through restore, because this code is already on the message
            // thread.
            processor->setStateInformation (earlier.getData(), (int) earlier.getSize());
        });
    // Queued behind the import's update, so once this empty call has run, that update has been
    // handled or dropped. Checking bank before then could pass simply because the switch had not
    // happened yet.
    runOnMessageThread ([] {}); // the import's async update has had its turn
    EXPECT_EQ (plain ("bank"), 0.0f);
    EXPECT_EQ (processor->getImportStatus().state, ImportState::idle) << "the earlier state had no bank";
    EXPECT_EQ (processor->getImportedBank(), nullptr);
}

TEST_F (ProcessorState, RestoreDuringAnImportEndsInTheRestoresOutcome)
{
    // A long import (32 silent channels of the longest source) still decoding when the restore comes.
    ScopedTempFolder folder;
    const auto file = folder.get().getChildFile ("long take.wav");
    // 32 channels of 524288 samples at 2 bytes each come to 33,554,432 bytes, or 32 MiB, enough to
    // keep the import working while the small restore goes through.
    const auto bytes = audioFixtures::craftedWav (1, 32, 16, juce::MemoryBlock ((size_t) 32 * 524288 * 2, true)).block();
    file.replaceWithData (bytes.getData(), bytes.getSize());
    const auto pcm = base64Of (gzipOf (rawPcm (sineFrames (2))));

    runOnMessageThread ([&] { ASSERT_TRUE (processor->importAudioFile (file)); });
    restore (blobOf (documentWithBank ({ "1", "restored.wav", "2", "pcm16gz", pcm })));
    // Kept to compare the bank itself after the wait: an import that finished late and replaced it
    // would be caught even if the status still showed the restored name.
    const auto restoredBank = processor->getImportedBank();

    std::this_thread::sleep_for (1500ms); // long enough for the import to have finished
    const auto status = processor->getImportStatus();
    EXPECT_EQ (status.state, ImportState::done);
    EXPECT_EQ (status.filename, "restored.wav");
    EXPECT_EQ (processor->getImportedBank(), restoredBank);
    // The late import must not move the bank parameter either, which the restored state left at
    // its default.
    EXPECT_EQ (plain ("bank"), 0.0f);
}

TEST (StateDocumentReading, IntegersSaturate)
{
    // A sign counts only directly before a digit, so "- 1" gives 0, and leading zeros do not count
    // as overflow however many there are. The smallest int is written as -2147483647 - 1 because
    // 2147483648 does not fit an int before the minus is applied.
    const std::pair<const char*, int> cases[] {
        { "12", 12 },
        { "  -7x", -7 },
        { "+3", 3 },
        { "", 0 },
        { "abc", 0 },
        { "- 1", 0 },
        { "2147483647", 2147483647 },
        { "2147483648", 2147483647 },
        { "-2147483648", -2147483647 - 1 },
        { "-99999999999999999999999", -2147483647 - 1 },
        { "00000000000000000000001", 1 },
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ (readSaturatingInt (text), expected) << text;
}

TEST (StateDocumentReading, NumbersAreFiniteOrNothing)
{
    // As the framework reads numbers: no number at all reads as 0.
    const std::pair<const char*, double> finite[] {
        { "0.5", 0.5 }, { " -2.5e1", -25.0 }, { "+.5", 0.5 }, { "7.", 7.0 },   { "3e", 3.0 },
        { "abc", 0.0 }, { "", 0.0 },          { "--1", 0.0 }, { "0x10", 0.0 },
    };
    for (const auto& [text, expected] : finite)
    {
        // An empty result means refused, which differs from 0.0 for text without a number. It is
        // asserted before being read, as reading an empty optional is undefined.
        const auto value = readFiniteNumber (text);
        ASSERT_TRUE (value.has_value()) << text;
        EXPECT_EQ (*value, expected) << text;
    }
    // Overflow is judged on the value and not just the spelling, so "-1e400" is refused like
    // "-inf". "1e-999" is refused too: it is too small for a double and does not become 0.
    for (const char* text :
         { "nan", "NaN", "-nan", "inf", "-inf", "Infinity", "1e999", "-1e400", "1e-999", "1e99999999999999999" })
        EXPECT_FALSE (readFiniteNumber (text).has_value()) << text;
}

/*
 * Writes the XML of a state as plain text and puts it in JUCE's binary wrapper. Each shape builder
 * opens with writeHeader, streams one PARAMETERS element in which the part under test grows with
 * the argument, and ends in wrapped, which passes the bytes to blobOfBytes. allShapes runs the
 * builders at the unit sizes below times its scale.
 */
#include "state/StateBlobs.h"

#include "engine/WavetableBank.h"
#include "import/ImportedBankCodec.h"

#include <cmath>

namespace stateBlobs
{
namespace
{
constexpr int kNameUnit = 256 * 1024;
constexpr int kChildrenUnit = 10000;
constexpr int kAttributesUnit = 10000;

// The view borrows the stream's buffer; blobOfBytes copies it before returning, so the result
// outlives the text.
juce::MemoryBlock wrapped (const juce::MemoryOutputStream& text)
{
    return blobOfBytes ({ static_cast<const char*> (text.getData()), text.getDataSize() });
}

void writeHeader (juce::MemoryOutputStream& text) { text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?> "; }

// Words and blanks, nothing the framework escapes, so the screening's limit on escapes in long
// values does not apply.
juce::String longName (int bytes)
{
    // Plain ASCII, so a count of characters is also a count of bytes.
    const juce::String word ("Vowel Pad ");
    // The extra repeat covers the division's remainder: 25 bytes give 25 / 10 + 1 = 3 words, 30
    // characters, cut back to 25.
    return juce::String::repeatedString (word, bytes / word.length() + 1).substring (0, bytes);
}

juce::String twoFramesAsPcm16Gz()
{
    std::vector<int16_t> samples;
    // Two frames of samples, to agree with the numFrames="2" that longBankFileName writes; the
    // peak of 16000 fits int16_t.
    for (int n = 0; n < 2 * kFrameSize; ++n)
        samples.push_back ((int16_t) std::lround (16000.0 * std::sin (n * 0.0123)));
    return WavetableImporter::encodePcm16Gz (samples);
}
} // namespace

juce::MemoryBlock blobOfBytes (std::string_view text)
{
    juce::MemoryOutputStream blob;
    // writeInt stores the low byte first, so this number lands in memory as the characters VC2!.
    blob.writeInt (0x21324356);
    // The length leaves out the closing zero byte: 25 bytes of text make a blob of 4 + 4 + 25 + 1
    // = 34.
    blob.writeInt ((int) text.size());
    blob.write (text.data(), text.size());
    blob.writeByte (0);
    return blob.getMemoryBlock();
}

juce::MemoryBlock longPresetName (int bytes)
{
    juce::MemoryOutputStream text;
    writeHeader (text);
    text << "<PARAMETERS uiLanguage=\"en\" currentPreset=\"" << longName (bytes)
         << "\"><PARAM id=\"position\" value=\"0.25\"/></PARAMETERS>";
    return wrapped (text);
}

juce::MemoryBlock longBankFileName (int bytes)
{
    juce::MemoryOutputStream text;
    writeHeader (text);
    text << "<PARAMETERS uiLanguage=\"en\" currentPreset=\"\"><IMPORTED_BANK version=\"1\" filename=\"" << longName (bytes)
         << "\" numFrames=\"2\" encoding=\"pcm16gz\" data=\"" << twoFramesAsPcm16Gz() << "\"/></PARAMETERS>";
    return wrapped (text);
}

juce::MemoryBlock childrenThenBanks (int children, int banks)
{
    juce::MemoryOutputStream text;
    writeHeader (text);
    text << "<PARAMETERS uiLanguage=\"en\" currentPreset=\"\">";
    for (int i = 0; i < children; ++i)
        text << "<PARAM id=\"future" << i << "\" value=\"0.5\"/>";
    for (int i = 0; i < banks; ++i)
        text << "<IMPORTED_BANK version=\"1\" filename=\"b" << i << ".wav\" numFrames=\"2\" encoding=\"pcm16gz\" data=\"AAAA\"/>";
    text << "</PARAMETERS>";
    return wrapped (text);
}

juce::MemoryBlock manyRootAttributes (int count)
{
    juce::MemoryOutputStream text;
    writeHeader (text);
    text << "<PARAMETERS uiLanguage=\"en\" currentPreset=\"Init - Additive Build\"";
    // The number keeps the names distinct, since XML forbids repeating an attribute within one
    // element.
    for (int i = 0; i < count; ++i)
        text << " future" << i << "=\"" << i << "\"";
    text << "><PARAM id=\"position\" value=\"0.25\"/></PARAMETERS>";
    return wrapped (text);
}

std::vector<Shape> allShapes (int scale)
{
    std::vector<Shape> shapes;
    shapes.push_back ({ "long currentPreset", longPresetName (scale * kNameUnit) });
    shapes.push_back ({ "long IMPORTED_BANK filename", longBankFileName (scale * kNameUnit) });
    shapes.push_back (
        { "children, then IMPORTED_BANK elements", childrenThenBanks (scale * kChildrenUnit, scale * kChildrenUnit) });
    shapes.push_back ({ "unknown root attributes", manyRootAttributes (scale * kAttributesUnit) });
    return shapes;
}
} // namespace stateBlobs

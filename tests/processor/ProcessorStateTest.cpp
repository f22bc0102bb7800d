/*
 * Passes saved state through the processor's own save and restore calls, both made on the message
 * thread, then reads back plain parameter values and the language index. Some blobs come from a
 * real save, others are built by hand to be foreign, damaged or incomplete. Values are set away
 * from the expected result first, so that a restore that did nothing, or too much, shows up.
 */
#include "processor/ProcessorFixture.h"

class ProcessorState : public ProcessorFixture
{
protected:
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
};

TEST_F (ProcessorState, ParametersAndLanguageRoundTrip)
{
    setParameter ("position", 0.3f);
    setParameter ("bank", 3.0f);
    setParameter ("voice_mode", 1.0f);
    processor->setUiLanguageIndex (2);
    const auto blob = save();

    // The framework's binary XML: "VC2!", the text length (size - 9), the text, a zero byte.
    ASSERT_GT (blob.getSize(), 9u);
    // Read as a little-endian integer, the bytes 'V', 'C', '2', '!' (56 43 32 21 in hex) give this
    // number.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (blob.getData()), 0x21324356u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (static_cast<const char*> (blob.getData()) + 4), blob.getSize() - 9);
    EXPECT_EQ (static_cast<const char*> (blob.getData())[blob.getSize() - 1], 0);

    // Running SetUp again replaces the processor with a new one, so the values checked below can
    // only have come from the blob.
    SetUp();
    restore (blob.getData(), (int) blob.getSize());
    EXPECT_NEAR (plain ("position"), 0.3f, 1e-6f);
    EXPECT_EQ (plain ("bank"), 3.0f);
    EXPECT_EQ (plain ("voice_mode"), 1.0f);
    EXPECT_EQ (processor->getUiLanguageIndex(), 2);
}

TEST_F (ProcessorState, ForeignOrDamagedBlobsAreIgnoredWhole)
{
    setParameter ("position", 0.7f);
    processor->setUiLanguageIndex (1);

    juce::MemoryBlock foreign;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("OTHER_PLUGIN"), foreign);
    // The three arrays fail at different points: a header announcing one byte of text that is not
    // there, a wrong first byte before well-formed XML, and a correct header around text that is
    // not XML.
    const char eightBytes[8] = { 'V', 'C', '2', '!', 1, 0, 0, 0 };
    const char wrongMagic[16] = { 'X', 'C', '2', '!', 4, 0, 0, 0, '<', 'a', '/', '>' };
    std::vector<char> notXml = { 'V', 'C', '2', '!', 5, 0, 0, 0, 'h', 'e', 'l', 'l', 'o', 0 };

    restore (foreign.getData(), (int) foreign.getSize());
    restore (eightBytes, sizeof (eightBytes));
    restore (wrongMagic, sizeof (wrongMagic));
    restore (notXml.data(), (int) notXml.size());
    restore (nullptr, 0);

    EXPECT_NEAR (plain ("position"), 0.7f, 1e-6f);
    EXPECT_EQ (processor->getUiLanguageIndex(), 1);
}

TEST_F (ProcessorState, MissingParametersReturnToDefaultsAndUnknownLanguagesToEnglish)
{
    setParameter ("lfo_rate", 7.0f);
    processor->setUiLanguageIndex (1);
    juce::XmlElement document ("PARAMETERS");
    document.setAttribute ("uiLanguage", "FR");
    auto* position = document.createNewChildElement ("PARAM");
    position->setAttribute ("id", "position");
    position->setAttribute ("value", 0.25);
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (document, blob);

    restore (blob.getData(), (int) blob.getSize());

    EXPECT_NEAR (plain ("position"), 0.25f, 1e-6f);
    // The document omits lfo_rate, so it goes back to its default of 0.5 instead of keeping 7. The
    // unknown language likewise replaces index 1 with 0.
    EXPECT_NEAR (plain ("lfo_rate"), 0.5f, 1e-6f);
    EXPECT_EQ (processor->getUiLanguageIndex(), 0);
}

#include "state/StateDocumentPruner.h"
#include "processor/ParameterLayout.h"
#include "state/StateBlobs.h"
#include "state/StateDocumentReading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>

// What the reading of a state blob hands the parser: everything this version reads, wherever it
// stands, and of everything else the first kMaxUnknownStateItems attributes and elements.

namespace
{
StateDocument read (const juce::String& text)
{
    const auto blob = stateBlobs::blobOfBytes (text.toRawUTF8());
    return readStateDocument (blob.getData(), (int) blob.getSize());
}

juce::String repeated (int count, const std::function<juce::String (int)>& item)
{
    juce::String text;
    for (int i = 0; i < count; ++i)
        text << item (i);
    return text;
}

// A PARAM child for each parameter but those named.
juce::String parametersExcept (std::initializer_list<const char*> left)
{
    juce::String text;
    for (const auto* id : kParameterIds)
        if (std::none_of (left.begin(), left.end(), [id] (const char* l) { return juce::String (l) == id; }))
            text << "<PARAM id=\"" << id << "\" value=\"1\"/>";
    return text;
}
} // namespace

TEST (StateDocumentPruner, WhatThisVersionWritesAndAFewAdditionsPassUnchanged)
{
    const juce::String text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS uiLanguage=\"fr\" currentPreset=\"Pad\""
                              " futureSetting=\"kept\"><PARAM id=\"position\" value=\"0.25\"/>"
                              + parametersExcept ({ "position" })
                              + "<FUTURE x=\"1\"><DEEPER/></FUTURE><IMPORTED_BANK version=\"1\" filename=\"a.wav\""
                                " numFrames=\"2\" encoding=\"pcm16gz\" data=\"AAAA\"/></PARAMETERS>";
    const auto document = read (text);
    ASSERT_NE (document.root, nullptr);
    EXPECT_EQ (document.droppedUnknownItems, 0);
    EXPECT_TRUE (document.root->isEquivalentTo (juce::parseXML (text).get(), false));
}

TEST (StateDocumentPruner, KnownAttributesStayWhereverTheyStandAndUnknownOnesStopAtTheLimit)
{
    // The last unknown attribute is glued to the known one after it: the known one must survive
    // its neighbour's removal.
    const int unknown = kMaxUnknownStateItems + 5;
    const auto document =
        read ("<PARAMETERS" + repeated (unknown - 1, [] (int i) { return " future" + juce::String (i) + "=\"1\""; })
              + " last=\"1\"uiLanguage=\"fr\" currentPreset=\"Vowel Pad\"/>");
    ASSERT_NE (document.root, nullptr);
    EXPECT_EQ (document.droppedUnknownItems, 5);
    EXPECT_EQ (document.root->getNumAttributes(), kMaxUnknownStateItems + 2);
    EXPECT_EQ (document.root->getAttributeName (kMaxUnknownStateItems - 1), "future" + juce::String (kMaxUnknownStateItems - 1));
    EXPECT_FALSE (document.root->hasAttribute ("last"));
    EXPECT_EQ (document.root->getStringAttribute ("uiLanguage"), "fr");
    EXPECT_EQ (document.root->getStringAttribute ("currentPreset"), "Vowel Pad");
}

TEST (StateDocumentPruner, KnownChildrenStayWhereverTheyStandAndUnknownOnesStopAtTheLimit)
{
    // Unknown items, in document order: the extra attribute of the first position PARAM (1), the
    // second position PARAM with its two attributes (3), the bank's FRAME child (1), then FUTURE
    // children up to the limit. LATE (with all it holds) and the second extra attribute find no
    // room; the second bank element is left out as a restore always did, uncounted.
    const int futures = kMaxUnknownStateItems - 5;
    const auto document = read (
        "<PARAMETERS uiLanguage=\"en\"><PARAM id=\"position\" value=\"0.25\" extra=\"1\"/><PARAM id=\"position\" value=\"0.75\"/>"
        "<IMPORTED_BANK version=\"2\" filename=\"a.wav\" numFrames=\"2\" encoding=\"x\" data=\"AAAA\"><FRAME/></IMPORTED_BANK>"
        "<IMPORTED_BANK version=\"1\" filename=\"b.wav\" numFrames=\"2\" encoding=\"pcm16gz\" data=\"AAAA\"/>"
        + repeated (futures, [] (int) { return juce::String ("<FUTURE/>"); })
        + "<LATE>text<![CDATA[<x>]]><!-- <y> --><INNER a=\"1\"><PARAM id=\"bank\"/></INNER></LATE>"
        + parametersExcept ({ "position", "bank" })
        + "<IMPORTED_BANK version=\"1\"/><PARAM id=\"bank\" value=\"0\" extra=\"2\"/></PARAMETERS>");
    ASSERT_NE (document.root, nullptr);
    EXPECT_EQ (document.droppedUnknownItems, 2);

    const auto& root = *document.root;
    EXPECT_EQ (root.getNumChildElements(), 2 + 1 + futures + (kNumParameters - 2) + 1);
    EXPECT_EQ (root.getChildElement (0)->getStringAttribute ("extra"), "1");
    EXPECT_EQ (root.getChildElement (1)->getStringAttribute ("value"), "0.75");
    const auto* bank = root.getChildElement (2);
    EXPECT_EQ (bank->getStringAttribute ("filename"), "a.wav");
    EXPECT_NE (bank->getChildByName ("FRAME"), nullptr);
    EXPECT_EQ (root.getChildByName ("LATE"), nullptr);

    int banks = 0;
    for (auto* child : root.getChildWithTagNameIterator ("IMPORTED_BANK"))
        banks += child != nullptr ? 1 : 0;
    EXPECT_EQ (banks, 1);
    for (const auto* id : kParameterIds)
        EXPECT_NE (root.getChildByAttribute ("id", id), nullptr) << id;
    const auto* last = root.getChildElement (root.getNumChildElements() - 1);
    EXPECT_EQ (last->getStringAttribute ("id"), "bank");
    EXPECT_FALSE (last->hasAttribute ("extra"));
}

#include "editor/WebResources.h"

#include <gtest/gtest.h>

// The resource provider serves exactly the files the manifest names, byte for byte, and nothing
// else. Expected bytes are read from the source files themselves.

namespace
{
const juce::File kSourceRoot { QUILLSCAN_SOURCE_DIR };
const juce::File kJuceJavascript { QUILLSCAN_JUCE_JS_DIR };

juce::File sourceFileFor (const juce::String& source)
{
    if (source.startsWith ("juce:"))
        return kJuceJavascript.getChildFile (source.fromFirstOccurrenceOf ("juce:", false, false));
    return kSourceRoot.getChildFile (source);
}

juce::MemoryBlock bytesOf (const juce::WebBrowserComponent::Resource& resource)
{
    return { resource.data.data(), resource.data.size() };
}
} // namespace

TEST (WebResources, EveryManifestEntryIsServedWithItsBytesAndType)
{
    const auto manifest = juce::JSON::parse (kSourceRoot.getChildFile ("Source/ui/web-resources.json"));
    const auto* entries = manifest["resources"].getArray();
    ASSERT_NE (entries, nullptr);
    ASSERT_EQ ((size_t) entries->size(), kNumEmbeddedWebFiles);

    for (const auto& entry : *entries)
    {
        const auto path = entry["path"].toString();
        SCOPED_TRACE (path);
        const auto source = entry["source"].toString();
        if (source.startsWith ("generated:"))
            continue; // built by the page's asset target, not a file of the repository
        juce::MemoryBlock expected;
        ASSERT_TRUE (sourceFileFor (source).loadFileAsData (expected));

        const auto resource = getResource (path);
        ASSERT_TRUE (resource.has_value());
        EXPECT_EQ (resource->mimeType, entry["mime"].toString());
        EXPECT_TRUE (bytesOf (*resource) == expected);
    }
}

TEST (WebResources, RootServesThePage)
{
    const auto root = getResource ("/");
    const auto page = getResource ("/index.html");
    ASSERT_TRUE (root.has_value() && page.has_value());
    EXPECT_TRUE (bytesOf (*root) == bytesOf (*page));
    EXPECT_EQ (root->mimeType, "text/html; charset=utf-8");
    EXPECT_EQ (root->mimeType, page->mimeType);
    // WebKitGTK ignores the served content type for the custom scheme: without a byte-order mark
    // the page would be read as windows-1252.
    ASSERT_GE (page->data.size(), 3u);
    EXPECT_EQ (std::memcmp (page->data.data(), "\xef\xbb\xbf", 3), 0);
}

TEST (WebResources, OtherPathsServeNothing)
{
    for (const char* path : { "/INDEX.HTML", "/Index.html", "/js/juce/", "/js/juce", "/favicon.ico", "", "index.html",
                              "/index.html/", "/../index.html", "//index.html", "/index.html?x=1" })
        EXPECT_FALSE (getResource (path).has_value()) << path;
}

TEST (WebResources, EachAnswerIsItsOwnCopy)
{
    const unsigned char bytes[] { 1, 2, 3 };
    auto first = makeResource (bytes, sizeof (bytes), "application/octet-stream");
    const auto second = makeResource (bytes, sizeof (bytes), "application/octet-stream");
    first.data[0] = std::byte { 9 };
    EXPECT_EQ (second.data[0], std::byte { 1 });
    EXPECT_EQ (bytes[0], 1);
    EXPECT_EQ (first.mimeType, "application/octet-stream");
    EXPECT_TRUE (makeResource (bytes, 0, "text/plain").data.empty());
}

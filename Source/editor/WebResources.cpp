/*
 * Answers the web view's requests from the table of embedded files, copying the bytes of the
 * matching entry into a resource that owns them.
 */
#include "editor/WebResources.h"

juce::WebBrowserComponent::Resource makeResource (const unsigned char* data, std::size_t size, const juce::String& mimeType)
{
    return { std::vector<std::byte> (reinterpret_cast<const std::byte*> (data), reinterpret_cast<const std::byte*> (data) + size),
             mimeType };
}

std::optional<juce::WebBrowserComponent::Resource> getResource (const juce::String& path)
{
    const juce::String requested = path == "/" ? juce::String ("/index.html") : path;
    // The table is searched in order and the first match wins, so a repeated path would hide the
    // later entry.
    for (std::size_t i = 0; i < kNumEmbeddedWebFiles; ++i)
    {
        const auto& file = kEmbeddedWebFiles[i];
        if (requested == juce::String::fromUTF8 (file.path))
            return makeResource (file.data, file.size, file.mimeType);
    }
    return std::nullopt;
}

#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <cstddef>
#include <optional>

// The files the editor serves to its web view, embedded in the plug-in at build time from the
// table in Source/ui/web-resources.json (cmake/EmbedWebResources.cmake writes kEmbeddedWebFiles).
// Nothing is read from disk or from a network.
struct EmbeddedWebFile
{
    const char* path;     // request path, e.g. "/js/juce/index.js"
    const char* mimeType; // Content-Type of the answer
    const unsigned char* data;
    std::size_t size;
};

extern const EmbeddedWebFile kEmbeddedWebFiles[];
extern const std::size_t kNumEmbeddedWebFiles;

// A resource holding its own copy of `size` bytes.
juce::WebBrowserComponent::Resource makeResource (const unsigned char* data, std::size_t size, const juce::String& mimeType);

// The web view's resource provider: the embedded file whose path equals `path` exactly (case and
// all), "/" answering with the page itself ("/index.html"); nothing for any other path.
std::optional<juce::WebBrowserComponent::Resource> getResource (const juce::String& path);

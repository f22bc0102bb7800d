#pragma once

#include <juce_core/juce_core.h>

// The longest preset name, in code points.
inline constexpr int kMaxPresetNameLength = 64;

// A preset name typed by the user or read from the host's state, made safe as a file name in the
// user folder: trimmed; without control characters or bidirectional marks, embeddings, overrides
// and isolates; without the characters the framework's legal-file-name cleaning removes (among
// them '/', '\' and ':'); without leading white space, dots or '~' (a leading '~' names a home
// folder to the framework); at most kMaxPresetNameLength code points; no trailing white space.
// May be empty.
juce::String sanitisePresetName (const juce::String& text);

#pragma once

#include "presets/PresetValueSet.h"

#include <juce_core/juce_core.h>

// Reading preset documents back. Preset files are outside input (anything can be put in the
// folder), so a file is refused before the framework's JSON parser sees it when it is larger than
// kMaxPresetFileBytes, nests deeper than kMaxPresetNesting, or holds a number the parser's integer
// arithmetic would overflow on.

// Far above any preset document (under 1 KiB).
inline constexpr juce::int64 kMaxPresetFileBytes = 1024 * 1024;
// Preset documents nest two levels deep (a custom state may add a few); the parser recurses per level.
inline constexpr int kMaxPresetNesting = 16;

// The file's document, or a void var when the file is missing, too large, unreadable, refused or
// not JSON.
juce::var readPresetFile (const juce::File& file);

// The same for JSON text already in memory.
juce::var parsePresetText (const juce::String& text);

// Fills `values` from a document's "parameters" object: every stored parameter it names with a
// number or a boolean (true 1, false 0), NaN for the rest and for output_level. Not range-checked.
// False, with every value NaN, when the document is not an object or has no object "parameters".
bool parsePresetDocument (const juce::var& document, PresetValueSet& values);

#pragma once

#include <juce_core/juce_core.h>

// File access in the preset folders. Preset names come from the page, from the host's state and
// from the folder listing: they are outside input, so a name only ever names a file directly
// inside the folder it is meant for, and a file is replaced only once its new content is known
// to be complete on disk.
namespace PresetFiles
{
// The file called `fileName` directly inside `folder`, the name taken literally; an invalid File
// (juce::File()) when the name is empty, ".", ".." or holds a '/'. The framework's path joining
// would read a leading '~' as the home folder (or, as "~name", another user's, recursing without
// end when there is no such user) and would follow "..".
juce::File childFileNamed (const juce::File& folder, const juce::String& fileName);

// Writes `text` as UTF-8 without a byte-order mark to a hidden temporary file in the target's
// folder, makes sure every byte was written and flushed, and only then moves it over `target`.
// False, with `target` untouched and the temporary file removed, on any failure. (The
// framework's replaceWithText ignores the write's result and can move a cut-short file into
// place.)
bool replaceWithTextSafely (const juce::File& target, const juce::String& text);

// The whole file as UTF-8 text, or nothing when it is not a regular file (a pipe or a device with
// a preset's name is refused without waiting for it), cannot be read, or is larger than
// `maxBytes`: a preset folder may hold anything, and it is read whole.
std::optional<juce::String> readTextFile (const juce::File& file, juce::int64 maxBytes);
} // namespace PresetFiles

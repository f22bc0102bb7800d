#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <string>

// A fresh folder in the system's temporary folder, removed with everything in it at the end of
// the scope. mkdtemp makes the name unique atomically: ctest runs test processes side by side,
// and names picked by a random draw or an existence check can collide between them.
class ScopedTempFolder
{
public:
    ScopedTempFolder()
    {
        auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("quillscan-XXXXXX")
                           .getFullPathName()
                           .toStdString();
        if (::mkdtemp (pattern.data()) != nullptr)
            folder = juce::File (pattern);
    }

    ~ScopedTempFolder()
    {
        if (folder != juce::File())
            folder.deleteRecursively();
    }

    ScopedTempFolder (const ScopedTempFolder&) = delete;
    ScopedTempFolder& operator= (const ScopedTempFolder&) = delete;

    const juce::File& get() const noexcept { return folder; }
    bool isValid() const noexcept { return folder.isDirectory(); }

private:
    juce::File folder;
};

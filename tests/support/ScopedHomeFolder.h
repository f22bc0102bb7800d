#pragma once

#include "support/ScopedTempFolder.h"

#include <cstdlib>
#include <optional>
#include <string>

// Points HOME at a fresh temporary folder for the scope, so that the preset folders (under the
// user's home) of the code under test are the test's own. The framework reads HOME afresh each
// time it is asked for the home folder.
class ScopedHomeFolder
{
public:
    ScopedHomeFolder()
    {
        if (const char* home = std::getenv ("HOME"))
            previous = home;
        ::setenv ("HOME", folder.get().getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedHomeFolder()
    {
        if (previous)
            ::setenv ("HOME", previous->c_str(), 1);
        else
            ::unsetenv ("HOME");
    }

    ScopedHomeFolder (const ScopedHomeFolder&) = delete;
    ScopedHomeFolder& operator= (const ScopedHomeFolder&) = delete;

    const juce::File& get() const noexcept { return folder.get(); }
    bool isValid() const noexcept { return folder.isValid(); }

    juce::File presetsFolder() const { return get().getChildFile ("Library/Quillscan/Presets"); }
    juce::File factoryFolder() const { return presetsFolder().getChildFile ("Factory"); }
    juce::File userFolder() const { return presetsFolder().getChildFile ("User"); }

private:
    ScopedTempFolder folder;
    std::optional<std::string> previous;
};

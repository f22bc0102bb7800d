#pragma once

#include "support/ScopedTempFolder.h"

#include <array>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

// Points HOME at a fresh temporary folder for the scope, so that the preset folders (under the
// user's home) of the code under test are the test's own. The framework reads HOME afresh each
// time it is asked for the home folder. The XDG folders follow it into the temporary home: a web
// view started meanwhile inherits them and keeps its caches, data and settings there, not in the
// user's own folders (which the XDG variables may name outside HOME).
class ScopedHomeFolder
{
public:
    ScopedHomeFolder()
    {
        const std::array<std::pair<const char*, juce::File>, 4> folders { {
            { "HOME", get() },
            { "XDG_CACHE_HOME", get().getChildFile (".cache") },
            { "XDG_CONFIG_HOME", get().getChildFile (".config") },
            { "XDG_DATA_HOME", get().getChildFile (".local/share") },
        } };
        for (size_t i = 0; i < folders.size(); ++i)
        {
            saved[i].name = folders[i].first;
            if (const char* value = std::getenv (folders[i].first))
                saved[i].previous = value;
            ::setenv (folders[i].first, folders[i].second.getFullPathName().toRawUTF8(), 1);
        }
    }

    ~ScopedHomeFolder()
    {
        for (const auto& variable : saved)
        {
            if (variable.previous)
                ::setenv (variable.name, variable.previous->c_str(), 1);
            else
                ::unsetenv (variable.name);
        }
    }

    ScopedHomeFolder (const ScopedHomeFolder&) = delete;
    ScopedHomeFolder& operator= (const ScopedHomeFolder&) = delete;

    const juce::File& get() const noexcept { return folder.get(); }
    bool isValid() const noexcept { return folder.isValid(); }

    juce::File presetsFolder() const { return get().getChildFile ("Library/Quillscan/Presets"); }
    juce::File factoryFolder() const { return presetsFolder().getChildFile ("Factory"); }
    juce::File userFolder() const { return presetsFolder().getChildFile ("User"); }

private:
    struct SavedVariable
    {
        const char* name = nullptr;
        std::optional<std::string> previous;
    };

    ScopedTempFolder folder;
    std::array<SavedVariable, 4> saved;
};

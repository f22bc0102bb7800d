#pragma once

#include "processor/ProcessorFixture.h"
#include "support/ScopedHomeFolder.h"

#include <cmath>
#include <map>
#include <string>

// A processor whose preset folders live in a temporary home folder, with the parameters' plain
// ranges written out independently of the layout so that expected normalised values are computed
// here, not taken from the code under test.
class PresetFixture : public ProcessorFixture
{
protected:
    struct PlainRange
    {
        double start, end, skew;
        double defaultValue;
    };

    // The layout's ranges and defaults: choices and switches as 0..count - 1.
    static const std::map<std::string, PlainRange>& ranges()
    {
        static const std::map<std::string, PlainRange> table {
            { "bank", { 0, 5, 1, 0 } },
            { "position", { 0, 1, 1, 0 } },
            { "interp", { 0, 1, 1, 1 } },
            { "bandlimit", { 0, 1, 1, 1 } },
            { "bit_depth", { 0, 14, 1, 0 } },
            { "lfo_rate", { 0.01, 20, 0.3, 0.5 } },
            { "lfo_sync", { 0, 1, 1, 0 } },
            { "lfo_div", { 0, 15, 1, 2 } },
            { "lfo_shape", { 0, 4, 1, 1 } },
            { "lfo_depth", { 0, 1, 1, 0 } },
            { "menv_attack", { 0.001, 10, 0.3, 0.5 } },
            { "menv_decay", { 0.001, 10, 0.3, 1.0 } },
            { "menv_sustain", { 0, 1, 1, 0 } },
            { "menv_release", { 0.001, 10, 0.3, 0.5 } },
            { "env_amount", { -1, 1, 1, 0 } },
            { "amp_attack", { 0.001, 5, 0.35, 0.005 } },
            { "amp_decay", { 0.001, 5, 0.35, 0.3 } },
            { "amp_sustain", { 0, 1, 1, 0.8 } },
            { "amp_release", { 0.001, 5, 0.35, 0.2 } },
            { "voice_mode", { 0, 1, 1, 0 } },
            { "output_level", { -60, 6, 1, -6 } },
        };
        return table;
    }

    static double normalisedOf (const std::string& id, double plain)
    {
        const auto& range = ranges().at (id);
        return std::pow ((plain - range.start) / (range.end - range.start), range.skew);
    }

    static double defaultNormalised (const std::string& id) { return normalisedOf (id, ranges().at (id).defaultValue); }

    juce::RangedAudioParameter& parameter (const char* id) const { return *processor->getValueTreeState().getParameter (id); }

    float normalised (const char* id) const { return parameter (id).getValue(); }

    void setNormalised (const char* id, float value) { parameter (id).setValueNotifyingHost (value); }

    // The user folder's file of that exact name. Joined as text: the framework's getChildFile
    // would take a name beginning with '~' for a path of its own.
    juce::File userFile (const juce::String& fileName) const
    {
        return juce::File (home.userFolder().getFullPathName() + "/" + fileName);
    }

    // Writes a file into the user preset folder as it is.
    juce::File writeUserFile (const juce::String& fileName, const juce::String& text) const
    {
        home.userFolder().createDirectory();
        auto file = userFile (fileName);
        file.replaceWithText (text);
        return file;
    }

    ScopedHomeFolder home;
};

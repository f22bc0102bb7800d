#pragma once

#include <juce_core/juce_core.h>

// What the page is told about the latest import or bank restore.
enum class ImportState : int
{
    idle = 0,  // nothing to report
    busy = 1,  // a request was accepted and its job has not finished
    done = 2,  // the last import was installed
    error = 3, // the last request or job failed
};

struct ImportStatus
{
    ImportState state = ImportState::idle;
    juce::String filename; // the cleaned display name; empty when idle
    int frames = 0;        // frame count of the installed bank when done, else 0
    juce::String error;    // "unreadable", "tooShort", "tooLarge", "notRegularFile" or "unsupported" when state is error
};

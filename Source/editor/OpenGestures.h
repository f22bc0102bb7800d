#pragma once

#include "processor/ParameterLayout.h"

#include <array>
#include <atomic>

// How many change gestures are open on each parameter, as the editor sees them through its
// parameter listener. Gestures on one parameter can overlap (a page drag through an attachment
// while a preset is applied, a stepped drag while the processor switches the bank): a count,
// unlike an on/off flag, still knows after the first end that one is left open, so the editor can
// end exactly the gestures that remain when it closes.
//
// Threads: gestureChanged may run on any thread (it follows whoever begins or ends a gesture);
// takeOpen runs on the message thread at teardown.
class OpenGestures
{
public:
    // A begin (starting) or end on parameter `index`; indices outside 0..20 are ignored, and an
    // end with nothing open leaves the count at 0.
    void gestureChanged (int index, bool starting) noexcept
    {
        if (index < 0 || index >= kNumParameters)
            return;
        auto& count = counts[(size_t) index];
        if (starting)
        {
            count.fetch_add (1);
            return;
        }
        int open = count.load();
        while (open > 0 && ! count.compare_exchange_weak (open, open - 1))
        {
        }
    }

    // The gestures open on `index`, which count as closed from now on.
    int takeOpen (int index) noexcept
    {
        if (index < 0 || index >= kNumParameters)
            return 0;
        return counts[(size_t) index].exchange (0);
    }

    int openCount (int index) const noexcept
    {
        return (index < 0 || index >= kNumParameters) ? 0 : counts[(size_t) index].load();
    }

private:
    std::array<std::atomic<int>, kNumParameters> counts {};
};

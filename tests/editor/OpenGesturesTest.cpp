/*
 * Drives the counter through begins (true) and ends (false), then reads it with openCount(), which
 * leaves the count alone, or takeOpen(), which returns it and resets it to zero.
 */
#include "editor/OpenGestures.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

// Counting open gestures per parameter: overlapping gestures on one parameter stay open until
// each has ended, so the editor's teardown ends exactly those left open.

TEST (OpenGestures, OverlappingGesturesStayOpenUntilEachHasEnded)
{
    OpenGestures gestures;
    gestures.gestureChanged (ParamIndex::position, true);
    gestures.gestureChanged (ParamIndex::position, true);
    gestures.gestureChanged (ParamIndex::position, false);
    EXPECT_EQ (gestures.openCount (ParamIndex::position), 1);
    // Taking hands out the remaining count once; a second take finds 0, so no gesture is ended
    // twice.
    EXPECT_EQ (gestures.takeOpen (ParamIndex::position), 1);
    EXPECT_EQ (gestures.takeOpen (ParamIndex::position), 0);
    EXPECT_EQ (gestures.openCount (ParamIndex::bank), 0);
}

TEST (OpenGestures, UnmatchedEndsAndOutOfRangeIndicesChangeNothing)
{
    OpenGestures gestures;
    // The stray end must not push the count to -1, or the begin after it would only bring it back
    // to 0.
    gestures.gestureChanged (ParamIndex::bank, false);
    gestures.gestureChanged (ParamIndex::bank, true);
    EXPECT_EQ (gestures.openCount (ParamIndex::bank), 1);
    // Just below the range, the first index past it, and one far beyond.
    for (const int index : { -1, kNumParameters, 1000 })
    {
        gestures.gestureChanged (index, true);
        EXPECT_EQ (gestures.openCount (index), 0);
        EXPECT_EQ (gestures.takeOpen (index), 0);
    }
    // Shows that the out-of-range calls didn't spill into a neighbour's count.
    for (int i = 0; i < kNumParameters; ++i)
        EXPECT_EQ (gestures.openCount (i), i == ParamIndex::bank ? 1 : 0) << i;
}

TEST (OpenGestures, BalancedGesturesFromManyThreadsLeaveNothingOpen)
{
    OpenGestures gestures;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back (
            [&gestures]
            {
                // Each thread begins before it ends, so the count never drops below zero; a lost
                // update among the 80000 would show as a remainder.
                for (int i = 0; i < 10000; ++i)
                {
                    gestures.gestureChanged (ParamIndex::lfoRate, true);
                    gestures.gestureChanged (ParamIndex::lfoRate, false);
                }
            });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ (gestures.openCount (ParamIndex::lfoRate), 0);
}

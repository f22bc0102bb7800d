#pragma once

#include <algorithm>

// The keys held in Mono mode, oldest first, newest last; no note twice. Last-note priority
// plays the newest entry. A key pressed while the stack is full pushes out the oldest one.
class MonoNoteStack
{
public:
    static constexpr int kCapacity = 32;

    void press (int note) noexcept
    {
        remove (note);
        if (count == kCapacity)
        {
            std::move (notes + 1, notes + count, notes);
            --count;
        }
        notes[count++] = note;
    }

    void remove (int note) noexcept { count = static_cast<int> (std::remove (notes, notes + count, note) - notes); }

    void clear() noexcept { count = 0; }
    bool isEmpty() const noexcept { return count == 0; }
    int size() const noexcept { return count; }
    int newest() const noexcept { return notes[count - 1]; }

private:
    int notes[kCapacity] {};
    int count = 0;
};

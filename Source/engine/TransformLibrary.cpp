#include "engine/TransformLibrary.h"

#include <juce_core/juce_core.h>

#include <mutex>

void keepTransformLibraryLoaded()
{
    static std::mutex lock;
    // Never destroyed: a destructor run at exit would call into this module after a host has
    // unloaded it in its own exit handlers (seen with JUCE's VST3 hosting). FFTW stays loaded.
    static auto& fftw = *new juce::DynamicLibrary();

    const std::scoped_lock scopedLock (lock);
    if (fftw.getNativeHandle() == nullptr)
        fftw.open ("libfftw3f.so"); // the name JUCE's FFTW back end opens (the bundle's shim)
}

#include "engine/TransformLibrary.h"

#include <juce_core/juce_core.h>

#include <mutex>

void keepTransformLibraryLoaded()
{
    static std::mutex lock;
    static juce::DynamicLibrary fftw;

    const std::scoped_lock scopedLock (lock);
    if (fftw.getNativeHandle() == nullptr)
        fftw.open ("libfftw3f.so"); // the name JUCE's FFTW back end opens (the bundle's shim)
}

#pragma once

// juce::dsp::FFT runs on FFTW where the machine has it: JUCE opens FFTW for each transform object
// and closes it with the object. When the last one goes, FFTW unloads and forgets its planner, and
// the next transform object pays again for loading it and for the planner's first plans: about
// 8 ms, more than all the transforms of a cold build of the built-in banks, and far more than the
// transforms of a short import. So whatever creates transform objects calls this too: from the
// first call on, FFTW stays loaded for the rest of the process. Without FFTW nothing is held
// (JUCE's own transform needs no planning), and the next call tries again.
//
// Opens a library: never on the audio thread.
void keepTransformLibraryLoaded();

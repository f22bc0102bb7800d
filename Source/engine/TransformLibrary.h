#pragma once

#include <juce_dsp/juce_dsp.h>

// Every transform object of the plug-in is made here: a juce::dsp::FFT plans when it is created,
// and FFTW must be ready before its first plan.
//
// juce::dsp::FFT runs on FFTW where the machine has it: JUCE opens FFTW for each transform object
// and closes it with the object. When the last one goes, FFTW unloads and forgets its planner, and
// the next transform object pays again for loading it and for the planner's first plans: about
// 8 ms, more than all the transforms of a cold build of the built-in banks, and far more than the
// transforms of a short import. So from the first transform object on, FFTW stays loaded for the
// rest of the process. Without FFTW nothing is held (JUCE's own transform needs no planning), and
// the next one tries again.
//
// FFTW's planner is one per process and not thread-safe. JUCE holds a lock of its own around its
// plan and destroy calls, but every other user of the same FFTW in the process (the host, other
// plug-ins) plans without it. So, once FFTW is loaded, its planner is made thread-safe for every
// user (fftwf_make_planner_thread_safe, from FFTW's threads library), before our first plan. Where
// that library is missing or older than FFTW 3.3.5, planning goes on under JUCE's lock alone and
// the log says so once.
//
// May open libraries: never on the audio thread.
juce::dsp::FFT makeTransform (int order);

cmake_minimum_required(VERSION 3.25)
# Lets JUCE 8.0.6's FFTW back end of juce::dsp::FFT use FFTW's SIMD kernels (run by
# scripts/setup.sh as `cmake -DJUCE_MODULES_DIR=<dir> -P`). The back end plans every transform with
# FFTW_UNALIGNED, because callers may pass buffers of any alignment; that flag turns the SIMD
# kernels off and makes each 2048-point transform about 1.7 times slower than it need be. Plans are
# now made without it, and run whenever the caller's buffers have the alignment of the buffers they
# were planned with (fftwf_alignment_of; malloc'd buffers always do). A call with other buffers
# goes to JUCE's own transform, which takes any alignment. Unaligned FFTW plans next to the SIMD
# ones would serve those calls faster, but would double what the first transform object of a
# process pays for FFTW's first plans (about 7 ms more), and no caller of ours needs them.

include("${CMAKE_CURRENT_LIST_DIR}/JuceSourceFix.cmake")
begin_juce_fix("juce_dsp/frequency/juce_FFT.cpp" "FFTW back end")

replace_once("static FFTW alignment query"
  [=[    void fftwf_execute_dft_c2r  (void*, void*, void*);
}]=]
  [=[    void fftwf_execute_dft_c2r  (void*, void*, void*);
    int fftwf_alignment_of      (void*);
}]=])

replace_once("alignment query symbol"
  [=[        void (*execute_c2r_fftw) (FFTWPlanRef, Complex<float>*, float*);
]=]
  [=[        void (*execute_c2r_fftw) (FFTWPlanRef, Complex<float>*, float*);

        int (*alignment_of_fftw) (float*);
]=])

replace_once("static alignment query lookup"
  [=[            if (! Symbols::symbol (symbols.execute_c2r_fftw, fftwf_execute_dft_c2r)) return nullptr;
]=]
  [=[            if (! Symbols::symbol (symbols.execute_c2r_fftw, fftwf_execute_dft_c2r)) return nullptr;
            if (! Symbols::symbol (symbols.alignment_of_fftw, fftwf_alignment_of))    return nullptr;
]=])

replace_once("shared alignment query lookup"
  [=[            if (! Symbols::symbol (lib, symbols.execute_c2r_fftw, "fftwf_execute_dft_c2r")) return nullptr;
]=]
  [=[            if (! Symbols::symbol (lib, symbols.execute_c2r_fftw, "fftwf_execute_dft_c2r")) return nullptr;
            if (! Symbols::symbol (lib, symbols.alignment_of_fftw, "fftwf_alignment_of"))    return nullptr;
]=])

replace_once("SIMD plans, JUCE's transform for other buffers"
  [=[        c2cForward = fftw.plan_dft_fftw (n, in.getData(), out.getData(), -1, unaligned | estimate);
        c2cInverse = fftw.plan_dft_fftw (n, in.getData(), out.getData(), +1, unaligned | estimate);

        r2c = fftw.plan_r2c_fftw (n, (float*) in.getData(), in.getData(), unaligned | estimate);
        c2r = fftw.plan_c2r_fftw (n, in.getData(), (float*) in.getData(), unaligned | estimate);
    }]=]
  [=[        c2cForward = fftw.plan_dft_fftw (n, in.getData(), out.getData(), -1, estimate);
        c2cInverse = fftw.plan_dft_fftw (n, in.getData(), out.getData(), +1, estimate);

        r2c = fftw.plan_r2c_fftw (n, (float*) in.getData(), in.getData(), estimate);
        c2r = fftw.plan_c2r_fftw (n, in.getData(), (float*) in.getData(), estimate);

        // The plans run only on buffers aligned as these ones are.
        inputAlignment  = fftw.alignment_of_fftw ((float*) in.getData());
        outputAlignment = fftw.alignment_of_fftw ((float*) out.getData());
        otherAlignments.reset (FFTFallback::create ((int) order));
    }

    bool alignedAsPlanned (const void* data, int plannedAlignment) const noexcept
    {
        return fftw.alignment_of_fftw (static_cast<float*> (const_cast<void*> (data))) == plannedAlignment;
    }]=])

replace_once("complex transform on other buffers"
  [=[    void perform (const Complex<float>* input, Complex<float>* output, bool inverse) const noexcept override
    {
        if (inverse)
        {
            auto n = (1u << order);
            fftw.execute_dft_fftw (c2cInverse, input, output);]=]
  [=[    void perform (const Complex<float>* input, Complex<float>* output, bool inverse) const noexcept override
    {
        if (! alignedAsPlanned (input, inputAlignment) || ! alignedAsPlanned (output, outputAlignment))
            return otherAlignments->perform (input, output, inverse);

        if (inverse)
        {
            auto n = (1u << order);
            fftw.execute_dft_fftw (c2cInverse, input, output);]=])

replace_once("real forward transform on other buffers"
  [=[        auto* out = reinterpret_cast<Complex<float>*> (inputOutputData);

        fftw.execute_r2c_fftw (r2c, inputOutputData, out);]=]
  [=[        if (! alignedAsPlanned (inputOutputData, inputAlignment))
            return otherAlignments->performRealOnlyForwardTransform (inputOutputData, ignoreNegativeFreqs);

        auto* out = reinterpret_cast<Complex<float>*> (inputOutputData);

        fftw.execute_r2c_fftw (r2c, inputOutputData, out);]=])

replace_once("real inverse transform on other buffers"
  [=[        auto n = (1u << order);

        fftw.execute_c2r_fftw (c2r, (Complex<float>*) inputOutputData, inputOutputData);]=]
  [=[        if (! alignedAsPlanned (inputOutputData, inputAlignment))
            return otherAlignments->performRealOnlyInverseTransform (inputOutputData);

        auto n = (1u << order);

        fftw.execute_c2r_fftw (c2r, (Complex<float>*) inputOutputData, inputOutputData);]=])

replace_once("plan alignment members"
  [=[    FFTWPlanRef c2cForward, c2cInverse, r2c, c2r;
};]=]
  [=[    FFTWPlanRef c2cForward, c2cInverse, r2c, c2r;
    int inputAlignment = 0, outputAlignment = 0;
    std::unique_ptr<FFTFallback> otherAlignments;
};]=])

end_juce_fix()

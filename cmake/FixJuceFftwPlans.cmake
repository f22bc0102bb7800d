cmake_minimum_required(VERSION 3.25)
# Lets JUCE 8.0.6's FFTW back end of juce::dsp::FFT use FFTW's SIMD kernels (run by
# scripts/setup.sh as `cmake -DJUCE_MODULES_DIR=<dir> -P`). The back end plans every transform with
# FFTW_UNALIGNED, because callers may pass buffers of any alignment; that flag turns the SIMD
# kernels off and makes each 2048-point transform about 1.7 times slower than it need be. Each
# transform now gets two plans: one made without the flag, run whenever the caller's buffers have
# the alignment of the buffers it was planned with (fftwf_alignment_of; malloc'd buffers always
# do), and JUCE's unaligned plan for any other call. Planning stays under JUCE's planner lock.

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

replace_once("aligned plans next to the unaligned ones"
  [=[        c2cForward = fftw.plan_dft_fftw (n, in.getData(), out.getData(), -1, unaligned | estimate);
        c2cInverse = fftw.plan_dft_fftw (n, in.getData(), out.getData(), +1, unaligned | estimate);

        r2c = fftw.plan_r2c_fftw (n, (float*) in.getData(), in.getData(), unaligned | estimate);
        c2r = fftw.plan_c2r_fftw (n, in.getData(), (float*) in.getData(), unaligned | estimate);
    }]=]
  [=[        c2cForward = fftw.plan_dft_fftw (n, in.getData(), out.getData(), -1, unaligned | estimate);
        c2cInverse = fftw.plan_dft_fftw (n, in.getData(), out.getData(), +1, unaligned | estimate);

        r2c = fftw.plan_r2c_fftw (n, (float*) in.getData(), in.getData(), unaligned | estimate);
        c2r = fftw.plan_c2r_fftw (n, in.getData(), (float*) in.getData(), unaligned | estimate);

        // The SIMD plans run only on buffers aligned as these ones are.
        inputAlignment  = fftw.alignment_of_fftw ((float*) in.getData());
        outputAlignment = fftw.alignment_of_fftw ((float*) out.getData());

        alignedC2cForward = fftw.plan_dft_fftw (n, in.getData(), out.getData(), -1, estimate);
        alignedC2cInverse = fftw.plan_dft_fftw (n, in.getData(), out.getData(), +1, estimate);

        alignedR2c = fftw.plan_r2c_fftw (n, (float*) in.getData(), in.getData(), estimate);
        alignedC2r = fftw.plan_c2r_fftw (n, in.getData(), (float*) in.getData(), estimate);
    }

    bool alignedAsPlanned (const void* data, int plannedAlignment) const noexcept
    {
        return fftw.alignment_of_fftw (static_cast<float*> (const_cast<void*> (data))) == plannedAlignment;
    }]=])

replace_once("aligned plans destroyed"
  [=[        fftw.destroy_fftw (c2r);
    }]=]
  [=[        fftw.destroy_fftw (c2r);

        fftw.destroy_fftw (alignedC2cForward);
        fftw.destroy_fftw (alignedC2cInverse);
        fftw.destroy_fftw (alignedR2c);
        fftw.destroy_fftw (alignedC2r);
    }]=])

replace_once("complex transform picks its plan"
  [=[    void perform (const Complex<float>* input, Complex<float>* output, bool inverse) const noexcept override
    {
        if (inverse)
        {
            auto n = (1u << order);
            fftw.execute_dft_fftw (c2cInverse, input, output);]=]
  [=[    void perform (const Complex<float>* input, Complex<float>* output, bool inverse) const noexcept override
    {
        const auto aligned = alignedAsPlanned (input, inputAlignment) && alignedAsPlanned (output, outputAlignment);

        if (inverse)
        {
            auto n = (1u << order);
            fftw.execute_dft_fftw (aligned ? alignedC2cInverse : c2cInverse, input, output);]=])

replace_once("complex forward transform picks its plan"
  [=[            fftw.execute_dft_fftw (c2cForward, input, output);]=]
  [=[            fftw.execute_dft_fftw (aligned ? alignedC2cForward : c2cForward, input, output);]=])

replace_once("real forward transform picks its plan"
  [=[        fftw.execute_r2c_fftw (r2c, inputOutputData, out);]=]
  [=[        fftw.execute_r2c_fftw (alignedAsPlanned (inputOutputData, inputAlignment) ? alignedR2c : r2c, inputOutputData, out);]=])

replace_once("real inverse transform picks its plan"
  [=[        fftw.execute_c2r_fftw (c2r, (Complex<float>*) inputOutputData, inputOutputData);]=]
  [=[        fftw.execute_c2r_fftw (alignedAsPlanned (inputOutputData, inputAlignment) ? alignedC2r : c2r, (Complex<float>*) inputOutputData, inputOutputData);]=])

replace_once("aligned plan members"
  [=[    FFTWPlanRef c2cForward, c2cInverse, r2c, c2r;
};]=]
  [=[    FFTWPlanRef c2cForward, c2cInverse, r2c, c2r;
    FFTWPlanRef alignedC2cForward, alignedC2cInverse, alignedR2c, alignedC2r;
    int inputAlignment = 0, outputAlignment = 0;
};]=])

end_juce_fix()

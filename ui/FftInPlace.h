#pragma once

#include <vector>

/** In-place forward complex FFT (radix 2, unscaled): re and im hold the input and
    receive the spectrum. Their common length must be a power of two; arrays of
    different lengths or another length are left unchanged. Allocates nothing. */
void fftInPlace (std::vector<float>& re, std::vector<float>& im) noexcept;

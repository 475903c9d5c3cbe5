// Iterative radix-2 decimation-in-time FFT in single precision: a bit-reversal
// permutation followed by butterfly stages whose twiddle factor is advanced by
// one complex multiplication per butterfly.

#include "ui/FftInPlace.h"

#include <cmath>
#include <utility>

// The spectrum comes out unscaled, so a constant input of 1 in every slot gives n in bin 0 and 0
// elsewhere.
void fftInPlace (std::vector<float>& real, std::vector<float>& imag) noexcept
{
    const auto n = static_cast<int> (real.size());

    // n & (n − 1) is zero only for powers of two; for example 8 & 7 = 0, while 6 & 5 = 4, so a
    // length of 6 is left untouched.
    if (imag.size() != real.size() || n < 2 || (n & (n - 1)) != 0)
        return;

    float* re = real.data();
    float* im = imag.data();

    // j is kept as i with its bits reversed, by adding one from the top bit down. For n = 8, i = 1
    // gives j = 4 and i = 3 gives j = 6. Swapping only when i < j exchanges each pair once.
    for (int i = 1, j = 0; i < n; ++i)
    {
        int bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j &= ~bit;
        j |= bit;

        if (i < j)
        {
            std::swap (re[i], re[j]);
            std::swap (im[i], im[j]);
        }
    }

    for (int len = 2; len <= n; len <<= 1)
    {
        // The negative angle makes this the forward transform.
        const auto theta = -2.0f * 3.14159265358979323846f / static_cast<float> (len);
        const auto stepRe = std::cos (theta);
        const auto stepIm = std::sin (theta);
        const int half = len / 2;

        for (int s = 0; s < n; s += len)
        {
            float wRe = 1.0f, wIm = 0.0f;

            for (int k = 0; k < half; ++k)
            {
                const int a = s + k;
                const int b = a + half;
                const auto vRe = re[b] * wRe - im[b] * wIm;
                const auto vIm = re[b] * wIm + im[b] * wRe;

                re[b] = re[a] - vRe;
                im[b] = im[a] - vIm;
                re[a] += vRe;
                im[a] += vIm;

                // The twiddle factor is rotated by one step per butterfly instead of calling cos
                // and sin for each k, so rounding error builds up along the longer stages.
                const auto nextRe = wRe * stepRe - wIm * stepIm;
                wIm = wRe * stepIm + wIm * stepRe;
                wRe = nextRe;
            }
        }
    }
}

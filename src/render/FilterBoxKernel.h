#pragma once
// The weights of one box-blur pass, shared by the plain passes (FilterBlur.cpp) and
// their SSE2 form (FilterBlurSse.cpp), which give the same bytes.

#include <cstdint>

// The centre and k taps on each side of weight w, one more tap on each side of weight
// fw; the sum times m >> 24 (or >> shift when the total is a power of two) normalises.
struct BoxKernel {
    bool copy = false;
    int32_t k = 0;
    uint32_t w = 1, fw = 0, total = 1;
    uint32_t m = 0;
    int32_t shift = -1;
};

// The kernel of a box of width r over lines of `lineLength` (the mask variant's unit
// weight and factor differ).
BoxKernel MakeBoxKernel(double r, int32_t lineLength, bool mask);

// The passes of a kernel that does not copy, in SSE2: the arguments of BoxBlurPass and
// BoxBlurPassAlpha. False when the line buffers cannot be had.
bool BoxBlurPassSse2(const uint8_t* source, int32_t sourceStride, uint8_t* destination, int32_t destinationStride,
                     int32_t lineLength, int32_t lineCount, const BoxKernel& kernel, int32_t passes);
bool BoxBlurPassAlphaSse2(const uint8_t* source, int32_t sourceStride, uint8_t* destination,
                          int32_t destinationStride, int32_t lineLength, int32_t lineCount, const BoxKernel& kernel,
                          int32_t passes);

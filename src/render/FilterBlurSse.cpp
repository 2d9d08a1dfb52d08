// The box-blur passes in SSE2: a block of lines is interleaved (pixel j of every line of
// the block side by side), so that one register holds the same position of several
// lines, every channel has a 16-bit lane of running sum, and each finished position is
// one contiguous run of a destination row. The sums are exact in 16 bits (a lane never
// holds more than 255 x the kernel total, below 2^16), so the bytes equal the plain form's.
#include <emmintrin.h>

#include <cstring>
#include <memory>
#include <new>

#include "render/FilterBoxKernel.h"
#include "foundation/Assert.h"

namespace {

// Lines per block: 16 colour lines make a 64-byte run of a destination row, as do
// 32 mask lines with two registers.
template <typename Pixel>
struct BlockShape {
    static constexpr int32_t kLines = sizeof(Pixel) == 4 ? 16 : 32;
    static constexpr int32_t kBytes = kLines * int32_t(sizeof(Pixel));  // one position of the block
    static constexpr int32_t kRegisters = kBytes / 16;
};

// The kernel's weights and factor, broadcast to the 16-bit lanes. The factor m (below
// 2^20: totals that are no power of two are above 32) is split in its high and low 16 bits: (s x m) >> 24 is
// (s x high + (s x low) >> 16) >> 8, whose inner sum is below 2^16 since the result is
// below 256.
struct Weights {
    __m128i w, fw, rise, high, low, shift;
};

Weights WeightsOf(const BoxKernel& kn) {
    QVX_ASSERT(kn.m < (1u << 20));
    Weights wt;
    wt.w = _mm_set1_epi16(int16_t(kn.w));
    wt.fw = _mm_set1_epi16(int16_t(kn.fw));
    wt.rise = _mm_set1_epi16(int16_t(kn.w - kn.fw));
    wt.high = _mm_set1_epi16(int16_t(kn.m >> 16));
    wt.low = _mm_set1_epi16(int16_t(uint16_t(kn.m & 0xFFFF)));
    wt.shift = _mm_cvtsi32_si128(kn.shift >= 0 ? kn.shift : 0);
    return wt;
}

template <bool kShift>
inline __m128i Normalise(__m128i s, const Weights& wt) {
    if (kShift) return _mm_srl_epi16(s, wt.shift);
    return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(s, wt.high), _mm_mulhi_epu16(s, wt.low)), 8);
}

// Colour sums whose alpha lane (3 of each pixel's four) is 0 give 0 in all four.
inline __m128i ClearWhereNoAlpha(__m128i value, __m128i sum) {
    const __m128i none = _mm_cmpeq_epi16(sum, _mm_setzero_si128());
    const __m128i alphaNone = _mm_shufflehi_epi16(_mm_shufflelo_epi16(none, 0xFF), 0xFF);
    return _mm_andnot_si128(alphaNone, value);
}

inline __m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline __m128i Low(__m128i v) { return _mm_unpacklo_epi8(v, _mm_setzero_si128()); }
inline __m128i High(__m128i v) { return _mm_unpackhi_epi8(v, _mm_setzero_si128()); }

// One pass over a padded interleaved block (`in` at position 0); position c of the
// result goes to out + c x outStep (kBytes bytes, of which `keep` are stored).
template <typename Pixel, bool kShift>
void BlurBlock(const uint8_t* in, int32_t length, const BoxKernel& kn, const Weights& wt, uint8_t* out,
               ptrdiff_t outStep, int32_t keep) {
    using Shape = BlockShape<Pixel>;
    constexpr int32_t P = Shape::kBytes, R = Shape::kRegisters;
    constexpr bool kColour = sizeof(Pixel) == 4;
    const int32_t k = kn.k;
    __m128i sums[2 * R];
    for (int32_t r = 0; r < R; r++) {
        __m128i lo = _mm_setzero_si128(), hi = _mm_setzero_si128();
        for (int32_t i = -k; i <= k; i++) {
            const __m128i v = Load(in + ptrdiff_t(i) * P + 16 * r);
            lo = _mm_add_epi16(lo, _mm_mullo_epi16(Low(v), wt.w));
            hi = _mm_add_epi16(hi, _mm_mullo_epi16(High(v), wt.w));
        }
        const __m128i a = Load(in + ptrdiff_t(-k - 1) * P + 16 * r), b = Load(in + ptrdiff_t(k + 1) * P + 16 * r);
        lo = _mm_add_epi16(lo, _mm_mullo_epi16(_mm_add_epi16(Low(a), Low(b)), wt.fw));
        hi = _mm_add_epi16(hi, _mm_mullo_epi16(_mm_add_epi16(High(a), High(b)), wt.fw));
        sums[2 * r] = lo;
        sums[2 * r + 1] = hi;
    }
    alignas(16) uint8_t partial[P];
    const ptrdiff_t enterAt = ptrdiff_t(k + 2) * P, raiseAt = ptrdiff_t(k + 1) * P;
    const ptrdiff_t lowerAt = ptrdiff_t(-k) * P, leaveAt = ptrdiff_t(-k - 1) * P;
    for (int32_t c = 0; c < length; c++, in += P, out += outStep) {
        uint8_t* to = keep == P ? out : partial;
        for (int32_t r = 0; r < R; r++) {
            const uint8_t* at = in + 16 * r;
            __m128i lo = sums[2 * r], hi = sums[2 * r + 1];
            __m128i nlo = Normalise<kShift>(lo, wt), nhi = Normalise<kShift>(hi, wt);
            if (kColour) {
                nlo = ClearWhereNoAlpha(nlo, lo);
                nhi = ClearWhereNoAlpha(nhi, hi);
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16 * r), _mm_packus_epi16(nlo, nhi));
            // Modular 16-bit lanes: the order of the terms does not matter.
            const __m128i enter = Load(at + enterAt), raise = Load(at + raiseAt);
            const __m128i lower = Load(at + lowerAt), leave = Load(at + leaveAt);
            const __m128i inLo = _mm_add_epi16(_mm_mullo_epi16(Low(enter), wt.fw), _mm_mullo_epi16(Low(raise), wt.rise));
            const __m128i outLo =
                _mm_add_epi16(_mm_mullo_epi16(Low(lower), wt.rise), _mm_mullo_epi16(Low(leave), wt.fw));
            const __m128i inHi =
                _mm_add_epi16(_mm_mullo_epi16(High(enter), wt.fw), _mm_mullo_epi16(High(raise), wt.rise));
            const __m128i outHi =
                _mm_add_epi16(_mm_mullo_epi16(High(lower), wt.rise), _mm_mullo_epi16(High(leave), wt.fw));
            sums[2 * r] = _mm_sub_epi16(_mm_add_epi16(lo, inLo), outLo);
            sums[2 * r + 1] = _mm_sub_epi16(_mm_add_epi16(hi, inHi), outHi);
        }
        if (to == partial) std::memcpy(out, partial, size_t(keep));
    }
}

// An interleaved block of lines with `pad` copies of the end positions on each side.
template <typename Pixel>
class Block {
public:
    static constexpr int32_t P = BlockShape<Pixel>::kBytes;

    bool Init(int32_t length, int32_t padding) {
        length_ = length;
        pad_ = padding;
        store_.reset(new (std::nothrow) uint8_t[size_t(length + 2 * padding) * P]);
        return store_ != nullptr;
    }
    uint8_t* Begin() { return store_.get() + ptrdiff_t(pad_) * P; }
    // Lines [first, first + count) of the source, the rest of the block 0.
    void Gather(const uint8_t* source, int32_t stride, int32_t first, int32_t count) {
        uint8_t* begin = Begin();
        if (count < BlockShape<Pixel>::kLines) std::memset(begin, 0, size_t(length_) * P);
        int32_t i = 0;
        if (sizeof(Pixel) == 4) {
            for (; i + 4 <= count; i += 4) GatherFour(source + ptrdiff_t(first + i) * stride, stride, begin + 4 * i);
        }
        for (; i < count; i++) {
            const Pixel* line = reinterpret_cast<const Pixel*>(source + ptrdiff_t(first + i) * stride);
            uint8_t* to = begin + i * int32_t(sizeof(Pixel));
            for (int32_t j = 0; j < length_; j++, to += P) std::memcpy(to, &line[j], sizeof(Pixel));
        }
    }
    void PadEnds() {
        uint8_t* p = Begin();
        for (int32_t i = 1; i <= pad_; i++) {
            std::memcpy(p - ptrdiff_t(i) * P, p, P);
            std::memcpy(p + ptrdiff_t(length_ - 1 + i) * P, p + ptrdiff_t(length_ - 1) * P, P);
        }
    }

private:
    // Four colour lines into four neighbouring slots of every position, four positions a
    // step by 4 x 4 transposes.
    void GatherFour(const uint8_t* line, int32_t stride, uint8_t* to) {
        const uint8_t* l1 = line + stride;
        const uint8_t* l2 = l1 + stride;
        const uint8_t* l3 = l2 + stride;
        int32_t j = 0;
        for (; j + 4 <= length_; j += 4, to += 4 * P) {
            const __m128i a = Load(line + 4 * j), b = Load(l1 + 4 * j), c = Load(l2 + 4 * j), d = Load(l3 + 4 * j);
            const __m128i ab0 = _mm_unpacklo_epi32(a, b), ab1 = _mm_unpackhi_epi32(a, b);
            const __m128i cd0 = _mm_unpacklo_epi32(c, d), cd1 = _mm_unpackhi_epi32(c, d);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_unpacklo_epi64(ab0, cd0));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + P), _mm_unpackhi_epi64(ab0, cd0));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 2 * P), _mm_unpacklo_epi64(ab1, cd1));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 3 * P), _mm_unpackhi_epi64(ab1, cd1));
        }
        for (; j < length_; j++, to += P) {
            std::memcpy(to, line + 4 * j, 4);
            std::memcpy(to + 4, l1 + 4 * j, 4);
            std::memcpy(to + 8, l2 + 4 * j, 4);
            std::memcpy(to + 12, l3 + 4 * j, 4);
        }
    }

    std::unique_ptr<uint8_t[]> store_;
    int32_t length_ = 0;
    int32_t pad_ = 0;
};

template <typename Pixel, bool kShift>
bool RunBlocks(const uint8_t* source, int32_t sourceStride, uint8_t* destination, int32_t destinationStride,
               int32_t lineLength, int32_t lineCount, const BoxKernel& kn, int32_t passes) {
    constexpr int32_t L = BlockShape<Pixel>::kLines, P = BlockShape<Pixel>::kBytes;
    const Weights wt = WeightsOf(kn);
    Block<Pixel> a, b;
    if (!a.Init(lineLength, kn.k + 2) || (passes > 1 && !b.Init(lineLength, kn.k + 2))) return false;
    for (int32_t first = 0; first < lineCount; first += L) {
        const int32_t count = lineCount - first < L ? lineCount - first : L;
        a.Gather(source, sourceStride, first, count);
        a.PadEnds();
        Block<Pixel>* from = &a;
        Block<Pixel>* to = &b;
        for (int32_t pass = 0; pass < passes; pass++) {
            if (pass + 1 == passes) {
                BlurBlock<Pixel, kShift>(from->Begin(), lineLength, kn, wt,
                                         destination + ptrdiff_t(first) * int32_t(sizeof(Pixel)), destinationStride,
                                         count * int32_t(sizeof(Pixel)));
            } else {
                BlurBlock<Pixel, kShift>(from->Begin(), lineLength, kn, wt, to->Begin(), P, P);
                to->PadEnds();
                Block<Pixel>* t = from;
                from = to;
                to = t;
            }
        }
    }
    return true;
}

template <typename Pixel>
bool Run(const uint8_t* source, int32_t sourceStride, uint8_t* destination, int32_t destinationStride,
         int32_t lineLength, int32_t lineCount, const BoxKernel& kn, int32_t passes) {
    QVX_ASSERT(!kn.copy && passes > 0);
    if (lineLength <= 0 || lineCount <= 0) return true;
    if (kn.shift >= 0)
        return RunBlocks<Pixel, true>(source, sourceStride, destination, destinationStride, lineLength, lineCount,
                                      kn, passes);
    return RunBlocks<Pixel, false>(source, sourceStride, destination, destinationStride, lineLength, lineCount, kn,
                                   passes);
}

}  // namespace

bool BoxBlurPassSse2(const uint8_t* source, int32_t sourceStride, uint8_t* destination, int32_t destinationStride,
                     int32_t lineLength, int32_t lineCount, const BoxKernel& kernel, int32_t passes) {
    return Run<uint32_t>(source, sourceStride, destination, destinationStride, lineLength, lineCount, kernel,
                         passes);
}

bool BoxBlurPassAlphaSse2(const uint8_t* source, int32_t sourceStride, uint8_t* destination,
                          int32_t destinationStride, int32_t lineLength, int32_t lineCount, const BoxKernel& kernel,
                          int32_t passes) {
    return Run<uint8_t>(source, sourceStride, destination, destinationStride, lineLength, lineCount, kernel, passes);
}

#include "sound/MpegLayer3.h"

#include <emmintrin.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "sound/MpegLayer3Tables.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kGainOffset = 400;  // gain table index = quarter-step exponent + offset

// Bounded big-endian bit reader: bits past the end read as zero. The buffer it
// reads carries at least 8 bytes of zeros after size, so the fast path may load 8.
struct BitReader {
    const uint8_t* data;
    int size;  // bytes
    int pos;   // bits

    uint32_t Peek32() const {
        int byte = pos >> 3;
        if (byte >= 0 && byte < size) {
            uint32_t v;
            std::memcpy(&v, data + byte, 4);
            const int shift = pos & 7;
            return (__builtin_bswap32(v) << shift) | (static_cast<uint32_t>(data[byte + 4]) >> (8 - shift));
        }
        return 0;
    }
    uint32_t Read(int n) {
        if (n == 0) return 0;
        uint32_t v = Peek32() >> (32 - n);
        pos += n;
        return v;
    }
};

struct HuffEntry {
    int32_t value;   // symbol (x << 4 | y), or the first entry of a subtable
    uint8_t length;  // code length; 0 marks a subtable reference
    uint8_t subBits;
};

struct HuffLookup {
    std::vector<HuffEntry> entries;
    int rootBits = 0;
};

HuffLookup BuildLookup(const MpegHuffmanTable& t, bool quad) {
    HuffLookup l;
    if (!t.codes) return l;
    int maxLen = 0;
    for (int i = 0; i < t.count; ++i) maxLen = t.lengths[i] > maxLen ? t.lengths[i] : maxLen;
    const int root = maxLen < 8 ? maxLen : 8;
    l.rootBits = root;
    l.entries.assign(size_t(1) << root, HuffEntry{0, static_cast<uint8_t>(root), 0});
    // Pairs are stored as x << 4 | y; quadruples keep their vwxy bits.
    auto symbolOf = [&](int i) { return quad ? i : ((i / t.size) << 4) | (i % t.size); };
    // Root-level codes.
    for (int i = 0; i < t.count; ++i) {
        int len = t.lengths[i];
        if (len > root) continue;
        int first = t.codes[i] << (root - len);
        for (int j = 0; j < (1 << (root - len)); ++j) l.entries[first + j] = HuffEntry{symbolOf(i), uint8_t(len), 0};
    }
    // Longer codes go to one subtable per root prefix.
    for (int prefix = 0; prefix < (1 << root); ++prefix) {
        int subBits = 0;
        for (int i = 0; i < t.count; ++i) {
            int len = t.lengths[i];
            if (len > root && (t.codes[i] >> (len - root)) == prefix && len - root > subBits) subBits = len - root;
        }
        if (!subBits) continue;
        int offset = static_cast<int>(l.entries.size());
        l.entries.resize(l.entries.size() + (size_t(1) << subBits), HuffEntry{0, static_cast<uint8_t>(root + subBits), 0});
        l.entries[prefix] = HuffEntry{offset, 0, uint8_t(subBits)};
        for (int i = 0; i < t.count; ++i) {
            int len = t.lengths[i];
            if (len <= root || (t.codes[i] >> (len - root)) != prefix) continue;
            int rem = len - root;
            int low = (t.codes[i] & ((1 << rem) - 1)) << (subBits - rem);
            for (int j = 0; j < (1 << (subBits - rem)); ++j) l.entries[offset + low + j] = HuffEntry{symbolOf(i), uint8_t(len), 0};
        }
    }
    return l;
}

struct Tables {
    HuffLookup huff[34];
    float pow43[8207];
    float gain[kGainOffset + 64];
    alignas(16) float imdctLong[18][20];  // [input k][output r]; outputs 0..8 and 18..26, padded to 20
    float imdctShort[12][6];
    float window[4][36];
    alignas(16) float aliasCs[8];
    alignas(16) float aliasCa[8];
    alignas(16) float synthWindow[512];
    float isLeft[7], isRight[7];
    float lsfIntensity[2][32];  // io^n by intensity scale

    Tables() {
        for (int t = 0; t < 34; ++t) huff[t] = BuildLookup(kMpegHuffmanTables[t], t >= 32);
        for (int i = 0; i < 8207; ++i) pow43[i] = static_cast<float>(std::pow(double(i), 4.0 / 3.0));
        for (int i = 0; i < kGainOffset + 64; ++i) gain[i] = static_cast<float>(std::pow(2.0, (i - kGainOffset) / 4.0));
        std::memset(imdctLong, 0, sizeof imdctLong);
        for (int r = 0; r < 18; ++r) {
            int i = r < 9 ? r : r + 9;
            for (int k = 0; k < 18; ++k) imdctLong[k][r] = static_cast<float>(std::cos(kPi / 72 * (2 * i + 1 + 18) * (2 * k + 1)));
        }
        for (int i = 0; i < 12; ++i)
            for (int k = 0; k < 6; ++k) imdctShort[i][k] = static_cast<float>(std::cos(kPi / 24 * (2 * i + 1 + 6) * (2 * k + 1)));
        for (int i = 0; i < 36; ++i) {
            double longWin = std::sin(kPi / 36 * (i + 0.5));
            window[0][i] = static_cast<float>(longWin);
            double start = i < 18 ? longWin : i < 24 ? 1.0 : i < 30 ? std::sin(kPi / 12 * (i - 18 + 0.5)) : 0.0;
            double stop = i < 6 ? 0.0 : i < 12 ? std::sin(kPi / 12 * (i - 6 + 0.5)) : i < 18 ? 1.0 : longWin;
            window[1][i] = static_cast<float>(start);
            window[3][i] = static_cast<float>(stop);
            window[2][i] = i < 12 ? static_cast<float>(std::sin(kPi / 12 * (i + 0.5))) : 0.0f;
        }
        static const double c[8] = {-0.6, -0.535, -0.33, -0.185, -0.095, -0.041, -0.0142, -0.0037};
        for (int i = 0; i < 8; ++i) {
            double s = std::sqrt(1.0 + c[i] * c[i]);
            aliasCs[i] = static_cast<float>(1.0 / s);
            aliasCa[i] = static_cast<float>(c[i] / s);
        }
        for (int i = 0; i < 512; ++i) {
            int base = i <= 256 ? kMpegSynthesisWindowBase[i] : kMpegSynthesisWindowBase[512 - i];
            double v = base / 65536.0 * 32768.0;  // output scale folded in
            if ((i / 64) & 1) v = -v;
            synthWindow[i] = static_cast<float>(v);
        }
        for (int p = 0; p < 7; ++p) {
            double s = std::sin(p * kPi / 12), co = std::cos(p * kPi / 12);
            isLeft[p] = static_cast<float>(s / (s + co));
            isRight[p] = static_cast<float>(co / (s + co));
        }
        for (int scale = 0; scale < 2; ++scale)
            for (int n = 0; n < 32; ++n) lsfIntensity[scale][n] = static_cast<float>(std::pow(2.0, -0.25 * (scale + 1) * n));
    }
};

// Factors 1 / (2 cos((2k + 1) pi / 2N)) of each stage of the fast DCT.
struct DctFactors {
    float f32[16], f16[8], f8[4], f4[2], f2[1];
    DctFactors() {
        auto fill = [](float* f, int n) {
            for (int k = 0; k < n / 2; ++k) f[k] = static_cast<float>(0.5 / std::cos((2 * k + 1) * kPi / (2 * n)));
        };
        fill(f32, 32);
        fill(f16, 16);
        fill(f8, 8);
        fill(f4, 4);
        fill(f2, 2);
    }
    const float* For(int n) const {
        switch (n) {
            case 32: return f32;
            case 16: return f16;
            case 8: return f8;
            case 4: return f4;
            default: return f2;
        }
    }
};

const DctFactors& GetDctFactors() {
    static const DctFactors factors;
    return factors;
}

// Unnormalised DCT-II, X[m] = sum x[k] cos(m (2k + 1) pi / 2N), split recursively
// into even and odd halves (Lee's factorisation), of four inputs at once, one in each
// lane (four times of the synthesis).
template <int N>
inline void FastDct4(const __m128* x, __m128* out, const DctFactors& f) {
    if constexpr (N == 1) {
        out[0] = x[0];
    } else {
        const float* factor = f.For(N);
        __m128 a[N / 2], b[N / 2], A[N / 2], B[N / 2 + 1];
        for (int k = 0; k < N / 2; ++k) {
            a[k] = _mm_add_ps(x[k], x[N - 1 - k]);
            b[k] = _mm_mul_ps(_mm_sub_ps(x[k], x[N - 1 - k]), _mm_set1_ps(factor[k]));
        }
        FastDct4<N / 2>(a, A, f);
        FastDct4<N / 2>(b, B, f);
        B[N / 2] = _mm_setzero_ps();
        for (int m = 0; m < N / 2; ++m) {
            out[2 * m] = A[m];
            out[2 * m + 1] = _mm_add_ps(B[m], B[m + 1]);
        }
    }
}

const Tables& GetTables() {
    static const Tables tables;
    return tables;
}

inline int DecodeHuffman(const HuffLookup& l, BitReader& br) {
    uint32_t w = br.Peek32();
    const HuffEntry* e = &l.entries[w >> (32 - l.rootBits)];
    if (e->length == 0) e = &l.entries[e->value + ((w << l.rootBits) >> (32 - e->subBits))];
    br.pos += e->length;
    return e->value;
}

const int kSlen1[16] = {0, 0, 0, 0, 3, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4};
const int kSlen2[16] = {0, 1, 2, 3, 0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 2, 3};
const int kLsfBands[6][3][4] = {
    {{6, 5, 5, 5}, {9, 9, 9, 9}, {6, 9, 9, 9}},      {{6, 5, 7, 3}, {9, 9, 12, 6}, {6, 9, 12, 6}},
    {{11, 10, 0, 0}, {18, 18, 0, 0}, {15, 18, 0, 0}}, {{7, 7, 7, 0}, {12, 12, 12, 0}, {6, 15, 12, 0}},
    {{6, 6, 6, 3}, {12, 9, 9, 6}, {6, 12, 9, 6}},     {{8, 8, 5, 0}, {15, 12, 9, 0}, {6, 18, 9, 0}}};


}  // namespace

uint16_t MpegFrameCrc(const uint8_t* frame, int sideInfoBytes) {
    uint32_t crc = 0xFFFF;
    auto add = [&crc](uint8_t byte) {
        for (int i = 7; i >= 0; --i) {
            uint32_t bit = (byte >> i) & 1;
            uint32_t top = (crc >> 15) & 1;
            crc = (crc << 1) & 0xFFFF;
            if (top ^ bit) crc ^= 0x8005;
        }
    };
    add(frame[2]);
    add(frame[3]);
    for (int i = 0; i < sideInfoBytes; ++i) add(frame[6 + i]);
    return static_cast<uint16_t>(crc);
}

MpegLayer3Decoder::MpegLayer3Decoder() {
    GetTables();
    GetDctFactors();
    Reset();
}

void MpegLayer3Decoder::Reset() {
    reservoirBytes = 0;
    std::memset(overlap, 0, sizeof overlap);
    std::memset(synthBuffer, 0, sizeof synthBuffer);
    std::memset(subbandOut, 0, sizeof subbandOut);  // the spare times stay 0
    synthPos[0] = synthPos[1] = 0;
}

bool MpegLayer3Decoder::ReadSideInfo(const uint8_t* p, const MpegAudioHeaderInfo& h, SideInfo* si) {
    BitReader br{p, h.SideInfoBytes(), 0};
    const int channels = h.channels;
    const bool lsf = h.version != 0;
    std::memset(si, 0, sizeof *si);
    si->mainDataBegin = static_cast<int>(br.Read(lsf ? 8 : 9));
    br.Read(lsf ? (channels == 1 ? 1 : 2) : (channels == 1 ? 5 : 3));
    if (!lsf)
        for (int ch = 0; ch < channels; ++ch)
            for (int b = 0; b < 4; ++b) si->scfsi[ch][b] = static_cast<int>(br.Read(1));
    const int granules = lsf ? 1 : 2;
    for (int gr = 0; gr < granules; ++gr) {
        for (int ch = 0; ch < channels; ++ch) {
            Granule& g = si->gr[gr][ch];
            g.part23Length = static_cast<int>(br.Read(12));
            g.bigValues = static_cast<int>(br.Read(9));
            g.globalGain = static_cast<int>(br.Read(8));
            g.scalefacCompress = static_cast<int>(br.Read(lsf ? 9 : 4));
            g.windowSwitching = static_cast<int>(br.Read(1));
            if (g.windowSwitching) {
                g.blockType = static_cast<int>(br.Read(2));
                g.mixed = static_cast<int>(br.Read(1));
                for (int r = 0; r < 2; ++r) g.tableSelect[r] = static_cast<int>(br.Read(5));
                for (int w = 0; w < 3; ++w) g.subblockGain[w] = static_cast<int>(br.Read(3));
                g.region0Count = (g.blockType == 2 && !g.mixed) ? 8 : 7;
                g.region1Count = 36;
            } else {
                for (int r = 0; r < 3; ++r) g.tableSelect[r] = static_cast<int>(br.Read(5));
                g.region0Count = static_cast<int>(br.Read(4));
                g.region1Count = static_cast<int>(br.Read(3));
            }
            if (!lsf) g.preflag = static_cast<int>(br.Read(1));
            g.scalefacScale = static_cast<int>(br.Read(1));
            g.count1Table = static_cast<int>(br.Read(1));
            // Granules the decoder cannot follow are silent.
            if (g.bigValues > 288 || (g.windowSwitching && g.blockType == 0)) {
                g.part23Length = 0;
                g.bigValues = 0;
                g.scalefacCompress = 0;
                g.windowSwitching = 0;
                g.blockType = 0;
                g.mixed = 0;
            }
        }
    }
    return true;
}

uint32_t MpegLayer3Decoder::DecodeFrame(const uint8_t* frame, int frameBytes, const MpegAudioHeaderInfo& h,
                                        int16_t* out) {
    const int sideBytes = h.SideInfoBytes();
    const int mainStart = 4 + (h.protectedByCrc ? 2 : 0) + sideBytes;
    uint32_t status = kMpegStatusOk;
    SideInfo si;
    std::memset(&si, 0, sizeof si);
    int mainBytes = frameBytes - mainStart;
    if (mainBytes < 0) {
        mainBytes = 0;
        status = kMpegStatusMissingMainData;
    } else if (h.protectedByCrc &&
               MpegFrameCrc(frame, sideBytes) != ((uint32_t(frame[4]) << 8) | frame[5])) {
        status = kMpegStatusCrcError;
        reservoirBytes = 0;
    } else {
        uint8_t side[32 + 8] = {};  // padded for the bit reader
        std::memcpy(side, frame + mainStart - sideBytes, static_cast<size_t>(sideBytes));
        ReadSideInfo(side, h, &si);
        if (si.mainDataBegin > reservoirBytes) {
            status = kMpegStatusMissingMainData;
            std::memset(&si, 0, sizeof si);
        }
    }

    // Main data = the reservoir's tail the frame points back to, then its own bytes.
    uint8_t mainData[512 + 2048 + 8];
    int back = si.mainDataBegin;
    if (mainBytes > 2048) mainBytes = 2048;
    std::memcpy(mainData, reservoir + reservoirBytes - back, static_cast<size_t>(back));
    if (mainBytes) std::memcpy(mainData + back, frame + mainStart, static_cast<size_t>(mainBytes));
    std::memset(mainData + back + mainBytes, 0, 8);

    int bitPos = 0;
    const int granules = h.version == 0 ? 2 : 1;
    for (int gr = 0; gr < granules; ++gr)
        DecodeGranule(h, si, gr, mainData, back + mainBytes, &bitPos, out + gr * 576 * h.channels);

    // Keep the last 511 bytes of main data for the frames that follow.
    if (mainBytes >= 511) {
        std::memcpy(reservoir, frame + mainStart + mainBytes - 511, 511);
        reservoirBytes = 511;
    } else if (mainBytes > 0) {
        int keep = reservoirBytes + mainBytes > 511 ? 511 - mainBytes : reservoirBytes;
        std::memmove(reservoir, reservoir + reservoirBytes - keep, static_cast<size_t>(keep));
        std::memcpy(reservoir + keep, frame + mainStart, static_cast<size_t>(mainBytes));
        reservoirBytes = keep + mainBytes;
    }
    return status;
}

namespace {

using Granule = MpegLayer3Decoder::Granule;

bool IsShortBlock(const Granule& g) { return g.windowSwitching && g.blockType == 2; }

bool IsIntensityStereo(const MpegAudioHeaderInfo& h) { return h.channelMode == 1 && (h.modeExtension & 1); }

bool IsMidSideStereo(const MpegAudioHeaderInfo& h) { return h.channelMode == 1 && (h.modeExtension & 2); }

// Long bands of a mixed block: the part below the short windows.
int MixedLongBands(const MpegAudioHeaderInfo& h) { return h.version != 0 ? 6 : 8; }

// MPEG-1 scale factors; granule 1 reuses the groups that scfsi marks.
void ReadMpeg1ScaleFactors(BitReader& br, const Granule& g, const int scfsi[4], int gr, int* sfl, int (*sfs)[3]) {
    const int slen1 = kSlen1[g.scalefacCompress], slen2 = kSlen2[g.scalefacCompress];
    if (IsShortBlock(g)) {
        int sfb = 0;
        if (g.mixed) {
            for (; sfb < 8; ++sfb) sfl[sfb] = static_cast<int>(br.Read(slen1));
            sfb = 3;
        }
        for (; sfb < 12; ++sfb)
            for (int w = 0; w < 3; ++w) sfs[sfb][w] = static_cast<int>(br.Read(sfb < 6 ? slen1 : slen2));
        sfs[12][0] = sfs[12][1] = sfs[12][2] = 0;
    } else {
        static const int kGroups[5] = {0, 6, 11, 16, 21};
        for (int group = 0; group < 4; ++group) {
            if (gr == 1 && scfsi[group]) continue;  // reused from granule 0
            int bits = group < 2 ? slen1 : slen2;
            for (int sfb = kGroups[group]; sfb < kGroups[group + 1]; ++sfb) sfl[sfb] = static_cast<int>(br.Read(bits));
        }
        sfl[21] = sfl[22] = 0;
    }
}

// The field widths of the lower rates' scale factors and their band table, from
// scalefac_compress; sets the granule's preflag.
int LsfScaleFactorLayout(Granule& g, bool intensityChannel, int slen[4]) {
    int sfc = g.scalefacCompress;
    int table;
    if (intensityChannel) {
        int isc = sfc >> 1;
        if (isc < 180) {
            slen[0] = isc / 36; slen[1] = (isc % 36) / 6; slen[2] = isc % 6; table = 3;
        } else if (isc < 244) {
            isc -= 180; slen[0] = (isc & 63) >> 4; slen[1] = (isc & 15) >> 2; slen[2] = isc & 3; table = 4;
        } else {
            isc -= 244; slen[0] = isc / 3; slen[1] = isc % 3; table = 5;
        }
        g.preflag = 0;
    } else if (sfc < 400) {
        slen[0] = (sfc >> 4) / 5; slen[1] = (sfc >> 4) % 5; slen[2] = (sfc & 15) >> 2; slen[3] = sfc & 3;
        g.preflag = 0; table = 0;
    } else if (sfc < 500) {
        sfc -= 400; slen[0] = (sfc >> 2) / 5; slen[1] = (sfc >> 2) % 5; slen[2] = sfc & 3;
        g.preflag = 0; table = 1;
    } else {
        sfc -= 500; slen[0] = sfc / 3; slen[1] = sfc % 3;
        g.preflag = 1; table = 2;
    }
    return table;
}

void ReadLsfScaleFactors(BitReader& br, Granule& g, bool intensityChannel, int* sfl, int (*sfs)[3]) {
    int slen[4] = {0, 0, 0, 0};
    const int table = LsfScaleFactorLayout(g, intensityChannel, slen);
    const bool shortBlock = IsShortBlock(g);
    const int kind = shortBlock ? (g.mixed ? 2 : 1) : 0;
    int values[40];
    int n = 0;
    for (int part = 0; part < 4; ++part)
        for (int i = 0; i < kLsfBands[table][kind][part] && n < 40; ++i, ++n) {
            values[n] = static_cast<int>(br.Read(slen[part]));
        }
    for (int i = n; i < 40; ++i) values[i] = 0;
    int k = 0;
    if (!shortBlock) {
        for (int sfb = 0; sfb < 21; ++sfb, ++k) sfl[sfb] = values[k];
        sfl[21] = sfl[22] = 0;
    } else {
        int sfb = 0;
        if (g.mixed) {
            for (; sfb < 6; ++sfb, ++k) sfl[sfb] = values[k];
            sfb = 3;
        }
        for (; sfb < 12; ++sfb)
            for (int w = 0; w < 3; ++w, ++k) sfs[sfb][w] = values[k];
        sfs[12][0] = sfs[12][1] = sfs[12][2] = 0;
    }
}

// Requantisation gain of every line, from the global gain and the scale factors.
void FillLineGains(const Granule& g, const MpegAudioHeaderInfo& h, const int* sfl, const int (*sfs)[3],
                   float* lineGain) {
    const Tables& tb = GetTables();
    const int16_t* longBands = kMpegLongBands[h.sampleRateIndex];
    const int16_t* shortBands = kMpegShortBands[h.sampleRateIndex];
    const int sfShift = 1 + g.scalefacScale;  // scale factor step in quarter powers: 2 or 4
    const int baseGain = g.globalGain - 210 + kGainOffset;
    auto fillGain = [&](int from, int to, int q) {
        if (q < 0) q = 0;
        if (q >= kGainOffset + 64) q = kGainOffset + 63;
        const float gain = tb.gain[q];
        for (int l = from; l < to; ++l) lineGain[l] = gain;
    };
    const bool shortBlock = IsShortBlock(g);
    int longEnd = 576;
    int shortStart = 13;
    if (shortBlock) {
        longEnd = g.mixed ? longBands[MixedLongBands(h)] : 0;
        shortStart = g.mixed ? 3 : 0;
    }
    for (int sfb = 0; sfb < 22 && longBands[sfb] < longEnd; ++sfb) {
        int pre = g.preflag ? kMpegPretab[sfb] : 0;
        fillGain(longBands[sfb], longBands[sfb + 1] < longEnd ? longBands[sfb + 1] : longEnd,
                 baseGain - 2 * sfShift * (sfl[sfb] + pre));
    }
    if (shortBlock) {
        for (int sfb = shortStart; sfb < 13; ++sfb) {
            int width = shortBands[sfb + 1] - shortBands[sfb];
            for (int w = 0; w < 3; ++w) {
                int from = shortBands[sfb] * 3 + w * width;
                fillGain(from, from + width, baseGain - 8 * g.subblockGain[w] - 2 * sfShift * sfs[sfb][w]);
            }
        }
    }
}

// A decoded value v of a line, requantised with the line's gain.
inline void PutLine(const float* pow43, const float* lineGain, float* lines, int line, int v) {
    const float gain = lineGain[line];
    lines[line] = pow43[v < 0 ? -v : v] * (v < 0 ? -gain : gain);
}

inline const HuffEntry* LookUpPair(const HuffLookup& lookup, uint32_t w) {
    const HuffEntry* e = &lookup.entries[w >> (32 - lookup.rootBits)];
    if (e->length == 0) e = &lookup.entries[e->value + ((w << lookup.rootBits) >> (32 - e->subBits))];
    return e;
}

// Pairs of a table without linbits from line i to the region's end: code and sign bits
// fit in one peeked word. The bit position lives in a local for the loop, which keeps
// it in a register on i386. Answers the line after the last pair.
int DecodePairs(BitReader& br, const HuffLookup& lookup, int i, int regionEnd, const float* pow43,
                const float* lineGain, float* lines) {
    BitReader local = br;
    const HuffEntry* entries = lookup.entries.data();
    const int rootBits = lookup.rootBits;
    for (; i < regionEnd; i += 2) {
        const uint32_t w = local.Peek32();
        const HuffEntry* e = &entries[w >> (32 - rootBits)];
        if (e->length == 0) e = &entries[e->value + ((w << rootBits) >> (32 - e->subBits))];
        uint32_t rest = w << e->length;
        int used = e->length;
        int x = e->value >> 4, y = e->value & 15;
        if (x) {
            if (rest & 0x80000000u) x = -x;
            rest <<= 1;
            ++used;
        }
        if (y) {
            if (rest & 0x80000000u) y = -y;
            ++used;
        }
        local.pos += used;
        PutLine(pow43, lineGain, lines, i, x);
        PutLine(pow43, lineGain, lines, i + 1, y);
    }
    br.pos = local.pos;
    return i;
}

// Pairs with escapes: linbits and sign come from the peeked word while it lasts.
// Answers the line after the last pair.
int DecodeEscapedPairs(BitReader& br, const HuffLookup& lookup, int linbits, int i, int regionEnd,
                       const float* pow43, const float* lineGain, float* lines) {
    auto escaped = [&](int v, uint32_t& rest, int& left) {
        if (!v) return 0;
        const int need = (v == 15 ? linbits : 0) + 1;
        if (need > left) {
            rest = br.Peek32();
            left = 32;
        }
        if (v == 15 && linbits) {
            v += static_cast<int>(rest >> (32 - linbits));
            rest <<= linbits;
        }
        const bool negative = (rest & 0x80000000u) != 0;
        rest <<= 1;
        left -= need;
        br.pos += need;
        return negative ? -v : v;
    };
    for (; i < regionEnd; i += 2) {
        const uint32_t w = br.Peek32();
        const HuffEntry* e = LookUpPair(lookup, w);
        br.pos += e->length;
        uint32_t rest = w << e->length;
        int left = 32 - e->length;
        const int x = escaped(e->value >> 4, rest, left);
        const int y = escaped(e->value & 15, rest, left);
        PutLine(pow43, lineGain, lines, i, x);
        PutLine(pow43, lineGain, lines, i + 1, y);
    }
    return i;
}

// The big-values part, in its three regions; answers the line after it.
int DecodeBigValues(BitReader& br, const Granule& g, const MpegAudioHeaderInfo& h, const float* lineGain,
                    float* lines) {
    const Tables& tb = GetTables();
    const int16_t* longBands = kMpegLongBands[h.sampleRateIndex];
    const int16_t* shortBands = kMpegShortBands[h.sampleRateIndex];
    int bigEnd = g.bigValues * 2;
    if (bigEnd > 576) bigEnd = 576;
    int region1, region2;
    if (g.windowSwitching) {
        // Short blocks: three short bands. Mixed blocks of MPEG-2 end region 0 with
        // the long part (36 lines), as the reference decoder does; the others at
        // the eighth long band.
        if (g.blockType == 2 && !g.mixed) region1 = 3 * shortBands[3];
        else if (g.blockType == 2 && h.version == 1) region1 = 36;
        else region1 = longBands[8];
        region2 = 576;
    } else {
        int r1 = g.region0Count + 1, r2 = g.region0Count + g.region1Count + 2;
        region1 = longBands[r1 > 22 ? 22 : r1];
        region2 = longBands[r2 > 22 ? 22 : r2];
    }
    if (region1 > bigEnd) region1 = bigEnd;
    if (region2 > bigEnd) region2 = bigEnd;
    int i = 0;
    for (int region = 0; region < 3; ++region) {
        const int regionEnd = region == 0 ? region1 : region == 1 ? region2 : bigEnd;
        const int t = g.tableSelect[region];
        const MpegHuffmanTable& table = kMpegHuffmanTables[t];
        if (!table.codes) {
            for (; i < regionEnd; ++i) lines[i] = 0.0f;
            continue;
        }
        if (!table.linbits) i = DecodePairs(br, tb.huff[t], i, regionEnd, tb.pow43, lineGain, lines);
        else i = DecodeEscapedPairs(br, tb.huff[t], table.linbits, i, regionEnd, tb.pow43, lineGain, lines);
    }
    return i;
}

// The count1 part: quadruples of values -1..1 up to the granule's last bit; answers
// the line after it.
int DecodeCount1(BitReader& br, const HuffLookup& quad, int i, int end, const float* pow43, const float* lineGain,
                 float* lines) {
    while (i + 4 <= 576 && br.pos < end) {
        int sym = DecodeHuffman(quad, br);
        int q[4];
        for (int j = 0; j < 4; ++j) {
            q[j] = (sym >> (3 - j)) & 1;
            if (q[j] && br.Read(1)) q[j] = -1;
        }
        if (br.pos > end) break;  // a quadruple past the granule's bits is dropped
        PutLine(pow43, lineGain, lines, i, q[0]);
        PutLine(pow43, lineGain, lines, i + 1, q[1]);
        PutLine(pow43, lineGain, lines, i + 2, q[2]);
        PutLine(pow43, lineGain, lines, i + 3, q[3]);
        i += 4;
    }
    return i;
}

// The two channels' lines of a joint-stereo granule and how to recover left and right.
struct StereoLines {
    float* l;
    float* r;
    bool midSide;
    bool lsf;
    int scale;  // intensity scale of the lower rates

    void MidSide(int from, int to) const {
        if (!midSide) return;
        const float k = 0.70710678118654752f;
        for (int j = from; j < to; ++j) {
            float m = l[j], s = r[j];
            l[j] = (m + s) * k;
            r[j] = (m - s) * k;
        }
    }

    // MPEG-1 positions run 0..6 (7 is illegal); the lower rates know no illegal
    // position, as the established decoders read them.
    void Intensity(int from, int to, int pos) const {
        const Tables& tb = GetTables();
        float kl, kr;
        if (!lsf) {
            // 7 is the illegal position; the larger values a 4-bit scale factor can
            // carry have no ratio either and are taken alike.
            if (pos > 6) {
                MidSide(from, to);
                return;
            }
            kl = tb.isLeft[pos];
            kr = tb.isRight[pos];
        } else if (pos == 0) {
            kl = kr = 1.0f;
        } else if (pos & 1) {
            kl = tb.lsfIntensity[scale][(pos + 1) / 2 < 32 ? (pos + 1) / 2 : 31];
            kr = 1.0f;
        } else {
            kl = 1.0f;
            kr = tb.lsfIntensity[scale][pos / 2 < 32 ? pos / 2 : 31];
        }
        for (int j = from; j < to; ++j) {
            float v = l[j];
            l[j] = v * kl;
            r[j] = v * kr;
        }
    }
};

// Intensity stereo of a long block: bands above the right channel's last nonzero line.
void LongBlockIntensity(const StereoLines& s, const int16_t* longBands, int rightNonzero, const int* sflRight) {
    int last = -1;
    for (int j = rightNonzero - 1; j >= 0; --j)
        if (s.r[j] != 0.0f) { last = j; break; }
    for (int sfb = 0; sfb < 22; ++sfb) {
        int from = longBands[sfb], to = longBands[sfb + 1];
        if (from <= last) {
            s.MidSide(from, to);
        } else {
            int band = sfb < 21 ? sfb : 20;
            s.Intensity(from, to, sflRight[band]);
        }
    }
}

// Intensity stereo of a short (or mixed) block: per window, the short bands above the
// right channel's last nonzero band.
void ShortBlockIntensity(const StereoLines& s, const Granule& g1, const MpegAudioHeaderInfo& h, const int* sflRight,
                         const int (*sfsRight)[3]) {
    const int16_t* longBands = kMpegLongBands[h.sampleRateIndex];
    const int16_t* shortBands = kMpegShortBands[h.sampleRateIndex];
    const int mixedLongBands = MixedLongBands(h);
    const int longEnd = g1.mixed ? longBands[mixedLongBands] : 0;
    const int first = g1.mixed ? 3 : 0;
    int startSfb[3];
    bool anyShort = false;
    for (int w = 0; w < 3; ++w) {
        startSfb[w] = first;
        for (int sfb = 12; sfb >= first; --sfb) {
            int width = shortBands[sfb + 1] - shortBands[sfb];
            int from = shortBands[sfb] * 3 + w * width;
            bool found = false;
            for (int j = from; j < from + width; ++j)
                if (s.r[j] != 0.0f) { found = true; break; }
            if (found) { startSfb[w] = sfb + 1; anyShort = true; break; }
        }
    }
    if (g1.mixed) {
        int last = -1;
        if (!anyShort) {
            for (int j = longEnd - 1; j >= 0; --j)
                if (s.r[j] != 0.0f) { last = j; break; }
        } else {
            last = longEnd;
        }
        for (int sfb = 0; sfb < mixedLongBands; ++sfb) {
            int from = longBands[sfb], to = longBands[sfb + 1];
            if (from <= last) s.MidSide(from, to);
            else s.Intensity(from, to, sflRight[sfb]);
        }
    }
    for (int sfb = first; sfb < 13; ++sfb) {
        int width = shortBands[sfb + 1] - shortBands[sfb];
        for (int w = 0; w < 3; ++w) {
            int from = shortBands[sfb] * 3 + w * width;
            if (sfb < startSfb[w]) {
                s.MidSide(from, from + width);
            } else {
                int band = sfb < 12 ? sfb : 11;
                s.Intensity(from, from + width, sfsRight[band][w]);
            }
        }
    }
}

// Short windows: reorders each band so that each window's lines interleave; answers
// the new count of lines that may be nonzero.
int ReorderShortWindows(const Granule& g, const int16_t* shortBands, float* x, int nz) {
    float tmp[576];
    const int first = g.mixed ? 3 : 0;
    for (int sfb = first; sfb < 13; ++sfb) {
        int start = shortBands[sfb] * 3;
        int width = shortBands[sfb + 1] - shortBands[sfb];
        for (int w = 0; w < 3; ++w)
            for (int j = 0; j < width; ++j) tmp[start + 3 * j + w] = x[start + w * width + j];
    }
    int from = shortBands[first] * 3;
    std::memcpy(x + from, tmp + from, sizeof(float) * static_cast<size_t>(576 - from));
    return nz > from ? 576 : nz;
}

// Alias reduction between long subbands; answers the count of subbands that may be
// nonzero after it.
int ReduceAliases(const Granule& g, float* x, int nz) {
    const Tables& tb = GetTables();
    const bool shortBlock = IsShortBlock(g);
    int boundaries = shortBlock ? (g.mixed ? 1 : 0) : 31;
    int lastBoundary = 0;
    for (int sb = 1; sb <= boundaries && 18 * sb - 8 < nz; ++sb) {
        // Butterflies k = 0..7 between line 18 sb - 1 - k and line 18 sb + k, four at a
        // time: the lines below the boundary are read and written in reverse.
        float* hi = x + 18 * sb;
        for (int k = 0; k < 8; k += 4) {
            float* lo = hi - 4 - k;
            const __m128 a = _mm_shuffle_ps(_mm_loadu_ps(lo), _mm_loadu_ps(lo), _MM_SHUFFLE(0, 1, 2, 3));
            const __m128 b = _mm_loadu_ps(hi + k);
            const __m128 cs = _mm_load_ps(tb.aliasCs + k), ca = _mm_load_ps(tb.aliasCa + k);
            const __m128 newLo = _mm_sub_ps(_mm_mul_ps(a, cs), _mm_mul_ps(b, ca));
            _mm_storeu_ps(hi + k, _mm_add_ps(_mm_mul_ps(b, cs), _mm_mul_ps(a, ca)));
            _mm_storeu_ps(lo, _mm_shuffle_ps(newLo, newLo, _MM_SHUFFLE(0, 1, 2, 3)));
        }
        lastBoundary = sb;
    }
    if (lastBoundary && 18 * lastBoundary + 8 > nz) nz = 18 * lastBoundary + 8;
    int sbLimit = (nz + 17) / 18;
    return sbLimit > 32 ? 32 : sbLimit;
}

// IMDCT of one long-window subband (window `type`), overlap-added with prev.
inline void LongImdct(const Tables& tb, const float* in, int type, float* o, float* prev) {
    // Outputs 0..8 and 18..26; the others follow by symmetry. The sums stay in five
    // registers; each one adds its products in the order of k, as a plain loop would.
    __m128 p0 = _mm_setzero_ps(), p1 = p0, p2 = p0, p3 = p0, p4 = p0;
    for (int k = 0; k < 18; ++k) {
        const __m128 v = _mm_set1_ps(in[k]);
        const float* c = tb.imdctLong[k];
        p0 = _mm_add_ps(p0, _mm_mul_ps(v, _mm_load_ps(c)));
        p1 = _mm_add_ps(p1, _mm_mul_ps(v, _mm_load_ps(c + 4)));
        p2 = _mm_add_ps(p2, _mm_mul_ps(v, _mm_load_ps(c + 8)));
        p3 = _mm_add_ps(p3, _mm_mul_ps(v, _mm_load_ps(c + 12)));
        p4 = _mm_add_ps(p4, _mm_mul_ps(v, _mm_load_ps(c + 16)));
    }
    alignas(16) float part[20];
    _mm_store_ps(part, p0);
    _mm_store_ps(part + 4, p1);
    _mm_store_ps(part + 8, p2);
    _mm_store_ps(part + 12, p3);
    _mm_store_ps(part + 16, p4);
    // The 36 outputs are part[0..8], -part[8..0], part[9..17] and part[17..9]; each is
    // windowed as it is read from part, without building them first.
    // Times 0..7 and their mirrors four at a time, time 8 and its mirror 9 alone.
    const float* win = tb.window[type];
    const __m128 sign = _mm_set1_ps(-0.0f);
    auto reversed = [](__m128 x) { return _mm_shuffle_ps(x, x, _MM_SHUFFLE(0, 1, 2, 3)); };
    for (int t = 0; t < 8; t += 4) {
        const __m128 low = _mm_load_ps(part + t), high = _mm_loadu_ps(part + 9 + t);
        _mm_storeu_ps(o + t, _mm_add_ps(_mm_mul_ps(low, _mm_loadu_ps(win + t)), _mm_loadu_ps(prev + t)));
        // Mirrors: 17 - t down to 14 - t, read and written as 14 - t up to 17 - t.
        const __m128 mirroredWin = reversed(_mm_loadu_ps(win + 14 - t));
        const __m128 mirrored = _mm_add_ps(_mm_mul_ps(_mm_xor_ps(low, sign), mirroredWin), reversed(_mm_loadu_ps(prev + 14 - t)));
        _mm_storeu_ps(o + 14 - t, reversed(mirrored));
        _mm_storeu_ps(prev + t, _mm_mul_ps(high, _mm_loadu_ps(win + 18 + t)));
        _mm_storeu_ps(prev + 14 - t, reversed(_mm_mul_ps(high, reversed(_mm_loadu_ps(win + 32 - t)))));
    }
    o[8] = part[8] * win[8] + prev[8];
    o[9] = -part[8] * win[9] + prev[9];
    prev[8] = part[17] * win[26];
    prev[9] = part[17] * win[27];
}

// IMDCT of one subband's three short windows, overlap-added with prev.
inline void ShortImdct(const Tables& tb, const float* in, float* o, float* prev) {
    float z[36] = {};
    const float* win = tb.window[2];
    for (int w = 0; w < 3; ++w) {
        for (int t = 0; t < 12; ++t) {
            float s = 0.0f;
            for (int k = 0; k < 6; ++k) s += in[3 * k + w] * tb.imdctShort[t][k];
            z[6 + 6 * w + t] += s * win[t];
        }
    }
    for (int t = 0; t < 18; ++t) {
        o[t] = z[t] + prev[t];
        prev[t] = z[18 + t];
    }
}

void InterleaveChannels(const int16_t (*planar)[576], int16_t* out) {
    for (int k = 0; k < 576; k += 8) {
        __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(planar[0] + k));
        __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(planar[1] + k));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * k), _mm_unpacklo_epi16(l, r));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * k + 8), _mm_unpackhi_epi16(l, r));
    }
}

}  // namespace

// A granule: each channel's lines, joint stereo, then per channel the IMDCT and the
// synthesis into 576 samples.
void MpegLayer3Decoder::DecodeGranule(const MpegAudioHeaderInfo& h, SideInfo& si, int gr, const uint8_t* mainData,
                                      int mainBytes, int* bitPos, int16_t* out) {
    const int channels = h.channels;
    for (int ch = 0; ch < channels; ++ch) DecodeLines(h, si, gr, ch, mainData, mainBytes, bitPos);
    if (channels == 2 && (IsMidSideStereo(h) || IsIntensityStereo(h))) ApplyJointStereo(h, si.gr[gr][1]);
    for (int ch = 0; ch < channels; ++ch) {
        TransformLines(h, si.gr[gr][ch], ch);
        Synthesize(ch, channels == 1 ? out : planar[ch]);
    }
    if (channels == 2) InterleaveChannels(planar, out);
}

void MpegLayer3Decoder::DecodeLines(const MpegAudioHeaderInfo& h, SideInfo& si, int gr, int ch,
                                    const uint8_t* mainData, int mainBytes, int* bitPos) {
    const Tables& tb = GetTables();
    Granule& g = si.gr[gr][ch];
    BitReader br{mainData, mainBytes, *bitPos};
    const int end = *bitPos + g.part23Length;
    int* sfl = scalefacLong[ch];
    int (*sfs)[3] = scalefacShort[ch];
    if (h.version == 0) ReadMpeg1ScaleFactors(br, g, si.scfsi[ch], gr, sfl, sfs);
    else ReadLsfScaleFactors(br, g, IsIntensityStereo(h) && ch == 1, sfl, sfs);

    // Huffman decoding of the frequency lines, requantised as they come.
    float lineGain[576];
    FillLineGains(g, h, sfl, sfs, lineGain);
    float* lines = xr[ch];
    int i = DecodeBigValues(br, g, h, lineGain, lines);
    i = DecodeCount1(br, tb.huff[g.count1Table ? 33 : 32], i, end, tb.pow43, lineGain, lines);
    for (int l = i; l < 576; ++l) lines[l] = 0.0f;
    while (i > 0 && lines[i - 1] == 0.0f) --i;
    nonzero[ch] = i;
    *bitPos = end;
}

// Stereo processing, in the decoded (not yet reordered) line order.
void MpegLayer3Decoder::ApplyJointStereo(const MpegAudioHeaderInfo& h, const Granule& g1) {
    const bool intensity = IsIntensityStereo(h);
    const StereoLines s{xr[0], xr[1], IsMidSideStereo(h), h.version != 0, g1.scalefacCompress & 1};
    if (!intensity) s.MidSide(0, 576);
    else if (!IsShortBlock(g1)) LongBlockIntensity(s, kMpegLongBands[h.sampleRateIndex], nonzero[1], scalefacLong[1]);
    else ShortBlockIntensity(s, g1, h, scalefacLong[1], scalefacShort[1]);
    int maxNonzero = nonzero[0] > nonzero[1] ? nonzero[0] : nonzero[1];
    if (intensity) maxNonzero = 576;
    nonzero[0] = nonzero[1] = maxNonzero;
}

// One channel's lines to subband samples: reordering, alias reduction, IMDCT with
// overlap-add, and the frequency inversion of odd subbands.
void MpegLayer3Decoder::TransformLines(const MpegAudioHeaderInfo& h, const Granule& g, int ch) {
    const Tables& tb = GetTables();
    float* x = xr[ch];
    int nz = nonzero[ch];
    if (IsShortBlock(g)) nz = ReorderShortWindows(g, kMpegShortBands[h.sampleRateIndex], x, nz);
    const int sbLimit = ReduceAliases(g, x, nz);
    for (int sb = 0; sb < 32; ++sb) {
        float* o = subbandOut[sb];
        float* prev = overlap[ch][sb];
        if (sb >= sbLimit) {
            for (int t = 0; t < 18; ++t) {
                o[t] = prev[t];
                prev[t] = 0.0f;
            }
            continue;
        }
        const int type = (g.windowSwitching && !(g.mixed && sb < 2)) ? g.blockType : 0;
        if (type != 2) LongImdct(tb, x + 18 * sb, type, o, prev);
        else ShortImdct(tb, x + 18 * sb, o, prev);
    }
    for (int sb = 1; sb < 32; sb += 2)
        for (int t = 1; t < 18; t += 2) subbandOut[sb][t] = -subbandOut[sb][t];
}

// Out of line: inlined into the frame's loop, the 32-bit register allocation of the
// IMDCT and the Huffman loops suffers (measured: about 1.5% more instructions).
__attribute__((noinline)) void MpegLayer3Decoder::Synthesize(int ch, int16_t* out) {
    const Tables& tb = GetTables();
    const DctFactors& dct = GetDctFactors();
    // Locals, not members: the stores of the output may alias them, and reloading the
    // ring's position and rows in the windowing loop cost a tenth of the decoder's time.
    int pos = synthPos[ch];
    float (*ring)[64] = synthBuffer[ch];
    // The matrixing is a 32-point DCT of each time's subband samples, four times at once.
    alignas(16) float dcts[4][36];
    for (int t = 0; t < 18; ++t) {
        const int lane = t & 3;
        if (lane == 0) {
            __m128 samples[32], result[32];
            for (int k = 0; k < 32; ++k) samples[k] = _mm_load_ps(subbandOut[k] + t);
            FastDct4<32>(samples, result, dct);
            for (int m = 0; m < 32; m += 4) {
                __m128 r0 = result[m], r1 = result[m + 1], r2 = result[m + 2], r3 = result[m + 3];
                _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
                _mm_store_ps(dcts[0] + m, r0);
                _mm_store_ps(dcts[1] + m, r1);
                _mm_store_ps(dcts[2] + m, r2);
                _mm_store_ps(dcts[3] + m, r3);
            }
        }
        float* xdct = dcts[lane];
        xdct[32] = 0.0f;
        pos = (pos + 15) & 15;
        // The ring's row: xdct[16..32], then xdct[31..0] and xdct[1..15] negated.
        float* v = ring[pos];
        const __m128 sign = _mm_set1_ps(-0.0f);
        for (int i = 0; i < 16; i += 4) _mm_store_ps(v + i, _mm_load_ps(xdct + 16 + i));
        v[16] = 0.0f;
        for (int i = 0; i < 32; i += 4) {
            const __m128 x = _mm_load_ps(xdct + 28 - i);
            _mm_storeu_ps(v + 17 + i, _mm_xor_ps(_mm_shuffle_ps(x, x, _MM_SHUFFLE(0, 1, 2, 3)), sign));
        }
        // xdct[1..15] in four stores, the last overlapping the third.
        for (int i : {0, 4, 8, 11}) _mm_storeu_ps(v + 49 + i, _mm_xor_ps(_mm_loadu_ps(xdct + 1 + i), sign));
        const float* evenRows[8];
        const float* oddRows[8];
        for (int i = 0; i < 8; ++i) {
            evenRows[i] = ring[(pos + 2 * i) & 15];
            oddRows[i] = ring[(pos + 2 * i + 1) & 15] + 32;
        }
        // Windowing four outputs at a time; the window carries the 32768 of 16-bit
        // output, so rounding and saturation finish the sample. Rows and window are
        // aligned: the products take their operands straight from memory.
        int16_t* o = out + t * 32;
        const __m128 top = _mm_set1_ps(32767.0f), bottom = _mm_set1_ps(-32768.0f);
        for (int j = 0; j < 32; j += 8) {
            __m128 acc0 = _mm_setzero_ps(), acc1 = _mm_setzero_ps();
            for (int i = 0; i < 8; ++i) {
                const float* even = evenRows[i] + j;
                const float* odd = oddRows[i] + j;
                const float* d0 = tb.synthWindow + 64 * i + j;
                const float* d1 = d0 + 32;
                acc0 = _mm_add_ps(acc0, _mm_add_ps(_mm_mul_ps(_mm_load_ps(even), _mm_load_ps(d0)),
                                                   _mm_mul_ps(_mm_load_ps(odd), _mm_load_ps(d1))));
                acc1 = _mm_add_ps(acc1, _mm_add_ps(_mm_mul_ps(_mm_load_ps(even + 4), _mm_load_ps(d0 + 4)),
                                                   _mm_mul_ps(_mm_load_ps(odd + 4), _mm_load_ps(d1 + 4))));
            }
            acc0 = _mm_max_ps(_mm_min_ps(acc0, top), bottom);
            acc1 = _mm_max_ps(_mm_min_ps(acc1, top), bottom);
            alignas(16) int16_t pcm[8];
            _mm_store_si128(reinterpret_cast<__m128i*>(pcm), _mm_packs_epi32(_mm_cvtps_epi32(acc0), _mm_cvtps_epi32(acc1)));
            std::memcpy(o + j, pcm, sizeof pcm);
        }
    }
    synthPos[ch] = pos;
}

/*
 * Turns numbers into text and back, and counts and compares text by the character rules of a file
 * version. Parsing skips blanks, takes one sign, then accumulates digits; formatting writes into a
 * stack buffer that is then copied to a new text or widened. Both directions scale through one
 * lazily built table of powers of ten. The text half first picks a character rule from the file
 * version and the code page, then steps through the text by that rule. Its lead-byte tables are
 * shared by the threads under a lock, with a per-thread pointer to the table last used; the random
 * generator keeps its state with the caller.
 */
#include "foundation/NumberText.h"

#include <cmath>
#include <cstring>
#include <mutex>

#include "foundation/Encodings.h"
#include "foundation/FileVersion.h"
#include "foundation/TextHelpers.h"
#include "system/Clock.h"
#include "system/CodePage.h"

namespace {

// A double ends near 1.8e308, so the entries from 309 up hold infinity, as the squaring itself
// would give.
constexpr int kPowerTableSize = 400;
constexpr double kTwoTo32 = 4294967296.0;
// Turns a binary exponent into an estimate of the decimal one.
constexpr double kLog10Of2 = 0.301029995663981;
// Beyond this the power 10^-d of a tiny number would overflow: scale in two steps.
constexpr int kSingleScaleLimit = 300;
// Sizes the digit array and the stack buffers below; FormatNumber clamps to it, so raising it
// means checking those buffers.
constexpr int kMaxPrecision = 21;
constexpr int kLargestFinitePower = 308;

uint64_t DoubleBits(double x) {
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

// Multiplies in the squares whose bits are set in n: 13 is binary 1101, so the result is 10^1 *
// 10^4 * 10^8. The last squaring may overflow to infinity, but the loop ends before that value is
// used.
double PowerOfTenBySquaring(unsigned n) {
    double power = 1.0;
    double base = 10.0;
    while (n) {
        if (n & 1) power *= base;
        base *= base;
        n >>= 1;
    }
    return power;
}

// The same squaring, done once: identical values, looked up.
struct PowerTable {
    double values[kPowerTableSize];
    PowerTable() {
        for (int i = 0; i < kPowerTableSize; ++i) values[i] = PowerOfTenBySquaring(static_cast<unsigned>(i));
    }
};

// Built on first use, so code that runs during static initialization can already scale numbers.
const PowerTable& Powers() {
    static const PowerTable table;
    return table;
}

double PowerOfTen(unsigned n) {
    return n < kPowerTableSize ? Powers().values[n] : PowerOfTenBySquaring(n);
}

bool IsDigit(uint32_t c) { return c >= '0' && c <= '9'; }

bool IsSpace(uint32_t c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

// Gives 10 to 35 for letters of either case and -1 for anything else. The terminator is among the
// rest, which is what ends the digit loop in ParseIntegerImpl.
int DigitValue(uint32_t c) {
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'z') return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'Z') return static_cast<int>(c - 'A' + 10);
    return -1;
}

// Shared by the 8-bit and UTF-16 parsers so that both accept the same texts. On failure *out is
// left as it was.
template <typename Unit>
bool ParseIntegerImpl(const Unit* text, int32_t* out, int radix, bool strict) {
    if (radix < 2 || radix > 36 || !text) return false;
    while (IsSpace(static_cast<uint32_t>(*text))) ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') {
        negative = *text == '-';
        ++text;
    }
    // A blank text or a lone sign is no number. Past this point, reaching the terminator means
    // that at least one digit was read.
    if (!*text) return false;
    // 32-bit wrapping, without signed overflow.
    uint32_t value = 0;
    int digits = 0;
    for (;; ++text) {
        int v = DigitValue(static_cast<uint32_t>(*text));
        if (v < 0 || v >= radix) break;
        // Too many digits wrap modulo 2^32 instead of failing: "4294967295" in radix 10 yields -1.
        value = value * static_cast<uint32_t>(radix) + static_cast<uint32_t>(v);
        ++digits;
    }
    // Something follows the digits. Strict parsing rejects it, trailing blanks included; otherwise
    // "12abc" reads as 12, while "abc" in radix 10 fails for having no digit.
    if (*text) {
        if (strict || !digits) return false;
    }
    *out = static_cast<int32_t>(negative ? 0u - value : value);
    return true;
}

// Digits of the magnitude, most significant first; returns the count.
template <typename Unit>
size_t WriteIntDigits(int32_t value, int radix, Unit* out) {
    // Radix 2 is the longest case, with 32 digits.
    char digits[40];
    size_t n = 0;
    // Negating in unsigned arithmetic gives 2147483648 for the lowest int32_t, where a signed
    // negation would overflow.
    uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    // Digits come out lowest first and are reversed below. Testing at the end lets zero still
    // produce one digit.
    do {
        digits[n++] = "0123456789abcdefghijklmnopqrstuvwxyz"[magnitude % static_cast<uint32_t>(radix)];
        magnitude /= static_cast<uint32_t>(radix);
    } while (magnitude);
    size_t length = 0;
    if (value < 0) out[length++] = '-';
    while (n) out[length++] = static_cast<Unit>(digits[--n]);
    out[length] = 0;
    return length;
}

// Returns x / 10^d, which puts the leading digit of x in the units place when d is its decimal
// exponent. For d = -320 it multiplies by 10^300 and then by 10^20, since 10^320 alone is
// infinite.
double ScaleForDigits(double x, int d) {
    if (-d > kSingleScaleLimit) return ScaleByPowerOfTen(-d - kSingleScaleLimit, ScaleByPowerOfTen(kSingleScaleLimit, x));
    return ScaleByPowerOfTen(-d, x);
}

}  // namespace

double MakeNaN() {
    float f;
    uint32_t bits = 0x7FC00000;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

double MakeInfinity() {
    float f;
    uint32_t bits = 0x7F800000;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// An exponent of all ones means NaN or infinity; a nonzero fraction singles out NaN.
bool IsNaNDouble(double x) {
    uint64_t bits = DoubleBits(x);
    return (bits & 0x7FF0000000000000ull) == 0x7FF0000000000000ull && (bits & 0x000FFFFFFFFFFFFFull);
}

// Gives 1 or -1 for the infinities and 0 for anything else, NaN included.
int GetInfinitySign(double x) {
    uint64_t bits = DoubleBits(x);
    if (bits == 0x7FF0000000000000ull) return 1;
    if (bits == 0xFFF0000000000000ull) return -1;
    return 0;
}

bool NumbersEqual(double a, double b) {
    if (GetInfinitySign(a) != GetInfinitySign(b) || IsNaNDouble(a) || IsNaNDouble(b)) return false;
    return a == b;
}

// The result takes the sign of a: -7 modulo 3 is -1.
double NumberModulo(double a, double b) {
    if (b == 0) return MakeNaN();
    return std::fmod(a, b);
}

// Works on the magnitude and puts the sign back, so -2.7 gives -2 and -0.3 gives negative zero.
double TruncateToInteger(double x) { return std::copysign(std::floor(std::fabs(x)), x); }

// Halves go toward positive infinity: 2.5 gives 3 but -2.5 gives -2. RoundHalfAwayFromZero gives
// -3 for the latter.
double RoundHalfUp(double x) { return std::floor(x + 0.5); }

int64_t RoundHalfAwayFromZero(double x) {
    double r = std::trunc(x < 0 ? x - 0.5 : x + 0.5);
    // Out of range (and NaN) answers what the processor's conversion gives.
    if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0)) return INT64_MIN;
    return static_cast<int64_t>(r);
}

// A negative n divides by the positive power, because 10^-n has no exact double while small
// positive powers do. The unsigned negation also covers the lowest int.
double ScaleByPowerOfTen(int n, double x) {
    if (n >= 0) return x * PowerOfTen(static_cast<unsigned>(n));
    return x / PowerOfTen(0u - static_cast<unsigned>(n));
}

// Truncates, then wraps modulo 2^32 into the signed range: 4294967298 gives 2 and 2147483648 gives
// -2147483648. NaN and the infinities give 0.
int32_t DoubleToInt32(double x) {
    if (IsNaNDouble(x) || GetInfinitySign(x)) return 0;
    double m = std::copysign(std::floor(std::fabs(x)), x);
    if (std::floor(std::fabs(x)) > 4294967295.0) m = NumberModulo(m, kTwoTo32);
    // The remainder keeps the sign of its input, so a negative one is moved up by 2^32: -1 becomes
    // 4294967295, which reads back as -1. The casts below need a value from 0 to 2^32 - 1.
    if (m < 0) m += kTwoTo32;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(m)));
}

// The smallest power of two not below n, but at least 2: 8 stays 8 and 9 gives 16.
uint32_t NextPowerOfTwo(uint32_t n) {
    if (n <= 2) return 2;
    // No 32-bit power is large enough here. Without this exit p would shift out to 0 and the loop
    // would never end.
    if (n > 0x80000000u) return 0;
    uint32_t p = 4;
    while (p < n) p <<= 1;
    return p;
}

int32_t HashInt32(int32_t x) {
    // Shifts right are arithmetic on int32_t; products wrap in uint32_t.
    uint32_t ux = static_cast<uint32_t>(x);
    uint32_t y = ((ux << 13) ^ ux) - static_cast<uint32_t>(x >> 21);
    uint32_t t = ((y * y * 15731u + 789221u) * y - 771171059u) & 0x7FFFFFFFu;
    uint32_t z = t + y;
    return static_cast<int32_t>(((z << 13) ^ z) - static_cast<uint32_t>(static_cast<int32_t>(z) >> 21));
}

// A shift register that moves one bit right per call and folds in the mask when the bit shifted
// out was 1. Seed 0 means not yet seeded; a caller that sets its own seed must set the mask too,
// as the block below is then skipped.
int32_t RandomNext(RandomState* state) {
    if (!state->seed) {
        state->seed = PlayerClock::Current().Milliseconds() & 0x7FFFFFFF;
        // A zero seed would keep the register at zero.
        if (!state->seed) state->seed = 1;
        // Bit 30 of the mask keeps a register seeded here from reaching zero: the shifted seed has
        // no bit 30 to cancel it.
        state->mask = 0x48000000;
        state->maximum = 0x7FFFFFFF;
    }
    if (state->seed & 1) {
        state->seed = (state->seed >> 1) ^ state->mask;
    } else {
        state->seed >>= 1;
    }
    // The register's steps are hashed before use, and the sign bit is cleared so that the result
    // is never negative.
    return HashInt32(static_cast<int32_t>(state->seed * 71u)) & 0x7FFFFFFF;
}

// Gives 0 to n - 1. For n of 0 or less it returns 0 without advancing the state.
int32_t RandomBelow(int32_t n, RandomState* state) {
    if (n <= 0) return 0;
    return RandomNext(state) % n;
}

const char* SkipSpaces(const char* text) {
    while (IsSpace(static_cast<uint8_t>(*text))) ++text;
    return text;
}

const char16_t* SkipSpacesWide(const char16_t* units) {
    while (IsSpace(*units)) ++units;
    return units;
}

// Takes one sign at most: "+-5" leaves "-5", which the number parsers then reject for want of a
// digit.
const char* ParseSign(const char* text, bool* outNegative) {
    *outNegative = false;
    if (*text == '+' || *text == '-') {
        *outNegative = *text == '-';
        ++text;
    }
    return text;
}

int DigitValueWide(char16_t unit) { return DigitValue(unit); }

bool ParseInteger(const char* text, int32_t* out, int radix, bool strict) {
    return ParseIntegerImpl(text, out, radix, strict);
}

bool ParseIntegerWide(const char16_t* units, int32_t* out, int radix, bool strict) {
    return ParseIntegerImpl(units, out, radix, strict);
}

char* IntToNewText(int32_t value, int radix) {
    if (radix < 2 || radix > 36) return nullptr;
    char buffer[40];
    size_t length = WriteIntDigits(value, radix, buffer);
    return DuplicateTextN(buffer, length);
}

bool IntToWideText(int32_t value, char16_t* out, int radix) {
    if (radix < 2 || radix > 36) return false;
    WriteIntDigits(value, radix, out);
    return true;
}

// A leading number decides first, even with text after it: "2abc" is true and "0" is false. The
// words are tried just when no number could be read.
bool ParseBooleanText(const char* text) {
    if (!text) return false;
    double value;
    if (ParseDouble(text, &value, false)) return value != 0;
    return TextEqualsNoCase(text, "true") || TextEqualsNoCase(text, "yes");
}

void WidenAscii(const char* text, char16_t* outUnits) {
    size_t i = 0;
    do {
        // The cast keeps bytes above 127 from being sign-extended. The terminator is copied as
        // well, so the output needs one unit more than the text has bytes.
        outUnits[i] = static_cast<uint8_t>(text[i]);
    } while (text[i++]);
}

// Reads in two passes: the first counts digits and finds the decimal exponent of the leading one,
// the second adds digit * 10^e. In "12.5e1" the leading digit has exponent 1, raised to 2 by the
// suffix, so the sum is 100 + 20 + 5 = 125.
bool ParseDouble(const char* text, double* out, bool strict) {
    if (!text) return false;
    const char* p = SkipSpaces(text);
    bool negative;
    p = ParseSign(p, &negative);
    const char* digitsStart = p;
    // Starting at -1 gives the first digit of ".5" the weight 10^-1.
    int64_t e = -1;
    int64_t digitCount = 0;
    while (IsDigit(static_cast<uint8_t>(*p))) {
        ++e;
        ++digitCount;
        ++p;
    }
    if (*p == '.') {
        ++p;
        while (IsDigit(static_cast<uint8_t>(*p))) {
            ++digitCount;
            ++p;
        }
    }
    if (*p == 'e' || *p == 'E') {
        ++p;
        bool expNegative;
        p = ParseSign(p, &expNegative);
        // Saturates far beyond where every power of ten is 0 or infinite.
        int64_t exponent = 0;
        while (IsDigit(static_cast<uint8_t>(*p))) {
            if (exponent < 1000000000) exponent = exponent * 10 + (*p - '0');
            ++p;
        }
        e += expNegative ? -exponent : exponent;
    }
    if (!digitCount || (strict && *p)) return false;
    double value = 0;
    // The digit count ends this loop, not the terminator, so it stops before any exponent suffix.
    for (const char* q = digitsStart; digitCount; ++q) {
        if (*q == '.') continue;
        int digit = *q - '0';
        // A zero digit adds nothing (0 times an infinite power is not a number).
        if (digit) {
            // Clamped so that the conversion to int is in range; powers this far out are already 0
            // or infinite for a digit.
            int n = e > 100000 ? 100000 : e < -100000 ? -100000 : static_cast<int>(e);
            // 10^-n is infinite below -308: divide in two steps so subnormals still read.
            value += n < -kLargestFinitePower ? ScaleByPowerOfTen(n + kSingleScaleLimit, ScaleByPowerOfTen(-kSingleScaleLimit, digit))
                                              : ScaleByPowerOfTen(n, digit);
        }
        --e;
        --digitCount;
    }
    *out = negative ? -value : value;
    return true;
}

// Finds d, the decimal exponent of the leading digit, scales x to one digit before the point, and
// peels off the digits. For 1234.5, d is 3 and the digits 1 2 3 4 5 print as "1234.5". Exponents
// from -5 up to precision - 1 print plainly, others in the "e" form.
size_t FormatNumber(double x, int precision, char* out) {
    if (precision < 1) precision = 1;
    if (precision > kMaxPrecision) precision = kMaxPrecision;
    if (IsNaNDouble(x)) {
        std::memcpy(out, "NaN", 4);
        return 3;
    }
    if (int sign = GetInfinitySign(x)) {
        const char* text = sign > 0 ? "Infinity" : "-Infinity";
        size_t n = std::strlen(text);
        std::memcpy(out, text, n + 1);
        return n;
    }
    // Integers in this range print in full whatever the precision. Zero must leave here, since it
    // has no leading digit for the scaling below to find; negative zero prints as "0". The range
    // is tested before the cast, which is undefined outside it.
    if (x > -2147483648.0 && x <= 2147483647.0 && x == static_cast<double>(static_cast<int32_t>(x))) {
        return WriteIntDigits(static_cast<int32_t>(x), 10, out);
    }
    char* p = out;
    if (x < 0) {
        *p++ = '-';
        x = -x;
    }
    int binaryExponent;
    // The fraction from frexp lies in [0.5, 1), so the power of two at or below x is one less than
    // this exponent.
    std::frexp(x, &binaryExponent);
    int d = static_cast<int>(RoundHalfAwayFromZero((binaryExponent - 1) * kLog10Of2));
    double t = ScaleForDigits(x, d);
    // The estimate is off by one at most; a few rounds settle it.
    for (int round = 0; round < 4; ++round) {
        double whole = std::trunc(t);
        if (whole == 0) {
            --d;
        } else if (whole >= 10) {
            ++d;
        } else {
            break;
        }
        // Scales again from x rather than correcting t, so rounding errors do not pile up.
        t = ScaleForDigits(x, d);
    }
    // Decided before rounding, so a carry that raises d does not change the notation.
    const bool plain = d >= -5 && d < precision;
    int digits[kMaxPrecision + 1];
    // Takes one digit more than asked for, to round on. The clamps keep each entry a single digit.
    for (int i = 0; i <= precision; ++i) {
        int digit = static_cast<int>(t);
        if (digit < 0) digit = 0;
        if (digit > 9) digit = 9;
        digits[i] = digit;
        t = (t - digit) * 10;
    }
    if (digits[precision] >= 5) {
        // A 9 that is rounded up becomes 0 and passes the carry to its left.
        int i = precision - 1;
        while (i >= 0 && digits[i] == 9) digits[i--] = 0;
        if (i >= 0) {
            ++digits[i];
        } else {
            // Carried out of the leading digit.
            digits[0] = 1;
            ++d;
        }
    }
    int significant = precision;
    while (significant > 1 && digits[significant - 1] == 0) --significant;
    if (plain) {
        if (d < 0) {
            *p++ = '0';
            *p++ = '.';
            // For d = -3 two zeros come before the digits, as in 0.00123.
            for (int i = 0; i < -d - 1; ++i) *p++ = '0';
            for (int i = 0; i < significant; ++i) *p++ = static_cast<char>('0' + digits[i]);
        } else {
            // A carry can make d equal to precision: 999999.7 at precision 6 becomes a leading 1
            // with d = 6. The seventh place is then past the rounded digits and must be written as
            // 0, giving "1000000".
            for (int i = 0; i <= d; ++i) *p++ = static_cast<char>('0' + (i < precision ? digits[i] : 0));
            if (significant > d + 1) {
                *p++ = '.';
                for (int i = d + 1; i < significant; ++i) *p++ = static_cast<char>('0' + digits[i]);
            }
        }
    } else {
        *p++ = static_cast<char>('0' + digits[0]);
        if (significant > 1) {
            *p++ = '.';
            for (int i = 1; i < significant; ++i) *p++ = static_cast<char>('0' + digits[i]);
        }
        *p++ = 'e';
        // A negative exponent gets its sign from WriteIntDigits; the plus has to be added here.
        if (d > 0) *p++ = '+';
        p += WriteIntDigits(d, 10, p);
    }
    *p = 0;
    return static_cast<size_t>(p - out);
}

// Fifteen digits hide the usual binary residue: 0.1 + 0.2 prints as "0.3".
char* NumberToText(double x) {
    char buffer[kMaxPrecision + 12];
    size_t length = FormatNumber(x, 15, buffer);
    return DuplicateTextN(buffer, length);
}

// The unnamed argument is ignored. The copy runs through the terminator, which the returned length
// leaves out.
size_t NumberToTextWide(double x, char16_t* out, int, int precision) {
    char buffer[kMaxPrecision + 12];
    size_t length = FormatNumber(x, precision, buffer);
    for (size_t i = 0; i <= length; ++i) out[i] = static_cast<uint8_t>(buffer[i]);
    return length;
}

namespace {

struct LeadByteTable {
    uint32_t codePage = 0;
    bool multiByte = false;
    bool lead[256] = {};
};

constexpr int kLeadTableSlots = 8;
std::mutex gLeadLock;
LeadByteTable gLeadTables[kLeadTableSlots];
int gLeadTableCount = 0;
// Lets repeated calls on one thread skip the lock while the code page stays the same.
thread_local const LeadByteTable* tCurrentLeadTable = nullptr;

// The lead-byte table of the system code page, built once per code page.
const LeadByteTable& CurrentLeadTable() {
    // Asked on each call, so a changed code page is noticed and the thread's pointer moves to
    // another table.
    uint32_t codePage = SystemAnsiCodePage();
    const LeadByteTable* t = tCurrentLeadTable;
    if (t && t->codePage == codePage) return *t;
    std::lock_guard<std::mutex> guard(gLeadLock);
    for (int i = 0; i < gLeadTableCount; ++i) {
        if (gLeadTables[i].codePage == codePage) return *(tCurrentLeadTable = &gLeadTables[i]);
    }
    int slot = gLeadTableCount < kLeadTableSlots ? gLeadTableCount++ : kLeadTableSlots - 1;
    LeadByteTable& table = gLeadTables[slot];
    table = LeadByteTable();
    table.codePage = codePage;
    table.multiByte = CodePageIsMultiByte(codePage);
    if (table.multiByte) {
        for (int b = 0; b < 256; ++b) table.lead[b] = CodePageIsLeadByte(codePage, static_cast<uint8_t>(b));
    }
    return *(tCurrentLeadTable = &table);
}

enum class CharRule { Bytes, LeadBytes, Utf8 };

// Unicode file versions ignore doubleByte. For the others, pairs count as one character just when
// the caller asks for it and the code page has them.
CharRule RuleFor(int fileVersion, bool doubleByte) {
    if (HasUnicodeText(fileVersion)) return CharRule::Utf8;
    return doubleByte && SystemCodePageIsMultiByte() ? CharRule::LeadBytes : CharRule::Bytes;
}

// Length of the character at p (1 or more), never stepping over the terminator.
size_t CharSize(const uint8_t* p, CharRule rule) {
    switch (rule) {
        case CharRule::Bytes: return 1;
        case CharRule::LeadBytes: return (IsLeadByte(p[0]) && p[1]) ? 2 : 1;
        case CharRule::Utf8: {
            size_t n = static_cast<size_t>(Utf8SequenceLength(p[0]));
            // A sequence cut short by the terminator counts as the bytes present: if 3 are
            // announced and the third is zero, the size is 2.
            for (size_t i = 1; i < n; ++i) {
                if (!p[i]) return i;
            }
            return n;
        }
    }
    return 1;
}

// A count past the end stops at the terminator, and a count of 0 or less returns text itself.
const char* Advance(const char* text, int32_t count, CharRule rule) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
    while (count-- > 0 && *p) p += CharSize(p, rule);
    return reinterpret_cast<const char*>(p);
}

}  // namespace

bool SystemCodePageIsMultiByte() { return CurrentLeadTable().multiByte; }

bool IsLeadByte(uint8_t byte) { return CurrentLeadTable().lead[byte]; }

int32_t TextLengthInChars(const char* text, int fileVersion, bool doubleByte) {
    if (!text) return 0;
    CharRule rule = RuleFor(fileVersion, doubleByte);
    if (rule == CharRule::Bytes) return static_cast<int32_t>(std::strlen(text));
    int32_t count = 0;
    for (const uint8_t* p = reinterpret_cast<const uint8_t*>(text); *p; p += CharSize(p, rule)) ++count;
    return count;
}

const char* AdvanceChars(const char* text, int32_t count, int fileVersion) {
    if (!text) return nullptr;
    return Advance(text, count, RuleFor(fileVersion, true));
}

// Null compares as an empty text. Rely on the sign of the result alone, since its size differs
// between the branches.
int CompareScriptText(const char* a, const char* b, int fileVersion) {
    if (!a) a = "";
    if (!b) b = "";
    if (HasUnicodeText(fileVersion)) {
        char16_t* wa = NewUtf16FromUtf8(a);
        char16_t* wb = NewUtf16FromUtf8(b);
        int result;
        if (wa && wb) {
            result = WideCompare(wa, wb);
        } else {
            // Out of memory: fall back to the bytes, which order UTF-8 alike.
            result = std::strcmp(a, b);
        }
        FreeText(wa);
        FreeText(wb);
        return result;
    }
    const uint8_t* pa = reinterpret_cast<const uint8_t*>(a);
    const uint8_t* pb = reinterpret_cast<const uint8_t*>(b);
    if (SystemCodePageIsMultiByte()) {
        for (;;) {
            size_t na = CharSize(pa, CharRule::LeadBytes);
            size_t nb = CharSize(pb, CharRule::LeadBytes);
            // A pair compares as one number with the lead byte on top: 0x82 0xA0 is 0x82A0, above
            // any single byte.
            int ca = na == 2 ? (pa[0] << 8) | pa[1] : pa[0];
            int cb = nb == 2 ? (pb[0] << 8) | pb[1] : pb[0];
            if (ca != cb) return ca - cb;
            // Equal and zero means that both texts ended together. A shorter text has already
            // differed above, its terminator against a character.
            if (!ca) return 0;
            pa += na;
            pb += nb;
        }
    }
    int r = std::strcmp(a, b);
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

// Start and count are in characters and are clamped to the text; a negative count means up to the
// end. With 5 characters, start 3 and count 10 copy the last 2. Length and both steps use the same
// rule, so the cut falls between characters.
char* SubstringByChars(const char* text, int32_t start, int32_t count, int fileVersion, bool doubleByte) {
    if (!text) return nullptr;
    CharRule rule = RuleFor(fileVersion, doubleByte);
    int32_t length = TextLengthInChars(text, fileVersion, doubleByte);
    if (start < 0) start = 0;
    if (start > length) start = length;
    if (count < 0 || count > length - start) count = length - start;
    const char* from = Advance(text, start, rule);
    const char* to = Advance(from, count, rule);
    return DuplicateTextN(from, static_cast<size_t>(to - from));
}

namespace {

// Keeps the latest match in one forward pass and returns null if there is none. The terminator is
// not examined, so searching for 0 finds nothing.
template <typename Unit>
const Unit* FindLastOfEitherImpl(Unit a, Unit b, const Unit* text) {
    if (!text) return nullptr;
    const Unit* last = nullptr;
    for (; *text; ++text) {
        if (*text == a || *text == b) last = text;
    }
    return last;
}

}  // namespace

const char* FindLastOfEither(char a, char b, const char* text) { return FindLastOfEitherImpl(a, b, text); }

const char16_t* FindLastOfEitherWide(char16_t a, char16_t b, const char16_t* units) {
    return FindLastOfEitherImpl(a, b, units);
}

/*
 * Converts between doubles or integers and UTF-16 text. Formatting first produces decimal digits
 * and the exponent of the leading one, by ShortestDigits or RoundedDigits, and then lays them out
 * in positional or exponential form. Both digit generators keep the value as an exact fraction of
 * big integers, so no rounding error builds up. Parsing collects digits and a power of ten, takes
 * a fast path when double arithmetic is exact enough, and otherwise rounds once from big integers.
 * Output buffers belong to the caller and get no terminator; the returned length is the only end
 * mark.
 */
#include "vm/NumberFormat.h"

#include <cmath>
#include <cstring>

#include "vm/BigInteger.h"

namespace qvx {

namespace {

struct Decomposed {
    uint64_t significand;
    int exponent;  // value = significand × 2^exponent
};

// The sign bit is ignored, so callers pass magnitudes. For 1.0 the biased exponent is 1023, which
// gives 2^52 × 2^-52.
Decomposed Decompose(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    int biased = static_cast<int>((bits >> 52) & 0x7FF);
    uint64_t fraction = bits & ((uint64_t(1) << 52) - 1);
    // Zero and subnormals have no implicit leading bit and share the exponent -1074.
    if (biased == 0) return {fraction, -1074};
    return {fraction | (uint64_t(1) << 52), biased - 1075};
}

// Decimal exponent estimate: ceil(log10(value)), possibly one too small.
int EstimateK(double value) {
    // The small margin keeps a logarithm that came out slightly high from lifting an exact power
    // of ten to the next integer.
    return static_cast<int>(std::ceil(std::log10(value) - 1e-10));
}

}  // namespace

// Finds the fewest digits that still read back as the same double. It needs a finite value above
// zero. The value is r / s, and mPlus / s and mMinus / s are half the gaps to its upper and lower
// neighbours. The digits have no terminator, and the exponent returned belongs to the first digit.
int ShortestDigits(double value, char* digits, int* exponent) {
    Decomposed d = Decompose(value);
    // Reading rounds ties to even, so for an even significand the exact midpoints to the
    // neighbours also read back as this value.
    bool even = (d.significand & 1) == 0;
    // Boundary case: the gap below is half the gap above.
    bool unequal = d.significand == (uint64_t(1) << 52) && d.exponent > -1074;
    BigInteger r, s, mPlus, mMinus;
    // Everything is scaled by 2, or by 4 when the gaps differ, so that the half gaps are integers.
    // For 1.0 this gives r = s = 2^54, mPlus = 2 and mMinus = 1.
    if (d.exponent >= 0) {
        r.Set(d.significand);
        r.ShiftLeft(d.exponent + (unequal ? 2 : 1));
        s.Set(unequal ? 4 : 2);
        mPlus.Set(1);
        mPlus.ShiftLeft(d.exponent + (unequal ? 1 : 0));
        mMinus.Set(1);
        mMinus.ShiftLeft(d.exponent);
    } else {
        r.Set(d.significand);
        r.ShiftLeft(unequal ? 2 : 1);
        s.Set(1);
        s.ShiftLeft(-d.exponent + (unequal ? 2 : 1));
        mPlus.Set(unequal ? 2 : 1);
        mMinus.Set(1);
    }
    int k = EstimateK(value);
    // Divides the value by 10^k without fractions: either the denominator grows, or the numerator
    // and both half gaps do.
    if (k >= 0) {
        s.MultiplyPow10(k);
    } else {
        r.MultiplyPow10(-k);
        mPlus.MultiplyPow10(-k);
        mMinus.MultiplyPow10(-k);
    }
    int cmp = BigInteger::CompareSum(r, mPlus, s);
    // If the upper end of the interval reaches 1, the estimate was one too small. For 1.0, k
    // starts at 0 and becomes 1, so the first digit is 1 with exponent 0.
    if (even ? cmp >= 0 : cmp > 0) {
        s.MultiplySmall(10);
        ++k;
    }
    int n = 0;
    for (;;) {
        r.MultiplySmall(10);
        mPlus.MultiplySmall(10);
        mMinus.MultiplySmall(10);
        // The quotient is the next digit and r keeps the remainder. The half gaps were scaled
        // along with r, so they stay comparable with it.
        uint32_t digit = r.DivideSmallQuotient(s);
        int low = BigInteger::Compare(r, mMinus);
        int high = BigInteger::CompareSum(r, mPlus, s);
        // The first test says that stopping at this digit already reads back correctly, the second
        // that stopping at the next higher digit does.
        bool tc1 = even ? low <= 0 : low < 0;
        bool tc2 = even ? high >= 0 : high > 0;
        if (!tc1 && !tc2) {
            digits[n++] = static_cast<char>('0' + digit);
            continue;
        }
        // Both candidates read back, so the nearer one wins, and an exact half goes up.
        if (tc1 && tc2) {
            BigInteger twice = r;
            twice.ShiftLeft(1);
            if (BigInteger::Compare(twice, s) >= 0) ++digit;
        } else if (tc2) {
            ++digit;
        }
        digits[n++] = static_cast<char>('0' + digit);
        break;
    }
    *exponent = k - 1;
    return n;
}

namespace {

// r / s = value / 10^(k+1), with 0.1 <= r / s < 1: the digits follow one by one.
int ScaleExact(double value, BigInteger* r, BigInteger* s) {
    Decomposed d = Decompose(value);
    r->Set(d.significand);
    s->Set(1);
    if (d.exponent >= 0) r->ShiftLeft(d.exponent);
    else s->ShiftLeft(-d.exponent);
    int k = EstimateK(value);
    if (k >= 0) s->MultiplyPow10(k);
    else r->MultiplyPow10(-k);
    // Corrects an estimate that was one too small. For 1000, k = 3 gives a ratio of 1, so k
    // becomes 4 and the returned exponent is 3.
    if (BigInteger::Compare(*r, *s) >= 0) {
        s->MultiplySmall(10);
        ++k;
    }
    BigInteger tenth = *r;
    tenth.MultiplySmall(10);
    // The opposite correction: a ratio below 0.1 would make the first digit zero.
    if (BigInteger::Compare(tenth, *s) < 0) {
        *r = tenth;
        --k;
    }
    return k - 1;
}

int DecimalExponent(double value) {
    BigInteger r, s;
    return ScaleExact(value, &r, &s);
}

}  // namespace

// Produces count digits of a finite value above zero, plus a guard digit, so the buffer needs room
// for count + 1. The return value is 0 when count is 0 and the value rounds down.
int RoundedDigits(double value, int count, char* digits, int* exponent) {
    BigInteger r, s;
    int e = ScaleExact(value, &r, &s);
    for (int i = 0; i <= count; ++i) {
        r.MultiplySmall(10);
        digits[i] = static_cast<char>('0' + r.DivideSmallQuotient(s));
    }
    int n = count;
    // The digits before this are exact truncations, so the guard digit alone decides. Ties go up:
    // 2.5 to one digit gives 3.
    if (digits[count] >= '5') {
        int i = count - 1;
        // Carries through trailing nines: 1.998 to three digits turns 199 into 200.
        for (; i >= 0 && digits[i] == '9'; --i) digits[i] = '0';
        if (i >= 0) {
            ++digits[i];
        } else {
            // 9.99 became 10.0: one more leading digit, the last zero falls off.
            if (count > 0) std::memmove(digits + 1, digits, count);
            digits[0] = '1';
            ++e;
            // With no digits asked for, 0.7 still rounds up to a single 1.
            if (n == 0) n = 1;
        }
    }
    *exponent = e;
    return n;
}

namespace {

size_t WriteAscii(char16_t* out, size_t pos, const char* text, size_t n) {
    for (size_t i = 0; i < n; ++i) out[pos + i] = static_cast<unsigned char>(text[i]);
    return pos + n;
}

size_t WriteExponent(char16_t* out, size_t pos, int e) {
    out[pos++] = 'e';
    out[pos++] = e < 0 ? '-' : '+';
    char16_t tmp[kIntTextMax];
    size_t n = IntToString(e < 0 ? -e : e, 10, tmp);
    for (size_t i = 0; i < n; ++i) out[pos++] = tmp[i];
    return pos;
}

// d.ddd form followed by the exponent.
size_t WriteExponential(char16_t* out, size_t pos, const char* digits, int n, int e) {
    out[pos++] = static_cast<unsigned char>(digits[0]);
    if (n > 1) {
        out[pos++] = '.';
        pos = WriteAscii(out, pos, digits + 1, n - 1);
    }
    return WriteExponent(out, pos, e);
}

// Digits with the point after e + 1 of them; zeros pad either side.
size_t WritePositional(char16_t* out, size_t pos, const char* digits, int n, int e) {
    // Digit 5 with exponent -3 gives two zeros after the point: 0.005.
    if (e < 0) {
        out[pos++] = '0';
        out[pos++] = '.';
        for (int i = 0; i < -e - 1; ++i) out[pos++] = '0';
        return WriteAscii(out, pos, digits, n);
    }
    int intDigits = e + 1;
    // Integer places beyond the digits are filled with zeros: 12 with exponent 4 gives 12000.
    for (int i = 0; i < intDigits; ++i) out[pos++] = i < n ? static_cast<unsigned char>(digits[i]) : '0';
    if (n > intDigits) {
        out[pos++] = '.';
        pos = WriteAscii(out, pos, digits + intDigits, n - intDigits);
    }
    return pos;
}

}  // namespace

size_t NumberToString(double value, int mode, int precision, char16_t* out) {
    if (std::isnan(value)) return WriteAscii(out, 0, "NaN", 3);
    if (std::isinf(value)) return value > 0 ? WriteAscii(out, 0, "Infinity", 8) : WriteAscii(out, 0, "-Infinity", 9);
    // Whole numbers in the integer range skip digit generation. Negative zero also passes here and
    // prints as 0.
    if (mode == kNumberShortest && value == std::trunc(value) && value > -2147483648.0 && value <= 2147483647.0)
        return IntToString(static_cast<int32_t>(value), 10, out);
    size_t pos = 0;
    // The sign is written before rounding, so -0.001 fixed to two places reads -0.00.
    if (value < 0) {
        out[pos++] = '-';
        value = -value;
    }
    char digits[kNumberTextMax];
    int e = 0, n;
    switch (mode) {
        case kNumberFixed: {
            if (precision < 0) precision = 0;
            if (precision > 20) precision = 20;
            // Counts the significant digits down to the last place shown: 12.345 with precision 2
            // needs 1 + 1 + 2 = 4. A negative count means that the value lies wholly below the
            // place after the last.
            int count = value == 0 ? -1 : DecimalExponent(value) + 1 + precision;
            n = count >= 0 ? RoundedDigits(value, count, digits, &e) : 0;
            if (n == 0) {
                // Below half a unit of the last place.
                out[pos++] = '0';
                if (precision > 0) {
                    out[pos++] = '.';
                    for (int i = 0; i < precision; ++i) out[pos++] = '0';
                }
                return pos;
            }
            int total = e + 1 + precision;
            // A carry can add an integer place: 9.996 with precision 2 yields 100 with exponent 1,
            // padded to 1000 and written as 10.00.
            for (; n < total; ++n) digits[n] = '0';
            return WritePositional(out, pos, digits, total, e);
        }
        case kNumberPrecision: {
            if (precision < 1) precision = 1;
            if (precision > 21) precision = 21;
            if (value == 0) {
                std::memset(digits, '0', precision);
                n = precision;
                e = 0;
            } else {
                n = RoundedDigits(value, precision, digits, &e);
            }
            // A number with more integer places than requested digits goes exponential: 123456 at
            // precision 3 is 1.23e+5. Negative exponents stay positional.
            if (e < 0 || e < precision) return WritePositional(out, pos, digits, n, e);
            return WriteExponential(out, pos, digits, n, e);
        }
        case kNumberExponential: {
            if (precision < 0) precision = 0;
            if (precision > 20) precision = 20;
            if (value == 0) {
                std::memset(digits, '0', precision + 1);
                n = precision + 1;
                e = 0;
            } else {
                // One digit stands before the point, in addition to those asked for after it.
                n = RoundedDigits(value, precision + 1, digits, &e);
            }
            return WriteExponential(out, pos, digits, n, e);
        }
        default: {
            n = ShortestDigits(value, digits, &e);
            // Plain notation covers exponents -6 to 20, so 1e21 and 1e-7 are written with an
            // exponent.
            if (e >= -6 && e <= 20) return WritePositional(out, pos, digits, n, e);
            return WriteExponential(out, pos, digits, n, e);
        }
    }
}

size_t UintToString(uint32_t value, int radix, char16_t* out) {
    if (radix < 2 || radix > 36) return 0;
    char16_t tmp[kIntTextMax];
    size_t n = 0;
    // Digits come out lowest first and are reversed below. Testing at the end gives zero its one
    // digit.
    do {
        uint32_t digit = value % radix;
        tmp[n++] = static_cast<char16_t>(digit < 10 ? '0' + digit : 'a' + digit - 10);
        value /= radix;
    } while (value);
    for (size_t i = 0; i < n; ++i) out[i] = tmp[n - 1 - i];
    return n;
}

size_t IntToString(int32_t value, int radix, char16_t* out) {
    if (radix < 2 || radix > 36) return 0;
    if (value >= 0) return UintToString(static_cast<uint32_t>(value), radix, out);
    out[0] = '-';
    // The smallest integer has no positive counterpart; its magnitude fits unsigned.
    return 1 + UintToString(0u - static_cast<uint32_t>(value), radix, out + 1);
}

double NumberToInteger(double value) {
    if (std::isnan(value)) return 0;
    // Returning zero unchanged keeps the sign of a negative zero.
    if (value == 0 || std::isinf(value)) return value;
    return value < 0 ? -std::floor(-value) : std::floor(value);
}

int IsInfinite(double value) {
    if (!std::isinf(value)) return 0;
    return value > 0 ? 1 : -1;
}

bool IsNumberWhiteSpace(char16_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || (c >= 0x2000 && c <= 0x200B) || c == 0x2028 ||
           c == 0x2029 || c == 0x205F || c == 0x3000;
}

namespace {

// value = q × 2^exp2, rounded to nearest even with sticky lower bits.
double RoundToDouble(BigInteger& q, bool sticky, int exp2) {
    if (q.IsZero()) return 0;
    int bits = q.BitLength();
    // The unit is the power of two of the mantissa's lowest bit, chosen to keep 53 bits. Raising
    // it to -1074 leaves subnormals with fewer bits, and they are still rounded only once.
    int unit = bits + exp2 - 53;
    if (unit < -1074) unit = -1074;
    int shift = unit - exp2;
    uint64_t mantissa;
    if (shift <= 0) {
        mantissa = q.Low64() << -shift;
    } else {
        // The highest dropped bit is the half. Any bit below it, or a remainder reported by the
        // caller, breaks the tie; a true tie goes to the even mantissa.
        bool half = q.Bit(shift - 1);
        bool rest = sticky || q.AnyBitBelow(shift - 1);
        BigInteger top = q;
        top.ShiftRight(shift);
        mantissa = top.Low64();
        if (half && (rest || (mantissa & 1))) ++mantissa;
        // Rounding up 53 ones gives 2^53, which is one bit too long, so it is halved and the unit
        // raised.
        if (mantissa == (uint64_t(1) << 53)) {
            mantissa >>= 1;
            ++unit;
        }
    }
    // The largest finite double is (2^53 - 1) × 2^971, so any higher unit overflows to infinity.
    if (unit > 1024 - 53) return HUGE_VAL;
    return std::ldexp(static_cast<double>(mantissa), unit);
}

// Exact decimal: digits (no point) × 10^exp10.
double DecimalToDouble(const char* digits, int n, int exp10, bool sticky) {
    BigInteger m;
    m.Set(0);
    for (int i = 0; i < n; ++i) {
        m.MultiplySmall(10);
        m.AddSmall(digits[i] - '0');
    }
    // One extra digit 1 stands for the nonzero digits that were dropped, so the number cannot pass
    // for an exact tie.
    if (sticky) {
        m.MultiplySmall(10);
        m.AddSmall(1);
        --exp10;
    }
    if (m.IsZero()) return 0;
    if (exp10 >= 0) {
        m.MultiplyPow10(exp10);
        return RoundToDouble(m, false, 0);
    }
    BigInteger divisor;
    divisor.Set(1);
    divisor.MultiplyPow10(-exp10);
    // Shifts the numerator so that the quotient has bits to spare beyond 53. For 0.1 the numerator
    // has 1 bit and the divisor 4, so the shift is 59 and the quotient has 56 bits.
    int s = divisor.BitLength() - m.BitLength() + 56;
    if (s < 0) s = 0;
    m.ShiftLeft(s);
    // Quotient of about 56 bits by binary long division.
    BigInteger q;
    q.Set(0);
    int top = m.BitLength() - divisor.BitLength();
    for (int bit = top; bit >= 0; --bit) {
        BigInteger part = divisor;
        part.ShiftLeft(bit);
        q.ShiftLeft(1);
        if (BigInteger::Compare(m, part) >= 0) {
            m.Subtract(part);
            q.AddSmall(1);
        }
    }
    // What remains in m is the division's remainder; if it is nonzero, the quotient was cut short.
    return RoundToDouble(q, !m.IsZero(), -s);
}

}  // namespace

// Tries a decimal number, then Infinity, then a hexadecimal integer, each with an optional sign
// and surrounding blanks. Anything else, including trailing characters that are not blanks, gives
// NaN.
double StringToNumber(const char16_t* u, size_t count) {
    size_t i = 0;
    while (i < count && IsNumberWhiteSpace(u[i])) ++i;
    if (i == count) return 0;  // empty or only blanks
    bool negative = false;
    if (u[i] == '+' || u[i] == '-') {
        negative = u[i] == '-';
        ++i;
    }
    auto trailingBlanksOnly = [&](size_t from) {
        while (from < count && IsNumberWhiteSpace(u[from])) ++from;
        return from == count;
    };
    // Decimal form.
    constexpr int kMaxDigits = 500;
    char digits[kMaxDigits];
    int n = 0;
    int dropped = 0;  // integer digits beyond the kept ones
    bool sticky = false;
    bool anyDigit = false;
    int exp10 = 0;
    size_t j = i;
    for (; j < count && u[j] >= '0' && u[j] <= '9'; ++j) {
        anyDigit = true;
        // Leading zeros take no room in the buffer but still count as digits, so 000 is a valid
        // zero.
        if (n == 0 && u[j] == '0') continue;
        if (n < kMaxDigits) digits[n++] = static_cast<char>(u[j]);
        else { ++dropped; sticky |= u[j] != '0'; }
    }
    if (j < count && u[j] == '.') {
        for (++j; j < count && u[j] >= '0' && u[j] <= '9'; ++j) {
            anyDigit = true;
            // Zeros before the first significant digit only lower the exponent: 0.005 ends as
            // digit 5 with exponent -3.
            if (n == 0 && u[j] == '0') { --exp10; continue; }
            if (n < kMaxDigits) { digits[n++] = static_cast<char>(u[j]); --exp10; }
            else sticky |= u[j] != '0';
        }
    }
    bool decimalOk = anyDigit;
    if (decimalOk && j < count && (u[j] == 'e' || u[j] == 'E')) {
        size_t k = j + 1;
        bool expNegative = false;
        if (k < count && (u[k] == '+' || u[k] == '-')) {
            expNegative = u[k] == '-';
            ++k;
        }
        if (k < count && u[k] >= '0' && u[k] <= '9') {
            // The value stops growing once it reaches 100000, so a long exponent cannot overflow,
            // and the remaining digits are still consumed.
            int e = 0;
            for (; k < count && u[k] >= '0' && u[k] <= '9'; ++k)
                if (e < 100000) e = e * 10 + (u[k] - '0');
            exp10 += expNegative ? -e : e;
            j = k;
        } else {
            // An exponent mark without digits, as in 1e or 1e+, spoils the whole number.
            decimalOk = false;
        }
    }
    if (decimalOk && trailingBlanksOnly(j)) {
        exp10 += dropped;
        double result;
        // The range tests after this use the leading digit's exponent, exp10 + n - 1, to settle
        // hopeless magnitudes without building huge integers.
        if (n == 0) {
            result = 0;
        } else if (exp10 + n - 1 > 310) {
            result = HUGE_VAL;
        } else if (exp10 + n - 1 < -330) {
            result = 0;
        } else if (n < 16 && !sticky && exp10 >= -22 && exp10 <= 22) {
            // Exact in double arithmetic: one rounding only.
            double mantissa = 0;
            // At most 15 digits fit a double exactly, as do powers of ten up to 10^22, so the one
            // multiplication or division is the only rounding.
            for (int d = 0; d < n; ++d) mantissa = mantissa * 10 + (digits[d] - '0');
            static const double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11,
                                            1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
            result = exp10 >= 0 ? mantissa * kPow10[exp10] : mantissa / kPow10[-exp10];
        } else {
            result = DecimalToDouble(digits, n, exp10, sticky);
        }
        return negative ? -result : result;
    }
    // At least eight characters must remain, or the 16-byte comparison would read past the end.
    if (!anyDigit && count - i >= 8) {
        static const char16_t kInfinity[] = u"Infinity";
        if (std::memcmp(u + i, kInfinity, 16) == 0 && trailingBlanksOnly(i + 8)) return negative ? -HUGE_VAL : HUGE_VAL;
    }
    // Hexadecimal integer.
    if (i + 1 < count && u[i] == '0' && (u[i + 1] == 'x' || u[i + 1] == 'X')) {
        size_t k = i + 2;
        BigInteger value;
        value.Set(0);
        int significant = 0;
        bool hexSticky = false;
        int extraBits = 0;
        bool any = false;
        for (; k < count; ++k) {
            char16_t c = u[k];
            int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (digit < 0) break;
            any = true;
            // From 1024 significant bits on, further digits only raise the exponent, which bounds
            // the big integer for long input. Leading zeros do not count towards that limit.
            if (significant < 1024) {
                value.ShiftLeft(4);
                value.AddSmall(static_cast<uint32_t>(digit));
                if (!value.IsZero()) significant = value.BitLength();
            } else {
                extraBits += 4;
                hexSticky |= digit != 0;
            }
        }
        if (!any || !trailingBlanksOnly(k)) return std::nan("");
        double result = RoundToDouble(value, hexSticky, 0);
        if (extraBits) result = std::ldexp(result, extraBits);
        return negative ? -result : result;
    }
    return std::nan("");
}

}  // namespace qvx

/*
 * Computes powers as 2 raised to a product, on the x87 unit where there is one and with the
 * standard library elsewhere. Both entry points form the exponent, narrow it to double, and pass
 * it through a filter for NaN and infinity before the final power.
 */
#include "vm/X87Power.h"

#include <cmath>
#include <cstdint>

namespace qvx {

namespace {

#if defined(__i386__) || defined(__x86_64__)
constexpr uint16_t kDoublePrecisionControl = 0x27F;

// Runs with the unit's control word set to double precision and restores the caller's.
class ControlWordScope {
public:
    // The caller's word is stored before the new one is loaded, so the destructor can put it back.
    ControlWordScope() {
        __asm__ volatile("fnstcw %0" : "=m"(saved));
        uint16_t wanted = kDoublePrecisionControl;
        __asm__ volatile("fldcw %0" : : "m"(wanted));
    }
    ~ControlWordScope() { __asm__ volatile("fldcw %0" : : "m"(saved)); }
    ControlWordScope(const ControlWordScope&) = delete;
    ControlWordScope& operator=(const ControlWordScope&) = delete;

private:
    uint16_t saved = 0;
};

double Log2Product(double x, double y) {
    long double result;
    // fyl2x pops one operand, which the st(1) clobber tells the compiler.
    __asm__("fyl2x" : "=t"(result) : "0"(static_cast<long double>(x)), "u"(static_cast<long double>(y)) : "st(1)");
    return static_cast<double>(result);
}

double Log2eProduct(double x) {
    long double log2e;
    __asm__("fldl2e" : "=t"(log2e));
    return static_cast<double>(log2e * static_cast<long double>(x));
}

// 2^p for a finite p: the rounded integer part goes to fscale, the rest (at most one half)
// to f2xm1.
double PowerOfTwo(double p) {
    // For p = 3.7, whole is 4 and fraction -0.3; f2xm1 gives 2^-0.3 - 1, so 1 is added back before
    // scaling by 16.
    long double whole;
    __asm__("frndint" : "=t"(whole) : "0"(static_cast<long double>(p)));
    long double fraction = static_cast<long double>(p) - whole;
    long double mantissa;
    __asm__("f2xm1" : "=t"(mantissa) : "0"(fraction));
    mantissa += 1.0L;
    long double scaled;
    __asm__("fscale" : "=t"(scaled) : "0"(mantissa), "u"(whole));
    return static_cast<double>(scaled);
}
#else
class ControlWordScope {};
double Log2Product(double x, double y) { return y * std::log2(x); }
double Log2eProduct(double x) { return x * 1.4426950408889634; }
double PowerOfTwo(double p) { return std::exp2(p); }
#endif

// An infinite p would make the fraction infinity minus infinity, a NaN. Finite arguments can get
// here too, when their product overflows a double.
double PowerOfTwoOfProduct(double p) {
    if (std::isnan(p)) return p;
    if (std::isinf(p)) return p > 0 ? p : 0.0;
    return PowerOfTwo(p);
}

}  // namespace

double X87Power(double x, double y) {
    ControlWordScope scope;
    return PowerOfTwoOfProduct(Log2Product(x, y));
}

double X87Exp(double x) {
    ControlWordScope scope;
    return PowerOfTwoOfProduct(Log2eProduct(x));
}

}  // namespace qvx

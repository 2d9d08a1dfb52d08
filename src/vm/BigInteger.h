#pragma once
#include <cstdint>

namespace qvx {

// Unsigned integer of up to 128 32-bit words, enough for every exact step of the
// number conversions (the callers bound their inputs so that nothing overflows).
class BigInteger {
public:
    static constexpr int kMaxWords = 128;

    BigInteger() = default;
    explicit BigInteger(uint64_t value) { Set(value); }
    void Set(uint64_t value);

    bool IsZero() const { return used == 0; }
    int BitLength() const;
    bool Bit(int index) const;
    // Whether any bit below the index is set.
    bool AnyBitBelow(int index) const;
    uint64_t Low64() const;

    void MultiplySmall(uint32_t factor);
    void AddSmall(uint32_t addend);
    void MultiplyPow10(int exponent);
    void ShiftLeft(int bits);
    void ShiftRight(int bits);
    void Add(const BigInteger& other);
    // this -= other; other must not be larger.
    void Subtract(const BigInteger& other);
    static int Compare(const BigInteger& a, const BigInteger& b);
    // Compares a + b with c.
    static int CompareSum(const BigInteger& a, const BigInteger& b, const BigInteger& c);
    // this = this mod divisor, returns the quotient, which must be below 2^32.
    uint32_t DivideSmallQuotient(const BigInteger& divisor);

private:
    void Trim();
    uint32_t words[kMaxWords] = {};
    int used = 0;
    bool overflow = false;
};

}  // namespace qvx

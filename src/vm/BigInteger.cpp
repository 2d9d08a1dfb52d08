/*
 * Does unsigned arithmetic in place on an array of 32-bit words, least significant first. The
 * count of words in use is the shared state: the top counted word is nonzero, zero has a count of
 * 0, and the words above the count stay zero. Operations that can leave leading zeros end in Trim,
 * and BitLength and Compare rely on that. A result too large for the array loses its high part and
 * sets the overflow flag, which stays set until Set.
 */
#include "vm/BigInteger.h"

namespace qvx {

// The old words are cleared first because AddSmall grows into words above the count and expects
// zeros there.
void BigInteger::Set(uint64_t value) {
    for (int i = 0; i < used; ++i) words[i] = 0;
    words[0] = static_cast<uint32_t>(value);
    words[1] = static_cast<uint32_t>(value >> 32);
    used = 2;
    overflow = false;
    Trim();
}

void BigInteger::Trim() {
    while (used > 0 && words[used - 1] == 0) --used;
}

int BigInteger::BitLength() const {
    if (used == 0) return 0;
    uint32_t top = words[used - 1];
    int bits = 0;
    while (top) {
        ++bits;
        top >>= 1;
    }
    // Words {0, 5} give 1 * 32 + 3 = 35; zero has length 0.
    return (used - 1) * 32 + bits;
}

bool BigInteger::Bit(int index) const {
    if (index < 0 || index / 32 >= used) return false;
    return (words[index / 32] >> (index % 32)) & 1;
}

bool BigInteger::AnyBitBelow(int index) const {
    if (index <= 0) return false;
    int whole = index / 32;
    for (int i = 0; i < whole && i < used; ++i)
        if (words[i]) return true;
    // For index 40, word 0 is tested whole and word 1 through the mask 0xFF.
    if (whole < used && (index % 32) && (words[whole] & ((1u << (index % 32)) - 1))) return true;
    return false;
}

uint64_t BigInteger::Low64() const {
    uint64_t lo = used > 0 ? words[0] : 0;
    uint64_t hi = used > 1 ? words[1] : 0;
    return lo | (hi << 32);
}

void BigInteger::MultiplySmall(uint32_t factor) {
    uint64_t carry = 0;
    for (int i = 0; i < used; ++i) {
        // Cannot wrap: (2^32 - 1)^2 plus a carry below 2^32 still fits 64 bits.
        uint64_t product = uint64_t(words[i]) * factor + carry;
        words[i] = static_cast<uint32_t>(product);
        carry = product >> 32;
    }
    if (carry) {
        if (used == kMaxWords) overflow = true;
        else words[used++] = static_cast<uint32_t>(carry);
    }
    Trim();
}

void BigInteger::AddSmall(uint32_t addend) {
    uint64_t carry = addend;
    for (int i = 0; carry && i < kMaxWords; ++i) {
        if (i >= used) used = i + 1;
        uint64_t sum = uint64_t(words[i]) + carry;
        words[i] = static_cast<uint32_t>(sum);
        carry = sum >> 32;
    }
    if (carry) overflow = true;
    Trim();
}

void BigInteger::MultiplyPow10(int exponent) {
    // 10^9 is the largest power of ten in 32 bits; exponent 20 multiplies by it twice, then by
    // 100.
    for (; exponent >= 9; exponent -= 9) MultiplySmall(1000000000u);
    static const uint32_t kPowers[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
    if (exponent > 0) MultiplySmall(kPowers[exponent]);
}

void BigInteger::ShiftLeft(int bits) {
    if (used == 0 || bits <= 0) return;
    int wordShift = bits / 32, bitShift = bits % 32;
    int newUsed = used + wordShift + 1;
    if (newUsed > kMaxWords) {
        // The extra word may stay empty, so only the real bit length decides on overflow.
        if (BitLength() + bits > kMaxWords * 32) overflow = true;
        newUsed = kMaxWords;
    }
    // Runs from the top down, since each word is built from words at or below it that must still
    // be unshifted.
    for (int i = newUsed - 1; i >= 0; --i) {
        int src = i - wordShift;
        uint32_t hi = src >= 0 && src < used ? words[src] : 0;
        uint32_t lo = src - 1 >= 0 && src - 1 < used ? words[src - 1] : 0;
        // A whole-word shift is separate because shifting a 32-bit value by 32 is undefined.
        words[i] = bitShift ? (hi << bitShift) | (lo >> (32 - bitShift)) : hi;
    }
    used = newUsed;
    Trim();
}

void BigInteger::ShiftRight(int bits) {
    if (bits <= 0) return;
    int wordShift = bits / 32, bitShift = bits % 32;
    // Runs upward, the reverse of ShiftLeft, as the sources lie at or above the target.
    for (int i = 0; i < used; ++i) {
        int src = i + wordShift;
        uint32_t lo = src < used ? words[src] : 0;
        uint32_t hi = src + 1 < used ? words[src + 1] : 0;
        words[i] = bitShift ? (lo >> bitShift) | (hi << (32 - bitShift)) : lo;
    }
    Trim();
}

void BigInteger::Add(const BigInteger& other) {
    int n = used > other.used ? used : other.used;
    uint64_t carry = 0;
    for (int i = 0; i < n; ++i) {
        uint64_t sum = uint64_t(i < used ? words[i] : 0) + (i < other.used ? other.words[i] : 0) + carry;
        words[i] = static_cast<uint32_t>(sum);
        carry = sum >> 32;
    }
    used = n;
    if (carry) {
        if (used == kMaxWords) overflow = true;
        else words[used++] = static_cast<uint32_t>(carry);
    }
}

void BigInteger::Subtract(const BigInteger& other) {
    int64_t borrow = 0;
    for (int i = 0; i < used; ++i) {
        int64_t diff = int64_t(words[i]) - (i < other.used ? other.words[i] : 0) - borrow;
        borrow = diff < 0;
        // A negative difference borrows 2^32 from the next word: {0, 1} minus 1 gives 0xFFFFFFFF,
        // then 0, which Trim drops.
        words[i] = static_cast<uint32_t>(diff + (borrow ? (int64_t(1) << 32) : 0));
    }
    Trim();
}

int BigInteger::Compare(const BigInteger& a, const BigInteger& b) {
    if (a.used != b.used) return a.used < b.used ? -1 : 1;
    for (int i = a.used - 1; i >= 0; --i)
        if (a.words[i] != b.words[i]) return a.words[i] < b.words[i] ? -1 : 1;
    return 0;
}

int BigInteger::CompareSum(const BigInteger& a, const BigInteger& b, const BigInteger& c) {
    BigInteger sum = a;
    sum.Add(b);
    return Compare(sum, c);
}

uint32_t BigInteger::DivideSmallQuotient(const BigInteger& divisor) {
    // Binary long division over the quotient's at most 32 bits.
    uint32_t quotient = 0;
    // The highest quotient bit possible; negative for a shorter dividend, which skips the loop and
    // stays as the remainder. 13 / 3 starts at 4 - 2 = 2, subtracts 12 and ends with quotient 4,
    // remainder 1.
    int shift = BitLength() - divisor.BitLength();
    if (shift > 31) shift = 31;
    for (; shift >= 0; --shift) {
        BigInteger part = divisor;
        part.ShiftLeft(shift);
        if (Compare(*this, part) >= 0) {
            Subtract(part);
            quotient |= 1u << shift;
        }
    }
    return quotient;
}

}  // namespace qvx

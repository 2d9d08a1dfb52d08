// NumberToText against an independent model of its rules (number_text_model.py) on
// a deterministic sweep of over a million values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "foundation/NumberText.h"
#include "foundation/TextHelpers.h"
#include "support/SourceTree.h"

namespace {

// Copying the bytes is the defined way to reinterpret them; a pointer cast would break the
// aliasing rules.
double FromBits(uint64_t bits) {
    double x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

// The fixed seed and the fixed order of draws give the same list on each run, so an index in a
// failure message names the same value next time. Adding or moving a group shifts the values drawn
// after it.
std::vector<double> SweepValues() {
    std::vector<double> v;
    std::mt19937_64 random(20261221);
    auto bits = [&] { return random(); };
    auto below = [&](uint64_t n) { return random() % n; };
    // Any bit pattern: every exponent, NaNs and infinities.
    for (int i = 0; i < 300000; ++i) v.push_back(FromBits(bits()));
    // Subnormals, and the normals just above them.
    for (int i = 0; i < 100000; ++i) v.push_back(FromBits(bits() & 0x800FFFFFFFFFFFFFull));
    // The mask keeps the sign, the fraction and the two lowest exponent bits, and the OR sets the
    // lowest one. The exponent field is therefore 1 or 3, never 0, which would be a subnormal.
    for (int i = 0; i < 30000; ++i) v.push_back(FromBits((bits() & 0x803FFFFFFFFFFFFFull) | 0x0010000000000000ull));
    // Short decimals at every scale: where rounding and layouts switch.
    for (int i = 0; i < 250000; ++i) {
        // The bit length is drawn first, so short numbers are as likely as long ones. At most 53
        // bits keeps k exact.
        double k = static_cast<double>(below(uint64_t{1} << (1 + below(53))));
        int n = static_cast<int>(below(60)) - 30;
        // Dividing by a positive power loses less than multiplying by a negative one: 3 / 10 is
        // the double nearest 0.3, while 3 * 0.1 is not.
        double x = n >= 0 ? k * std::pow(10.0, n) : k / std::pow(10.0, -n);
        v.push_back(i & 1 ? -x : x);
    }
    // Sixteen- and seventeen-digit values whose sixteenth digit decides the rounding.
    for (int i = 0; i < 150000; ++i) {
        double k = static_cast<double>(1000000000000000ull + below(9000000000000000ull));
        int n = static_cast<int>(below(40)) - 25;
        v.push_back(n >= 0 ? k * std::pow(10.0, n) : k / std::pow(10.0, -n));
    }
    // Powers of ten and their neighbours.
    for (int n = -330; n <= 310; ++n) {
        // At the ends pow gives 0 and infinity. From there the walk covers the smallest subnormals
        // and the largest finite values.
        double p = std::pow(10.0, n);
        double x = p;
        // Twenty steps down and forty values up cover twenty neighbours below, the power itself
        // and nineteen above.
        for (int j = 0; j < 20; ++j) x = std::nextafter(x, 0.0);
        for (int j = 0; j < 40; ++j) {
            v.push_back(x);
            x = std::nextafter(x, HUGE_VAL);
        }
    }
    // Around the 32-bit integer range and whole numbers beyond it.
    for (int i = 0; i < 60000; ++i) {
        // A 44-bit draw less 2^43 is a signed whole number small enough for the added 0.5 to stay
        // exact.
        double base = static_cast<double>(static_cast<int64_t>(bits() >> 20) - (int64_t{1} << 43));
        v.push_back(base);
        v.push_back(base + 0.5);
    }
    for (double edge : {2147483647.0, 2147483648.0, -2147483648.0, -2147483649.0, 4294967296.0}) {
        double x = edge;
        for (int j = 0; j < 10; ++j) x = std::nextafter(x, 0.0);
        for (int j = 0; j < 20; ++j) {
            v.push_back(x);
            // HUGE_VAL * edge is infinity with the sign of edge, so the walk leads away from zero
            // for negative edges too.
            x = std::nextafter(x, HUGE_VAL * edge);
        }
    }
    // Fractions p / q.
    for (int i = 0; i < 80000; ++i) {
        v.push_back(static_cast<double>(below(100000) + 1) / static_cast<double>(below(99999) + 2));
    }
    return v;
}

std::string ScriptPath() {
    return qvx::test::SourceTreePath("tests/foundation/number_text_model.py");
}

std::string TempFolder() {
    const char* t = std::getenv("QVX_TEST_TMP");
    std::string folder = t && *t ? t : "/tmp";
    // The folder may not exist yet. If it can't be made, /tmp serves instead.
    std::string mk = "mkdir -p '" + folder + "'";
    if (std::system(mk.c_str()) != 0) return "/tmp";
    return folder;
}

}  // namespace

TEST(NumberTextModel, AgreesWithTheModelOnAMillionValues) {
    std::vector<double> values = SweepValues();
    ASSERT_GE(values.size(), 1000000u);
    std::string folder = TempFolder();
    // The process id keeps test runs at the same time from overwriting each other's files.
    std::string stem = folder + "/number-text-" + std::to_string(::getpid());
    std::string in = stem + ".bin";
    std::string out = stem + ".txt";
    {
        // The inner block closes the stream, so the buffered values are in the file before the
        // script reads it.
        std::ofstream f(in, std::ios::binary);
        f.write(reinterpret_cast<const char*>(values.data()), static_cast<std::streamsize>(values.size() * sizeof(double)));
        ASSERT_TRUE(f.good());
    }
    std::string command = "python3 '" + ScriptPath() + "' '" + in + "' '" + out + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream expected(out);
    std::string line;
    size_t index = 0;
    size_t mismatches = 0;
    while (std::getline(expected, line)) {
        // More lines than values stop the test here, before the index leaves the vector; fewer are
        // caught by the index check after the loop.
        ASSERT_LT(index, values.size());
        char* text = NumberToText(values[index]);
        ASSERT_NE(text, nullptr);
        if (line != text) {
            // Mismatches are all counted but only the first ten are printed, with their bits, as
            // the decimal text may hide the difference.
            if (++mismatches <= 10) {
                ADD_FAILURE() << "value " << index << " bits " << std::hex << [&] {
                    uint64_t b;
                    std::memcpy(&b, &values[index], 8);
                    return b;
                }() << std::dec << ": got " << text << ", model " << line;
            }
        }
        FreeText(text);
        ++index;
    }
    EXPECT_EQ(index, values.size());
    EXPECT_EQ(mismatches, 0u);
    std::remove(in.c_str());
    std::remove(out.c_str());
}

// Lookups in the text-keyed table against std::unordered_map on the same keys.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/HashTable.h"

namespace {

constexpr size_t kKeys = 10000;
constexpr int kLookups = 1000000;

// Identifier-like words of random letters.
std::vector<std::string> MakeWords() {
    std::vector<std::string> k;
    // The fixed seed gives the same words on every run, so timings can be compared.
    std::mt19937 random(11);
    while (k.size() < kKeys) {
        std::string s;
        // The remainder is 0 to 8, so words have 4 to 12 letters.
        int length = 4 + static_cast<int>(random() % 9);
        for (int j = 0; j < length; ++j) s += static_cast<char>((random() % 3 ? 'a' : 'A') + random() % 26);
        k.push_back(s);
    }
    return k;
}

// Numbered names: short stems and a serial number, which differ only in the last digits.
std::vector<std::string> MakeNumbered() {
    static const char* stems[] = {"on", "get", "set", "_x", "my", "clip", "text", "value"};
    std::vector<std::string> k;
    std::mt19937 random(7);
    for (size_t i = 0; i < kKeys; ++i) {
        std::string s = stems[random() % 8];
        s += static_cast<char>('A' + random() % 26);
        // The serial number follows a letter, so no two names are equal, even with the same stem
        // and capital: "getQ17" and "getQ18", for instance.
        s += std::to_string(i);
        k.push_back(s);
    }
    return k;
}

const std::vector<std::string>& Keys(int set) {
    // Both sets are built on the first call, whichever is asked for, and live until the program
    // ends, so the returned reference stays valid.
    static std::vector<std::string> words = MakeWords();
    static std::vector<std::string> numbered = MakeNumbered();
    return set ? numbered : words;
}

// Lookup order: random keys, one in eight absent.
std::vector<std::string> MakeProbes(const std::vector<std::string>& keys) {
    std::vector<std::string> p;
    std::mt19937 random(9);
    for (int i = 0; i < kLookups; ++i) {
        // A copy, so that the suffix added below does not change the key itself. The index is
        // taken modulo kKeys, so the list must hold at least that many keys.
        std::string key = keys[random() % kKeys];
        // No key contains a question mark, so these probes are sure to miss: 125,000 of the
        // 1,000,000.
        if (i % 8 == 0) key += "?";
        p.push_back(key);
    }
    return p;
}

const std::vector<std::string>& Probes(int set) {
    // Kept for the whole run, so both benchmarks look up the same texts in the same order and
    // building them is not timed.
    static std::vector<std::string> words = MakeProbes(Keys(0));
    static std::vector<std::string> numbered = MakeProbes(Keys(1));
    return set ? numbered : words;
}

// Argument 0: words; 1: numbered names.
void BM_StringKeyHashTableLookup(benchmark::State& state) {
    const int set = static_cast<int>(state.range(0));
    // The words mix upper and lower case, and the std::unordered_map on the other side tells them
    // apart, so this table must too.
    StringKeyHashTable table(16, StringKeyHashTable::kCaseSensitive);
    // Values start at 1, so no stored value is 0.
    for (size_t i = 0; i < kKeys; ++i) table.Insert(Keys(set)[i].c_str(), static_cast<HashTable::Value>(i + 1));
    const auto& probes = Probes(set);
    for (auto _ : state) {
        HashTable::Value sum = 0;
        for (const std::string& p : probes) sum += table.GetOrNull(p.c_str());
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kLookups);
}
BENCHMARK(BM_StringKeyHashTableLookup)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_UnorderedMapLookup(benchmark::State& state) {
    const int set = static_cast<int>(state.range(0));
    std::unordered_map<std::string, uintptr_t> map;
    // If a word occurs twice, the later index replaces the earlier one.
    for (size_t i = 0; i < kKeys; ++i) map[Keys(set)[i]] = static_cast<uintptr_t>(i + 1);
    const auto& probes = Probes(set);
    for (auto _ : state) {
        uintptr_t sum = 0;
        for (const std::string& p : probes) {
            // find leaves the map as it is on a miss; operator[] would insert the absent key, and
            // the map would grow during the timing.
            auto it = map.find(p);
            if (it != map.end()) sum += it->second;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kLookups);
}
BENCHMARK(BM_UnorderedMapLookup)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

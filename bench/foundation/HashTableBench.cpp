// Lookups in the text-keyed table against std::unordered_map on the same keys.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/HashTable.h"

namespace {

constexpr int kKeys = 10000;
constexpr int kLookups = 1000000;

// Property-like names: short, mixed case, shared prefixes.
const std::vector<std::string>& Keys() {
    static std::vector<std::string> keys = [] {
        static const char* stems[] = {"on", "get", "set", "_x", "my", "clip", "text", "value"};
        std::vector<std::string> k;
        std::mt19937 random(7);
        for (int i = 0; i < kKeys; ++i) {
            std::string s = stems[random() % 8];
            s += static_cast<char>('A' + random() % 26);
            s += std::to_string(i);
            k.push_back(s);
        }
        return k;
    }();
    return keys;
}

// Lookup order: random keys, one in eight absent.
const std::vector<std::string>& Probes() {
    static std::vector<std::string> probes = [] {
        std::vector<std::string> p;
        std::mt19937 random(9);
        for (int i = 0; i < kLookups; ++i) {
            std::string key = Keys()[random() % kKeys];
            if (i % 8 == 0) key += "?";
            p.push_back(key);
        }
        return p;
    }();
    return probes;
}

void BM_StringKeyHashTableLookup(benchmark::State& state) {
    StringKeyHashTable table(16, StringKeyHashTable::kCaseSensitive);
    for (int i = 0; i < kKeys; ++i) table.Insert(Keys()[i].c_str(), static_cast<HashTable::Value>(i + 1));
    const auto& probes = Probes();
    for (auto _ : state) {
        HashTable::Value sum = 0;
        for (const std::string& p : probes) sum += table.GetOrNull(p.c_str());
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kLookups);
}
BENCHMARK(BM_StringKeyHashTableLookup)->Unit(benchmark::kMillisecond);

void BM_UnorderedMapLookup(benchmark::State& state) {
    std::unordered_map<std::string, uintptr_t> map;
    for (int i = 0; i < kKeys; ++i) map[Keys()[i]] = static_cast<uintptr_t>(i + 1);
    const auto& probes = Probes();
    for (auto _ : state) {
        uintptr_t sum = 0;
        for (const std::string& p : probes) {
            auto it = map.find(p);
            if (it != map.end()) sum += it->second;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kLookups);
}
BENCHMARK(BM_UnorderedMapLookup)->Unit(benchmark::kMillisecond);

}  // namespace

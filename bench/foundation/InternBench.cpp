// Interning names: a million distinct ones, and a million lookups of a few hundred.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "foundation/GarbageCollector.h"
#include "player/InternTable.h"
#include "player/OutOfMemory.h"

namespace {

constexpr int kNames = 1000000;

std::vector<std::string> MakeNames(int count, const char* stem) {
    std::vector<std::string> names;
    names.reserve(static_cast<size_t>(count));
    // Large enough for the names made here: "propertyName999999" is 18 characters and a
    // terminator.
    char buffer[32];
    for (int i = 0; i < count; ++i) {
        std::snprintf(buffer, sizeof buffer, "%s%d", stem, i);
        names.push_back(buffer);
    }
    return names;
}

// Words of random letters: names that differ all along, unlike numbered ones.
std::vector<std::string> MakeWords(int count) {
    std::vector<std::string> words;
    words.reserve(static_cast<size_t>(count));
    std::mt19937 random(5);
    for (int i = 0; i < count; ++i) {
        std::string w;
        // The remainder is 0 to 6, so words have 6 to 12 letters; the first is a capital.
        int length = 6 + static_cast<int>(random() % 7);
        for (int j = 0; j < length; ++j) w += static_cast<char>((j ? 'a' : 'A') + random() % 26);
        words.push_back(w);
    }
    return words;
}

// Each iteration fills a new table, since a second pass over the same one would time lookups of
// known names instead of insertions. Building and destroying the objects happens with the clock
// stopped.
void InternAll(benchmark::State& state, const std::vector<std::string>& names) {
    for (auto _ : state) {
        state.PauseTiming();
        {
            // The order matters: the host takes the collector and the flag, and the table takes
            // the host. Destruction runs in reverse, so each object outlives those built on it.
            GarbageCollector gc;
            OutOfMemoryFlag outOfMemory;
            ScriptStringHost host(&gc, &outOfMemory);
            InternTable table(host);
            state.ResumeTiming();
            uint32_t sum = 0;
            for (const std::string& n : names) sum += table.InternText(n.c_str(), 8);
            benchmark::DoNotOptimize(sum);
            // Stops the clock before the closing brace, where the table and the collector are
            // destroyed.
            state.PauseTiming();
        }
        // The clock has to be running again when the loop condition is reached, to pair with the
        // pause at the top.
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
}

// Numbered names share long prefixes and differ only in their last digits, which the
// table's shift-and-xor hash spreads over few slots.
void BM_InternDistinctNumberedNames(benchmark::State& state) { InternAll(state, MakeNames(kNames, "propertyName")); }
BENCHMARK(BM_InternDistinctNumberedNames)->Unit(benchmark::kMillisecond);

void BM_InternDistinctWords(benchmark::State& state) { InternAll(state, MakeWords(kNames)); }
BENCHMARK(BM_InternDistinctWords)->Unit(benchmark::kMillisecond);

void BM_InternRepeatedNames(benchmark::State& state) {
    GarbageCollector gc;
    OutOfMemoryFlag outOfMemory;
    ScriptStringHost host(&gc, &outOfMemory);
    InternTable table(host);
    std::vector<std::string> few = MakeNames(500, "onClipEvent");
    // Held, so that the repeated names stay interned.
    std::vector<uint32_t> held(few.size());
    // Registers the array's address and its size in bytes (500 * 4 = 2000), so held must not be
    // resized from here on. It comes before the first name is interned, so the early ones are
    // already held while the later ones are added.
    RootRange roots(&gc, held.data(), held.size() * sizeof(uint32_t));
    // Done before the loop, so the timed calls ask for names the table already has.
    for (size_t i = 0; i < few.size(); ++i) held[i] = table.InternText(few[i].c_str(), 8);
    for (auto _ : state) {
        uint32_t sum = 0;
        // Goes round the 500 names in turn, asking for each one 2,000 times per iteration.
        for (int i = 0; i < kNames; ++i) sum += table.InternText(few[static_cast<size_t>(i) % few.size()].c_str(), 8);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kNames);
}
BENCHMARK(BM_InternRepeatedNames)->Unit(benchmark::kMillisecond);

}  // namespace

// Mixed small allocations and frees (8 to 2032 bytes) through the general heap and
// through glibc malloc, on the same sequence, by one thread and by eight.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "foundation/GeneralHeap.h"

namespace {

struct Op {
    uint32_t size;  // 0: free the block in slot
    uint32_t slot;
};

constexpr uint32_t kSlots = 4096;
constexpr uint32_t kOps = 200000;

// One sequence per thread index: allocations into free slots, frees of live ones.
const std::vector<Op>& Sequence(int thread) {
    static std::vector<Op> sequences[8];
    std::vector<Op>& ops = sequences[thread & 7];
    if (ops.empty()) {
        std::mt19937 rng(977 + thread);
        std::vector<uint8_t> live(kSlots, 0);
        ops.reserve(kOps);
        for (uint32_t i = 0; i < kOps; ++i) {
            uint32_t slot = rng() % kSlots;
            if (live[slot]) {
                ops.push_back({0, slot});
                live[slot] = 0;
            } else {
                // Mostly small, as the player's records are.
                uint32_t size = rng() % 4 ? 8 + rng() % 120 : 8 + rng() % 2025;
                ops.push_back({size, slot});
                live[slot] = 1;
            }
        }
    }
    return ops;
}

template <class Alloc, class Free>
void Run(benchmark::State& state, Alloc alloc, Free release) {
    const std::vector<Op>& ops = Sequence(state.thread_index());
    std::vector<void*> slots(kSlots, nullptr);
    for (auto _ : state) {
        for (const Op& op : ops) {
            if (op.size) {
                void* p = alloc(op.size);
                *static_cast<uint32_t*>(p) = op.size;  // touch it, as a caller would
                slots[op.slot] = p;
            } else {
                release(slots[op.slot]);
                slots[op.slot] = nullptr;
            }
        }
        for (void*& p : slots) {
            if (p) release(p);
            p = nullptr;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kOps);
}

// The heap of operator new, with its thread caches.
GeneralHeap& BenchHeap() { return GeneralHeap::Global(); }

void BM_GeneralHeapMixed(benchmark::State& state) {
    GeneralHeap& heap = BenchHeap();
    Run(state, [&](uint32_t n) { return heap.Allocate(n); }, [&](void* p) { heap.Free(p); });
}

void BM_MallocMixed(benchmark::State& state) {
    Run(state, [](uint32_t n) { return malloc(n); }, [](void* p) { free(p); });
}

BENCHMARK(BM_GeneralHeapMixed)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_MallocMixed)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace

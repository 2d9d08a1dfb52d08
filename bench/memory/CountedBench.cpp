// The paths every script call takes through counted objects: a short-lived object is
// made, stored into a counted slot of a collected holder and released again, and the
// purges its additions start destroy it. The deep-stack run makes the same objects at
// the bottom of a recursion, whose frames every purge's stack pin walks. The lookup run
// asks which collector holds an address, as each counted store and release does.

#include <benchmark/benchmark.h>

#include <vector>

#include "foundation/CountedObject.h"
#include "foundation/GarbageCollector.h"

namespace {

uint64_t FrozenClock() { return 0; }  // no collection starts by itself

struct Temp : CountedObject {
    ~Temp() override { CountedSlot::Release(&link); }
    Temp* link = nullptr;
};

struct Holder : CollectedObject {
    Temp* slot = nullptr;
    Temp* last = nullptr;
};

constexpr uint32_t kObjects = 100000;

__attribute__((noinline)) void Churn(GarbageCollector& gc, Holder* holder) {
    for (uint32_t i = 0; i < kObjects; ++i) {
        auto* temp = new (&gc) Temp;
        // A chain two long at most: the new object holds the last one, which lets go of its own.
        if (holder->last) CountedSlot::Release(&holder->last->link);
        CountedSlot::Assign(&temp->link, holder->last);
        CountedSlot::Assign(&holder->slot, temp);
        CountedSlot::Assign(&holder->last, temp);
        CountedSlot::Release(&holder->slot);
    }
    CountedSlot::Release(&holder->last);
}

__attribute__((noinline)) void ChurnBelow(GarbageCollector& gc, Holder* holder, int depth) {
    uintptr_t frame[256];  // 1 KB of stack per level, as the interpreter's frames
    for (uintptr_t& word : frame) word = uintptr_t(depth);
    benchmark::DoNotOptimize(frame);
    if (depth > 0) ChurnBelow(gc, holder, depth - 1);
    else Churn(gc, holder);
    benchmark::DoNotOptimize(frame);
}

void BM_CountedChurn(benchmark::State& state) {
    GarbageCollector gc;
    gc.SetClock(FrozenClock);
    Holder* holder = new (&gc) Holder;
    RootRange root(&gc, &holder, sizeof(holder));
    const int depth = int(state.range(0));
    for (auto _ : state) {
        ChurnBelow(gc, holder, depth);
        gc.Unreferenced().Purge();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
}

void BM_CollectorOfAddress(benchmark::State& state) {
    GarbageCollector gc;
    gc.SetClock(FrozenClock);
    // Half the addresses are collected objects, half are outside every collector.
    std::vector<const void*> addresses;
    std::vector<uint64_t> outside(512);
    for (uint32_t i = 0; i < 512; ++i) {
        addresses.push_back(gc.Allocate(24 + (i % 7) * 40, kGcPointers));
        addresses.push_back(&outside[i]);
    }
    RootRange root(&gc, addresses.data(), addresses.size() * sizeof(void*));
    for (auto _ : state) {
        uint32_t owned = 0;
        for (const void* a : addresses) owned += GarbageCollector::FromAddress(a) == &gc;
        benchmark::DoNotOptimize(owned);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(addresses.size()));
}

}  // namespace

BENCHMARK(BM_CountedChurn)->Arg(0)->Arg(128)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CollectorOfAddress);

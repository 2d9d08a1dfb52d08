// A graph of 1,000,000 small collected objects, 10% kept live from a root array, then a
// full collection: our collector against the Boehm collector in its conservative mode.

#include <benchmark/benchmark.h>

#include <gc/gc.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "foundation/GarbageCollector.h"

namespace {

constexpr uint32_t kObjects = 1000000;
constexpr uint32_t kLive = kObjects / 10;

struct Node {
    Node* next;  // another node of the same fate, so the live tenth stays exactly that
    uint32_t id;
    uint32_t pad;
};

// Which nodes live, and whom each one links to: fixed for both collectors.
struct Plan {
    std::vector<uint32_t> link;
    Plan() : link(kObjects) {
        std::mt19937 rng(4242);
        for (uint32_t i = 0; i < kObjects; ++i) {
            uint32_t sameFate = i >= 20 ? i - 10 * (1 + rng() % (i / 10 - 1 ? i / 10 - 1 : 1)) : i;
            link[i] = sameFate < i ? sameFate : i;
        }
    }
};

const Plan& ThePlan() {
    static Plan plan;
    return plan;
}

template <class Alloc>
void BuildGraph(Alloc alloc, Node** roots, std::vector<Node*>& all) {
    const Plan& plan = ThePlan();
    for (uint32_t i = 0; i < kObjects; ++i) {
        Node* n = alloc();
        n->id = i;
        n->next = plan.link[i] != i ? all[plan.link[i]] : nullptr;
        all[i] = n;
        if (i % 10 == 0) roots[i / 10] = n;
    }
}

void BM_CollectorGraph(benchmark::State& state) {
    GarbageCollector gc;
    Node** roots = new Node*[kLive]();
    RootRange range(&gc, roots, sizeof(Node*) * kLive);
    // The node table is scratch of the benchmark: outside every scanned range.
    std::vector<Node*> all(kObjects);
    for (auto _ : state) {
        BuildGraph([&] { return static_cast<Node*>(gc.Allocate(sizeof(Node), kGcPointers)); }, roots, all);
        std::fill(all.begin(), all.end(), nullptr);
        gc.Collect();
        std::fill(roots, roots + kLive, nullptr);
    }
    delete[] roots;
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
}

void BM_BoehmGraph(benchmark::State& state) {
    setenv("GC_MARKERS", "1", 1);  // one marking thread, as ours
    GC_INIT();
    auto** roots = static_cast<Node**>(GC_MALLOC_UNCOLLECTABLE(sizeof(Node*) * kLive));
    std::vector<Node*> all(kObjects);
    for (auto _ : state) {
        BuildGraph([] { return static_cast<Node*>(GC_MALLOC(sizeof(Node))); }, roots, all);
        std::fill(all.begin(), all.end(), nullptr);
        GC_gcollect();
        std::fill(roots, roots + kLive, nullptr);
    }
    GC_FREE(roots);
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
}

BENCHMARK(BM_CollectorGraph)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BoehmGraph)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

/*
 * Stresses the garbage collector with two seeded random workloads and compares what it keeps and
 * frees with a record held outside collected memory. The first builds a node graph, mirrors its
 * edges as ids, changes it between marking steps and checks the result against a reachability
 * search over those ids. The second allocates, frees and collects blocks named by a root array and
 * checks tags written into them. Both turn stack scanning off, so a new block must be stored in a
 * registered root or a live object before the collector next runs.
 */
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include "foundation/GarbageCollector.h"

namespace {

// Time never advances for the heap and the collector, so their work cannot depend on the speed of
// the machine.
uint64_t FrozenClock() { return 0; }

constexpr uint32_t kMagic = 0x5EEDF00D;
constexpr int kChildren = 4;

// Indexed by node id and written by ~Node, so it must point at a live vector whenever a node can
// be destroyed.
std::vector<uint8_t>* finalized;

struct Node : CollectedObject {
    explicit Node(uint32_t nodeId) : magic(kMagic), id(nodeId) {}
    ~Node() override {
        (*finalized)[id] = 1;
        magic = 0;
    }
    uint32_t magic;
    uint32_t id;
    Node* child[kChildren] = {};
};

// The graph as ids: the model the collector's view is checked against.
class Graph {
public:
    static constexpr uint32_t kRoots = 1000;
    static constexpr uint32_t kNone = 0xFFFFFFFF;

    Graph(GarbageCollector* collector, uint32_t seed)
        : gc(collector), rng(seed), rootSlots(new Node*[kRoots]()),
          range(collector, rootSlots, kRoots * sizeof(Node*)), rootIds(kRoots, kNone) {}
    ~Graph() { delete[] rootSlots; }

    // New node stored at once into a root or a reachable node, so nothing but the
    // model's edges ever holds it.
    void AddNode() {
        uint32_t id = uint32_t(nodes.size());
        finalized->push_back(0);
        // One node in 200 gets 2500 to 8499 extra bytes; the others get 0, 40, 80 or 120, which
        // spreads the nodes over several sizes.
        size_t extra = rng() % 200 == 0 ? 2500 + rng() % 6000 : (rng() % 4) * 40;
        Node* n = new (gc, extra) Node(id);
        ASSERT_NE(n, nullptr);
        nodes.push_back(n);
        edges.push_back({kNone, kNone, kNone, kNone});
        // Three times in four the node goes under a walked parent. The first node, or a walk that
        // starts at an empty root, falls back to a root slot. Either store may overwrite an edge,
        // which is how whole subgraphs die.
        Node* parent = edges.size() > 1 && rng() % 4 ? Walk() : nullptr;
        if (parent) SetChild(parent, rng() % kChildren, n);
        else SetRoot(rng() % kRoots, n);
    }

    // A node reachable now: a root, then random child edges.
    Node* Walk() {
        Node* at = rootSlots[rng() % kRoots];
        for (int depth = rng() % 12; at && depth > 0; --depth) {
            Node* next = at->child[rng() % kChildren];
            if (!next) break;
            at = next;
        }
        return at;
    }

    void SetChild(Node* parent, int slot, Node* value) {
        ASSERT_EQ(parent->magic, kMagic);
        // The parent may already have been scanned by the running marking; a plain store could
        // then hide the value from it.
        gc->StoreWithBarrier(&parent->child[slot], value);
        edges[parent->id][slot] = value ? value->id : kNone;
    }

    void SetRoot(uint32_t slot, Node* value) {
        // Roots are stored without a barrier, so the test also demands that changes to the root
        // range during marking are noticed.
        rootSlots[slot] = value;
        rootIds[slot] = value ? value->id : kNone;
    }

    void Mutate() {
        switch (rng() % 8) {
            case 0:
                AddNode();
                break;
            case 1:
                SetRoot(rng() % kRoots, rng() % 2 ? Walk() : nullptr);
                break;
            case 2:
                if (Node* p = Walk()) SetChild(p, rng() % kChildren, nullptr);
                break;
            default:
                // The second walk may return p itself or a node above it, so cycles form, and dead
                // cycles must be reclaimed too.
                if (Node* p = Walk()) SetChild(p, rng() % kChildren, Walk());
                break;
        }
    }

    std::vector<uint8_t> Reachable() const {
        std::vector<uint8_t> seen(nodes.size(), 0);
        std::vector<uint32_t> work;
        // An id is flagged when pushed, so it enters the list once and cycles end. Only ids are
        // read, so the answer holds even if a node was wrongly freed.
        for (uint32_t id : rootIds)
            if (id != kNone && !seen[id]) seen[id] = 1, work.push_back(id);
        while (!work.empty()) {
            uint32_t id = work.back();
            work.pop_back();
            for (uint32_t c : edges[id])
                if (c != kNone && !seen[c]) seen[c] = 1, work.push_back(c);
        }
        return seen;
    }

    // Every reachable node is intact and its real edges are the model's.
    int CheckReachableIntact(const std::vector<uint8_t>& reachable) const {
        int bad = 0;
        for (uint32_t id = 0; id < nodes.size(); ++id) {
            if (!reachable[id]) continue;
            const Node* n = nodes[id];
            // The flag is tested first, so the memory of a finalized node is not read.
            if ((*finalized)[id] || n->magic != kMagic || n->id != id) {
                ++bad;
                continue;
            }
            for (int k = 0; k < kChildren; ++k) {
                uint32_t want = edges[id][k];
                if ((want == kNone) != (n->child[k] == nullptr) || (n->child[k] && n->child[k]->id != want)) ++bad;
            }
        }
        return bad;
    }

    GarbageCollector* gc;
    std::mt19937 rng;
    Node** rootSlots;
    // Must stay declared after rootSlots: members are initialised in declaration order, and the
    // range is given that array's address.
    RootRange range;
    std::vector<uint32_t> rootIds;
    // Keeps the addresses of dead nodes as well. The vector is not a registered root, so it keeps
    // none of them alive.
    std::vector<Node*> nodes;
    std::vector<std::array<uint32_t, kChildren>> edges;
};

// 100,000 nodes mutated through incremental markings of a few entries per step: no live
// node may be lost, and after a full collection every dead one must be gone.
TEST(CollectorStress, IncrementalMarkingAgainstReachabilityModel) {
    // Declared outside the collector's block so that destructors run at its end still have flags
    // to write.
    std::vector<uint8_t> flags;
    finalized = &flags;
    PageHeap pages(1024, FrozenClock);
    {
        GarbageCollector gc(&pages);
        gc.SetClock(FrozenClock);
        gc.SetStackScanning(false);  // the model holds every reference
        gc.SetStepEntryLimit(16);
        Graph graph(&gc, 20261221);
        graph.nodes.reserve(140000);
        for (int i = 0; i < 100000; ++i) graph.AddNode();

        for (int cycle = 0; cycle < 3; ++cycle) {
            gc.StartIncrementalMarking();
            ASSERT_TRUE(gc.IsMarking());
            int steps = 0;
            while (gc.IsMarking()) {
                for (int m = 0; m < 3; ++m) graph.Mutate();
                gc.IncrementalStep();
                ++steps;
            }
            // Guards the test itself: if marking ended in a few steps, hardly any mutation would
            // fall in the middle of it.
            EXPECT_GT(steps, 100) << "steps should have been small";
            std::vector<uint8_t> reachable = graph.Reachable();
            ASSERT_EQ(graph.CheckReachableIntact(reachable), 0) << "cycle " << cycle;
            for (int m = 0; m < 2000; ++m) graph.Mutate();
        }

        gc.Collect();
        std::vector<uint8_t> reachable = graph.Reachable();
        ASSERT_EQ(graph.CheckReachableIntact(reachable), 0);
        size_t leaked = 0, lost = 0, dead = 0;
        for (size_t id = 0; id < reachable.size(); ++id) {
            // Unreachable in the model yet never finalized, although a full collection has just
            // run.
            if (!reachable[id] && !flags[id]) ++leaked;
            if (reachable[id] && flags[id]) ++lost;
            dead += !reachable[id];
        }
        EXPECT_EQ(lost, 0u);
        EXPECT_EQ(leaked, 0u) << "of " << dead << " dead nodes";
        // Without plenty of dead nodes the leak count of zero would prove little.
        EXPECT_GT(dead, 1000u);
    }
    finalized = nullptr;
}

}  // namespace

namespace {

// Allocations of every size and both scanning kinds, explicit frees, full collections
// and incremental markings mixed at random; every rooted block keeps its contents and
// memory freed by any path is handed out again without overlap.
TEST(CollectorStress, MixedAllocationFreeAndCollection) {
    PageHeap pages(1024, FrozenClock);
    GarbageCollector gc(&pages);
    gc.SetClock(FrozenClock);
    gc.SetStackScanning(false);
    gc.SetStepEntryLimit(8);
    constexpr uint32_t kSlots = 3000;
    // Each slot holds a block's address as a 32-bit word, so addresses must fit in 32 bits. Sizes
    // and tags lie outside the root range.
    std::vector<uint32_t> slots(kSlots, 0), sizes(kSlots, 0), tags(kSlots, 0);
    RootRange roots(&gc, slots.data(), kSlots * sizeof(uint32_t));
    std::mt19937 rng(99);
    int bad = 0;
    auto fill = [&](uint32_t s) {
        auto* w = reinterpret_cast<uint32_t*>(uintptr_t(slots[s]));
        // Sizes are at least 8, so there are two words or more and the first and last differ. With
        // 3 words the middle one is w[1]; with 2 there is none.
        uint32_t words = sizes[s] / 4;
        // Small odd values: no word of the pattern looks like a collected address.
        w[0] = tags[s];
        w[words - 1] = tags[s] + 2;
        if (words > 2) w[words / 2] = tags[s] + 4;
    };
    auto intact = [&](uint32_t s) {
        auto* w = reinterpret_cast<uint32_t*>(uintptr_t(slots[s]));
        uint32_t words = sizes[s] / 4;
        return w[0] == tags[s] && w[words - 1] == tags[s] + 2 && (words <= 2 || w[words / 2] == tags[s] + 4);
    };
    for (int op = 0; op < 30000; ++op) {
        uint32_t s = rng() % kSlots;
        uint32_t choice = rng() % 100;
        if (choice < 70) {
            // Last look at the old block: overwriting its slot drops it without a free and leaves
            // it to the collector.
            if (slots[s] && !intact(s)) ++bad;
            uint32_t size = rng() % 50 == 0 ? 1969 + rng() % 9000 : 8 + rng() % 600;
            void* p = gc.Allocate(size, rng() % 2 ? uint32_t(kGcPointers) : 0u);
            ASSERT_NE(p, nullptr);
            slots[s] = uint32_t(reinterpret_cast<uintptr_t>(p));
            sizes[s] = size & ~3u;
            // Steps of 8 leave room for the +2 and +4 words: op 0 writes 1, 3, 5 and op 1 writes
            // 9, 11, 13. With 30000 ops the mask never wraps, so an overlap between blocks shows
            // as a foreign tag.
            tags[s] = (uint32_t(op) & 0xFFFF) * 8 + 1;
            fill(s);
        } else if (choice < 95) {
            if (slots[s]) {
                if (!intact(s)) ++bad;
                gc.FreeObject(reinterpret_cast<void*>(uintptr_t(slots[s])));
                // Cleared at once, or the root range would go on naming freed memory.
                slots[s] = 0;
            }
        } else if (choice < 99) {
            if (!gc.IsMarking()) gc.StartIncrementalMarking();
            // Twenty steps may not finish the marking, so later allocations and frees can run in
            // the middle of it.
            for (int k = 0; k < 20 && gc.IsMarking(); ++k) gc.IncrementalStep();
        } else {
            gc.Collect();
            for (uint32_t i = 0; i < kSlots; ++i)
                if (slots[i] && (!intact(i) || !gc.IsMarked(reinterpret_cast<void*>(uintptr_t(slots[i]))))) ++bad;
        }
        if (gc.IsMarking() && rng() % 4 == 0) gc.IncrementalStep();
    }
    while (gc.IsMarking()) gc.IncrementalStep();
    for (uint32_t i = 0; i < kSlots; ++i)
        if (slots[i] && !intact(i)) ++bad;
    EXPECT_EQ(bad, 0);
}

}  // namespace

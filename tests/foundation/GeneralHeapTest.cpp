#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <random>
#include <thread>
#include <vector>

#include "foundation/BlockPool.h"
#include "foundation/GeneralHeap.h"
#include "foundation/PageHeap.h"

namespace {

uint64_t FrozenClock() { return 0; }

// The heap is always the real one here, whatever operator new is routed to.
class GeneralHeapTest : public ::testing::Test {
protected:
    GeneralHeapTest() : pages(PageHeap::kInitialPages, FrozenClock), heap(&pages) {}
    PageHeap pages;
    GeneralHeap heap;
};

bool IsPageAligned(const void* p) { return (reinterpret_cast<uintptr_t>(p) & 4095) == 0; }

TEST_F(GeneralHeapTest, SizeClassBoundaries) {
    struct Case {
        uint32_t size;
        uint32_t pool;
    } cases[] = {{0, 0}, {1, 0}, {4, 0}, {5, 1}, {8, 1}, {9, 2}, {128, 16}, {129, 17}, {2032, 40}};
    for (const Case& c : cases) EXPECT_EQ(GeneralHeap::SizeClass(c.size), c.pool) << c.size;
    // Every size gets a pool whose items hold it.
    for (uint32_t size = 0; size <= GeneralHeap::kLargestPooled; size += 4)
        ASSERT_GE(GeneralHeap::PoolItemSize(GeneralHeap::SizeClass(size)), size) << size;
}

TEST_F(GeneralHeapTest, LargestPooledAndFirstPageRequest) {
    void* zero = heap.Allocate(0);
    void* pooled = heap.Allocate(2032);
    void* paged = heap.Allocate(2033);
    void* twoPages = heap.Allocate(4097);
    ASSERT_TRUE(zero && pooled && paged && twoPages);
    EXPECT_EQ(BlockPool::HeaderOf(zero)->owner, heap.Pool(0));
    EXPECT_FALSE(IsPageAligned(pooled));
    EXPECT_EQ(heap.UsableSize(pooled), 2032u);
    EXPECT_TRUE(IsPageAligned(paged));
    EXPECT_EQ(heap.UsableSize(paged), 4096u);
    EXPECT_EQ(heap.UsableSize(twoPages), 8192u);
    for (void* p : {zero, pooled, paged, twoPages}) heap.Free(p);
    heap.Free(nullptr);
}

TEST_F(GeneralHeapTest, UnsatisfiableRequestsGiveNull) {
    EXPECT_EQ(heap.Allocate(4294967293u), nullptr);
    EXPECT_EQ(heap.Allocate(4294967295u), nullptr);
    EXPECT_EQ(heap.Allocate(0xF0000000u), nullptr);  // more address space than exists
    PageHeap limited(0, FrozenClock);
    limited.SetReserveLimit(PageHeap::kRegionPages);
    GeneralHeap small(&limited);
    EXPECT_EQ(small.Allocate((PageHeap::kRegionPages + 1) * 4096u), nullptr);
    EXPECT_NE(small.Allocate(100), nullptr);
}

#ifndef QVX_SYSTEM_MALLOC
// Only where operator new is the general heap (the sanitizer's malloc reports instead).
TEST_F(GeneralHeapTest, NothrowNewReturnsNullWhenExhausted) {
    volatile size_t huge = 0xF0000000u;
    void* p = ::operator new(huge, std::nothrow);
    EXPECT_EQ(p, nullptr);
}

TEST(OperatorNewDeathTest, ExhaustionAbortsWithAMessage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            volatile size_t huge = 0xF0000000u;
            void* p = ::operator new(huge);
            (void)p;
        },
        "out of memory");
}
#endif

TEST_F(GeneralHeapTest, BlockLifecycleInAPool) {
    BlockPool* pool = heap.Pool(GeneralHeap::SizeClass(1000));
    uint32_t perBlock = pool->ItemsPerBlock();
    ASSERT_EQ(perBlock, 4u);  // 4064 / 1016
    uint32_t pagesBefore = pages.PagesInUse();
    std::vector<void*> items;
    for (uint32_t i = 0; i < perBlock; ++i) items.push_back(heap.Allocate(1000));
    BlockHeader* block = BlockPool::HeaderOf(items[0]);
    for (void* p : items) EXPECT_EQ(BlockPool::HeaderOf(p), block);
    // Taking the last item of the only block with room adds the next block at once.
    EXPECT_EQ(pool->Capacity(), 2 * perBlock);
    EXPECT_NE(pool->FreeBlocks(), block);
    // Freeing an item of the full block puts it back on the has-free list.
    heap.Free(items.back());
    items.pop_back();
    EXPECT_EQ(pool->FreeBlocks(), block);
    // Freeing its last item returns its page.
    uint32_t inUse = pages.PagesInUse();
    for (void* p : items) heap.Free(p);
    EXPECT_EQ(pages.PagesInUse(), inUse - 1);
    EXPECT_EQ(pool->Capacity(), perBlock);
    EXPECT_GE(pages.PagesInUse(), pagesBefore);
}

TEST_F(GeneralHeapTest, FreedItemIsReusedFirst) {
    void* a = heap.Allocate(48);
    void* b = heap.Allocate(48);
    heap.Free(a);
    EXPECT_EQ(heap.Allocate(48), a);
    heap.Free(a);
    heap.Free(b);
}

// Eight threads allocate, fill, check and free blocks of every pooled size and some page
// runs; any block handed out twice or overlapping another shows as a broken pattern.
int HammerFromEightThreads(GeneralHeap& heap) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 20000;
    std::vector<std::thread> threads;
    std::vector<int> failures(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&heap, t, &failures] {
            std::mt19937 rng(1234 + t);
            struct Live {
                uint32_t* p;
                uint32_t words;
                uint32_t tag;
            };
            Live live[400];
            size_t count = 0;
            auto check = [&](const Live& l) {
                for (uint32_t w = 0; w < l.words; ++w)
                    if (l.p[w] != (l.tag ^ w)) return false;
                return true;
            };
            for (int i = 0; i < kRounds; ++i) {
                if (count < 400 && (rng() % 3 != 0 || count == 0)) {
                    uint32_t size = (rng() % 16 == 0) ? 2033 + rng() % 10000 : 8 + rng() % 2025;
                    auto* p = static_cast<uint32_t*>(heap.Allocate(size));
                    if (!p) {
                        ++failures[t];
                        continue;
                    }
                    Live l{p, size / 4, uint32_t(rng())};
                    for (uint32_t w = 0; w < l.words; ++w) p[w] = l.tag ^ w;
                    live[count++] = l;
                } else {
                    size_t k = rng() % count;
                    if (!check(live[k])) ++failures[t];
                    heap.Free(live[k].p);
                    live[k] = live[--count];
                }
            }
            for (size_t k = 0; k < count; ++k) {
                if (!check(live[k])) ++failures[t];
                heap.Free(live[k].p);
            }
        });
    }
    for (auto& th : threads) th.join();
    int total = 0;
    for (int f : failures) total += f;
    return total;
}

TEST_F(GeneralHeapTest, EightThreadsKeepEveryBlockIntact) {
    EXPECT_EQ(HammerFromEightThreads(heap), 0);
    EXPECT_TRUE(pages.CheckConsistency());
}

TEST(GeneralHeapThreadCaches, EightThreadsOnTheCachingHeapGiveEverythingBack) {
    GeneralHeap& global = GeneralHeap::Global();  // the heap of operator new caches per thread
    PageHeap& pages = *global.Pages();
    uint32_t before = pages.PagesInUse();
    EXPECT_EQ(HammerFromEightThreads(global), 0);
    // Every thread's cache went back to the pools when it ended.
    EXPECT_LE(pages.PagesInUse(), before + GeneralHeap::kPoolCount);
    EXPECT_TRUE(pages.CheckConsistency());
}

}  // namespace

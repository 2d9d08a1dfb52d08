/*
 * Exercises a heap that hands out runs of 4096-byte pages and gives surplus ones back to the
 * system after a delay. Pages are committed in steps, split into runs on Alloc and merged again on
 * Free. ReleaseUnusedPages has to be called repeatedly: one call starts a timer, and a later one
 * uncommits the surplus if it has lasted long enough. The tests drive that timer with a fake clock
 * and call CheckConsistency after operations that rearrange runs.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

#include <random>
#include <vector>

#include "foundation/PageHeap.h"
#include "system/Clock.h"

namespace {

// The heap gets its clock as a plain function, which has no object to keep the time in, so it
// lives here and the fixture sets it back to 1 for each test.
uint64_t fakeNow = 1;
uint64_t FakeClock() { return fakeNow; }

class PageHeapTest : public ::testing::Test {
protected:
    PageHeapTest() : heap(0, FakeClock) { fakeNow = 1; }
    PageHeap heap;
};

// The surplus is three quarters of the committed pages less those in use: 750 - 100 = 650. It is
// signed because heavy use makes it negative, as in 750 - 800 = -50.
TEST(PageHeapSurplus, QuarterOfCommittedStaysCommitted) {
    struct Case {
        uint32_t committed, inUse;
        int64_t surplus;
    } cases[] = {{1000, 100, 650}, {1000, 750, 0}, {1000, 800, -50}, {256, 0, 192}, {0, 0, 0}};
    for (const Case& c : cases) EXPECT_EQ(PageHeap::Surplus(c.committed, c.inUse), c.surplus) << c.committed;
}

TEST_F(PageHeapTest, GrowthComesInRoundedSteps) {
    // The arguments are the page count, whether the heap may grow and whether the pages must be
    // zeroed. Five pages commit a full step of 32.
    void* p = heap.Alloc(5, true, false);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(heap.CommittedPages(), 32u);
    EXPECT_EQ(heap.PagesInUse(), 5u);
    // Only 27 pages are left free, so this request has to grow the heap.
    void* q = heap.Alloc(40, true, false);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(heap.CommittedPages() % 32, 0u);
    EXPECT_TRUE(heap.CheckConsistency());
    EXPECT_EQ(heap.Alloc(1, false, false) != nullptr, true);
}

TEST_F(PageHeapTest, NoGrowthMeansNull) {
    // Nothing is committed yet and growth is off, so there is nowhere to take a page from.
    EXPECT_EQ(heap.Alloc(1, false, false), nullptr);
}

TEST_F(PageHeapTest, FreedNeighboursMergeIntoOneRun) {
    // The three runs of 4, 4 and 24 pages use up all 32, so the eight-page request below can
    // succeed without growth only if the freed neighbours were merged.
    ASSERT_TRUE(heap.Expand(32));
    char* a = static_cast<char*>(heap.Alloc(4, false, false));
    char* b = static_cast<char*>(heap.Alloc(4, false, false));
    char* c = static_cast<char*>(heap.Alloc(24, false, false));
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(b, a + 4 * 4096);
    heap.Free(a);
    heap.Free(b);
    EXPECT_TRUE(heap.CheckConsistency());
    // One run of eight pages now: an eight-page request fits exactly where a was.
    EXPECT_EQ(heap.Alloc(8, false, false), a);
    heap.Free(c);
    heap.Free(a);
    EXPECT_TRUE(heap.CheckConsistency());
    // Here a is the eight-page run. Freeing it next to the free run c gives back one run of the
    // full 32 pages.
    EXPECT_EQ(heap.GetRunLength(a), 32u);
}

TEST_F(PageHeapTest, ZeroedRunsReadAsZeros) {
    ASSERT_TRUE(heap.Expand(32));
    auto* p = static_cast<uint8_t*>(heap.Alloc(2, false, false));
    memset(p, 0x5A, 2 * 4096);
    heap.Free(p);
    auto* q = static_cast<uint8_t*>(heap.Alloc(2, false, true));
    // The same address has to come back, or the zeros might belong to pages that were never
    // written.
    ASSERT_EQ(q, p);
    for (int i = 0; i < 2 * 4096; ++i) ASSERT_EQ(q[i], 0) << i;
}

TEST_F(PageHeapTest, FreeIgnoresForeignAddresses) {
    ASSERT_TRUE(heap.Expand(32));
    int local = 0;
    heap.Free(&local);
    heap.Free(nullptr);
    EXPECT_TRUE(heap.CheckConsistency());
    EXPECT_EQ(heap.PagesInUse(), 0u);
}

// The second number in statm is the resident size in pages. If it can't be read the result is 0.
size_t ResidentBytes() {
    FILE* f = fopen("/proc/self/statm", "r");
    unsigned long size = 0, resident = 0;
    if (f) {
        if (fscanf(f, "%lu %lu", &size, &resident) != 2) resident = 0;
        fclose(f);
    }
    return resident * size_t(sysconf(_SC_PAGESIZE));
}

// mincore fills in one byte per page, whose lowest bit says whether the page is in memory. The
// address has to lie on a page boundary.
size_t ResidentPagesOf(void* p, size_t pages) {
    std::vector<unsigned char> v(pages);
    if (mincore(p, pages * 4096, v.data()) != 0) return 0;
    size_t n = 0;
    for (unsigned char c : v) n += c & 1;
    return n;
}

TEST_F(PageHeapTest, SurplusIsReleasedAfterOneSecond) {
    constexpr uint32_t kPages = 2048;  // 8 MB
    auto* p = static_cast<uint8_t*>(heap.Alloc(kPages, true, false));
    ASSERT_NE(p, nullptr);
    // Writing to the pages makes them resident; untouched ones would take no memory and nothing
    // could be seen to shrink.
    memset(p, 1, size_t(kPages) * 4096);
    heap.Free(p);
    size_t before = ResidentBytes();
    EXPECT_EQ(ResidentPagesOf(p, kPages), kPages);
    uint32_t committed = heap.CommittedPages();
    // With 2048 pages committed and none in use this is 1536, so a quarter stays.
    int64_t surplus = PageHeap::Surplus(committed, 0);

    heap.ReleaseUnusedPages();  // starts the timer
    fakeNow += heap.ReleaseInterval() - 1;
    heap.ReleaseUnusedPages();  // not yet a second
    EXPECT_EQ(heap.UncommittedPages(), 0u);
    fakeNow += 1;
    heap.ReleaseUnusedPages();
    EXPECT_EQ(heap.UncommittedPages(), uint32_t(surplus));
    EXPECT_TRUE(heap.CheckConsistency());
    size_t after = ResidentBytes();
    // Other memory of the process changes too, so only half the drop is required here. The page
    // count of the run itself is checked in full after it.
    EXPECT_GE(before - after, size_t(surplus) * 4096 / 2) << before << " -> " << after;
    EXPECT_LE(ResidentPagesOf(p, kPages), kPages - uint32_t(surplus));

    // The decommitted pages come back, zeroed, when needed.
    auto* q = static_cast<uint8_t*>(heap.Alloc(kPages, false, true));
    ASSERT_EQ(q, p);
    EXPECT_EQ(heap.UncommittedPages(), 0u);
    // A step just under the page size visits each page, at a shifting offset.
    for (size_t i = 0; i < size_t(kPages) * 4096; i += 4093) ASSERT_EQ(q[i], 0) << i;
    EXPECT_TRUE(heap.CheckConsistency());
}

TEST_F(PageHeapTest, SurplusThatVanishesStopsTheTimer) {
    auto* p = static_cast<uint8_t*>(heap.Alloc(512, true, false));
    heap.Free(p);
    heap.ReleaseUnusedPages();
    // With 512 pages in use again the next ReleaseUnusedPages finds no surplus and has to forget
    // the running timer. Otherwise the two intervals that pass later would count as waiting time.
    p = static_cast<uint8_t*>(heap.Alloc(512, false, false));  // no surplus any more
    heap.ReleaseUnusedPages();
    heap.Free(p);
    fakeNow += heap.ReleaseInterval() * 2;
    heap.ReleaseUnusedPages();  // restarts the timer instead of releasing
    EXPECT_EQ(heap.UncommittedPages(), 0u);
}

TEST_F(PageHeapTest, FreedRunNextToUncommittedStaysSeparate) {
    auto* p = static_cast<uint8_t*>(heap.Alloc(1024, true, false));
    ASSERT_NE(p, nullptr);
    heap.Free(p);
    heap.ReleaseUnusedPages();
    fakeNow += heap.ReleaseInterval();
    heap.ReleaseUnusedPages();
    uint32_t uncommitted = heap.UncommittedPages();
    ASSERT_GT(uncommitted, 0u);
    // The front of the run went back to the system; take the committed rest and free it.
    uint32_t committedFree = heap.CommittedPages();
    // CommittedPages leaves out the released ones, so this request fits the committed rest exactly
    // and must not bring any page back.
    auto* q = static_cast<uint8_t*>(heap.Alloc(committedFree, false, false));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(heap.UncommittedPages(), uncommitted);
    heap.Free(q);
    // A free run keeps to its own length beside an uncommitted one, since a merged run would mix
    // pages with and without memory behind them.
    EXPECT_EQ(heap.GetRunLength(q), committedFree);
    EXPECT_TRUE(heap.CheckConsistency());
    // A request larger than the committed part recommits the neighbour.
    auto* all = heap.Alloc(1024, false, true);
    EXPECT_NE(all, nullptr);
    EXPECT_EQ(heap.UncommittedPages(), 0u);
    EXPECT_TRUE(heap.CheckConsistency());
}

}  // namespace

namespace {

// Random runs taken, freed and released back to the system: the descriptors stay
// consistent, no two live runs overlap, and every run keeps what was written into it.
TEST_F(PageHeapTest, RandomRunsStayDisjointAndConsistent) {
    // A fixed seed repeats the same sequence of operations on each run.
    std::mt19937 rng(777);
    struct Run {
        uint32_t* p;
        uint32_t pages;
        uint32_t tag;
    };
    std::vector<Run> live;
    auto check = [](const Run& r) {
        // First and last word of every page.
        for (uint32_t i = 0; i < r.pages; ++i) {
            // A page holds 1024 words, so index 1023 is its last. The tag plus the page number
            // differs between pages, which exposes overlapping as well as shifted runs.
            if (r.p[i * 1024] != r.tag + i || r.p[i * 1024 + 1023] != r.tag + i) return false;
        }
        return true;
    };
    int bad = 0;
    for (int op = 0; op < 3000; ++op) {
        // Half the draws allocate, four in ten free a run, and one in ten releases the surplus.
        uint32_t choice = rng() % 10;
        if (choice < 5 || live.empty()) {
            // Three in four requests are for 1 to 20 pages and the others for up to 300, so small
            // gaps appear between large runs.
            uint32_t pages = rng() % 4 ? 1 + rng() % 20 : 1 + rng() % 300;
            bool zero = rng() % 2;
            auto* p = static_cast<uint32_t*>(heap.Alloc(pages, true, zero));
            ASSERT_NE(p, nullptr);
            if (zero) {
                for (uint32_t i = 0; i < pages; ++i) bad += p[i * 1024] != 0 || p[i * 1024 + 1023] != 0;
            }
            Run r{p, pages, uint32_t(rng())};
            for (uint32_t i = 0; i < pages; ++i) p[i * 1024] = p[i * 1024 + 1023] = r.tag + i;
            live.push_back(r);
        } else if (choice < 9) {
            size_t k = rng() % live.size();
            // The contents are checked before Free, as the pages may be reused or released
            // afterwards.
            bad += !check(live[k]);
            heap.Free(live[k].p);
            // Overwriting with the last entry removes a run without shifting the others; their
            // order doesn't matter.
            live[k] = live.back();
            live.pop_back();
        } else {
            heap.ReleaseUnusedPages();
            // Between half and one and a half intervals pass, so some rounds release pages and
            // others fall short.
            fakeNow += heap.ReleaseInterval() / 2 + rng() % heap.ReleaseInterval();
            heap.ReleaseUnusedPages();
        }
        if (op % 100 == 0) {
            ASSERT_TRUE(heap.CheckConsistency()) << op;
        }
    }
    for (const Run& r : live) {
        bad += !check(r);
        heap.Free(r.p);
    }
    EXPECT_EQ(bad, 0);
    EXPECT_TRUE(heap.CheckConsistency());
    EXPECT_EQ(heap.PagesInUse(), 0u);
}

}  // namespace

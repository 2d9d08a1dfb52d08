/*
 * Checks the small foundation containers and helpers through their public calls, mostly at the
 * edges: growth, bad indexes, null names, emptied lists and targets that die first. Each test
 * builds its own objects, and the pointer array tests share only a static array whose element
 * addresses serve as distinct pointers.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/ChainedNameTable.h"
#include "foundation/HandleHolder.h"
#include "foundation/PendingList.h"
#include "foundation/PtrArray.h"
#include "foundation/Rect.h"
#include "foundation/SmallHelpers.h"

namespace {

int items[20];
void* Item(int i) { return &items[i]; }

}  // namespace

TEST(PtrArray, GrowsByTheSevenQuartersRule) {
    PtrArray a;
    EXPECT_EQ(a.Capacity(), 8);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(a.Append(Item(i)), i);
    EXPECT_EQ(a.Capacity(), 8);
    EXPECT_EQ(a.Append(Item(8)), 8);
    EXPECT_EQ(a.Capacity(), 16);
    for (int i = 9; i < 17; ++i) a.Append(Item(i));
    EXPECT_EQ(a.Capacity(), 32);
    for (int i = 0; i < 17; ++i) EXPECT_EQ(a.Get(i), Item(i));
    // These fit seven quarters of the old capacity, raised to the next greater multiple of 8: 64
    // gives 112 and then 120, 120 gives 210 and then 216.
    int expected[] = {64, 120, 216};
    for (int step : expected) {
        while (a.Count() < a.Capacity()) a.Append(Item(0));
        a.Append(Item(1));
        EXPECT_EQ(a.Capacity(), step);
    }
}

TEST(PtrArray, InsertAndRemoveAtTheEdges) {
    PtrArray a;
    // An index equal to the count appends, as below; anything past it or negative is refused and
    // leaves the array unchanged.
    EXPECT_FALSE(a.InsertAt(1, Item(0)));
    EXPECT_FALSE(a.InsertAt(-1, Item(0)));
    EXPECT_EQ(a.Count(), 0);
    EXPECT_TRUE(a.InsertAt(0, Item(1)));
    EXPECT_TRUE(a.InsertAt(0, Item(0)));
    EXPECT_TRUE(a.InsertAt(a.Count(), Item(2)));
    // The last valid index is Count() - 1, so this removes nothing and returns null.
    EXPECT_EQ(a.RemoveAt(a.Count()), nullptr);
    EXPECT_EQ(a.Count(), 3);
    EXPECT_EQ(a.RemoveAt(0), Item(0));
    EXPECT_EQ(a.Get(0), Item(1));
    EXPECT_EQ(a.Get(1), Item(2));
    EXPECT_EQ(a.Get(2), nullptr);
    EXPECT_EQ(a.Get(-1), nullptr);
    EXPECT_EQ(a.Capacity(), 8);
    EXPECT_TRUE(a.ApplyCapacity());
    EXPECT_EQ(a.Get(1), Item(2));
    a.Free();
    EXPECT_EQ(a.Count(), 0);
    EXPECT_EQ(a.Capacity(), 0);
    EXPECT_EQ(a.Append(Item(3)), 0);  // usable again after Free
}

namespace {

struct Named {
    void* sameName = nullptr;
};

// Returns the address of the link, not its value, so the table can rewrite the chain inside the
// objects themselves.
void** LinkOfNamed(void* object) { return &static_cast<Named*>(object)->sameName; }

}  // namespace

TEST(ChainedNameTable, NewestObjectIsTheHead) {
    ChainedNameTable table(&LinkOfNamed);
    Named a, b, c;
    table.Add("Clip", &a);
    // Names match without regard to case, so both objects share one chain with the later one in
    // front.
    table.Add("CLIP", &b);
    EXPECT_EQ(table.Head("clip"), &b);
    EXPECT_EQ(b.sameName, &a);
    table.Remove("clip", &b);
    EXPECT_EQ(table.Head("Clip"), &a);
    table.Remove("Clip", &a);
    EXPECT_EQ(table.Head("Clip"), nullptr);
    EXPECT_EQ(table.Count(), 0u);
}

TEST(ChainedNameTable, RemovingFromTheMiddleUnlinks) {
    ChainedNameTable table(&LinkOfNamed);
    Named a, b, c, stranger;
    table.Add("n", &a);
    table.Add("n", &b);
    table.Add("n", &c);
    table.Remove("n", &b);
    EXPECT_EQ(table.Head("n"), &c);
    EXPECT_EQ(c.sameName, &a);
    EXPECT_EQ(b.sameName, &a);  // the removed object's own link is left alone
    // An object that is not in the chain, an unknown name and a null name must all leave the chain
    // as it was.
    table.Remove("n", &stranger);
    table.Remove("absent", &a);
    table.Remove(nullptr, &a);
    table.Add(nullptr, &a);
    EXPECT_EQ(table.Head("n"), &c);
}

TEST(PendingList, KeepsArrivalOrder) {
    PendingList list;
    EXPECT_TRUE(list.IsEmpty());
    for (uint32_t id = 1; id <= 3; ++id) ASSERT_TRUE(list.Append(id));
    uint32_t id = 0;
    ASSERT_TRUE(list.PopFront(&id));
    EXPECT_EQ(id, 1u);
    // Appended after a pop, so 4 must land behind the remaining 2 and 3.
    list.Append(4);
    std::string order;
    while (list.PopFront(&id)) order += std::to_string(id);
    EXPECT_EQ(order, "234");
    EXPECT_FALSE(list.PopFront(&id));
    list.Append(5);  // freed by the destructor
}

namespace {

struct Target : HandleTarget {};

}  // namespace

TEST(HandleHolder, HoldersShareTheObjectsHandleAndOutliveIt) {
    HandleHolder first, second;
    {
        Target t;
        first.SetTarget(&t);
        second.SetTarget(&t);
        ASSERT_NE(first.Handle(), nullptr);
        EXPECT_EQ(first.Handle(), second.Handle());
        // One reference belongs to the target itself and one to each of the two holders.
        EXPECT_EQ(first.Handle()->count, 3);
        EXPECT_EQ(first.Target(), &t);
        second.SetTarget(nullptr);
        EXPECT_EQ(first.Handle()->count, 2);
    }
    // The target's end clears the pointer in the handle and drops its own reference; the handle
    // survives because first still holds it.
    EXPECT_EQ(first.Target(), nullptr);
    EXPECT_EQ(first.Handle()->count, 1);
    first.SetTarget(nullptr);
    EXPECT_EQ(first.Handle(), nullptr);
}

TEST(SmallHelpers, ExtractFileName) {
    // Either slash separates, the query is cut off and the extension stays. A path without a
    // separator gives an empty name, not the whole text.
    struct Case {
        const char* path;
        const char* name;
    } cases[] = {
        {"a/b/c.txt?x=1", "c.txt"}, {"noseparator", ""}, {"C:\\dir\\f.qvx", "f.qvx"},
        {"http://h/p/m.qvx", "m.qvx"}, {"dir/", ""}, {"a\\b/c", "c"},
    };
    for (const Case& c : cases) EXPECT_STREQ(ExtractFileName(c.path).Text(), c.name) << c.path;
}

TEST(SmallHelpers, RectLiesBelowOnlyForDirectionOne) {
    Rect upper = Rect::FromPoints(0, 0, 10, 10);
    // Larger y is lower. This one starts at 11, past the upper bottom edge of 10; the touching one
    // starts at exactly 10 and does not count as below.
    Rect lower = Rect::FromPoints(0, 11, 10, 20);
    Rect touching = Rect::FromPoints(0, 10, 10, 20);
    EXPECT_TRUE(RectLiesBelow(upper, 1, lower));
    EXPECT_FALSE(RectLiesBelow(upper, 0, lower));
    EXPECT_FALSE(RectLiesBelow(upper, 1, touching));
    EXPECT_FALSE(RectLiesBelow(lower, 1, upper));
}

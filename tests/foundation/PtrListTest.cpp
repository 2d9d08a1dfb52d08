#include <gtest/gtest.h>

#include <vector>

#include "foundation/PtrList.h"

namespace {

int values[8];
void* V(int i) { return &values[i]; }

// The list 0..n-1 in order from the head.
void Fill(PtrList& list, int n) {
    for (int i = n - 1; i >= 0; --i) ASSERT_TRUE(list.PushFront(V(i)));
}

std::vector<void*> Rest(PtrListIterator& it) {
    std::vector<void*> out;
    while (void* v = it.Next()) out.push_back(v);
    return out;
}

}  // namespace

TEST(PtrList, PushFrontPutsNewestFirst) {
    PtrList list;
    EXPECT_TRUE(list.IsEmpty());
    list.PushFront(V(1));
    list.PushFront(V(2));
    PtrListIterator it(&list);
    EXPECT_EQ(Rest(it), (std::vector<void*>{V(2), V(1)}));
}

TEST(PtrList, RemoveUnlinksOnlyTheFirstMatch) {
    PtrList list;
    list.PushFront(V(1));
    list.PushFront(V(2));
    list.PushFront(V(1));
    EXPECT_TRUE(list.Remove(V(1)));
    EXPECT_FALSE(list.Remove(V(3)));
    PtrListIterator it(&list);
    EXPECT_EQ(Rest(it), (std::vector<void*>{V(2), V(1)}));
}

// An iterator that has returned `read` values sees the rest after `removed` goes.
TEST(PtrList, RemovalUnderAnIteratorKeepsItsPlace) {
    struct Case {
        int read;
        int removed;
        std::vector<int> rest;
    };
    const Case cases[] = {
        {0, 0, {1, 2, 3}},  // the node it stands on, at the head
        {1, 1, {2, 3}},     // the node it stands on, in the middle
        {3, 3, {}},         // the last node it stands on
        {2, 0, {2, 3}},     // a node behind it
        {1, 3, {1, 2}},     // a node ahead of it
    };
    for (const Case& c : cases) {
        PtrList list;
        Fill(list, 4);
        PtrListIterator it(&list);
        for (int i = 0; i < c.read; ++i) it.Next();
        ASSERT_TRUE(list.Remove(V(c.removed)));
        std::vector<void*> expected;
        for (int i : c.rest) expected.push_back(V(i));
        EXPECT_EQ(Rest(it), expected) << "read " << c.read << ", removed " << c.removed;
    }
}

TEST(PtrList, EveryIteratorOnTheRemovedNodeMoves) {
    PtrList list;
    Fill(list, 3);
    PtrListIterator a(&list), b(&list), c(&list);
    b.Next();
    c.Next();
    c.Next();
    list.Remove(V(1));  // b stands on it, a and c do not
    EXPECT_EQ(Rest(a), (std::vector<void*>{V(0), V(2)}));
    EXPECT_EQ(Rest(b), (std::vector<void*>{V(2)}));
    EXPECT_EQ(Rest(c), (std::vector<void*>{V(2)}));
}

TEST(PtrList, RemovingWhileWalkingVisitsEveryValueOnce) {
    PtrList list;
    Fill(list, 5);
    PtrListIterator it(&list);
    std::vector<void*> seen;
    while (void* v = it.Next()) {
        seen.push_back(v);
        list.Remove(v);
    }
    EXPECT_EQ(seen.size(), 5u);
    EXPECT_TRUE(list.IsEmpty());
}

TEST(PtrList, ClearEndsEveryIterator) {
    PtrList list;
    Fill(list, 3);
    PtrListIterator a(&list), b(&list);
    b.Next();
    list.Clear();
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_TRUE(a.AtEnd());
    EXPECT_EQ(b.Next(), nullptr);
    list.PushFront(V(4));
    EXPECT_FALSE(list.Contains(V(0)));
    EXPECT_TRUE(list.Contains(V(4)));
}

TEST(PtrList, DetachedIteratorIsNotMovedAnyMore) {
    PtrList list;
    Fill(list, 2);
    PtrListIterator kept(&list), gone(&list);
    gone.Detach();
    EXPECT_TRUE(gone.AtEnd());
    list.Remove(V(0));
    EXPECT_EQ(Rest(kept), (std::vector<void*>{V(1)}));
    // Re-attaching starts over at the head.
    gone.Attach(&list);
    EXPECT_EQ(Rest(gone), (std::vector<void*>{V(1)}));
}

TEST(PtrList, IteratorOutlivingItsListEnds) {
    PtrListIterator it;
    {
        PtrList list;
        Fill(list, 2);
        it.Attach(&list);
    }
    EXPECT_EQ(it.Next(), nullptr);
    it.Detach();  // must not touch the gone list
}

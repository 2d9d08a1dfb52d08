// Weak timeline handles: each lets go of its timeline as the timeline goes, whatever
// the order in which handles were set, moved to another timeline or ended.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "movie/Timeline.h"
#include "movie/WeakTimeline.h"

TEST(WeakTimeline, LetsGoOfATimelineThatGoes) {
    auto first = std::make_unique<Timeline>(nullptr);
    auto second = std::make_unique<Timeline>(nullptr);
    WeakTimeline a(first.get()), b(first.get()), moved(first.get()), other(second.get());
    std::optional<WeakTimeline> ended;
    ended.emplace(first.get());
    moved.Set(second.get());
    // A handle that ends before its timeline leaves the timeline's list sound.
    ended.reset();
    first.reset();
    EXPECT_EQ(a.Get(), nullptr);
    EXPECT_EQ(b.Get(), nullptr);
    EXPECT_EQ(moved.Get(), second.get());
    EXPECT_EQ(other.Get(), second.get());
    // A cleared handle can name a timeline again.
    a.Set(second.get());
    other.Set(nullptr);
    second.reset();
    EXPECT_EQ(a.Get(), nullptr);
    EXPECT_EQ(moved.Get(), nullptr);
    EXPECT_EQ(other.Get(), nullptr);
}

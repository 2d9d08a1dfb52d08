// The preallocated call-frame records: how many there are, what a record holds once it is
// given back, and frames that go back where they came from (pool or heap) on delete.
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <vector>

#include "player/ActionObject.h"
#include "player/ActionRunner.h"
#include "player/CallFramePool.h"
#include "player/HeadlessMoviePlayer.h"
#include "player/ScriptFrame.h"

namespace {

TEST(CallFramePool, GivesOutItsRecordsOnceEachThenNone) {
    HeadlessMoviePlayer player;
    CallFramePool pool(&player.collector);
    std::vector<void*> taken;
    for (uint32_t i = 0; i < CallFramePool::kRecords; ++i) {
        void* room = pool.Take();
        ASSERT_NE(room, nullptr) << "record " << i;
        EXPECT_TRUE(pool.Holds(room));
        EXPECT_EQ(CallFramePool::OwnerOf(room), &pool);
        for (void* other : taken) EXPECT_NE(other, room);
        taken.push_back(room);
    }
    EXPECT_EQ(pool.InUse(), CallFramePool::kRecords);
    EXPECT_EQ(pool.Take(), nullptr);
    pool.Give(taken.back());
    EXPECT_EQ(pool.Take(), taken.back());
    for (void* room : taken) pool.Give(room);
    EXPECT_EQ(pool.InUse(), 0u);
}

// The records stay rooted while they wait: a frame that ended must leave no word there
// that keeps what it held alive.
TEST(CallFramePool, ARecordGivenBackHoldsNothingOfItsFrame) {
    HeadlessMoviePlayer player;
    player.actionCaches.enabled = true;
    ActionObject* held = ActionObject::NewScriptObject(player.ObjectHost(), 4);
    ASSERT_NE(held, nullptr);
    ScriptFrame* frame = ActionRunner::NewCallFrame(player);
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(player.callFrames.Holds(frame));
    ASSERT_TRUE(frame->MakeRegisterFile(3));
    frame->registers[2].SetObject(held);
    ScriptValue argument;
    argument.SetObject(held);
    ASSERT_TRUE(frame->SetArguments(&argument, 1));
    frame->SetLocalObject(held);
    frame->SetFunction(held);
    void* room = frame;
    delete frame;
    EXPECT_EQ(player.callFrames.InUse(), 0u);
    auto address = uint32_t(reinterpret_cast<uintptr_t>(held));
    const auto* words = static_cast<const uint32_t*>(room);
    for (size_t i = 0; i < CallFramePool::kFrameBytes / 4; ++i)
        EXPECT_NE(words[i] & ~7u, address) << "word " << i << " of the record";
    int outside = 0;
    EXPECT_FALSE(player.callFrames.Holds(&outside));
    EXPECT_FALSE(player.callFrames.Holds(static_cast<uint8_t*>(room) + 4));
}

TEST(CallFramePool, FramesGoBackToWhereTheyCameFrom) {
    HeadlessMoviePlayer player;
    player.actionCaches.enabled = true;
    // With the fast paths on a call frame takes a record; off, or once every record is
    // taken, it comes from the heap.
    std::vector<ScriptFrame*> frames;
    for (uint32_t i = 0; i < CallFramePool::kRecords + 2; ++i) frames.push_back(ActionRunner::NewCallFrame(player));
    EXPECT_EQ(player.callFrames.InUse(), CallFramePool::kRecords);
    uint32_t pooled = 0;
    for (ScriptFrame* f : frames) {
        ASSERT_NE(f, nullptr);
        pooled += player.callFrames.Holds(f);
        EXPECT_EQ(CallFramePool::OwnerOf(f), player.callFrames.Holds(f) ? &player.callFrames : nullptr);
        EXPECT_EQ(f->actions, &f->ownActions);
    }
    EXPECT_EQ(pooled, CallFramePool::kRecords);
    for (ScriptFrame* f : frames) delete f;
    EXPECT_EQ(player.callFrames.InUse(), 0u);

    player.actionCaches.enabled = false;
    ScriptFrame* full = ActionRunner::NewCallFrame(player);
    ASSERT_NE(full, nullptr);
    EXPECT_FALSE(player.callFrames.Holds(full));
    delete full;
}

}  // namespace

/*
 * Exercises script values and target references against a host that exists only as tables. A
 * reference to a clip answers with that clip while it lives and afterwards with whatever the host
 * finds at its path, whereas a reference to a plain object goes null when the object dies. The
 * tests steer this through host.paths, host.clipsAtPath and host.denied, and delete objects
 * directly to stand for removal from the stage.
 */
#include <gtest/gtest.h>

#include "player/ActionObject.h"
#include "player/ObjectTestHost.h"
#include "player/ScriptString.h"
#include "player/TargetRef.h"

namespace {

// These addresses are just keys for host.paths and values to compare; no Timeline lies behind
// them, so code reached from these tests must not read through them.
Timeline* const kFirstTimeline = reinterpret_cast<Timeline*>(0x1000);
Timeline* const kSecondTimeline = reinterpret_cast<Timeline*>(0x2000);

class TargetRefTest : public ObjectModelTest {
protected:
    ClipObject* Clip(Timeline* timeline, const char* path) {
        // The path is entered before the clip is made, so it is there whenever the clip or its
        // reference asks for it.
        host.paths[timeline] = path;
        ClipObject* clip = ClipObject::New(&gc, timeline, 0);
        if (clip) clip->IncrementCount();
        return clip;
    }
};

}  // namespace

TEST_F(TargetRefTest, ClipReferenceFindsTheClipPlacedAgainAtItsPath) {
    ClipObject* first = Clip(kFirstTimeline, "_level0.ball");
    ScriptValue v;
    v.SetObject(first);
    ASSERT_TRUE(v.IsClip());
    TargetRef* ref = v.GetClipRef();
    ASSERT_NE(ref, nullptr);
    EXPECT_STREQ(ref->Path(), "_level0.ball");
    EXPECT_EQ(first->GetTargetRef(), ref);  // one per object
    EXPECT_EQ(v.ResolveObject(), first);
    EXPECT_EQ(v.GetDisplayObject(), kFirstTimeline);

    delete first;  // the clip is removed
    EXPECT_EQ(v.ResolveObject(), nullptr);  // nothing at the path yet
    ClipObject* second = Clip(kSecondTimeline, "_level0.ball");
    // The new clip has another timeline, yet the old reference finds it, because the path is all
    // that links the two.
    host.clipsAtPath["_level0.ball"] = second;
    EXPECT_EQ(v.ResolveObject(), second);
    EXPECT_EQ(v.GetDisplayObject(), kSecondTimeline);
    // The path is looked up on every use.
    host.clipsAtPath.clear();
    EXPECT_EQ(v.ResolveObject(), nullptr);
    EXPECT_EQ(v.GetDisplayObject(), nullptr);
}

TEST_F(TargetRefTest, ReferenceToAPlainObjectIsNullOnceItDied) {
    ActionObject* plain = Make();
    TargetRef* ref = plain->GetTargetRef();
    WeakRef* weak = plain->GetWeakRef();
    ASSERT_NE(ref, nullptr);
    ASSERT_NE(weak, nullptr);
    // A null path is what tells a reference to a plain object from one to a clip.
    EXPECT_EQ(ref->Path(), nullptr);
    EXPECT_EQ(weak->Path(), nullptr);
    EXPECT_EQ(ref->Resolve(false), plain);
    EXPECT_EQ(weak->Cell()->Get(), plain);
    host.clipsAtPath[""] = Make();  // a path lookup would find something
    delete plain;
    EXPECT_EQ(ref->Resolve(false), nullptr);
    EXPECT_EQ(ref->Object(), nullptr);
    EXPECT_EQ(weak->Cell()->Get(), nullptr);
}

TEST_F(TargetRefTest, EmptyPathIsStillAPath) {
    ClipObject* root = Clip(kFirstTimeline, "");
    TargetRef* ref = root->GetTargetRef();
    ASSERT_NE(ref->Path(), nullptr);
    EXPECT_STREQ(ref->Path(), "");
    ActionObject* replacement = Make();
    host.clipsAtPath[""] = replacement;
    // With the clip dead, the reference falls back on its path. The empty string must count as a
    // path here, or the lookup would be skipped and the result would be null.
    delete root;
    EXPECT_EQ(ref->Resolve(false), replacement);
}

TEST_F(TargetRefTest, ClipOfAnotherDomainIsRefusedUnlessTheCheckIsSkipped) {
    ClipObject* clip = Clip(kFirstTimeline, "_level0.other");
    TargetRef* ref = clip->GetTargetRef();
    host.denied.insert(clip);
    EXPECT_EQ(ref->Resolve(false), nullptr);
    EXPECT_EQ(ref->Resolve(true), clip);
    ScriptValue v;
    // Storing the reference makes no access check. The check comes at each use, which is why the
    // same value yields the timeline once host.denied is cleared.
    v.SetClipRef(ref);
    EXPECT_EQ(v.GetDisplayObject(), nullptr);
    // SetObject refuses such an object outright.
    ScriptValue refused;
    refused.SetObject(clip);
    EXPECT_TRUE(refused.IsUndefined());
    host.denied.clear();
    EXPECT_EQ(v.GetDisplayObject(), kFirstTimeline);
}

TEST_F(TargetRefTest, SetObjectFormsAndCounts) {
    ScriptValue v;
    v.SetObject(nullptr);
    EXPECT_TRUE(v.IsUndefined());
    ActionObject* plain = Make();
    v.AssignObject(plain);
    EXPECT_TRUE(v.IsObject());
    // One count comes from Make and one from the value.
    EXPECT_EQ(plain->References(), 2u);
    EXPECT_EQ(v.GetDisplayObject(), nullptr);
    ClipObject* clip = Clip(kFirstTimeline, "_level0.c");
    // Assigning over a counted object gives its count back: plain falls from 2 to 1.
    v.AssignObject(clip);
    EXPECT_TRUE(v.IsClip());
    EXPECT_EQ(plain->References(), 1u);
    EXPECT_EQ(clip->References(), 1u);  // a clip reference holds no count
    v.Release();
}

TEST_F(TargetRefTest, SetClipUsesTheTimelinesScriptObject) {
    struct ClipHost : ObjectTestHost {
        using ObjectTestHost::ObjectTestHost;
        ActionObject* clip = nullptr;
        ActionObject* ClipObjectOf(Timeline* t) override { return t == kFirstTimeline ? clip : nullptr; }
    };
    // Locals are destroyed in reverse order, so the collector has to be declared before the
    // strings, interns and host that are built on it.
    GarbageCollector otherGc;
    ScriptStringHost otherStrings{&otherGc, &outOfMemory};
    InternTable otherInterns{otherStrings};
    ClipHost clipHost{otherStrings, otherInterns};
    ClipObject* clip = ClipObject::New(&otherGc, kFirstTimeline, 0);
    clip->IncrementCount();
    clipHost.clip = clip;
    ScriptValue v;
    v.SetClip(clipHost, kFirstTimeline);
    ASSERT_TRUE(v.IsClip());
    EXPECT_EQ(v.GetClipRef(), clip->GetTargetRef());
    // The host has no script object for this timeline, so the value loses its earlier clip and
    // becomes undefined.
    v.SetClip(clipHost, kSecondTimeline);
    EXPECT_TRUE(v.IsUndefined());
}

TEST_F(TargetRefTest, StringValuesFromText) {
    ScriptValue v;
    v.SetString(strings, "abc", 6);
    ASSERT_TRUE(v.IsString());
    EXPECT_EQ(v.GetString()->Length(), 3u);
    // With null text the last argument decides: 5 leaves the value alone, 6 makes it an empty
    // string.
    v.SetString(strings, nullptr, 5);  // unchanged
    EXPECT_EQ(v.GetString()->Length(), 3u);
    v.SetString(strings, nullptr, 6);
    EXPECT_TRUE(v.IsString());
    EXPECT_EQ(v.GetString()->Length(), 0u);
    EXPECT_FALSE(v.IsNonEmptyInternedString());
    ScriptValue name;
    name.SetInternedStringObject(N("x"));
    EXPECT_TRUE(name.IsNonEmptyInternedString());
    name.SetInternedStringObject(N(""));
    EXPECT_FALSE(name.IsNonEmptyInternedString());
}

/*
 * Checks script objects from creation to collection: the entry array and its name index, the
 * extras record that stays shared until an object writes to it, and the references that properties
 * and the prototype hold. The later tests run the garbage collector in small steps while
 * properties are stored, replaced or added. They turn stack scanning off, so that an object
 * survives only through a registered root or through another object, and turn it on again before
 * the results are read. Reference counts serve as evidence throughout: an object from Make carries
 * one, and a property holding it adds another.
 */
#include <gtest/gtest.h>

#include "player/ActionObject.h"
#include "player/TargetRef.h"
#include "player/ObjectTestHost.h"

namespace {

class ActionObjectTest : public ObjectModelTest {};

// Shared by the whole program, so a test that reads the count sets it to zero just before the
// destruction it measures.
int finalized = 0;
uint32_t finalizedData = 0;
void CountFinalizer(ActionObject*, uint32_t data) {
    ++finalized;
    finalizedData = data;
}

}  // namespace

// Requests below four are raised to four and larger ones are taken as asked. The index appears
// only from eight entries on: asking for 3 gives 4 without an index, 7 gives 7 without one, and 8
// gives 8 with one.
TEST_F(ActionObjectTest, SmallCapacitiesGetFourEntriesAndEightGetsAnIndex) {
    struct Case {
        uint32_t asked, capacity;
        bool indexed;
    } cases[] = {{0, 4, false}, {3, 4, false}, {4, 4, false}, {5, 5, false}, {7, 7, false}, {8, 8, true}, {20, 20, true}};
    for (const Case& c : cases) {
        ActionObject* o = Make(c.asked);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->EntryCapacity(), c.capacity) << c.asked;
        EXPECT_EQ(o->Index() != nullptr, c.indexed) << c.asked;
        EXPECT_EQ(o->EntryCount(), 0u);
        EXPECT_TRUE(o->Value().IsUndefined());
    }
}

// Objects without extras of their own all read one default record. The first setter that stores
// something gives the object its own record, so a write never shows through another object.
TEST_F(ActionObjectTest, ExtrasReadDefaultsUntilTheObjectGetsItsOwn) {
    ActionObject* a = Make();
    ActionObject* b = Make();
    EXPECT_FALSE(a->HasOwnExtras());
    EXPECT_EQ(a->Extras(), b->Extras());  // shared
    EXPECT_EQ(a->GetNativeData(), 0u);
    EXPECT_EQ(a->GetNativeHandler(), nullptr);
    EXPECT_EQ(a->GetSerialIndex(), -1);
    EXPECT_EQ(a->GetInterfaceCount(), 0u);
    EXPECT_TRUE(a->GetPrimitiveValue().IsUndefined());
    EXPECT_FALSE(a->IsFunction());

    ASSERT_TRUE(a->SetNativeData(42));
    EXPECT_TRUE(a->HasOwnExtras());
    EXPECT_NE(a->Extras(), b->Extras());
    EXPECT_EQ(a->GetNativeData(), 42u);
    EXPECT_EQ(a->GetSerialIndex(), -1);  // the new record starts at the defaults
    EXPECT_EQ(b->GetNativeData(), 0u);    // the shared record was not written
    EXPECT_TRUE(a->GetPrimitiveValue().IsUndefined());
}

TEST_F(ActionObjectTest, SerialIndexAndPrimitiveValueGoToTheObjectsOwnExtras) {
    ActionObject* a = Make();
    ActionObject* b = Make();
    ASSERT_TRUE(a->SetSerialIndex(3));
    ScriptValue seven;
    seven.SetInt32(7, host.Heap());
    ASSERT_TRUE(b->SetPrimitiveValue(seven));
    EXPECT_EQ(a->GetSerialIndex(), 3);
    EXPECT_TRUE(a->GetPrimitiveValue().IsUndefined());
    EXPECT_EQ(b->GetSerialIndex(), -1);
    EXPECT_EQ(b->GetPrimitiveValue().GetInteger(), 7);
    EXPECT_EQ(Make()->GetSerialIndex(), -1);  // the shared defaults were not written
}

// A refused link must also leave the object without a record of its own, so the kind has to be set
// before the link is stored.
TEST_F(ActionObjectTest, SoundLinkOnlyForSoundObjects) {
    ActionObject* plain = Make();
    EXPECT_FALSE(plain->SetSoundLink(5));
    EXPECT_FALSE(plain->HasOwnExtras());
    ActionObject* sound = Make();
    sound->SetKind(ActionObject::kKindSound);
    EXPECT_TRUE(sound->SetSoundLink(5));
    EXPECT_EQ(sound->Extras()->soundLink, 5u);
}

TEST_F(ActionObjectTest, InterfacesAndClassNameAreCopied) {
    ActionObject* o = Make();
    ActionObject* i1 = Make();
    ActionObject* i2 = Make();
    ActionObject* list[] = {i1, i2};
    ASSERT_TRUE(o->SetInterfaces(list, 2));
    // The caller's array, and below it the name buffer, are overwritten after the call, so the
    // checks pass only if the object took copies.
    list[0] = nullptr;
    EXPECT_EQ(o->GetInterfaceCount(), 2u);
    EXPECT_EQ(o->GetInterface(0), i1);
    // Two interfaces have the indexes 0 and 1, so 2 is the first one past the end and gives null.
    EXPECT_EQ(o->GetInterface(2), nullptr);
    char name[] = "Widget";
    ASSERT_TRUE(o->SetClassName(name));
    name[0] = 'X';
    EXPECT_STREQ(o->Extras()->className, "Widget");
}

TEST_F(ActionObjectTest, NewScriptObjectTakesTheRunningContexts) {
    struct ContextHost : ObjectTestHost {
        using ObjectTestHost::ObjectTestHost;
        // The two addresses are made up. They differ so that a mix-up of the two contexts would
        // show, and the test only compares them.
        SecurityContext* RunningContext() const override { return reinterpret_cast<SecurityContext*>(0x1000); }
        SecurityContext* SecondaryContext() const override { return reinterpret_cast<SecurityContext*>(0x2000); }
    };
    // The second host gets its own collector, strings and names, declared before it because it is
    // built on them and must be destroyed first. With two hosts alive, looking up an object's host
    // has to tell them apart by the object.
    GarbageCollector otherGc;
    ScriptStringHost otherStrings{&otherGc, &outOfMemory};
    InternTable otherInterns{otherStrings};
    ContextHost contextHost{otherStrings, otherInterns};
    ActionObject* o = ActionObject::NewScriptObject(contextHost, 0);
    ASSERT_NE(o, nullptr);
    o->IncrementCount();
    EXPECT_EQ(o->GetSecurityContext(), reinterpret_cast<SecurityContext*>(0x1000));
    EXPECT_EQ(o->GetSecondaryContext(), reinterpret_cast<SecurityContext*>(0x2000));
    EXPECT_EQ(ScriptObjectHost::OfObject(o), &contextHost);
    EXPECT_EQ(ScriptObjectHost::OfObject(Make()), &host);
}

TEST_F(ActionObjectTest, ClearPropertiesEmptiesWithoutDestroying) {
    ActionObject* o = Make();
    ActionObject* proto = Make();
    ActionObject* held = Make();
    o->SetProto(Obj(proto), 0);
    o->SetProperty(N("onLoad"), Obj(held), 0);
    o->SetProperty(N("x"), Int(1), 0);
    ASSERT_TRUE(o->Watch(N("x"), Obj(Function([](ActionObject*, const ScriptValue*, int, ScriptValue*) {})), Int(0)));
    // One reference is from Make and one from the onLoad property. Clearing the properties must
    // give back only the second, which the count of 1 below confirms.
    EXPECT_EQ(held->References(), 2u);
    EXPECT_NE(o->HandlerMask(), 0u);
    EXPECT_EQ(o->PrototypeCache(), proto);
    o->ClearProperties();
    EXPECT_EQ(o->EntryCount(), 0u);
    EXPECT_EQ(o->FindSlot(N("x"), true), nullptr);
    EXPECT_EQ(o->FindAccessor(N("x"), true), nullptr);
    EXPECT_EQ(o->HandlerMask(), 0u);
    EXPECT_EQ(o->PrototypeCache(), nullptr);
    EXPECT_EQ(held->References(), 1u);
    // Still usable.
    ASSERT_NE(o->SetProperty(N("y"), Int(2), 0), nullptr);
    EXPECT_EQ(IntOf(o, "y"), 2);
}

TEST_F(ActionObjectTest, DestructionRunsTheFinalizerAndReleasesWhatItHolds) {
    ActionObject* o = Make();
    ActionObject* value = Make();
    ActionObject* proto = Make();
    ActionObject* owner = Make();
    o->SetProperty(N("v"), Obj(value), 0);
    o->SetProto(Obj(proto), 0);
    o->SetRemoteOwner(owner);
    o->SetNativeData(7);
    o->SetNativeFinalizer(CountFinalizer);
    TargetRef* ref = o->GetTargetRef();
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(ref->Object(), o);
    finalized = 0;
    // Deleting directly runs the destructor at once, so the checks below depend on no collection.
    delete o;
    EXPECT_EQ(finalized, 1);
    EXPECT_EQ(finalizedData, 7u);
    // Value, prototype and owner are each back at the single reference from Make, so the destroyed
    // object kept none of its own.
    EXPECT_EQ(value->References(), 1u);
    EXPECT_EQ(proto->References(), 1u);
    EXPECT_EQ(owner->References(), 1u);
    // The handle outlives the object but no longer names it.
    EXPECT_EQ(ref->Object(), nullptr);
    EXPECT_EQ(ref->Resolve(true), nullptr);
}

TEST_F(ActionObjectTest, UnreferencedObjectIsPurgedAndItsHandleCleared) {
    ActionObject* o = ActionObject::New(&gc, 0);
    ASSERT_NE(o, nullptr);
    TargetRef* ref = o->GetTargetRef();
    // The handle itself is collected memory and stack scanning is off during the collection, so it
    // needs this root to be readable afterwards.
    RootRange refRoot(&gc, &ref, sizeof ref);
    // A new object starts without a reference. This one makes the later decrement the step that
    // brings the count to zero.
    o->IncrementCount();
    o = nullptr;
    // Drop the last reference from a frame of its own so no stack word pins it.
    [](TargetRef* r) __attribute__((noinline)) { r->Object()->DecrementCount(); }(ref);
    // A stale copy of the pointer on the stack could otherwise keep the object alive and make the
    // result depend on the frame layout.
    gc.SetStackScanning(false);
    gc.Collect();
    gc.SetStackScanning(true);
    EXPECT_EQ(ref->Object(), nullptr);
    EXPECT_EQ(ref->Resolve(false), nullptr);
}

TEST_F(ActionObjectTest, NativeMethodIsAFunctionObjectHoldingItsIndex) {
    ActionObject* o = Make();
    auto dispatcher = [](NativeCall&) {};
    PropertyEntry* e = o->AddNativeMethodByText("twice", dispatcher, 12, kAttrDontEnum);
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(e->value.IsObject());
    // The property holds an ordinary function object. The number 12 passed when adding the method
    // becomes its native data, and the dispatcher becomes its native handler, so one dispatcher
    // can serve several methods told apart by number.
    ActionObject* f = e->value.GetObject();
    EXPECT_TRUE(f->IsFunction());
    EXPECT_EQ(f->GetNativeData(), 12u);
    // The cast turns the captureless lambda into the plain function pointer type that the handler
    // is stored as.
    EXPECT_EQ(f->GetNativeHandler(), static_cast<NativeDispatcher>(dispatcher));
    EXPECT_EQ(e->Attributes(), uint32_t(kAttrDontEnum));
}

namespace {
// Stores values and grows the entry array while the collector marks incrementally.
__attribute__((noinline)) void StoreDuringMarking(ActionObject* holder, ScriptObjectHost& host, GarbageCollector& gc) {
    // Collector steps come after children 0, 10, 20 and 30, so stores fall between steps at
    // several stages of marking, both before and after the entry array has grown.
    for (int i = 0; i < 40; ++i) {
        ActionObject* child = ActionObject::New(&gc, 0);
        ASSERT_NE(child, nullptr);
        ScriptValue v;
        v.SetObjectPointer(child);
        std::string name = "c" + std::to_string(i);
        ASSERT_NE(holder->SetProperty(InternTable::StringOf(host.Interns().InternText(name.c_str(), 7)), v, 0), nullptr);
        if (i % 10 == 0) gc.IncrementalStep();
    }
}
}  // namespace

TEST_F(ActionObjectTest, StoresDuringIncrementalMarkingKeepTheirValues) {
    ActionObject* holder = Make();
    RootRange root(&gc, &holder, sizeof holder);
    // From here the holder is reachable only through its root, and each child only through the
    // holder's property.
    gc.SetStackScanning(false);
    // The smallest step limit spreads marking over many steps, which leaves room for stores while
    // it is still running.
    gc.SetStepEntryLimit(1);
    gc.StartIncrementalMarking();
    gc.IncrementalStep();
    StoreDuringMarking(holder, host, gc);
    gc.FinishIncrementalMarking();
    gc.Collect();
    gc.SetStackScanning(true);
    for (int i = 0; i < 40; ++i) {
        PropertyEntry* e = holder->FindSlot(N(("c" + std::to_string(i)).c_str()), true);
        ASSERT_NE(e, nullptr) << i;
        ASSERT_TRUE(e->value.IsObject());
        // One reference means that only the property holds the child. Together with the capacity
        // of 4 it also shows that the memory still contains the object that was stored, not
        // something reused.
        EXPECT_EQ(e->value.GetObject()->References(), 1u) << i;
        EXPECT_EQ(e->value.GetObject()->EntryCapacity(), 4u) << i;
    }
}

namespace {
// Puts a fresh object, held only by the property, into each of the holder's entries.
__attribute__((noinline)) void ReplaceDuringMarking(ActionObject* holder, ScriptObjectHost& host,
                                                    GarbageCollector& gc, int count) {
    for (int i = 0; i < count; ++i) {
        ActionObject* child = ActionObject::New(&gc, 0);
        ASSERT_NE(child, nullptr);
        ScriptValue v;
        v.SetObjectPointer(child);
        // These are the names the caller has already stored, so each store overwrites an existing
        // entry instead of adding one.
        std::string name = "r" + std::to_string(i);
        ASSERT_NE(holder->SetProperty(InternTable::StringOf(host.Interns().InternText(name.c_str(), 7)), v, 0), nullptr);
    }
}
}  // namespace

// Marking has passed the holder and its entries when their values are replaced: the
// new values must still be marked through the store's barrier.
TEST_F(ActionObjectTest, ValuesReplacedAfterMarkingPassedTheEntriesSurvive) {
    // Four entries fit the smallest capacity, so replacing their values never moves the array. The
    // stores therefore hit the very block that marking has already passed.
    constexpr int kCount = 4;
    ActionObject* holder = Make(kCount);
    RootRange root(&gc, &holder, sizeof holder);
    for (int i = 0; i < kCount; ++i)
        ASSERT_NE(holder->SetProperty(N(("r" + std::to_string(i)).c_str()), Int(i), 0), nullptr);
    gc.SetStackScanning(false);
    gc.SetStepEntryLimit(1);
    gc.StartIncrementalMarking();
    while (gc.IsMarking() && !gc.IsMarked(holder->EntryAt(0))) gc.IncrementalStep();
    // If marking had already ended, the stores would not meet a running collector and the test
    // would prove nothing.
    ASSERT_TRUE(gc.IsMarking());
    ReplaceDuringMarking(holder, host, gc, kCount);
    while (gc.IsMarking()) gc.IncrementalStep();
    gc.Collect();
    gc.SetStackScanning(true);
    for (int i = 0; i < kCount; ++i) {
        PropertyEntry* e = holder->FindSlot(N(("r" + std::to_string(i)).c_str()), true);
        ASSERT_NE(e, nullptr) << i;
        ASSERT_TRUE(e->value.IsObject()) << i;
        EXPECT_EQ(e->value.GetObject()->References(), 1u) << i;
        EXPECT_EQ(e->value.GetObject()->EntryCapacity(), 4u) << i;
    }
}

// The index of an object that marking has already passed grows under new properties:
// its fresh slot storage must survive the collection with the object.
TEST_F(ActionObjectTest, IndexGrownAfterMarkingPassedItKeepsFindingProperties) {
    // Eight is the smallest capacity that gets an index, and 64 properties are far more than it
    // was made for, so the index has to grow.
    constexpr int kFirst = 8, kAll = 64;
    auto name = [&](int i) { return N(("p" + std::to_string(i)).c_str()); };
    ActionObject* holder = Make(kFirst);
    RootRange root(&gc, &holder, sizeof holder);
    for (int i = 0; i < kFirst; ++i) ASSERT_NE(holder->SetProperty(name(i), Int(i), 0), nullptr);
    ASSERT_NE(holder->Index(), nullptr);
    const uint32_t firstCapacity = holder->Index()->Capacity();

    gc.SetStackScanning(false);
    gc.SetStepEntryLimit(1);
    gc.StartIncrementalMarking();
    while (gc.IsMarking() && !gc.IsMarked(holder->Index())) gc.IncrementalStep();
    // The index is marked but marking still runs, so the properties added next grow an index the
    // collector will not visit again by itself.
    ASSERT_TRUE(gc.IsMarking());
    for (int i = kFirst; i < kAll; ++i) ASSERT_NE(holder->SetProperty(name(i), Int(i), 0), nullptr);
    ASSERT_NE(holder->Index(), nullptr);
    // Without proof of growth the lookups at the end could pass on the original slot storage.
    ASSERT_GT(holder->Index()->Capacity(), firstCapacity);
    while (gc.IsMarking()) gc.IncrementalStep();
    gc.Collect();  // sweeps whatever the marking left unmarked
    gc.SetStackScanning(true);

    // Looks up the first eight names as well as the added ones, since growing must carry the old
    // slots over to the new storage.
    for (int i = 0; i < kAll; ++i) EXPECT_EQ(IntOf(holder, ("p" + std::to_string(i)).c_str()), i);
}

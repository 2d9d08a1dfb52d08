/*
 * Tests the table that maps native ids to dispatchers and the script-facing natives built on it. A
 * script asks the entry handler for a function by id and method index, and the function carries
 * the dispatcher as its handler and the index as its data. The installer does the same for a whole
 * comma-separated name list, storing methods or accessor pairs on a target object, and the
 * attribute native sets and clears property flags by name. Most tests go through the fixture's
 * Call and then inspect the objects left behind, while others run the functions through
 * CallNativeFunction.
 */
#include <set>
#include <string>

#include "builtins1/NativeTable.h"
#include "builtins1/NumberNatives.h"
#include "player/NativeFixture.h"
#include "player/PropertyEntry.h"

namespace {

TEST(NativeIdTable, IdsAreUniqueAndTheGapsHaveNoEntry) {
    // A repeated id makes insert report false, so the failure names the id itself; the size check
    // after the loop then ties the table to kNativeIdCount, which has to change together with it.
    std::set<uint32_t> ids;
    for (const NativeIdEntry& e : NativeIdTable) {
        EXPECT_TRUE(ids.insert(e.id).second) << e.id;
        EXPECT_NE(e.dispatcher, nullptr) << e.id;
    }
    EXPECT_EQ(ids.size(), size_t(kNativeIdCount));
    // An id that gains a table entry has to leave this list. Ids 6 and 2202 are also used further
    // down as examples of ids that give undefined.
    for (uint32_t gap : {0u, 6u, 7u, 8u, 10u, 108u, 109u, 1104u, 2103u, 2105u, 2202u, 2203u})
        EXPECT_EQ(ids.count(gap), 0u) << gap;
    for (uint32_t present : {1u, 4u, 101u, 1101u, 1112u, 2150u, 2151u, 2341u}) EXPECT_EQ(ids.count(present), 1u);
}

using NativeEntryTest = NativeTest;

// Exactly two arguments are accepted: the three-argument case starts with the valid pair 106 and 2
// and is still refused. Each case runs under both entry kinds, since the plain and the constructor
// form share these checks.
TEST_F(NativeEntryTest, WrongArgumentsOrUnknownIdsGiveUndefined) {
    struct Case {
        const char* what;
        std::vector<ScriptValue> args;
    };
    std::vector<Case> cases = {
        {"no arguments", {}},
        {"one argument", {Number(106)}},
        {"three arguments", {Number(106), Number(2), Number(0)}},
        {"text that is no number looks up id 0", {Text("abc"), Text("def")}},
        {"an id without an entry", {Number(6), Number(0)}},
        {"another gap", {Number(2202), Number(1)}},
    };
    for (uint32_t entry : {kEntryNative, kEntryConstructor})
        for (Case& c : cases) EXPECT_TRUE(Call(NativeEntryHandler, int32_t(entry), c.args).IsUndefined()) << c.what;
}

TEST_F(NativeEntryTest, NativeGivesAFunctionBoundToIdAndIndex) {
    ScriptValue f = Call(NativeEntryHandler, kEntryNative, {Number(106), Number(2)});
    ASSERT_TRUE(f.IsObject());
    ActionObject* function = f.GetObject();
    EXPECT_TRUE(function->IsFunction());
    // The id only selects the dispatcher. The function keeps the method index, 2 here, as its
    // data, which is how one dispatcher can serve all methods of its class.
    EXPECT_EQ(function->GetNativeHandler(), NumberDispatcher);
    EXPECT_EQ(function->GetNativeData(), 2u);
    // The plain form makes no prototype object; the constructor form, tested below, does.
    EXPECT_EQ(function->FindSlotByText("prototype"), nullptr);
    // Linked to the global Function class, whose prototype it inherits (hidden below 6).
    ActionObject* global = player.globals.GetGlobalObject(false);
    ActionObject* functionClass = OwnObject(global, "Function");
    ASSERT_NE(functionClass, nullptr);
    EXPECT_EQ(OwnObject(function, "constructor"), functionClass);
    EXPECT_EQ(OwnObject(function, "__proto__"), OwnObject(functionClass, "prototype"));
    EXPECT_EQ(AttributesOf(function, "__proto__") & kAttrHiddenBelow6, uint32_t(kAttrHiddenBelow6));
    // Numeric text is a number; nothing is cached, so each call makes a new object.
    ScriptValue again = Call(NativeEntryHandler, kEntryNative, {Text("106"), Text("2")});
    ASSERT_TRUE(again.IsObject());
    EXPECT_NE(again.GetObject(), function);
    EXPECT_EQ(again.GetObject()->GetNativeData(), 2u);
}

TEST_F(NativeEntryTest, ConstructorGetsAPrototypePointingBack) {
    ScriptValue f = Call(NativeEntryHandler, kEntryConstructor, {Number(106), Number(2)});
    ASSERT_TRUE(f.IsObject());
    ActionObject* function = f.GetObject();
    ActionObject* prototype = OwnObject(function, "prototype");
    ASSERT_NE(prototype, nullptr);
    EXPECT_EQ(OwnObject(prototype, "constructor"), function);
    // The mask picks the two lowest attribute bits, and both must be set on the prototype
    // property.
    EXPECT_EQ(AttributesOf(function, "prototype") & 3u, 3u);
    ActionObject* objectClass = OwnObject(player.globals.GetGlobalObject(false), "Object");
    ASSERT_NE(objectClass, nullptr);
    // The new prototype inherits from the global Object class's prototype, so instances reach the
    // Object methods through it.
    EXPECT_EQ(OwnObject(prototype, "__proto__"), OwnObject(objectClass, "prototype"));
}

TEST_F(NativeEntryTest, CallingANativeRaisesTheNestingCounterAndConstructionAnswersThis) {
    // Static, because a lambda has to be free of captures to convert to a plain dispatcher
    // pointer, and it can still reach static locals.
    static int32_t seenNesting;
    static int32_t seenArgc;
    NativeDispatcher writesResult = [](NativeCall& call) {
        seenNesting = call.player->nativeNesting;
        seenArgc = call.argc;
        call.SetResultNumber(42);
    };
    ActionObject* function = Make();
    ASSERT_TRUE(function->SetNativeHandler(writesResult));
    ActionObject* self = Make();
    ScriptValue args[2] = {Number(1), Number(2)};
    ScriptValue out;
    CallNativeFunction(&player, function, ObjectValue(self), nullptr, args, 2, false, &out);
    // The handler saw the counter at 1 while it ran, and it is back at 0 after the call, so
    // raising and lowering are paired.
    EXPECT_EQ(seenNesting, 1);
    EXPECT_EQ(seenArgc, 2);
    EXPECT_EQ(player.nativeNesting, 0);
    EXPECT_EQ(out.GetNumber(), 42);
    // The flag before the output marks a construction. The handler writes 42 again, but the caller
    // receives the this object in its place.
    CallNativeFunction(&player, function, ObjectValue(self), nullptr, args, 2, true, &out);
    ASSERT_TRUE(out.IsObject());
    EXPECT_EQ(out.GetObject(), self);
    out.Release();
}

// Every id gives a callable function for any method index. The classes still to come
// (the stage, text, sound, loading, sockets, the settings) answer undefined to every call
// and construction, whatever the arguments.
TEST_F(NativeEntryTest, EveryIdAnswersAndTheClassesToComeAnswerUndefined) {
    // Ids with a working implementation. They are only checked for giving a function and are not
    // called, because their answers depend on the method and its arguments. An id whose class gets
    // implemented has to be added here, or the undefined check below can fail.
    const std::set<uint32_t> built = {1,   2,   3,   4,   5,   12,  13,  14,  100,  101,  102,  103, 106,
                                      107, 112, 200, 250, 251, 252, 301, 600, 666, 800, 1999, 2198, 2341};
    constexpr int32_t kIndexes = 41;
    ActionObject* self = Make();
    for (const NativeIdEntry& e : NativeIdTable) {
        for (int32_t index = 0; index < kIndexes; ++index) {
            ScriptValue f = Call(NativeEntryHandler, kEntryNative, {Number(e.id), Number(index)});
            ASSERT_TRUE(f.IsObject() && f.GetObject()->IsFunction()) << e.id << "/" << index;
            if (built.count(e.id)) continue;
            ScriptValue args[3] = {Text("a"), Number(index), ObjectValue(self)};
            // Each function is called once with no arguments and once with text, a number and an
            // object, so a result that depends on the arguments would show.
            for (int32_t argc : {0, 3}) {
                ScriptValue out;
                CallNativeFunction(&player, f.GetObject(), ObjectValue(self), nullptr, args, argc, false, &out);
                EXPECT_TRUE(out.IsUndefined()) << e.id << "/" << index << " with " << argc;
            }
        }
    }
    // All those calls must have lowered the counter as often as they raised it.
    EXPECT_EQ(player.nativeNesting, 0);
}

using InstallerTest = NativeTest;

// The arguments are target, id, name list and first index. Names count up from 3, and a leading 6,
// 7 or 8 is cut from the name and turned into a version flag: "6b" is stored as b with index 4 and
// flag 0x80.
TEST_F(InstallerTest, MethodsTakeIndexesInOrderAndFlagsFromTheDigit) {
    ActionObject* target = Make();
    Call(NativeInstallerDispatcher, 0, {ObjectValue(target), Number(106), Text("a,6b,7c,8d"), Number(3)});
    struct Expect {
        const char* name;
        uint32_t index;
        uint32_t flags;
    } expected[] = {{"a", 3, 0}, {"b", 4, 0x80}, {"c", 5, 0x400}, {"d", 6, 0x1000}};
    for (const Expect& e : expected) {
        ActionObject* f = OwnObject(target, e.name);
        ASSERT_NE(f, nullptr) << e.name;
        EXPECT_EQ(f->GetNativeData(), e.index) << e.name;
        EXPECT_EQ(AttributesOf(target, e.name) & kAttrVersionBits, e.flags) << e.name;
    }
    // The digit must not survive as part of the property name.
    EXPECT_EQ(target->FindSlotByText("6b"), nullptr);
}

// Method index 1 of the installer makes accessors. A name's getter index is the first index plus
// twice its position, and the setter follows: a takes 3 and 4, b takes 5 and 6, c takes 7 and 8.
TEST_F(InstallerTest, AccessorsTakeTwoIndexesEach) {
    ActionObject* target = Make();
    Call(NativeInstallerDispatcher, 1, {ObjectValue(target), Number(106), Text("a,6b,7c"), Number(3)});
    struct Expect {
        const char* name;
        uint32_t getter;
        uint32_t flags;
    } expected[] = {{"a", 3, 0}, {"b", 5, 0x80}, {"c", 7, 0x400}};
    for (const Expect& e : expected) {
        PropertyEntry* entry = target->FindSlotByText(e.name);
        ASSERT_NE(entry, nullptr) << e.name;
        AccessorRecord* record = target->FindAccessor(entry->Name(), true);
        ASSERT_NE(record, nullptr) << e.name;
        ASSERT_TRUE(record->getter.IsObject() && record->setter.IsObject());
        EXPECT_EQ(record->getter.GetObject()->GetNativeData(), e.getter) << e.name;
        EXPECT_EQ(record->setter.GetObject()->GetNativeData(), e.getter + 1) << e.name;
        EXPECT_EQ(entry->Attributes() & kAttrVersionBits, e.flags) << e.name;
    }
}

TEST_F(InstallerTest, StartsAtZeroAndRefusesWhatIsMissing) {
    ActionObject* target = Make();
    // With the fourth argument left out, numbering starts at 0.
    Call(NativeInstallerDispatcher, 0, {ObjectValue(target), Number(106), Text("x,y")});
    ASSERT_NE(OwnObject(target, "y"), nullptr);
    EXPECT_EQ(OwnObject(target, "x")->GetNativeData(), 0u);
    EXPECT_EQ(OwnObject(target, "y")->GetNativeData(), 1u);

    ActionObject* untouched = Make();
    // These calls lack something the installer needs: the name list, then a table entry for id 6,
    // then an object as target. The last of them has no object to inspect, so it only has to
    // return.
    Call(NativeInstallerDispatcher, 0, {ObjectValue(untouched), Number(106)});
    Call(NativeInstallerDispatcher, 0, {ObjectValue(untouched), Number(6), Text("gap")});
    Call(NativeInstallerDispatcher, 0, {Number(3), Number(106), Text("n")});
    // A number converts to its text: "7" is only a version digit and names nothing.
    Call(NativeInstallerDispatcher, 0, {ObjectValue(untouched), Number(106), Number(7)});
    EXPECT_EQ(untouched->EntryCount(), 0u);

    // An empty name keeps its place in the numbering.
    ActionObject* gapped = Make();
    Call(NativeInstallerDispatcher, 0, {ObjectValue(gapped), Number(106), Text("a,,b")});
    // The empty name between the commas makes no entry but uses up index 1, so b gets 2.
    EXPECT_EQ(gapped->EntryCount(), 2u);
    ASSERT_NE(OwnObject(gapped, "b"), nullptr);
    EXPECT_EQ(OwnObject(gapped, "b")->GetNativeData(), 2u);
}

using AttributeNativeTest = NativeTest;

// The arguments are target, names, bits to set and bits to clear, with null names meaning every
// own property. For p, clearing removes both starting bits, then setting adds DontEnum and
// DontDelete. In the opposite order p would end with DontEnum alone.
TEST_F(AttributeNativeTest, NullNamesChangeEveryOwnPropertyClearBeforeSet) {
    ActionObject* o = Make();
    o->SetNumberProperty("p", 1, kAttrReadOnly | kAttrDontDelete);
    o->SetNumberProperty("q", 2, 0);
    Call(NativeAttributeDispatcher, 0, {ObjectValue(o), Null(), Number(kAttrDontEnum | kAttrDontDelete),
                                        Number(kAttrDontDelete | kAttrReadOnly)});
    // Clear runs first, so a bit in both words ends up set.
    EXPECT_EQ(AttributesOf(o, "p"), uint32_t(kAttrDontEnum | kAttrDontDelete));
    EXPECT_EQ(AttributesOf(o, "q"), uint32_t(kAttrDontEnum | kAttrDontDelete));
}

TEST_F(AttributeNativeTest, ListedNamesOnlyAndMissingNamesSkipped) {
    ActionObject* o = Make();
    o->SetNumberProperty("p", 1, 0);
    o->SetNumberProperty("q", 2, 0);
    // The clear word may be left out. A listed name that the object lacks is passed over without
    // being created, and p stays untouched because it is not listed.
    Call(NativeAttributeDispatcher, 0, {ObjectValue(o), Text("q,missing"), Number(kAttrHiddenBelow7)});
    EXPECT_EQ(AttributesOf(o, "p"), 0u);
    EXPECT_EQ(AttributesOf(o, "q"), uint32_t(kAttrHiddenBelow7));
    EXPECT_EQ(o->FindSlotByText("missing"), nullptr);
}

// At version 6 the listed "Q" matches the property q; at version 7 only the exact case does. The
// version is set on the host before each case, since the lookup follows the running movie and not
// the object.
TEST_F(AttributeNativeTest, ListedNamesFollowTheRunningMoviesCaseRule) {
    struct Case {
        int version;
        const char* listed;
        bool changed;
    } cases[] = {{6, "Q", true}, {6, "q", true}, {7, "Q", false}, {7, "q", true}};
    for (const Case& c : cases) {
        host.version = c.version;
        ActionObject* o = Make();
        o->SetNumberProperty("q", 1, 0);
        Call(NativeAttributeDispatcher, 0, {ObjectValue(o), Text(c.listed), Number(kAttrDontEnum)});
        EXPECT_EQ(AttributesOf(o, "q"), c.changed ? uint32_t(kAttrDontEnum) : 0u) << c.version << " " << c.listed;
    }
}

TEST_F(AttributeNativeTest, EmptyLowHalvesSetLengthToZeroInstead) {
    ActionObject* o = Make();
    o->SetNumberProperty("p", 1, 0);
    // Both words are zero, so there is no attribute to change. The call then writes a length of 0,
    // creating the property if needed, and leaves the flags of p alone.
    Call(NativeAttributeDispatcher, 0, {ObjectValue(o), Null(), Number(0), Number(0)});
    EXPECT_EQ(AttributesOf(o, "p"), 0u);
    ScriptValue length = Own(o, "length");
    ASSERT_TRUE(length.IsNumber());
    EXPECT_EQ(length.GetNumber(), 0);
    // Only the high halves given: still the length form.
    o->SetNumberProperty("length", 5, 0);
    // Only the low 16 bits of each word count as attributes. 0x10000 and 0x20000 have none of them
    // set, so both words act as zero and the existing length of 5 becomes 0.
    Call(NativeAttributeDispatcher, 0, {ObjectValue(o), Null(), Number(0x10000), Number(0x20000)});
    EXPECT_EQ(Own(o, "length").GetNumber(), 0);
    EXPECT_EQ(AttributesOf(o, "p"), 0u);
}

TEST_F(AttributeNativeTest, TheAccessorBitStaysTheObjectModels) {
    ActionObject* o = Make();
    Call(NativeInstallerDispatcher, 1, {ObjectValue(o), Number(106), Text("acc"), Number(0)});
    ASSERT_NE(AttributesOf(o, "acc") & kAttrHasAccessor, 0u);
    // The clear word covers all 16 low bits, including the accessor bit, yet that bit stays
    // because the property still has its getter and setter.
    Call(NativeAttributeDispatcher, 0, {ObjectValue(o), Null(), Number(kAttrDontEnum), Number(0xFFFF)});
    EXPECT_EQ(AttributesOf(o, "acc"), uint32_t(kAttrDontEnum | kAttrHasAccessor));
    ActionObject* plain = Make();
    plain->SetNumberProperty("p", 1, 0);
    // The reverse direction: asking for the accessor bit on a plain value is ignored, while
    // DontEnum from the same word is applied.
    Call(NativeAttributeDispatcher, 0, {ObjectValue(plain), Null(), Number(kAttrHasAccessor | kAttrDontEnum)});
    EXPECT_EQ(AttributesOf(plain, "p"), uint32_t(kAttrDontEnum));
}

TEST_F(AttributeNativeTest, TooFewArgumentsOrNoObjectChangeNothing) {
    ActionObject* o = Make();
    o->SetNumberProperty("p", 1, 0);
    // Missing words are not read as zeros: two arguments do not trigger the length form, which is
    // why the test ends by checking that no length appeared.
    Call(NativeAttributeDispatcher, 0, {ObjectValue(o), Null()});
    Call(NativeAttributeDispatcher, 0, {Number(1), Null(), Number(1)});
    // The arguments are good here, but the method index is 1, and this dispatcher acts on index 0.
    Call(NativeAttributeDispatcher, 1, {ObjectValue(o), Null(), Number(1)});
    EXPECT_EQ(AttributesOf(o, "p"), 0u);
    EXPECT_EQ(o->FindSlotByText("length"), nullptr);
}

}  // namespace

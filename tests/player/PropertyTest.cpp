/*
 * Exercises how an ActionObject keeps its properties: storing, finding, deleting and enumerating
 * entries, and the special treatment of prototypes, accessors, watches, event handlers and array
 * lengths. The tests work on objects from Make, names from N and one shared host, whose version,
 * abort flag and call count the object code reads or updates. Because the version is read at the
 * time of each operation, many tests change it part way and look at the same entries under another
 * rule. Reference counts include the one the test itself holds, so an object nothing else refers
 * to stands at 1.
 */
#include <gtest/gtest.h>

#include "player/ActionObject.h"
#include "player/ObjectTestHost.h"
#include "player/ValueStack.h"

namespace {

class PropertyTest : public ObjectModelTest {
protected:
    // Returns the names that script enumeration would give, inherited ones included, in the order
    // they are pushed on a fresh stack. Units are narrowed one by one to char, which suits the
    // ASCII names used here.
    std::vector<std::string> Enumerated(ActionObject* o) {
        ValueStack stack(&gc, &outOfMemory);
        o->Enumerate(stack);
        std::vector<std::string> out;
        for (uint32_t i = 0; i < stack.Count(); ++i) {
            ScriptString* s = stack.At(i).GetString();
            out.emplace_back(s->GetUnits(), s->GetUnits() + s->Length());
        }
        return out;
    }
    using Strings = std::vector<std::string>;
};

}  // namespace

TEST_F(PropertyTest, ReadOnlyRefusesStoresUnlessForced) {
    ActionObject* o = Make();
    ASSERT_NE(o->SetProperty(N("k"), Int(1), kAttrReadOnly), nullptr);
    // A refused store returns null and leaves the old value, so callers can tell refusal from
    // success by the pointer.
    EXPECT_EQ(o->SetProperty(N("k"), Int(2), 0), nullptr);
    EXPECT_EQ(IntOf(o, "k"), 1);
    ASSERT_NE(o->SetProperty(N("k"), Int(3), kStoreForce), nullptr);
    EXPECT_EQ(IntOf(o, "k"), 3);
    // The force flag is not stored; the attribute stays.
    EXPECT_EQ(o->FindSlot(N("k"), true)->Attributes(), uint32_t(kAttrReadOnly));
}

// A second store into an existing property adds the attributes it carries; only a
// store that adds none leaves the entry as it was.
TEST_F(PropertyTest, StoresIntoAnExistingPropertyAddTheirAttributes) {
    // The expected value is normally the union of both stores, as in the fourth row. The last row
    // differs because kAttrHiddenFrom6 does not stay on the entry. The entry becomes boxed as soon
    // as the union holds a read-only or version attribute, even if the first store needed no box.
    struct Case {
        uint32_t first, second, expected;
        bool boxed;
    } cases[] = {
        {0, 0, 0, false},
        {kAttrDontEnum, 0, kAttrDontEnum, false},
        {0, kAttrDontEnum, kAttrDontEnum, false},
        {kAttrDontEnum, kAttrDontDelete, kAttrDontEnum | kAttrDontDelete, false},
        {kAttrDontDelete, kAttrReadOnly, kAttrDontDelete | kAttrReadOnly, true},
        {0, kAttrHiddenBelow7, kAttrHiddenBelow7, true},
        {kAttrDontEnum, kAttrHiddenFrom6, kAttrDontEnum, false},
    };
    ActionObject* o = Make();
    int n = 0;
    for (const Case& c : cases) {
        // A new name for each row keeps the attributes gathered by one case out of the next.
        std::string name = "q" + std::to_string(n++);
        ASSERT_NE(o->SetProperty(N(name.c_str()), Int(1), c.first), nullptr);
        PropertyEntry* e = o->SetProperty(N(name.c_str()), Int(2), c.second);
        ASSERT_NE(e, nullptr) << name;
        EXPECT_EQ(e->Attributes(), c.expected) << name;
        EXPECT_EQ(e->IsBoxed(), c.boxed) << name;
        EXPECT_EQ(IntOf(o, name.c_str()), 2) << name;
    }
}

// Replacing a value moves the reference from the old object to the new one; storing
// the value a property already holds changes no count.
TEST_F(PropertyTest, ReplacingAValueMovesItsReference) {
    ActionObject* o = Make();
    ActionObject* a = Make();
    ActionObject* b = Make();
    o->SetProperty(N("v"), Obj(a), 0);
    // One reference is the test's own and the other is the property's.
    EXPECT_EQ(a->References(), 2u);
    // Storing the same object again must not add a second reference, nor release the last one
    // before it is taken anew.
    o->SetProperty(N("v"), Obj(a), 0);
    EXPECT_EQ(a->References(), 2u);
    o->SetProperty(N("v"), Obj(b), 0);
    EXPECT_EQ(a->References(), 1u);
    EXPECT_EQ(b->References(), 2u);
    // A number holds no object, so this store only releases b.
    o->SetProperty(N("v"), Int(5), 0);
    EXPECT_EQ(b->References(), 1u);
    EXPECT_EQ(IntOf(o, "v"), 5);
}

TEST_F(PropertyTest, AttributesAboveBitOneLiveInABox) {
    // Don't-enum and don't-delete fit in the entry itself, alone or together. Each row with a
    // further attribute needs a box, also when it is mixed with don't-enum.
    struct Case {
        uint32_t attributes;
        bool boxed;
    } cases[] = {{0, false}, {kAttrDontEnum, false}, {kAttrDontEnum | kAttrDontDelete, false},
                 {kAttrReadOnly, true}, {kAttrHiddenBelow7 | kAttrDontEnum, true}, {kAttrHiddenBelow8, true}};
    ActionObject* o = Make();
    int n = 0;
    for (const Case& c : cases) {
        std::string name = "p" + std::to_string(n++);
        PropertyEntry* e = o->SetProperty(N(name.c_str()), Int(n), c.attributes);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->IsBoxed(), c.boxed) << c.attributes;
        EXPECT_EQ(e->Attributes(), c.attributes);
        // The name has to read the same whether the entry is boxed or not, since lookups compare
        // it.
        EXPECT_EQ(e->Name(), N(name.c_str()));
    }
    PropertyEntry* e = o->FindSlot(N("p0"), true);
    // Extra flags are separate from attributes: after storing 2 here, the attributes still read 0
    // and the name is unharmed.
    ASSERT_TRUE(o->SetExtraFlags(e, 2));
    EXPECT_EQ(o->GetExtraFlags(e), 2);
    EXPECT_EQ(e->Attributes(), 0u);
    EXPECT_EQ(e->Name(), N("p0"));
}

TEST_F(PropertyTest, DontDeleteKeepsThePropertyAndDeletionLeavesAHole) {
    ActionObject* o = Make();
    o->SetProperty(N("fixed"), Int(1), kAttrDontDelete);
    o->SetProperty(N("loose"), Int(2), 0);
    o->SetProperty(N("last"), Int(3), 0);
    EXPECT_FALSE(o->DeleteProperty(N("fixed")));
    EXPECT_EQ(IntOf(o, "fixed"), 1);
    EXPECT_TRUE(o->DeleteProperty(N("loose")));
    // The entry is already gone, and deleting a property that is not there reports false, just as
    // for a name never stored.
    EXPECT_FALSE(o->DeleteProperty(N("loose")));
    EXPECT_FALSE(o->DeleteProperty(N("absent")));
    // The count includes the hole: three entries remain, with the middle one empty, so code that
    // walks entries by index has to skip holes.
    EXPECT_EQ(o->EntryCount(), 3u);
    EXPECT_TRUE(o->EntryAt(1)->IsHole());
    EXPECT_EQ(Names(o), (Strings{"fixed", "last"}));
}

TEST_F(PropertyTest, SurvivorsKeepTheirOrderAfterCompactionAndGrowth) {
    ActionObject* o = Make(9);
    const char* all[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i"};
    for (const char* n : all) ASSERT_NE(o->SetProperty(N(n), Int(1), 0), nullptr);
    // Seven of nine go, leaving c and g scattered among holes, which gives the following stores
    // something to compact.
    for (const char* n : {"a", "b", "d", "e", "f", "h", "i"}) ASSERT_TRUE(o->DeleteProperty(N(n)));
    EXPECT_EQ(Names(o), (Strings{"c", "g"}));
    const char* refill[] = {"j", "k", "l", "m", "n", "o", "p", "q", "r", "s", "t"};
    for (const char* n : refill) ASSERT_NE(o->SetProperty(N(n), Int(2), 0), nullptr);
    // Two survivors and eleven new names make 13 live entries, in the order they were first
    // stored. Moving entries must not change this order, because enumeration shows it to scripts.
    EXPECT_EQ(Names(o), (Strings{"c", "g", "j", "k", "l", "m", "n", "o", "p", "q", "r", "s", "t"}));
    for (const char* n : refill) EXPECT_EQ(IntOf(o, n), 2) << n;
    EXPECT_EQ(o->FindSlot(N("a"), true), nullptr);
    EXPECT_GE(o->EntryCapacity(), 13u);
}

TEST_F(PropertyTest, ManyPropertiesGetAnIndexAndAreAllFound) {
    ActionObject* o = Make();
    EXPECT_EQ(o->Index(), nullptr);
    for (int i = 0; i < 300; ++i) {
        std::string name = "v" + std::to_string(i);
        ASSERT_NE(o->SetProperty(N(name.c_str()), Int(i), 0), nullptr);
        // The index appears with the eighth property. Up to seven the entries are searched without
        // one.
        if (i == 6) {
            EXPECT_EQ(o->Index(), nullptr);
        }
        if (i == 7) {
            EXPECT_NE(o->Index(), nullptr);
        }
    }
    // Removes v0, v3, v6 and so on, 100 of the 300, so the index must cope with many holes.
    for (int i = 0; i < 300; i += 3) ASSERT_TRUE(o->DeleteProperty(N(("v" + std::to_string(i)).c_str())));
    for (int i = 0; i < 300; ++i) {
        std::string name = "v" + std::to_string(i);
        // IntOf gives -999 for a name it cannot find. Checking all 300 names shows both that the
        // deleted ones are gone and that no survivor was lost with them.
        EXPECT_EQ(IntOf(o, name.c_str()), i % 3 ? i : -999) << i;
    }
    EXPECT_FALSE(outOfMemory.IsRaised());
}

TEST_F(PropertyTest, CaseRuleFollowsTheScriptVersion) {
    ActionObject* o = Make();
    host.version = 6;
    ASSERT_NE(o->SetProperty(N("Foo"), Int(1), 0), nullptr);
    EXPECT_NE(o->FindSlotCurrentCase(N("foo")), nullptr);
    // At version 6 letter case is ignored, so this overwrites the value under the first spelling
    // and adds no entry.
    ASSERT_NE(o->SetProperty(N("FOO"), Int(2), 0), nullptr);  // the same property
    EXPECT_EQ(o->EntryCount(), 1u);
    EXPECT_EQ(IntOf(o, "Foo"), 2);
    // No entry changes here; the new version alone makes the lookup exact, so "foo" stops matching
    // the stored "Foo".
    host.version = 7;
    EXPECT_EQ(o->FindSlotCurrentCase(N("foo")), nullptr);
    EXPECT_NE(o->FindSlotCurrentCase(N("Foo")), nullptr);
    ASSERT_NE(o->SetProperty(N("foo"), Int(3), 0), nullptr);  // a second one
    EXPECT_EQ(o->EntryCount(), 2u);
    EXPECT_EQ(IntOf(o, "Foo"), 2);
    EXPECT_EQ(IntOf(o, "foo"), 3);
    // With an index the same rule holds.
    ActionObject* big = Make(16);
    host.version = 6;
    big->SetPropertyByText("MixedCase", Int(9), 0);
    EXPECT_NE(big->FindSlotByText("mixedcase"), nullptr);
    host.version = 7;
    EXPECT_EQ(big->FindSlotByText("mixedcase"), nullptr);
}

TEST_F(PropertyTest, PrototypeVisibilityByVersion) {
    // A row is visible when none of its attributes applies to the running version. With all three
    // bits set, version 7 is still hidden by the below-8 bit and version 8 is the first to see the
    // prototype.
    struct Case {
        uint32_t attributes;
        int version;
        bool visible;
    } cases[] = {
        {0, 5, true},
        {kAttrHiddenBelow7, 5, false},
        {kAttrHiddenBelow7, 6, false},
        {kAttrHiddenBelow7, 7, true},
        {kAttrHiddenBelow6, 6, true},
        {kAttrHiddenBelow6, 5, false},
        {kAttrHiddenBelow8 | kAttrHiddenBelow7 | kAttrHiddenBelow6, 7, false},
        {kAttrHiddenBelow8 | kAttrHiddenBelow7 | kAttrHiddenBelow6, 8, true},
    };
    ActionObject* proto = Make();
    for (const Case& c : cases) {
        ActionObject* o = Make();
        // The store is made at version 8 so that the version under test affects only the later
        // read.
        host.version = 8;
        ASSERT_NE(o->SetProperty(N("__proto__"), Obj(proto), c.attributes), nullptr);
        host.version = c.version;
        EXPECT_EQ(o->GetPrototype() != nullptr, c.visible) << c.attributes << " v" << c.version;
    }
    host.version = 7;
    ActionObject* o = Make();
    // Any value may be stored under this name, but only an object serves as a prototype; the cache
    // must be null as well, not an old or invalid pointer.
    o->SetProperty(N("__proto__"), Int(3), 0);
    EXPECT_EQ(o->GetPrototype(), nullptr);  // not an object
    EXPECT_EQ(o->PrototypeCache(), nullptr);
}

TEST_F(PropertyTest, PrototypeCacheFollowsStoresOfProto) {
    ActionObject* o = Make();
    ActionObject* p1 = Make();
    ActionObject* p2 = Make();
    o->SetProto(Obj(p1), 0);
    EXPECT_EQ(o->PrototypeCache(), p1);
    // SetProto adds don't-enum and don't-delete by itself, although it was called with no flags.
    EXPECT_EQ(o->FindSlot(N("__proto__"), true)->Attributes(), uint32_t(kAttrDontEnum | kAttrDontDelete));
    EXPECT_EQ(p1->References(), 3u);  // the test, the property and the cache
    // A plain store under this name must also update the cache. It releases both references the
    // object held on p1, bringing the count from 3 down to 1.
    o->SetProperty(N("__proto__"), Obj(p2), 0);
    EXPECT_EQ(o->PrototypeCache(), p2);
    EXPECT_EQ(p1->References(), 1u);
    // SetProto keeps only the low byte of its flags.
    o->SetProto(Obj(p1), kAttrHiddenBelow7 | kAttrReadOnly);
    // The read-only bit lies in the low byte and is kept, while the below-7 bit is dropped.
    EXPECT_EQ(o->FindSlot(N("__proto__"), true)->Attributes(), uint32_t(kAttrDontEnum | kAttrDontDelete | kAttrReadOnly));
}

// The prototype is found under the case rule whatever letter case its entry was made
// with, and again once an emptied object gets a new one.
TEST_F(PropertyTest, PrototypeEntryOfAnyLetterCaseIsFound) {
    ActionObject* proto = Make();
    ActionObject* o = Make();
    host.version = 6;
    ASSERT_NE(o->SetProperty(N("__PROTO__"), Obj(proto), 0), nullptr);
    EXPECT_EQ(o->GetPrototype(), proto);
    // From version 7 the upper-case entry is a different name, so the prototype disappears
    // although the entry is still there.
    host.version = 7;
    EXPECT_EQ(o->GetPrototype(), nullptr);
    // Clearing must also forget where the prototype entry was; otherwise the lookup could use a
    // position that no longer holds it.
    o->ClearProperties();
    EXPECT_EQ(o->GetPrototype(), nullptr);
    ASSERT_NE(o->SetProto(Obj(proto), 0), nullptr);
    EXPECT_EQ(o->GetPrototype(), proto);
}

TEST_F(PropertyTest, ProtoCycleEndsChainWalksWithTheAbortFlag) {
    ActionObject* a = Make();
    ActionObject* b = Make();
    // Each object is the other's prototype, so a walk along the chain has no natural end and must
    // be stopped by a limit, which raises the abort flag.
    a->SetProto(Obj(b), 0);
    b->SetProto(Obj(a), 0);
    a->SetProperty(N("own"), Int(1), 0);
    b->SetProperty(N("inherited"), Int(2), 0);
    // A store of a new name looks for inherited setters along the chain.
    ASSERT_NE(a->SetProperty(N("fresh"), Int(3), 0), nullptr);
    EXPECT_TRUE(host.AbortFlag());
    // The flag stays raised until it is cleared, so without this the next check would see the
    // previous store's result.
    host.ClearAbortFlag();
    // The store that skips the inherited search does not walk.
    ASSERT_NE(a->SetProperty(N("fresh2"), Int(3), kStoreNoInheritedSetter), nullptr);
    EXPECT_FALSE(host.AbortFlag());
    // Enumeration ends too, each name once.
    EXPECT_EQ(Enumerated(a), (Strings{"own", "fresh", "fresh2", "inherited"}));
    EXPECT_TRUE(host.AbortFlag());
}

TEST_F(PropertyTest, EnumerationSkipsDontEnumAndShadowedNamesInChainOrder) {
    // The chain is o, then mid, then base.
    ActionObject* base = Make();
    ActionObject* mid = Make();
    ActionObject* o = Make();
    base->SetProperty(N("b1"), Int(1), 0);
    base->SetProperty(N("shared"), Int(1), 0);
    mid->SetProto(Obj(base), 0);
    mid->SetProperty(N("m1"), Int(1), 0);
    mid->SetProperty(N("hiddenMid"), Int(1), kAttrDontEnum);
    o->SetProto(Obj(mid), 0);
    o->SetProperty(N("first"), Int(1), 0);
    o->SetProperty(N("shared"), Int(1), 0);
    o->SetProperty(N("second"), Int(1), 0);
    o->SetProperty(N("gone"), Int(1), 0);
    o->DeleteProperty(N("gone"));
    // Own names come first, then those of mid and base. The second "shared" is left out because o
    // already has one, "hiddenMid" because of its attribute, and "gone" because it was deleted.
    EXPECT_EQ(Enumerated(o), (Strings{"first", "shared", "second", "m1", "b1"}));
    EXPECT_FALSE(host.AbortFlag());
    host.version = 6;  // case-insensitive shadowing
    // Under version 6 "FIRST" equals the "first" of o, so the list does not grow. The flag keeps
    // this store from searching the chain for a setter.
    base->SetProperty(N("FIRST"), Int(1), kStoreNoInheritedSetter);
    EXPECT_EQ(Enumerated(o), (Strings{"first", "shared", "second", "m1", "b1"}));
}

TEST_F(PropertyTest, WatchCallbackDecidesTheStoredValue) {
    ActionObject* o = Make();
    std::vector<int32_t> seen;
    // The callback receives the name, the old value, the new value and the data given to Watch.
    // Whatever it puts in the result is stored in place of the new value, here ten times as much.
    ActionObject* watcher = Function([&](ActionObject* self, const ScriptValue* args, int count, ScriptValue* result) {
        EXPECT_EQ(self, o);
        ASSERT_EQ(count, 4);
        EXPECT_EQ(args[0].GetString(), N("x"));
        seen.push_back(args[1].IsUndefined() ? -1 : args[1].GetInteger());
        seen.push_back(args[2].GetInteger());
        seen.push_back(args[3].GetInteger());
        *result = Int(args[2].GetInteger() * 10);
    });
    // Watched before the property exists.
    ASSERT_TRUE(o->Watch(N("x"), Obj(watcher), Int(77)));
    ASSERT_NE(o->SetProperty(N("x"), Int(1), 0), nullptr);
    EXPECT_EQ(IntOf(o, "x"), 10);
    ASSERT_NE(o->SetProperty(N("x"), Int(2), 0), nullptr);
    EXPECT_EQ(IntOf(o, "x"), 20);
    // The first call sees no old value (-1), new value 1 and data 77. The second sees 10 as the
    // old value, since that is what the first callback had stored, then 2 and 77.
    EXPECT_EQ(seen, (std::vector<int32_t>{-1, 1, 77, 10, 2, 77}));
    // A watch set before the property exists marks the entry once a store creates it; Unwatch has
    // to take the mark off again.
    EXPECT_TRUE(o->FindSlot(N("x"), true)->Attributes() & kAttrHasAccessor);
    ASSERT_TRUE(o->Unwatch(N("x")));
    EXPECT_FALSE(o->Unwatch(N("x")));
    EXPECT_FALSE(o->FindSlot(N("x"), true)->Attributes() & kAttrHasAccessor);
    o->SetProperty(N("x"), Int(3), 0);
    EXPECT_EQ(IntOf(o, "x"), 3);
    // The third store came after Unwatch and went in directly, so the callback ran only twice.
    EXPECT_EQ(host.calls, 2);
    // A callback that is not a function is refused.
    EXPECT_FALSE(o->Watch(N("y"), Int(1), Int(0)));
    // Being an object is not enough: a plain one that cannot be called is refused too.
    EXPECT_FALSE(o->Watch(N("y"), Obj(Make()), Int(0)));
}

TEST_F(PropertyTest, WatchOldValueComesFromThePrototypeForANewProperty) {
    ActionObject* proto = Make();
    proto->SetProperty(N("x"), Int(5), 0);
    ActionObject* o = Make();
    o->SetProto(Obj(proto), 0);
    int32_t old = 0;
    ActionObject* watcher = Function([&](ActionObject*, const ScriptValue* args, int, ScriptValue* result) {
        old = args[1].GetInteger();
        *result = args[2];
    });
    o->Watch(N("x"), Obj(watcher), ScriptValue{});
    // The object has no x of its own yet, so the old value 5 comes from the prototype. The result
    // is stored on the object itself and the prototype keeps its 5.
    o->SetProperty(N("x"), Int(6), 0);
    EXPECT_EQ(old, 5);
    EXPECT_EQ(IntOf(o, "x"), 6);
    EXPECT_EQ(IntOf(proto, "x"), 5);
}

TEST_F(PropertyTest, SetterStoringIntoItsOwnPropertyNests) {
    struct Case {
        int version;
        int calls;
    } cases[] = {{6, 1}, {7, 65}};  // from 7: the first call and 64 nested ones
    for (const Case& c : cases) {
        host.version = c.version;
        // The host is shared by both rounds and its call count carries over, so it is reset.
        host.calls = 0;
        ActionObject* o = Make();
        ActionObject* getter = Function([](ActionObject*, const ScriptValue*, int, ScriptValue*) {});
        ActionObject* setter = nullptr;
        setter = Function([&](ActionObject* self, const ScriptValue* args, int, ScriptValue*) {
            // Each call stores into the property it serves. At version 6 this inner store does not
            // call the setter again, giving 1 call; from 7 it does until the nesting limit ends
            // it, giving 1 + 64 = 65.
            self->SetProperty(N("p"), Int(args[0].GetInteger() + 1), 0);
        });
        ScriptValue setterValue = Obj(setter);
        ASSERT_TRUE(o->AddAccessor(N("p"), Obj(getter), setterValue, 0));
        EXPECT_TRUE(o->Flags() & ActionObject::kFlagAccessors);
        ASSERT_NE(o->SetProperty(N("p"), Int(0), 0), nullptr);
        EXPECT_EQ(host.calls, c.calls) << c.version;
        // Both counters must be back at zero once the outermost store returns, or the next
        // ordinary store would be taken for a nested one.
        EXPECT_EQ(o->FindAccessor(N("p"), true)->depth, 0);
        EXPECT_EQ(o->FindAccessor(N("p"), true)->busy, 0);
    }
}

TEST_F(PropertyTest, InheritedAccessorTakesTheStore) {
    ActionObject* proto = Make();
    ActionObject* o = Make();
    o->SetProto(Obj(proto), 0);
    ActionObject* receivedThis = nullptr;
    int32_t received = 0;
    ActionObject* getter = Function([](ActionObject*, const ScriptValue*, int, ScriptValue*) {});
    ActionObject* setter = Function([&](ActionObject* self, const ScriptValue* args, int, ScriptValue*) {
        receivedThis = self;
        received = args[0].GetInteger();
    });
    ASSERT_TRUE(proto->AddAccessor(N("size"), Obj(getter), Obj(setter), 0));
    // The accessor sits on the prototype, but the setter runs with the object stored into as its
    // this value, so one setter can serve many objects.
    ASSERT_NE(o->SetProperty(N("size"), Int(12), 0), nullptr);
    EXPECT_EQ(receivedThis, o);
    EXPECT_EQ(received, 12);
    EXPECT_EQ(o->FindSlot(N("size"), true), nullptr);  // nothing stored on the object
    // Skipping the inherited search stores plainly.
    ASSERT_NE(o->SetProperty(N("size"), Int(13), kStoreNoInheritedSetter), nullptr);
    EXPECT_EQ(IntOf(o, "size"), 13);
    // A setter that is neither null nor a function is refused.
    EXPECT_FALSE(proto->AddAccessor(N("other"), Obj(getter), Int(1), 0));
    ScriptValue nullValue;
    nullValue.SetNull();
    // A null setter is allowed and makes a property with a getter alone.
    EXPECT_TRUE(proto->AddAccessor(N("readable"), Obj(getter), nullValue, 0));
}

TEST_F(PropertyTest, DeletingAnAccessorPropertyKeepsItsWatch) {
    ActionObject* o = Make();
    ActionObject* fn = Function([](ActionObject*, const ScriptValue* args, int, ScriptValue* r) { *r = args[2]; });
    o->AddAccessor(N("a"), Obj(fn), Obj(fn), 0);
    o->Watch(N("w"), Obj(fn), ScriptValue{});
    o->SetProperty(N("w"), Int(1), 0);
    EXPECT_TRUE(o->DeleteProperty(N("a")));
    // The accessor belongs to the property and goes with it. A watch belongs to the name and
    // outlives the deletion, as the next lines show.
    EXPECT_EQ(o->FindAccessor(N("a"), true), nullptr);
    EXPECT_TRUE(o->DeleteProperty(N("w")));
    ASSERT_NE(o->FindAccessor(N("w"), true), nullptr);  // the watch remains for a new property
    // The new entry must pick up the remaining watch and be marked again, or stores into it would
    // pass the callback by.
    o->SetProperty(N("w"), Int(2), 0);
    EXPECT_TRUE(o->FindSlot(N("w"), true)->Attributes() & kAttrHasAccessor);
}

TEST_F(PropertyTest, VersionBitsAreClearedByAPlainStore) {
    ActionObject* o = Make();
    uint32_t hidden = kAttrHiddenBelow8 | kAttrHiddenBelow7 | kAttrHiddenBelow6 | kAttrDontEnum;
    // The from-6 bit is passed along with the others but does not remain on the entry.
    o->SetProperty(N("v"), Int(1), hidden | kAttrHiddenFrom6);
    EXPECT_EQ(o->FindSlot(N("v"), true)->Attributes(), hidden);  // the next store clears 0x100 at once
    o->SetProperty(N("v"), Int(2), hidden);
    EXPECT_EQ(o->FindSlot(N("v"), true)->Attributes(), hidden);
    o->SetProperty(N("v"), Int(3), 0);
    // A store with no attributes removes the version bits but leaves don't-enum, so the rule that
    // stores only add attributes does not cover the version bits.
    EXPECT_EQ(o->FindSlot(N("v"), true)->Attributes(), uint32_t(kAttrDontEnum));
}

TEST_F(PropertyTest, SpecialNamesSetHandlerMaskAndResolveFlag) {
    ActionObject* o = Make();
    ActionObject* fn = Make();
    o->SetProperty(N("onEnterFrame"), Obj(fn), 0);
    o->SetProperty(N("onPress"), Obj(fn), 0);
    o->SetProperty(N("onUnknown"), Obj(fn), 0);
    // Bits 1 and 5 belong to onEnterFrame and onPress. An unknown name starting with "on" is kept
    // as an ordinary property and sets no bit.
    EXPECT_EQ(o->HandlerMask(), (1u << 1) | (1u << 5));
    EXPECT_TRUE(host.HandlersPresent());
    o->DeleteProperty(N("onPress"));
    // Only the deleted handler's bit goes; the other must stay, since the mask is how handlers are
    // noticed without a lookup.
    EXPECT_EQ(o->HandlerMask(), 1u << 1);
    // A store into the existing handler property keeps its bit.
    o->SetProperty(N("onEnterFrame"), Obj(fn), 0);
    EXPECT_EQ(o->HandlerMask(), 1u << 1);
    o->SetProperty(N("__resolve"), Obj(fn), 0);
    EXPECT_TRUE(o->Flags() & ActionObject::kFlagResolve);
    // The flag depends on the value as well as the name: a number cannot resolve anything, so it
    // is cleared, and storing an object sets it again.
    o->SetProperty(N("__resolve"), Int(1), 0);
    EXPECT_FALSE(o->Flags() & ActionObject::kFlagResolve);
    o->SetProperty(N("__resolve"), Obj(fn), 0);
    EXPECT_TRUE(o->Flags() & ActionObject::kFlagResolve);
    o->DeleteProperty(N("__resolve"));
    EXPECT_FALSE(o->Flags() & ActionObject::kFlagResolve);
}

TEST_F(PropertyTest, AccessRefusedObjectsGiveNothing) {
    // Supplies a fixed running context. The tests use the two contexts as bare addresses: 0x100
    // for the running one and 0x200 for the foreign object, so that they differ and the host has
    // to be asked.
    struct DenyHost : ObjectTestHost {
        using ObjectTestHost::ObjectTestHost;
        SecurityContext* RunningContext() const override { return reinterpret_cast<SecurityContext*>(0x100); }
    };
    // The second host needs a collector and an intern table of its own, so the names below come
    // from that table and not from N.
    GarbageCollector otherGc;
    ScriptStringHost otherStrings{&otherGc, &outOfMemory};
    InternTable otherInterns{otherStrings};
    DenyHost deny{otherStrings, otherInterns};
    ActionObject* mine = ActionObject::NewScriptObject(deny, 0);
    ActionObject* foreign = ActionObject::New(&otherGc, 0);
    mine->IncrementCount();
    foreign->IncrementCount();
    foreign->SetSecurityContext(reinterpret_cast<SecurityContext*>(0x200));
    ScriptString* name = InternTable::StringOf(otherInterns.InternText("k", 7));
    ASSERT_NE(mine->SetProperty(name, ScriptValue{}, 0), nullptr);
    ASSERT_NE(foreign->SetProperty(name, ScriptValue{}, 0), nullptr);
    // The refusal starts after the property has been stored, because stores into a denied object
    // are refused as well.
    deny.denied.insert(foreign);
    EXPECT_NE(mine->FindSlot(name, true), nullptr);  // same context: no question asked
    EXPECT_EQ(foreign->FindSlot(name, true), nullptr);
    EXPECT_EQ(foreign->SetProperty(name, ScriptValue{}, 0), nullptr);
    deny.denied.clear();
    // The property was there all along; a refusal hides it without changing the object.
    EXPECT_NE(foreign->FindSlot(name, true), nullptr);
}

TEST_F(PropertyTest, ArrayLengthFollowsElements) {
    ActionObject* a = Make();
    a->SetKind(ActionObject::kKindArray);
    a->PushElement(Int(10));
    a->PushElement(Int(11));
    EXPECT_EQ(a->GetLength(), 2);
    // Storing at index 5 makes the length 5 + 1 = 6, though indexes 2 to 4 have no element.
    a->SetElement(5, Int(15));
    EXPECT_EQ(a->GetLength(), 6);
    ScriptValue out;
    EXPECT_TRUE(a->GetElement(1, &out));
    EXPECT_EQ(out.GetInteger(), 11);
    // Index 3 is a gap inside the length and 6 lies just beyond it; both count as absent.
    EXPECT_FALSE(a->GetElement(3, &out));
    EXPECT_FALSE(a->GetElement(6, &out));
    // A shorter length deletes the elements beyond it.
    a->SetProperty(N("length"), Int(1), 0);
    EXPECT_EQ(a->GetLength(), 1);
    EXPECT_EQ(a->FindSlot(N("1"), true), nullptr);
    EXPECT_EQ(a->FindSlot(N("5"), true), nullptr);
    EXPECT_EQ(IntOf(a, "0"), 10);
    // A huge old length does not make the cut walk every index.
    a->SetProperty(N("length"), Int(0x7FFFFFF0), 0);
    a->SetProperty(N("length"), Int(0), 0);
    // The element at 0 must be gone although the length dropped by over two thousand million in
    // one store.
    EXPECT_EQ(a->FindSlot(N("0"), true), nullptr);
}

TEST_F(PropertyTest, PopRemovesTheLastElementAndOnlyAnArrayShortens) {
    for (bool array : {true, false}) {
        SCOPED_TRACE(array ? "array" : "object");
        ActionObject* a = Make();
        if (array) a->SetKind(ActionObject::kKindArray);
        for (int i = 0; i < 3; ++i) a->PushElement(Int(i));
        a->PopElement();
        EXPECT_EQ(a->FindSlot(N("2"), true), nullptr);
        EXPECT_EQ(IntOf(a, "1"), 1);
        // The element is removed in both cases, but a plain object keeps its length of 3 where an
        // array goes down to 2.
        EXPECT_EQ(a->GetLength(), array ? 2 : 3);
    }
    ActionObject* empty = Make();
    empty->SetKind(ActionObject::kKindArray);
    // With no element left the length must stay at 0 and not become -1.
    empty->PopElement();
    EXPECT_EQ(empty->GetLength(), 0);
}

TEST_F(PropertyTest, CopyElementMovesTheTargetToTheEnd) {
    ActionObject* a = Make();
    a->SetKind(ActionObject::kKindArray);
    for (int i = 0; i < 3; ++i) a->PushElement(Int(i));
    // The first argument is the target and the second the source. The target is deleted and stored
    // anew, which is why "0" moves behind "2" in the order of names.
    a->CopyElement(0, 2);
    EXPECT_EQ(IntOf(a, "0"), 2);
    // The length was made by the first element's store, before the element.
    EXPECT_EQ(Names(a), (Strings{"length", "1", "2", "0"}));
    // Don't-delete prevents the removal that would move the entry, so the next copy replaces its
    // value in place.
    a->SetProperty(N("1"), Int(1), kAttrDontDelete);
    a->CopyElement(1, 7);  // absent source: undefined; a fixed element keeps its place
    EXPECT_EQ(Names(a), (Strings{"length", "1", "2", "0"}));
    EXPECT_TRUE(a->FindSlot(N("1"), true)->value.IsUndefined());
}

TEST_F(PropertyTest, ClipVariablesTellThePlayer) {
    ClipObject* clip = ClipObject::New(&gc, reinterpret_cast<Timeline*>(0x40), 0);
    clip->IncrementCount();
    clip->SetProperty(N("score"), Int(1), 0);
    // A store into an object that is not a clip is not reported, so the list holds the clip's name
    // alone.
    Make()->SetProperty(N("other"), Int(1), 0);
    EXPECT_EQ(host.changed, (Strings{"score"}));
}

TEST_F(PropertyTest, EffectiveHandlerMaskOfAClip) {
    // Gives the bit number for each handler name. No object here gets an onKeyUp, so bit 20 must
    // not turn up in any mask.
    host.events = {{"onLoad", 0}, {"onPress", 6}, {"onRollOver", 8}, {"onData", 18}, {"onKeyUp", 20}};
    ActionObject* proto = Make();
    ClipObject* clip = ClipObject::New(&gc, reinterpret_cast<Timeline*>(0x40), 0);
    clip->IncrementCount();
    clip->SetProto(Obj(proto), 0);
    // This is the clip's own handler; the other three come from the prototype and count only from
    // version 6.
    clip->SetProperty(N("onLoad"), Int(1), 0);
    EXPECT_TRUE(host.HandlersPresent());
    proto->SetProperty(N("onPress"), Int(1), 0);
    proto->SetProperty(N("onRollOver"), Int(1), 0);
    proto->SetProperty(N("onData"), Int(1), 0);
    struct Case {
        int version, type;
        uint32_t mask;
    } cases[] = {
        {5, 6, 1u << 0},                                         // below 6: own handlers only
        {6, 6, (1u << 0) | (1u << 6) | (1u << 8) | (1u << 18)},  // a sprite keeps all
        {6, 2, 1u << 6},                                         // 0xFFFBFCC0 drops bits 0-5, 8, 9 and 18
        {6, 1, 0},                                               // 0xFFFFFF3F then drops 6 and 7
    };
    // At version 6 the own and inherited bits combine to 0, 6, 8 and 18, and the type then decides
    // which of them are dropped.
    for (const Case& c : cases)
        EXPECT_EQ(clip->EffectiveHandlerMask(c.version, c.type), c.mask) << c.version << " " << c.type;
}

TEST_F(PropertyTest, InitObjectEntriesBecomeClipOrPlainProperties) {
    struct InitHost : ObjectTestHost {
        using ObjectTestHost::ObjectTestHost;
        std::vector<std::string> clipProperties;
        // Takes names that begin with an underscore as built-in clip properties. Returning true
        // means the value was handled, so CopyInitObject must not store it on the clip as well;
        // false leaves it to be stored as an ordinary property.
        bool WriteClipProperty(ActionObject*, ScriptString* name, const ScriptValue&) override {
            std::string text(name->GetUnits(), name->GetUnits() + name->Length());
            if (text[0] != '_') return false;
            clipProperties.push_back(text);
            return true;
        }
    };
    GarbageCollector otherGc;
    ScriptStringHost otherStrings{&otherGc, &outOfMemory};
    InternTable otherInterns{otherStrings};
    InitHost initHost{otherStrings, otherInterns};
    auto name = [&](const char* t) { return InternTable::StringOf(otherInterns.InternText(t, 7)); };
    ActionObject* init = ActionObject::New(&otherGc, 0);
    ClipObject* clip = ClipObject::New(&otherGc, reinterpret_cast<Timeline*>(0x40), 0);
    init->IncrementCount();
    clip->IncrementCount();
    ScriptValue one;
    one.SetInt32(1, initHost.Heap());
    init->SetProperty(name("speed"), one, 0);
    init->SetProperty(name("_x"), one, 0);
    // Copying follows the rule of enumeration, so this entry must appear in neither list.
    init->SetProperty(name("secret"), one, kAttrDontEnum);
    init->SetProperty(name("label"), one, 0);
    init->SetProperty(name("_alpha"), one, 0);
    clip->CopyInitObject(init);
    EXPECT_EQ(initHost.clipProperties, (Strings{"_x", "_alpha"}));
    // Both lists keep the order of the init object, with each entry going to exactly one of them.
    EXPECT_EQ(Names(clip), (Strings{"speed", "label"}));
}

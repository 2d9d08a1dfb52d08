/*
 * Exercises property access on runtime objects, then the hash table on its own with a private
 * heap. The fixture assembles a small script file, loads it with its natives and builds one sealed
 * and one dynamic object. The cases reach properties through names decoded from the loaded pool,
 * names built from text, indexes or plain values. Code expected to throw runs inside Catch, whose
 * result is the error number, or 0 when nothing was thrown. Values are carried out of those
 * lambdas through locals and compared afterwards.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "VmTestFiles.h"
#include "vm/ObjectNatives.h"
#include "vm/ValueHashTable.h"
#include "vm/VmRuntime.h"

namespace qvx {
namespace {

using vmtest::Catch;

// The cases refer to entries by position, so a line inserted in the middle of a table shifts the
// numbers used below. Strings, namespaces, nssets and names count from 1, while methods, instances
// and classes count from 0. Name 12 is the multiname: it pairs the text "m" with a set of both
// namespaces, so on a Point it matches name 7 as well as name 11. The methods with flags=0x20 are
// 1, 2 and 7, the same three that have a row in kNatives.
const char* kObjectFile = R"(
version 16 46
ints
end
uints
end
doubles
end
strings
  string ""          ; 1
  string "Point"     ; 2
  string "x"         ; 3
  string "y"         ; 4
  string "Number"    ; 5
  string "String"    ; 6
  string "label"     ; 7
  string "m"         ; 8
  string "Bag"       ; 9
  string "getOnly"   ; 10
  string "Object"    ; 11
  string "p"         ; 12
end
namespaces
  package 1          ; 1
  package 12         ; 2
end
nssets
  set 1 2            ; 1
end
names
  qname 1 2          ; 1 Point
  qname 1 3          ; 2 x
  qname 1 4          ; 3 y
  qname 1 5          ; 4 Number
  qname 1 6          ; 5 String
  qname 1 7          ; 6 label
  qname 1 8          ; 7 m
  qname 1 9          ; 8 Bag
  qname 1 10         ; 9 getOnly
  qname 1 11         ; 10 Object
  qname 2 8          ; 11 p::m
  multiname 8 1      ; 12 m in both
  qname 2 3          ; 13 p::x
end
methods
  method             ; 0 Point init
  method flags=0x20  ; 1 m
  method flags=0x20  ; 2 getOnly
  method             ; 3 Bag init
  method             ; 4 Point$ init
  method             ; 5 Bag$ init
  method             ; 6 script init
  method flags=0x20  ; 7 p::m
end
metadata
end
instances
  instance name=1 base=10 flags=0x01 init=0
    trait slot name=2 type=4
    trait slot name=3
    trait const name=6 type=5
    trait method name=7 method=1
    trait getter name=9 method=2
    trait method name=11 method=7
  end
  instance name=8 base=10 flags=0x00 init=3
  end
end
classes
  class init=4
  end
  class init=5
  end
end
scripts
  script init=6
  end
end
bodies
end
)";

// The receiver arrives in argv[0], ahead of the arguments, so a call made with no arguments still
// has something to hand back. That makes the result show which object a method was bound to.
VmValue ReturnReceiver(VmRuntime*, uint32_t, int argc, VmValue* argv) { return argc ? argv[0] : kVmUndefined; }
// A fixed integer is easy to recognise as the result of the getter, and it is also a value that
// cannot be called.
VmValue ReturnFortyTwo(VmRuntime*, uint32_t, int, VmValue*) { return MakeIntegerWord(42); }
// The first number of a row is the method's position in the methods table: 1 is m, 2 is the getter
// and 7 is m in the second namespace. The row with -1 and no function ends the list.
const NativeMethodRecord kNatives[] = {
    {1, 1, ReturnReceiver, 0, 0}, {2, 1, ReturnFortyTwo, 0, 0}, {7, 1, ReturnFortyTwo, 0, 0}, {-1, 0, nullptr, 0, 0}};

class VmObjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        pool = vmtest::Load(rt, VmAssembler::AssembleOrDie(kObjectFile), core.domain, kNatives).pool;
        ASSERT_NE(pool, nullptr);
        // If building the first object throws, point stays null and the assertion below stops the
        // setup.
        Catch(rt, [&] {
            point = rt.NewObject(pool->instances[0], nullptr);
            bag = rt.NewObject(pool->instances[1], nullptr);
        });
        ASSERT_NE(point, nullptr);
        // The fixture's roots and the runtime alone keep these alive.
        rt.Heap().Collector().SetStackScanning(false);
        // A full collection before each case means the objects have already survived on their
        // roots by the time a case touches them.
        rt.Heap().Collector().Collect();
        // Scanning has to come back on because several cases hold new objects and strings only in
        // locals.
        rt.Heap().Collector().SetStackScanning(true);
    }
    // Takes a position in the names table of kObjectFile, counted from 1, so Name(2) is x and
    // Name(7) is m.
    NameRef Name(uint32_t index) {
        NameRef ref;
        pool->DecodeName(index, &ref);
        return ref;
    }
    // Builds a public name without needing an entry in the pool. The text is interned, so equal
    // texts give the same name pointer.
    NameRef Public(const char* text) {
        NameRef ref;
        ref.flags = kNameQualified;
        ref.name = rt.InternUtf8(text);
        ref.ns = rt.PublicNamespace();
        return ref;
    }
    // Tags the pointer the same way on each call, so comparing a result with P() asks whether it
    // is that very object.
    VmValue P() { return TagPointer(point, kTagObject); }
    VmValue B() { return TagPointer(bag, kTagObject); }

    // Must stay the first member: rt refers into it and roots uses its collector, and members are
    // destroyed in reverse order, so it goes last.
    vmtest::CoreRuntime core;
    VmRuntime& rt = core.host;
    ScriptPool* pool = nullptr;
    VmObject* point = nullptr;
    VmObject* bag = nullptr;
    // One range covers pool, point and bag by starting at pool and spanning three pointers. The
    // three must stay adjacent and in this order; a member put between them would push bag out of
    // the range and leave it unrooted.
    RootRange roots{&rt.Heap().Collector(), &pool, 3 * sizeof(void*)};
};

TEST_F(VmObjectTest, SealedObjectRefusesWhatItDoesNotDeclare) {
    EXPECT_EQ(Catch(rt, [&] { rt.GetPropertyOf(P(), Public("missing")); }), kErrPropertyNotFound);
    EXPECT_EQ(Catch(rt, [&] { rt.SetPropertyOf(P(), Public("missing"), MakeIntegerWord(1)); }), kErrNotDynamic);
    // Three refusals for three kinds of trait: name 7 is a method, name 6 a const slot, and name 9
    // a getter with no setter. The last two share the read-only error.
    EXPECT_EQ(Catch(rt, [&] { rt.SetPropertyOf(P(), Name(7), MakeIntegerWord(1)); }), kErrAssignToMethod);
    EXPECT_EQ(Catch(rt, [&] { rt.SetPropertyOf(P(), Name(6), MakeIntegerWord(1)); }), kErrReadOnly);
    EXPECT_EQ(Catch(rt, [&] { rt.SetPropertyOf(P(), Name(9), MakeIntegerWord(1)); }), kErrReadOnly);
    // Point declares x, so the receiver is the only thing wrong here. Null and undefined report
    // different errors.
    EXPECT_EQ(Catch(rt, [&] { rt.GetPropertyOf(kVmNullObject, Name(2)); }), kErrNullAccess);
    EXPECT_EQ(Catch(rt, [&] { rt.GetPropertyOf(kVmUndefined, Name(2)); }), kErrUndefinedAccess);
    // The multiname finds m in both namespaces, and the lookup throws instead of picking one.
    EXPECT_EQ(Catch(rt, [&] { rt.GetPropertyOf(P(), Name(12)); }), kErrAmbiguousName);
    // Deleting a declared slot is not an error on an object receiver; it just answers false. A
    // primitive receiver does throw.
    EXPECT_EQ(rt.DeletePropertyOf(P(), Public("x")), kVmFalse);
    EXPECT_EQ(Catch(rt, [&] { rt.DeletePropertyOf(MakeIntegerWord(1), Public("x")); }), 1120);
}

// The three slots differ in type: x is a Number, y has none and label is a String. The type
// decides what a store converts to and what an unassigned slot reads as.
TEST_F(VmObjectTest, SlotsKeepTheirDeclaredRepresentation) {
    volatile VmValue x = 0, y = 0, label = 0, asInt = 0;
    EXPECT_EQ(Catch(rt, [&] {
        rt.SetPropertyOf(P(), Name(2), rt.NewDouble(2.5));
        x = rt.GetPropertyOf(P(), Name(2));
        // The Number slot converts the text "3" on the way in, so it reads back as the integer 3.
        // The untyped y below keeps its string as it is.
        rt.SetPropertyOf(P(), Name(2), rt.StringValue(rt.NewStringUtf8("3")));
        asInt = rt.GetPropertyOf(P(), Name(2));
        rt.SetPropertyOf(P(), Name(3), rt.StringValue(rt.NewStringUtf8("why")));
        y = rt.GetPropertyOf(P(), Name(3));
        // Nothing has written label, so this reads its default, which for a String slot is the
        // null string and not undefined.
        label = rt.GetPropertyOf(P(), Name(6));
    }), 0);
    EXPECT_EQ(rt.ToNumber(x), 2.5);
    EXPECT_EQ(asInt, MakeIntegerWord(3));  // a number slot read back as the integer word
    ASSERT_TRUE(IsStringValue(y));
    EXPECT_TRUE(PointerOf<VmString>(y)->Equals(u"why", 3));
    EXPECT_EQ(label, kVmNullString);
    // x (a number) is aligned to 8; y, label follow.
    EXPECT_EQ(point->type->slotOffsets[0], 0u);
    // The number fills bytes 0 to 7, so y starts at 8. It takes 4 bytes, which puts label at 12.
    EXPECT_EQ(point->type->slotOffsets[1], 8u);
    EXPECT_EQ(point->type->slotOffsets[2], 12u);
}

TEST_F(VmObjectTest, MethodsAndGettersCallTheirNatives) {
    volatile VmValue got = 0, bound = 0, called = 0, other = 0;
    EXPECT_EQ(Catch(rt, [&] {
        // Reading a getter runs its native at once, while reading a method only yields a function
        // bound to point. Calling that function without arguments therefore returns point.
        got = rt.GetPropertyOf(P(), Name(9));
        bound = rt.GetPropertyOf(P(), Name(7));
        called = rt.CallValue(bound, 0, nullptr);
        // Same text "m" but in the second namespace, so it must produce a different function from
        // name 7.
        other = rt.GetPropertyOf(P(), Name(11));
    }), 0);
    EXPECT_EQ(got, MakeIntegerWord(42));
    EXPECT_EQ(rt.TypeOf(bound), rt.Fixed(VmRuntime::kStrFunction));
    EXPECT_EQ(called, P());
    EXPECT_NE(other, bound);
    EXPECT_EQ(Catch(rt, [&] { rt.CallValue(MakeIntegerWord(3), 0, nullptr); }), kErrNotAFunction);
}

TEST_F(VmObjectTest, CallingPropertiesCallsMethodsAndFunctionValues) {
    volatile VmValue direct = 0, throughSlot = 0;
    EXPECT_EQ(Catch(rt, [&] {
        direct = rt.CallPropertyOf(P(), Name(7), 0, nullptr);
        // A dynamic property holding a bound method is called as a function.
        rt.SetPropertyOf(B(), Public("f"), rt.GetPropertyOf(P(), Name(7)));
        throughSlot = rt.CallPropertyOf(B(), Public("f"), 0, nullptr);
    }), 0);
    EXPECT_EQ(direct, P());
    EXPECT_EQ(throughSlot, P());  // the bound receiver, not the object it was found on
    // A missing name on a dynamic object reads as undefined, so the failure is about calling it
    // and not about finding it.
    EXPECT_EQ(Catch(rt, [&] { rt.CallPropertyOf(B(), Public("none"), 0, nullptr); }), kErrNotAFunction);
    EXPECT_EQ(Catch(rt, [&] { rt.CallPropertyOf(P(), Name(9), 0, nullptr); }), kErrNotAFunction);  // 42 is no function
    EXPECT_EQ(Catch(rt, [&] { rt.CallPropertyOf(kVmNullObject, Name(7), 0, nullptr); }), kErrNullAccess);
}

TEST_F(VmObjectTest, DynamicObjectKeepsPropertiesAndIndexNamesShareOneKey) {
    volatile VmValue missing = 0, byText = 0, byIndex = 0;
    EXPECT_EQ(Catch(rt, [&] {
        missing = rt.GetPropertyOf(B(), Public("nothing"));
        // The index 1 and the name "1" must reach one entry, so the later reads by text and by
        // index return the same value word.
        rt.SetIndex(B(), 1, rt.StringValue(rt.NewStringUtf8("one")));
        byText = rt.GetPropertyOf(B(), Public("1"));
        byIndex = rt.GetIndex(B(), 1);
        rt.SetPropertyOf(B(), Public("name"), MakeIntegerWord(5));
    }), 0);
    EXPECT_EQ(missing, kVmUndefined);
    ASSERT_TRUE(IsStringValue(byText));
    EXPECT_TRUE(PointerOf<VmString>(byText)->Equals(u"one", 3));
    EXPECT_EQ(byIndex, byText);
    EXPECT_EQ(rt.HasPropertyIn(rt.StringValue(rt.NewStringUtf8("name")), B()), kVmTrue);
    EXPECT_EQ(rt.HasPropertyIn(MakeIntegerWord(1), B()), kVmTrue);
    // The test covers declared slots as well as dynamic properties.
    EXPECT_EQ(rt.HasPropertyIn(rt.StringValue(rt.NewStringUtf8("x")), P()), kVmTrue);
    EXPECT_EQ(rt.DeletePropertyOf(B(), Public("name")), kVmTrue);
    // Deleting a name that was never there still answers true, unlike a declared slot, which
    // answers false.
    EXPECT_EQ(rt.DeletePropertyOf(B(), Public("never")), kVmTrue);
    EXPECT_EQ(rt.HasPropertyIn(rt.StringValue(rt.NewStringUtf8("name")), B()), kVmFalse);
    // Only public names create dynamic properties.
    NameRef attribute = Public("a");
    attribute.flags |= kNameAttribute;
    EXPECT_EQ(Catch(rt, [&] { rt.SetPropertyOf(B(), attribute, kVmTrue); }), kErrNotDynamic);
    // Name 13 is x in the second namespace. Being dynamic does not help the bag here, because the
    // name is not public.
    EXPECT_EQ(Catch(rt, [&] { rt.SetPropertyOf(B(), Name(13), kVmTrue); }), kErrNotDynamic);
}

TEST_F(VmObjectTest, EnumerationSkipsHiddenKeysAndWalksPrototypes) {
    VmObject* proto = nullptr;
    VmObject* child = nullptr;
    EXPECT_EQ(Catch(rt, [&] {
        proto = rt.NewObject(pool->instances[1], nullptr);
        // The second argument becomes the prototype, so the walk below goes on from child to
        // proto.
        child = rt.NewObject(pool->instances[1], proto);
        for (const char* n : {"a", "b", "c"}) rt.SetPropertyOf(TagPointer(child, kTagObject), Public(n), kVmTrue);
        rt.SetPropertyOf(TagPointer(proto, kTagObject), Public("inherited"), kVmFalse);
        rt.SetPropertyOf(TagPointer(proto, kTagObject), Public("b"), kVmFalse);
    }), 0);
    // Hides c from enumeration without removing it, so it should be absent from the names
    // collected below.
    child->DynamicProperties()->SetEnumerable(TagPointer(rt.InternUtf8("c"), kTagString), false);
    // Multisets ignore the order of the walk but still count repeats. That matters for b, which is
    // reported once for each object that has it.
    std::multiset<std::string> names, withValues;
    VmObject* at = child;
    uint32_t index = 0;
    // Each step may move at on to the prototype, so the name and value must be read from at and
    // not from child. The walk ends with at set to null.
    while (rt.NextEnumeration(&at, &index)) {
        char* text = PointerOf<VmString>(rt.EnumerationName(at, index))->ToUtf8();
        names.insert(text);
        // Child holds only true and proto only false, so the value tells which object a pair came
        // from.
        withValues.insert(std::string(text) + (rt.EnumerationValue(at, index) == kVmTrue ? "=true" : "=false"));
        // ToUtf8 hands over a buffer the caller has to free.
        std::free(text);
    }
    EXPECT_EQ(at, nullptr);
    EXPECT_EQ(names, (std::multiset<std::string>{"a", "b", "b", "inherited"}));
    EXPECT_EQ(withValues, (std::multiset<std::string>{"a=true", "b=true", "b=false", "inherited=false"}));
    // Index 0 is where a walk starts, before the first entry, so it has no value.
    EXPECT_EQ(rt.EnumerationValue(child, 0), kVmUndefined);
    // A read finds the child's own value before the prototype's.
    volatile VmValue b = 0, inherited = 0;
    Catch(rt, [&] {
        b = rt.GetPropertyOf(TagPointer(child, kTagObject), Public("b"));
        inherited = rt.GetPropertyOf(TagPointer(child, kTagObject), Public("inherited"));
    });
    EXPECT_EQ(b, kVmTrue);
    EXPECT_EQ(inherited, kVmFalse);
}

TEST_F(VmObjectTest, LiteralObjectKeepsTheFirstValueOfARepeatedName) {
    VmObject* literal = nullptr;
    volatile VmValue a = 0;
    Catch(rt, [&] {
        VmValue pairs[] = {rt.StringValue(rt.NewStringUtf8("a")), MakeIntegerWord(1),
                           rt.StringValue(rt.NewStringUtf8("b")), MakeIntegerWord(3),
                           rt.StringValue(rt.NewStringUtf8("a")), MakeIntegerWord(2)};
        // The count is of name and value pairs, 3 here, not of the 6 words in the array. The
        // second "a" is dropped, leaving a=1 and b=3, hence a count of 2.
        literal = rt.NewLiteralObject(pairs, 3);
        a = rt.GetPropertyOf(TagPointer(literal, kTagObject), Public("a"));
    });
    EXPECT_EQ(a, MakeIntegerWord(1));
    EXPECT_EQ(literal->DynamicProperties()->Count(), 2u);
}

TEST_F(VmObjectTest, RuntimeNamesFromValues) {
    NameRef ref;
    // The leading @ turns into the attribute flag and is not part of the name. A lone * gives a
    // null name in the public namespace.
    rt.NameFromValue(rt.StringValue(rt.NewStringUtf8("@x")), &ref);
    EXPECT_TRUE(ref.flags & kNameAttribute);
    EXPECT_EQ(ref.name, rt.InternUtf8("x"));
    rt.NameFromValue(rt.StringValue(rt.NewStringUtf8("*")), &ref);
    EXPECT_EQ(ref.name, nullptr);
    EXPECT_EQ(ref.ns, rt.PublicNamespace());
    NameRef byInt, byText;
    rt.NameFromValue(MakeIntegerWord(1), &byInt);
    rt.NameFromValue(rt.StringValue(rt.NewStringUtf8("1")), &byText);
    // Integer 1, text "1" and, below, the double 1.0 all become one interned name, so comparing
    // pointers is enough.
    EXPECT_EQ(byInt.name, byText.name);
    volatile VmValue read = 0;
    Catch(rt, [&] {
        rt.SetPropertyOf(B(), byInt, MakeIntegerWord(11));
        read = rt.GetPropertyOf(B(), byText);
    });
    EXPECT_EQ(read, MakeIntegerWord(11));
    NameRef byDouble;
    rt.NameFromValue(rt.NewDouble(1.0), &byDouble);
    EXPECT_EQ(byDouble.name, byInt.name);
}

TEST_F(VmObjectTest, RootObjectNatives) {
    VmObject* child = nullptr;
    Catch(rt, [&] {
        // With bag as its prototype, child can tell an own property from an inherited one.
        child = rt.NewObject(pool->instances[1], bag);
        rt.SetPropertyOf(B(), Public("inherited"), kVmTrue);
        rt.SetPropertyOf(TagPointer(child, kTagObject), Public("own"), kVmTrue);
    });
    VmValue c = TagPointer(child, kTagObject);
    auto text = [&](const char* t) { return rt.StringValue(rt.NewStringUtf8(t)); };
    EXPECT_EQ(ObjectNatives::HasOwnProperty(&rt, c, text("own")), kVmTrue);
    EXPECT_EQ(ObjectNatives::HasOwnProperty(&rt, c, text("inherited")), kVmFalse);
    EXPECT_EQ(ObjectNatives::HasOwnProperty(&rt, P(), text("x")), kVmTrue);
    EXPECT_EQ(ObjectNatives::HasOwnProperty(&rt, P(), text("missing")), kVmFalse);
    // A null receiver answers false and does not throw, which is why no Catch is needed.
    EXPECT_EQ(ObjectNatives::HasOwnProperty(&rt, kVmNullObject, text("x")), kVmFalse);
    EXPECT_EQ(ObjectNatives::HasOwnProperty(&rt, text("s"), text("length")), kVmFalse);

    EXPECT_EQ(ObjectNatives::PropertyIsEnumerable(&rt, c, text("own")), kVmTrue);
    // Only the enumerable mark changes; the property itself is still reported as own two lines
    // further on.
    EXPECT_EQ(ObjectNatives::SetPropertyIsEnumerable(&rt, c, text("own"), kVmFalse), kVmUndefined);
    EXPECT_EQ(ObjectNatives::PropertyIsEnumerable(&rt, c, text("own")), kVmFalse);
    EXPECT_EQ(ObjectNatives::HasOwnProperty(&rt, c, text("own")), kVmTrue);
    // Setting the mark on an absent name must not create the property.
    ObjectNatives::SetPropertyIsEnumerable(&rt, c, text("absent"), kVmFalse);
    EXPECT_EQ(ObjectNatives::HasOwnProperty(&rt, c, text("absent")), kVmFalse);
    VmValue ns = TagPointer(rt.PublicNamespace(), kTagNamespace);
    // Namespace values have no dynamic table to consult, yet uri and prefix count as enumerable
    // and other names do not.
    EXPECT_EQ(ObjectNatives::PropertyIsEnumerable(&rt, ns, text("uri")), kVmTrue);
    EXPECT_EQ(ObjectNatives::PropertyIsEnumerable(&rt, ns, text("prefix")), kVmTrue);
    EXPECT_EQ(ObjectNatives::PropertyIsEnumerable(&rt, ns, text("x")), kVmFalse);
    // Changing the mark needs a dynamic object, so a sealed object and an integer are refused with
    // the same error.
    EXPECT_EQ(Catch(rt, [&] { ObjectNatives::SetPropertyIsEnumerable(&rt, P(), text("x"), kVmFalse); }), kErrNotDynamic);
    EXPECT_EQ(Catch(rt, [&] { ObjectNatives::SetPropertyIsEnumerable(&rt, MakeIntegerWord(1), text("x"), kVmFalse); }),
              kErrNotDynamic);

    // The first value is the candidate prototype and the second the object whose chain is
    // searched. Values without such a chain give false.
    EXPECT_EQ(ObjectNatives::IsPrototypeOf(&rt, B(), c), kVmTrue);
    EXPECT_EQ(ObjectNatives::IsPrototypeOf(&rt, c, B()), kVmFalse);
    EXPECT_EQ(ObjectNatives::IsPrototypeOf(&rt, B(), MakeIntegerWord(3)), kVmFalse);
    EXPECT_EQ(ObjectNatives::IsPrototypeOf(&rt, B(), kVmUndefined), kVmFalse);
}

TEST(ValueHashTable, GrowsAndPurgesDeletedEntries) {
    VmHeap heap;
    ValueHashTable table;
    // Starting from a request for 2 makes the 200 inserts below force growth.
    ASSERT_TRUE(table.Init(heap, 2, true));
    for (int i = 0; i < 200; ++i) ASSERT_TRUE(table.Set(heap, MakeIntegerWord(i), MakeIntegerWord(i * 2)));
    EXPECT_EQ(table.Count(), 200u);
    // Room for one more pair at no more than four fifths full: 201 * 5 is 1005, so a capacity of
    // 252 passes (1008) and 251 does not (1004).
    EXPECT_GE(table.Capacity() * 4, 201u * 5);
    for (int i = 0; i < 200; i += 2) EXPECT_TRUE(table.Remove(MakeIntegerWord(i)));
    EXPECT_FALSE(table.Remove(MakeIntegerWord(0)));
    // Half of the 200 pairs are gone by now, so the 100 new keys bring the live count back to 200,
    // which this capacity has already held.
    uint32_t capacity = table.Capacity();
    // Refilling reuses the room of deleted pairs instead of growing.
    for (int i = 1000; i < 1100; ++i) ASSERT_TRUE(table.Set(heap, MakeIntegerWord(i), kVmTrue));
    EXPECT_EQ(table.Capacity(), capacity);
    VmValue v;
    // The odd keys were never removed and must still be found after the refill with their first
    // values, for example 7 with 14.
    for (int i = 1; i < 200; i += 2) {
        ASSERT_TRUE(table.Get(MakeIntegerWord(i), &v));
        EXPECT_EQ(v, MakeIntegerWord(i * 2));
    }
    EXPECT_FALSE(table.Get(MakeIntegerWord(2), &v));
}

}  // namespace
}  // namespace qvx

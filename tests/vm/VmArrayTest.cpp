/*
 * Exercises the array object, which keeps an unbroken run of elements from index 0 in a dense part
 * and the others in a table, through the runtime's index, name, length and enumeration operations.
 * The fixture holds the array under test in a field registered as a root, and the helpers read it
 * back the way scripts would. Tables of steps check length, dense count and holes together, since
 * a move between the two parts must not change what a reader sees. The last tests run the
 * collector while the array grows.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "VmTestFiles.h"
#include "vm/ObjectNatives.h"
#include "vm/VmArray.h"
#include "vm/VmRuntime.h"

namespace qvx {
namespace {

using vmtest::Catch;

// The largest length, 2^32 - 1. The highest element index is one less, 4294967294, because the
// length must still be able to exceed it.
constexpr uint32_t kMaxLength = 4294967295u;

// Its members are public because the value functions in one of the case tables are plain lambdas
// that reach the helpers through a fixture pointer.
class VmArrayTest : public ::testing::Test {
public:
    void SetUp() override { ASSERT_NE(core.core, nullptr); }
    // Puts the new array into the rooted field, where A() and the other helpers find it; the array
    // that was there before loses this root.
    VmArray* Make() {
        Catch(rt, [&] { array = VmArray::New(&rt, 0); });
        return array;
    }
    // Built from the field on each call, so it follows the current array after a new one has been
    // made.
    VmValue A() const { return TagPointer(array, kTagObject); }
    // A name qualified by the public namespace. Elements can be addressed this way too:
    // Public("5") is the name form of index 5.
    NameRef Public(const std::string& text) {
        NameRef ref;
        ref.flags = kNameQualified;
        ref.name = rt.InternUtf8(text.c_str());
        ref.ns = rt.PublicNamespace();
        return ref;
    }
    VmValue Str(const std::string& text) { return rt.StringValue(rt.NewStringUtf8(text.c_str())); }
    // Reads length as a property, the path a script takes; tests compare it with the native
    // Length() so that the two cannot drift apart.
    double LengthProperty() {
        volatile VmValue length = 0;
        Catch(rt, [&] { length = rt.GetPropertyOf(A(), Public("length")); });
        return rt.ToNumber(length);
    }
    VmValue At(uint32_t index) {
        volatile VmValue value = 0;
        Catch(rt, [&] { value = rt.GetIndex(A(), index); });
        return value;
    }
    // Asks for the index as a signed integer word, so it suits small indices; the tests here stay
    // below 8.
    bool Has(uint32_t index) {
        return ObjectNatives::HasOwnProperty(&rt, A(), MakeIntegerWord(static_cast<int32_t>(index))) == kVmTrue;
    }
    // Reads without a try frame throw nowhere; a GetIndex that threw would read 0 here.
    std::string Elements(uint32_t count) {
        // Writes one mark for each index: the number for an integer element, "_" for a hole that
        // reads as undefined, "?" for an index that is not an own property yet reads as something,
        // and "!" for an element that is no integer. The last two match no expected text. An array
        // with 0 and 3 set reads "0,_,_,3" over four indices.
        std::string out;
        for (uint32_t i = 0; i < count; ++i) {
            if (i) out += ",";
            VmValue v = At(i);
            if (!Has(i)) out += v == kVmUndefined ? "_" : "?";
            else out += IsIntegerValue(v) ? std::to_string(IntegerPayload(v)) : "!";
        }
        return out;
    }
    // With stack scanning off, a pointer left in a local variable keeps nothing alive, so what
    // survives was reached from registered roots such as the array field. Scanning is switched
    // back on because the tests hold values in locals.
    void CollectFromRootsOnly() {
        rt.Heap().Collector().SetStackScanning(false);
        rt.Heap().Collector().Collect();
        rt.Heap().Collector().SetStackScanning(true);
    }

    // Declared before the reference and the root range, which are both initialized from it.
    vmtest::CoreRuntime core;
    VmRuntime& rt = core.host;
    VmArray* array = nullptr;
    // Registers the address of the field and not its present value, so an array assigned later is
    // covered as well.
    RootRange roots{&rt.Heap().Collector(), &array, sizeof(void*)};
};

enum class Op { Set, Delete, Length };
// One operation on the array. For Op::Length the number is the new length and not an index.
struct Step {
    Op op;
    uint32_t index;  // element i holds the integer i
};
Step Set(uint32_t i) { return {Op::Set, i}; }
Step Del(uint32_t i) { return {Op::Delete, i}; }
Step Len(uint32_t n) { return {Op::Length, n}; }

struct LengthCase {
    const char* name;
    std::vector<Step> steps;
    double length;
    // How many elements from index 0 on must sit in the dense part; the rest are in the table or
    // are holes.
    uint32_t dense;
    const char* elements;  // indices 0 to 7; "_" a hole
};

// Follows the dense count through each list of steps. Set(0), Set(3), Set(2), Set(4) leaves only
// index 0 dense, as 1 is missing; Set(1) closes the gap and 2, 3 and 4 move over, giving 5.
// Deleting index 1 of four elements goes the other way: the dense part shrinks to 1 and the
// elements 2 and 3 move to the table, while the length stays 4.
TEST_F(VmArrayTest, LengthHolesAndTheDenseSparseSwitch) {
    const LengthCase cases[] = {
        {"a far element leaves holes", {Set(5)}, 6, 0, "_,_,_,_,_,5,_,_"},
        {"filling the holes moves it into the dense part", {Set(5), Set(0), Set(1), Set(2), Set(3), Set(4)}, 6, 6,
         "0,1,2,3,4,5,_,_"},
        {"out of order", {Set(2), Set(1), Set(0)}, 3, 3, "0,1,2,_,_,_,_,_"},
        {"a run in the table follows a gap closing", {Set(0), Set(3), Set(2), Set(4), Set(1)}, 5, 5,
         "0,1,2,3,4,_,_,_"},
        {"truncation", {Set(0), Set(1), Set(2), Len(1)}, 1, 1, "0,_,_,_,_,_,_,_"},
        {"truncation through the table", {Set(0), Set(3), Set(6), Len(4)}, 4, 1, "0,_,_,3,_,_,_,_"},
        {"a truncated table index stays gone", {Set(0), Set(1), Set(5), Len(3), Set(2), Set(3), Set(4)}, 5, 5,
         "0,1,2,3,4,_,_,_"},
        {"a larger length only sets it", {Len(4)}, 4, 0, "_,_,_,_,_,_,_,_"},
        {"appending below the length keeps it", {Len(4), Set(0)}, 4, 1, "0,_,_,_,_,_,_,_"},
        {"deleting the last dense element", {Set(0), Set(1), Set(2), Del(2)}, 3, 2, "0,1,_,_,_,_,_,_"},
        {"deleting inside moves the tail to the table", {Set(0), Set(1), Set(2), Set(3), Del(1)}, 4, 1,
         "0,_,2,3,_,_,_,_"},
        {"and setting it again moves the tail back", {Set(0), Set(1), Set(2), Set(3), Del(1), Set(1)}, 4, 4,
         "0,1,2,3,_,_,_,_"},
        {"deleting element 0", {Set(0), Set(1), Set(2), Del(0)}, 3, 0, "_,1,2,_,_,_,_,_"},
        {"deleting a table element", {Set(0), Set(5), Del(5)}, 6, 1, "0,_,_,_,_,_,_,_"},
        {"deleting a hole or past the end", {Set(0), Del(3), Del(9)}, 1, 1, "0,_,_,_,_,_,_,_"},
        {"a deleted lowest index does not stop later moves",
         {Set(0), Set(5), Set(7), Del(5), Set(1), Set(2), Set(3), Set(4), Set(5), Set(6)}, 8, 8,
         "0,1,2,3,4,5,6,7"},
        {"the largest length and back", {Set(0), Len(kMaxLength), Set(kMaxLength - 1), Len(2)}, 2, 1,
         "0,_,_,_,_,_,_,_"},
        {"the last index", {Set(kMaxLength - 1)}, kMaxLength, 0, "_,_,_,_,_,_,_,_"},
        {"emptying", {Set(0), Set(1), Set(9), Len(0)}, 0, 0, "_,_,_,_,_,_,_,_"},
    };
    for (const LengthCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(Make(), nullptr);
        // Turns false if one of the deletions gives anything but true. Deleting a hole or an index
        // past the end must give true as well.
        volatile VmValue deleted = kVmTrue;
        // All steps of a case run inside one catch, so an error ends the list and shows as a
        // number other than 0.
        EXPECT_EQ(Catch(rt, [&] {
            for (const Step& s : c.steps) {
                // Used for the length, which can be 4294967295 and so needs the unsigned
                // conversion.
                VmValue value = rt.UintToValue(s.index);
                if (s.op == Op::Set) rt.SetIndex(A(), s.index, MakeIntegerWord(static_cast<int32_t>(s.index)));
                // Deletes by name, so the step also checks that a decimal name reaches the
                // element.
                if (s.op == Op::Delete && rt.DeletePropertyOf(A(), Public(std::to_string(s.index))) != kVmTrue)
                    deleted = kVmFalse;
                if (s.op == Op::Length) rt.SetPropertyOf(A(), Public("length"), value);
            }
        }), 0);
        EXPECT_EQ(deleted, kVmTrue);
        EXPECT_EQ(LengthProperty(), c.length);
        EXPECT_EQ(array->Length(), static_cast<uint32_t>(c.length));
        // The elements alone would look the same wherever they were stored; this count is what
        // shows the move between the parts.
        EXPECT_EQ(array->DenseCount(), c.dense);
        EXPECT_EQ(Elements(8), c.elements);
    }
}

// The value is converted modulo 2^32: 4294967297 becomes 1, -1 becomes 4294967295, and 4.75 loses
// its fraction. A text that is no number becomes 0 and empties the array. The five elements stay
// dense for -1, since raising the length adds no elements.
TEST_F(VmArrayTest, LengthTakesTheValueAsAnUnsigned32BitNumber) {
    const struct {
        const char* name;
        // A function and not a value, because strings and doubles have to be created in the
        // runtime of the running test, inside the catch.
        VmValue (*value)(VmArrayTest*);
        double length;
        uint32_t dense;
    } cases[] = {
        {"an integer", [](VmArrayTest*) { return MakeIntegerWord(2); }, 2, 2},
        {"a string", [](VmArrayTest* t) { return t->Str("3"); }, 3, 3},
        {"minus one", [](VmArrayTest*) { return MakeIntegerWord(-1); }, kMaxLength, 5},
        {"2^32 + 1 wraps", [](VmArrayTest* t) { return t->rt.NewDouble(4294967297.0); }, 1, 1},
        {"a fraction", [](VmArrayTest* t) { return t->rt.NewDouble(4.75); }, 4, 4},
        {"not a number", [](VmArrayTest* t) { return t->Str("x"); }, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const VmValue five[] = {MakeIntegerWord(0), MakeIntegerWord(1), MakeIntegerWord(2), MakeIntegerWord(3),
                                MakeIntegerWord(4)};
        EXPECT_EQ(Catch(rt, [&] {
            array = VmArray::NewFrom(&rt, five, 5);
            rt.SetPropertyOf(A(), Public("length"), c.value(this));
        }), 0);
        EXPECT_EQ(LengthProperty(), c.length);
        EXPECT_EQ(array->DenseCount(), c.dense);
    }
}

// A name is an index only if it is the plain decimal form of a number up to 4294967294. Names such
// as "01", "1.0" or "4294967295" are ordinary properties of the array: they can be set, read and
// deleted like the others but leave the length at 0.
TEST_F(VmArrayTest, OnlyCanonicalIndexNamesAddressElements) {
    const struct {
        const char* name;
        bool isIndex;
        uint32_t index;
    } cases[] = {
        {"0", true, 0},           {"7", true, 7},           {"268435456", true, 268435456},
        {"4294967294", true, 4294967294u}, {"01", false, 0}, {"4294967295", false, 0},
        {"4294967296", false, 0}, {"-1", false, 0},         {"1e3", false, 0},
        {" 1", false, 0},         {"1.0", false, 0},        {"", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(Make(), nullptr);
        volatile VmValue byName = 0, byIndex = 0;
        EXPECT_EQ(Catch(rt, [&] {
            rt.SetPropertyOf(A(), Public(c.name), kVmTrue);
            byName = rt.GetPropertyOf(A(), Public(c.name));
            if (c.isIndex) byIndex = rt.GetIndex(A(), c.index);
        }), 0);
        EXPECT_EQ(byName, kVmTrue);
        // Shows which kind of name it was: setting "7" raises the length to 8, while setting "01"
        // leaves it at 0.
        EXPECT_EQ(LengthProperty(), c.isIndex ? double(c.index) + 1 : 0);
        if (c.isIndex) {
            EXPECT_EQ(byIndex, kVmTrue);
        }
        EXPECT_EQ(rt.HasPropertyIn(Str(c.name), A()), kVmTrue);
        EXPECT_EQ(ObjectNatives::HasOwnProperty(&rt, A(), Str(c.name)), kVmTrue);
        // After the deletion both kinds of name must read as undefined and no longer be own
        // properties.
        volatile VmValue afterDelete = 0;
        EXPECT_EQ(Catch(rt, [&] {
            rt.DeletePropertyOf(A(), Public(c.name));
            afterDelete = rt.GetPropertyOf(A(), Public(c.name));
        }), 0);
        EXPECT_EQ(afterDelete, kVmUndefined);
        EXPECT_EQ(ObjectNatives::HasOwnProperty(&rt, A(), Str(c.name)), kVmFalse);
    }
}

// Three dense elements, two far ones and a named property. The dense indices must come first and
// in order; for the others only their presence is checked, as the table promises no order.
TEST_F(VmArrayTest, EnumerationVisitsDenseIndicesFirstThenTheTable) {
    ASSERT_NE(Make(), nullptr);
    EXPECT_EQ(Catch(rt, [&] {
        for (uint32_t i = 0; i < 3; ++i) rt.SetIndex(A(), i, MakeIntegerWord(static_cast<int32_t>(i)));
        rt.SetIndex(A(), 10, MakeIntegerWord(10));
        rt.SetIndex(A(), 300000000, MakeIntegerWord(11));
        rt.SetPropertyOf(A(), Public("x"), MakeIntegerWord(12));
    }), 0);
    std::vector<std::string> order;
    std::set<std::string> rest;
    // The object and the index together are the cursor: the walk starts at the array with 0, and
    // each call moves both on until it returns false.
    VmObject* at = array;
    uint32_t index = 0;
    while (rt.NextEnumeration(&at, &index)) {
        // Converted to a string before use, so that names of indices and of properties can be
        // compared as text.
        VmString* name = rt.ToString(rt.EnumerationName(at, index));
        char* text = name->ToUtf8();
        std::string entry = std::string(text) + "=" + std::to_string(IntegerPayload(rt.EnumerationValue(at, index)));
        std::free(text);
        if (order.size() < 3) order.push_back(entry);
        else rest.insert(entry);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"0=0", "1=1", "2=2"}));
    EXPECT_EQ(rest, (std::set<std::string>{"10=10", "300000000=11", "x=12"}));
    for (const char* name : {"1", "10", "x"})
        EXPECT_EQ(ObjectNatives::PropertyIsEnumerable(&rt, A(), Str(name)), kVmTrue) << name;
    // Index 3 is a hole, and length is a property that enumeration leaves out.
    for (const char* name : {"3", "length"})
        EXPECT_EQ(ObjectNatives::PropertyIsEnumerable(&rt, A(), Str(name)), kVmFalse) << name;
}

// Copies the values in order into the dense part; the undefined in the middle must count as an
// element and not break the run.
TEST_F(VmArrayTest, NewFromKeepsTheValuesAndRefusesImpossibleSizes) {
    const VmValue values[] = {MakeIntegerWord(7), kVmUndefined, kVmTrue};
    EXPECT_EQ(Catch(rt, [&] { array = VmArray::NewFrom(&rt, values, 3); }), 0);
    EXPECT_EQ(array->Length(), 3u);
    EXPECT_EQ(array->DenseCount(), 3u);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(At(i), values[i]);
    EXPECT_TRUE(Has(1));  // undefined is an element, not a hole
    // A count no vector can hold fails before any value is read.
    EXPECT_EQ(Catch(rt, [&] { VmArray::NewFrom(&rt, nullptr, 0x40000000u); }), kErrOutOfMemory);
    // A huge capacity is only a hint.
    EXPECT_EQ(Catch(rt, [&] { array = VmArray::New(&rt, kMaxLength); }), 0);
    // The capacity asked for must not show up as a length.
    EXPECT_EQ(array->Length(), 0u);
}

// A subclass of Array that is not dynamic gets no element storage, so an index is an ordinary
// missing property: writing gives the error for objects that are not dynamic, reading the one for
// a property not found.
TEST_F(VmArrayTest, ASealedSubclassFollowsTheOrdinaryObjectRules) {
    TypeLayout* sealed = rt.NewTypeLayout(rt.Core(kCoreArray), rt.PublicNamespace(), rt.InternUtf8("Sealed"), 0, 0);
    ASSERT_NE(sealed, nullptr);
    const VmValue one[] = {kVmTrue};
    EXPECT_EQ(Catch(rt, [&] { array = VmArray::New(&rt, 4, sealed); }), 0);
    EXPECT_FALSE(array->HasStorage());
    EXPECT_EQ(Catch(rt, [&] { rt.SetIndex(A(), 0, kVmTrue); }), kErrNotDynamic);
    EXPECT_EQ(Catch(rt, [&] { rt.GetIndex(A(), 0); }), kErrPropertyNotFound);
    // Creating the array from a value has to store an element, so it fails the way the write above
    // does.
    EXPECT_EQ(Catch(rt, [&] { VmArray::NewFrom(&rt, one, 1, sealed); }), kErrNotDynamic);
}

// Stores 3000 strings that are reachable only through the array, with a collection at each
// multiple of 250, so elements must survive both the growth of the storage and the collector.
TEST_F(VmArrayTest, ElementsStayAliveThroughGrowthAndCollections) {
    constexpr uint32_t kCount = 3000;
    ASSERT_NE(Make(), nullptr);
    EXPECT_EQ(Catch(rt, [&] {
        for (uint32_t i = 0; i < kCount; ++i) {
            rt.SetIndex(A(), i, Str("e" + std::to_string(i)));
            if (i % 250 == 0) CollectFromRootsOnly();
        }
    }), 0);
    // A last collection after the final element, so that the marks checked below belong to strings
    // from the whole range.
    CollectFromRootsOnly();
    ASSERT_EQ(array->DenseCount(), kCount);
    for (uint32_t i = 0; i < kCount; i += 97) {
        VmValue v = At(i);
        ASSERT_TRUE(IsStringValue(v));
        EXPECT_TRUE(rt.Heap().IsMarked(PointerOf<VmString>(v)));
        std::string want = "e" + std::to_string(i);
        char* text = PointerOf<VmString>(v)->ToUtf8();
        EXPECT_EQ(want, text);
        std::free(text);
    }
}

// Grows the array while marking is under way. A string stored in a part that was already visited,
// or moved to new storage, must still be found by the collector.
TEST_F(VmArrayTest, GrowthDuringIncrementalMarkingMissesNothing) {
    constexpr uint32_t kCount = 2000;
    ASSERT_NE(Make(), nullptr);
    GarbageCollector& gc = rt.Heap().Collector();
    // Makes the collector check its own marking, which supplies the count of misses read at the
    // end.
    gc.SetMarkingCheck(true);
    // Small steps stretch the marking over many insertions, so that growth falls in the middle of
    // it.
    gc.SetStepEntryLimit(4);
    gc.SetStackScanning(false);
    gc.StartIncrementalMarking();
    ASSERT_TRUE(gc.IsMarking());
    EXPECT_EQ(Catch(rt, [&] {
        for (uint32_t i = 0; i < kCount; ++i) {
            rt.SetIndex(A(), i, Str("m" + std::to_string(i)));
            // Marking may come to its end inside the loop, so each step asks first.
            if (gc.IsMarking()) gc.IncrementalStep();
        }
    }), 0);
    // Completes a cycle the loop left open, since the count of misses is meaningful only for
    // finished marking.
    if (gc.IsMarking()) gc.FinishIncrementalMarking();
    gc.SetStackScanning(true);
    EXPECT_EQ(gc.MarkingMisses(), 0u);
    ASSERT_EQ(array->DenseCount(), kCount);
    for (uint32_t i = 0; i < kCount; i += 61) {
        VmValue v = At(i);
        ASSERT_TRUE(IsStringValue(v));
        char* text = PointerOf<VmString>(v)->ToUtf8();
        EXPECT_EQ("m" + std::to_string(i), text);
        std::free(text);
    }
}

}  // namespace
}  // namespace qvx

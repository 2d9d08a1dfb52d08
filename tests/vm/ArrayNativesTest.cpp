/*
 * Calls the VM's array natives and sorts straight from C++ and compares what they return, and what
 * they leave in the receiver, with short texts. A test builds its receiver with Array, runs the
 * native through Result, which turns a returned value or a thrown error into text, and then prints
 * the receiver with Show. Where script would pass a callback, the fixture's one CompareFunction
 * stands in; its counters and fixed answer are shared state that a test sets before the call.
 * GoogleTest builds a new fixture for each test, so none of this carries over from one test to the
 * next.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "VmTestFiles.h"
#include "vm/ArrayNatives.h"
#include "vm/ArraySort.h"
#include "vm/VmArray.h"
#include "vm/VmRuntime.h"

namespace qvx {
namespace {

using vmtest::Catch;

// 2^32 - 1, the largest value a uint32_t length can hold.
constexpr uint32_t kMaxLength = 4294967295u;

// A function object that compares two numbers, counting its calls; it throws from the
// call numbered throwAt.
class CompareFunction : public VmObject {
public:
    // argc leaves out the receiver, which is argv[0], so the two compared values are argv[1] and
    // argv[2]. The order of the checks matters: the call is counted first, then it may throw, and
    // only then is a fixed answer given, so throwAt works with either kind of answer. The sign of
    // a - b gives ascending order: for 3 and 5 it returns -2, so 3 goes first.
    VmValue Call(VmRuntime* rt, int argc, VmValue* argv) override {
        ++calls;
        if (calls == throwAt) rt->ThrowError(ErrorClass::Type, kErrCoerce);
        if (answer != 0) return answer;
        double a = rt->ToNumber(argc > 0 ? argv[1] : kVmUndefined);
        double b = rt->ToNumber(argc > 1 ? argv[2] : kVmUndefined);
        return rt->DoubleToValue(a - b);
    }
    // Runs on across sorts with the same function object, so a test that uses throwAt sets it back
    // to 0 before each sort.
    int calls = 0;
    // The count is at least 1 when it is compared, so -1 never matches and nothing is thrown.
    int throwAt = -1;
    // The zero word means that no fixed answer is set. A fixed integer has to be a tagged word, as
    // from Int(1), not a bare C++ number.
    VmValue answer = 0;  // a fixed answer instead of the comparison
};

class ArrayNativesTest : public ::testing::Test {
protected:
    // The function object is placed in a block of the VM's own heap, as the natives receive it as
    // an ordinary tagged object. The heap owns that memory, so the fixture holds a plain pointer
    // and never deletes it.
    void SetUp() override {
        ASSERT_NE(core.core, nullptr);
        void* memory = rt.Heap().Allocate(sizeof(CompareFunction), kVmBlockScanned | kVmBlockCounted);
        ASSERT_NE(memory, nullptr);
        function = new (memory) CompareFunction();
        function->type = rt.Core(kCoreFunction);  // what makes it a function to coercion
    }
    VmValue Function() { return TagPointer(function, kTagObject); }
    VmValue Int(int32_t i) { return MakeIntegerWord(i); }
    VmValue Str(const char* text) { return rt.StringValue(rt.NewStringUtf8(text)); }
    // An array of the values; kVmNull entries in `holes` positions are left out.
    VmValue Array(std::vector<VmValue> values, std::vector<uint32_t> holes = {}) {
        // Volatile makes the store inside the lambda go to memory, so the pointer can be read
        // after Catch returns, also when an error cut the lambda short.
        VmArray* volatile made = nullptr;
        EXPECT_EQ(Catch(rt, [&] {
            made = VmArray::New(&rt, 0);
            VmValue a = TagPointer(made, kTagObject);
            for (uint32_t i = 0; i < values.size(); ++i) {
                bool hole = false;
                for (uint32_t h : holes) hole |= h == i;
                // A hole is an index that is never set, which is not the same as an index set to
                // undefined. The value listed at a hole's position is ignored and only keeps the
                // later positions in step.
                if (!hole) rt.SetIndex(a, i, values[i]);
            }
            // Needed when the last positions are holes: setting elements only extends the array to
            // the last one set. With {1, 2} and a hole at 1, only index 0 is written, and this
            // call makes the length 2.
            made->SetLength(&rt, static_cast<uint32_t>(values.size()));
        }), 0);
        return TagPointer(made, kTagObject);
    }
    // ToUtf8 hands over a buffer that the caller must release with free. A null buffer reads as an
    // empty text, and freeing null does nothing.
    std::string Utf8(VmValue value) {
        if (!IsStringValue(value)) return "<not a string>";
        char* text = PointerOf<VmString>(value)->ToUtf8();
        std::string result = text ? text : "";
        std::free(text);
        return result;
    }
    // The elements joined by ",", holes as "_" (undefined elements are empty).
    std::string Show(VmValue array) {
        // The whole walk is under Catch because reading an element or converting it to a string
        // can throw; the text is then the error and not a partial list. For 2, a hole, 0 and
        // undefined it gives "2,_,0,", where the trailing comma is the undefined element.
        std::string out;
        volatile int error = Catch(rt, [&] {
            uint32_t n = ArrayNatives::LengthOf(&rt, array);
            for (uint32_t i = 0; i < n; ++i) {
                if (i) out += ",";
                if (!ArrayNatives::Has(&rt, array, i)) {
                    out += "_";
                    continue;
                }
                VmValue v = rt.GetIndex(array, i);
                if (v != kVmUndefined) out += Utf8(rt.StringValue(rt.ToString(v)));
            }
        });
        return error ? "error " + std::to_string(error) : out;
    }
    template <typename F>
    std::string Result(F&& f) {
        // An error gives "error N", an object gives its elements in brackets, and a primitive
        // gives its string form, so undefined, null and an empty array stay distinct as
        // "undefined", "null" and "[]". The result is turned into text after Catch has returned,
        // outside its protection.
        volatile VmValue got = 0;
        int error = Catch(rt, [&] { got = f(); });
        if (error) return "error " + std::to_string(error);
        if (IsObjectValue(got)) return "[" + Show(got) + "]";
        return Utf8(rt.StringValue(rt.ToString(got)));
    }

    // Must stay declared before rt, which is a reference into it: members are initialized in the
    // order of their declaration.
    vmtest::CoreRuntime core;
    VmTestHost& rt = core.host;
    CompareFunction* function = nullptr;
};

// Each case checks the result and the receiver apart, because they can differ. A refused sort
// leaves the receiver as it was, a unique sort that meets equal elements returns 0 and changes
// nothing, and the indices option returns positions while the receiver keeps its order: for b,a it
// returns [1,0]. Without options elements compare as strings, so 10 comes before 9.
TEST_F(ArrayNativesTest, SortByOptionsAndComparators) {
    struct Case {
        std::vector<VmValue> values;
        std::vector<VmValue> args;
        const char* result;
        const char* after;  // the receiver afterwards
    };
    VmValue undefined = kVmUndefined;
    Case cases[] = {
        {{Int(3), undefined, Int(1)}, {Int(kSortNumeric)}, "error 1034", "3,,1"},
        {{Int(3), undefined, Int(1)}, {}, "[1,3,]", "1,3,"},
        {{Int(10), Int(9), Int(1)}, {}, "[1,10,9]", "1,10,9"},
        {{Int(10), Int(9), Int(1)}, {Int(kSortNumeric)}, "[1,9,10]", "1,9,10"},
        {{Int(10), Int(9), Int(1)}, {Int(kSortNumeric | kSortDescending)}, "[10,9,1]", "10,9,1"},
        {{Int(1), Int(1)}, {Int(kSortUnique)}, "0", "1,1"},
        {{Str("b"), Str("a")}, {Int(kSortReturnIndices)}, "[1,0]", "b,a"},
        {{Str("b"), Str("A"), Str("a"), Str("B")}, {Int(kSortCaseInsensitive)}, "[A,a,b,B]", "A,a,b,B"},
        {{Str("b"), Str("A"), Str("a"), Str("B")}, {}, "[A,B,a,b]", "A,B,a,b"},
        {{Str("x"), rt.DoubleToValue(2.5), Int(-1)}, {Str("x")}, "error 1034", "x,2.5,-1"},
        {{Str("x")}, {Function(), Str("x")}, "error 1034", "x"},
        {{Str("10"), Str("9"), rt.NaNValue(), Int(-3)}, {Int(kSortNumeric)}, "[-3,9,10,NaN]", "-3,9,10,NaN"},
        {{Int(5), Int(3), Int(4), Int(1), Int(2), Int(9), Int(0), Int(8), Int(7), Int(6)},
         {Function()}, "[0,1,2,3,4,5,6,7,8,9]", "0,1,2,3,4,5,6,7,8,9"},
        {{Int(5), Int(3), Int(4)}, {Function(), Int(kSortDescending)}, "[5,4,3]", "5,4,3"},
    };
    for (Case& c : cases) {
        VmValue array = Array(c.values);
        std::string got = Result([&] { return ArraySort::Sort(&rt, array, static_cast<int>(c.args.size()), c.args.data()); });
        EXPECT_EQ(got, c.result) << c.after;
        EXPECT_EQ(Show(array), c.after);
    }
}

// The receiver holds 2, a hole, 0, a hole and undefined. The values come first as 0,2, then the
// undefined element, then both holes, which stay holes and are not filled with undefined. In the
// indices form the receiver is 2, a hole, 0: value 0 is at index 2, value 2 at index 0 and the
// hole at index 1, hence [2,0,1].
TEST_F(ArrayNativesTest, SortMovesUndefinedThenHolesToTheEnd) {
    VmValue array = Array({Int(2), kVmUndefined, Int(0), Int(1), kVmUndefined}, {1, 3});
    EXPECT_EQ(Show(array), "2,_,0,_,");
    EXPECT_EQ(Result([&] { return ArraySort::Sort(&rt, array, 0, nullptr); }), "[0,2,,_,_]");
    VmValue indices = Array({Int(2), kVmUndefined, Int(0)}, {1});
    VmValue option = Int(kSortReturnIndices);
    EXPECT_EQ(Result([&] { return ArraySort::Sort(&rt, indices, 1, &option); }), "[2,0,1]");
}

TEST_F(ArrayNativesTest, AThrowingComparatorLeavesTheArrayAndTheFrames) {
    std::vector<VmValue> values;
    // 37 and 50 share no factor, so this gives each number from 0 to 49 once, in mixed order.
    for (int i = 0; i < 50; ++i) values.push_back(Int((i * 37) % 50));
    VmValue array = Array(values);
    std::string before = Show(array);
    TryFrame* frames = rt.innermostFrame;
    // Throws on the first call, early on and well into the sort. The last round needs a sort of
    // these 50 elements to make at least 100 comparisons; with fewer, nothing would be thrown and
    // the round would fail.
    for (int throwAt : {1, 7, 100}) {
        function->calls = 0;
        function->throwAt = throwAt;
        VmValue compare = Function();
        EXPECT_EQ(Result([&] { return ArraySort::Sort(&rt, array, 1, &compare); }), "error 1034");
        // The throw leaves the sort without a normal return, so any frame the sort entered must be
        // unlinked again. A frame left here would belong to a function that has ended, and the
        // next error would go to it.
        EXPECT_EQ(rt.innermostFrame, frames);
        EXPECT_EQ(Show(array), before);
    }
    // The same array and function must still sort after the failures. The first nine characters
    // are five digits and four commas.
    function->throwAt = -1;
    VmValue compare = Function();
    EXPECT_EQ(Catch(rt, [&] { ArraySort::Sort(&rt, array, 1, &compare); }), 0);
    EXPECT_EQ(Show(array).substr(0, 9), "0,1,2,3,4");
}

// The sort's vectors of a long array are large blocks of the collected heap, which no
// leak check sees: the try frame must give each back when the comparator throws.
TEST_F(ArrayNativesTest, AThrowingComparatorGivesTheSortsVectorsBack) {
    std::vector<VmValue> values;
    // 7919 and 5000 share no factor, so each number from 0 to 4999 appears once.
    for (int i = 0; i < 5000; ++i) values.push_back(Int((i * 7919) % 5000));
    VmValue array = Array(values);
    GarbageCollector& gc = rt.Heap().Collector();
    // Taken after the array is built, so that the array's own storage is part of the base count
    // and only blocks left by the sort can raise it.
    uint32_t before = gc.LargeObjectCount();
    for (int throwAt : {1, 50}) {
        function->calls = 0;
        function->throwAt = throwAt;
        VmValue compare = Function();
        EXPECT_EQ(Result([&] { return ArraySort::Sort(&rt, array, 1, &compare); }), "error 1034");
        EXPECT_EQ(gc.LargeObjectCount(), before) << throwAt;
    }
    // A numeric sort that refuses an element gives them back too.
    VmValue numeric = Int(kSortNumeric);
    // The failed sorts left the order alone, so this replaces the last element with a text that is
    // no number.
    ASSERT_EQ(Catch(rt, [&] { rt.SetIndex(array, 4999, Str("x")); }), 0);
    EXPECT_EQ(Result([&] { return ArraySort::Sort(&rt, array, 1, &numeric); }), "error 1034");
    EXPECT_EQ(gc.LargeObjectCount(), before);
}

// A comparator that always says greater, or always less, contradicts itself when the two values
// are swapped, so no order can satisfy it. A partition loop that trusts the comparator to stop it
// would run past the ends of the vector. No particular order is expected, just a sort that ends
// without error and keeps the length of 200.
TEST_F(ArrayNativesTest, AnInconsistentComparatorStaysInBounds) {
    std::vector<VmValue> values;
    for (int i = 0; i < 200; ++i) values.push_back(Int(i % 7));
    for (int32_t answer : {1, -1}) {
        VmValue array = Array(values);
        function->answer = Int(answer);
        VmValue compare = Function();
        EXPECT_EQ(Catch(rt, [&] { ArraySort::Sort(&rt, array, 1, &compare); }), 0);
        EXPECT_EQ(ArrayNatives::LengthOf(&rt, array), 200u);
    }
}

TEST_F(ArrayNativesTest, SortOnFields) {
    // A zero word for name or age leaves that field out of the object, which differs from a field
    // that holds undefined. Each field takes two entries in pairs, a key and its value, hence the
    // count of half the size.
    auto record = [&](VmValue name, VmValue age) {
        VmObject* volatile made = nullptr;
        Catch(rt, [&] {
            std::vector<VmValue> pairs;
            if (name) pairs.insert(pairs.end(), {Str("name"), name});
            if (age) pairs.insert(pairs.end(), {Str("age"), age});
            made = rt.NewLiteralObject(pairs.data(), static_cast<uint32_t>(pairs.size() / 2));
        });
        return TagPointer(made, kTagObject);
    };
    VmValue people = Array({record(Str("b"), Int(30)), record(Str("a"), Int(30)), record(Str("c"), Int(4)),
                            record(Str("a"), Int(10))});
    // Writes each element as its name, its integer age and a space, with "-" for a missing name
    // and nothing for a missing age.
    auto names = [&](VmValue array) {
        std::string out;
        Catch(rt, [&] {
            for (uint32_t i = 0; i < ArrayNatives::LengthOf(&rt, array); ++i) {
                VmValue element = rt.GetIndex(array, i);
                NameRef ref;
                ref.flags = kNameQualified;
                ref.ns = rt.PublicNamespace();
                ref.name = rt.InternUtf8("name");
                VmValue n = IsObjectValue(element) ? rt.GetPropertyOf(element, ref) : kVmUndefined;
                ref.name = rt.InternUtf8("age");
                VmValue a = IsObjectValue(element) ? rt.GetPropertyOf(element, ref) : kVmUndefined;
                out += (IsStringValue(n) ? Utf8(n) : "-") + (IsIntegerValue(a) ? std::to_string(IntegerPayload(a)) : "") + " ";
            }
        });
        return out;
    };
    VmValue fieldNames = Array({Str("age"), Str("name")});
    // One option word for each field, in the order of the field names. Age compares as a number,
    // which puts 4 before 10 where strings would put it last; the two records of age 30 are then
    // ordered by name, a before b.
    VmValue numericFirst = Array({Int(kSortNumeric), Int(0)});
    EXPECT_EQ(Catch(rt, [&] { ArraySort::SortOn(&rt, people, fieldNames, numericFirst); }), 0);
    EXPECT_EQ(names(people), "c4 a10 a30 b30 ");
    // Descending applies to age alone. The names within age 30 still ascend, which gives a30 b30
    // and not b30 a30.
    VmValue descending = Array({Int(kSortNumeric | kSortDescending), Int(0)});
    EXPECT_EQ(Catch(rt, [&] { ArraySort::SortOn(&rt, people, fieldNames, descending); }), 0);
    EXPECT_EQ(names(people), "a30 b30 a10 c4 ");
    EXPECT_EQ(Catch(rt, [&] { ArraySort::SortOn(&rt, people, Str("name"), Int(0)); }), 0);
    std::string byName = names(people);
    // Two records share the name "a", and the test does not fix which comes first, so the ages are
    // taken out before the comparison.
    byName.erase(std::remove_if(byName.begin(), byName.end(), [](char c) { return c >= '0' && c <= '9'; }), byName.end());
    EXPECT_EQ(byName, "a a b c ");
    // Afterwards the "z" record prints as "z", the number 5 as "-", and the record with only an
    // age as "-1", which is a missing name followed by age 1, not a negative number.
    VmValue mixed = Array({Int(5), record(Str("z"), 0), record(0, Int(1))});
    EXPECT_EQ(Catch(rt, [&] { ArraySort::SortOn(&rt, mixed, Str("name"), Int(0)); }), 0);
    // A non-object and an object without the field go behind, in their order.
    EXPECT_EQ(names(mixed), "z - -1 ");
}

// With the numeric option a field value that is no number fails the sort, as in sort; an
// element without the field goes to the end, as an undefined one.
TEST_F(ArrayNativesTest, SortOnOneNumericFieldRefusesNonNumbers) {
    auto record = [&](VmValue age) {
        VmObject* volatile made = nullptr;
        Catch(rt, [&] {
            VmValue pairs[2] = {Str("age"), age};
            made = rt.NewLiteralObject(pairs, age != kVmUndefined ? 1 : 0);  // undefined: no field
        });
        return TagPointer(made, kTagObject);
    };
    // An element that is no object is printed as itself, so it can be told from an object without
    // an age, which prints "-".
    auto ages = [&](VmValue array) {
        std::string out;
        Catch(rt, [&] {
            NameRef ref;
            ref.flags = kNameQualified;
            ref.ns = rt.PublicNamespace();
            ref.name = rt.InternUtf8("age");
            for (uint32_t i = 0; i < ArrayNatives::LengthOf(&rt, array); ++i) {
                VmValue element = rt.GetIndex(array, i);
                VmValue age = IsObjectValue(element) ? rt.GetPropertyOf(element, ref) : element;
                out += (i ? "," : "") + (age == kVmUndefined ? std::string("-") : Utf8(rt.StringValue(rt.ToString(age))));
            }
        });
        return out;
    };
    // A string such as "10" is accepted because it converts to a number, and null sorts ahead of
    // 3, while "x" fails the whole sort and leaves the order untouched. Without the numeric option
    // the same "x" is just another string.
    struct Case {
        std::vector<VmValue> fields;
        int32_t options;
        const char* result;  // "ok" or the error
        const char* after;
    } cases[] = {
        {{Int(3), Str("x"), Int(1)}, kSortNumeric, "error 1034", "3,x,1"},
        {{Int(3), rt.DoubleToValue(0.5), Str("x")}, kSortNumeric | kSortDescending, "error 1034", "3,0.5,x"},
        {{Int(3), Str("10"), kVmNull}, kSortNumeric, "ok", "null,3,10"},
        {{Int(3), kVmUndefined, Int(1)}, kSortNumeric, "ok", "1,3,-"},
        {{Int(3), Str("x"), Int(1)}, 0, "ok", "1,3,x"},
    };
    for (const Case& c : cases) {
        std::vector<VmValue> records;
        for (VmValue v : c.fields) records.push_back(record(v));
        VmValue array = Array(records);
        std::string got = Result([&] { return ArraySort::SortOn(&rt, array, Str("age"), Int(c.options)); });
        // Only success or the error matters here; the order is checked on the receiver in the next
        // line.
        EXPECT_EQ(got.rfind("error", 0) == 0 ? got : "ok", c.result) << c.after;
        EXPECT_EQ(ages(array), c.after);
    }
    // A non-object element has no field: it goes behind, with no error.
    VmValue mixed = Array({record(Int(2)), Int(7), record(Int(1))});
    EXPECT_EQ(Catch(rt, [&] { ArraySort::SortOn(&rt, mixed, Str("age"), Int(kSortNumeric)); }), 0);
    EXPECT_EQ(ages(mixed), "1,2,7");
}

// A negative start counts from the end: in an array of three, -2 means index 1, where 2 is found,
// and -1 means index 2, past it. A start still negative after that, such as -10, finds nothing and
// is not moved up to 0. For the backward search 3 lies past the end and begins at the last
// element. Values match without conversion, so "2" does not find 2.
TEST_F(ArrayNativesTest, SearchingFromStartPositions) {
    VmValue a = Array({Int(1), Int(2), Int(3)});
    VmValue b = Array({Int(1), Int(2), Int(1)});
    struct Case {
        bool last;
        VmValue array;
        VmValue value, start;
        int expected;
    } cases[] = {
        {false, a, Int(2), Int(-1), -1}, {false, a, Int(2), Int(-2), 1}, {false, a, Int(2), Int(-10), -1},
        {false, a, Int(2), kVmUndefined, 1}, {false, a, Str("2"), Int(0), -1}, {false, a, Int(3), Int(9), -1},
        {true, b, Int(1), Int(3), 2}, {true, b, Int(1), Int(1), 0}, {true, b, Int(1), kVmUndefined, 2},
        {true, b, Int(2), Int(-2), 1}, {true, b, Int(1), Int(-4), -1},
    };
    for (const Case& c : cases) {
        volatile VmValue got = 0;
        ASSERT_EQ(Catch(rt, [&] {
            got = c.last ? ArrayNatives::LastIndexOf(&rt, c.array, c.value, c.start)
                         : ArrayNatives::IndexOf(&rt, c.array, c.value, c.start);
        }), 0);
        EXPECT_EQ(rt.ToNumber(got), c.expected) << c.last << " " << IntegerPayload(c.start);
    }
    // A receiver that is no object has no elements to search, so the answer is -1 even when it
    // equals the value sought.
    EXPECT_EQ(ArrayNatives::IndexOf(&rt, Int(5), Int(5), Int(0)), Int(-1));
}

// The array has a huge length and no elements, so the search can find nothing and would have to
// pass over about four billion indices. The loop in the native must therefore notice the timer
// itself.
TEST_F(ArrayNativesTest, TheTimeLimitStopsASearchOverAHugeSparseArray) {
    VmValue sparse = Array({});
    ASSERT_EQ(Catch(rt, [&] { ArrayNatives::SetLength(&rt, sparse, kMaxLength); }), 0);
    ASSERT_EQ(ArrayNatives::LengthOf(&rt, sparse), kMaxLength);
    rt.timeLimitMs = 30;
    volatile int error = Catch(rt, [&] {
        // Armed inside Catch, so that a timeout is raised where it can be caught. It is cancelled
        // right after, whether or not the search was stopped, so it cannot fire in later code.
        rt.ArmTimer(rt.timeLimitMs);
        ArrayNatives::IndexOf(&rt, sparse, Int(7), Int(0));
    });
    rt.CancelTimer();
    EXPECT_EQ(error, kErrScriptTimeout);
}

// Holes must move as holes through each edit: shifting 1, a hole, 3 leaves a hole and 3. Splice
// with one argument removes everything from the start on, with none returns null, and treats a NaN
// start as 0 and a negative count as 0. Join writes undefined, null and holes as empty, so 1,
// undefined, null, x joined by "-" is "1---x".
TEST_F(ArrayNativesTest, EditingNatives) {
    struct Case {
        const char* name;
        std::vector<VmValue> values;
        std::vector<uint32_t> holes;
        std::function<VmValue(VmValue)> call;
        const char* result;
        const char* after;
    };
    // Gives the braced list a vector type, so that the local v in each case owns the arguments and
    // keeps v.data() valid during the call.
    auto args = [](std::vector<VmValue> v) { return v; };
    Case cases[] = {
        {"splice middle", {Int(1), Int(2), Int(3), Int(4)}, {},
         [&](VmValue a) { auto v = args({Int(1), Int(2), Str("x")}); return ArrayNatives::Splice(&rt, a, 3, v.data()); },
         "[2,3]", "1,x,4"},
        {"splice grows", {Int(1), Int(2)}, {},
         [&](VmValue a) { auto v = args({Int(-1), Int(0), Str("x"), Str("y")}); return ArrayNatives::Splice(&rt, a, 4, v.data()); },
         "[]", "1,x,y,2"},
        {"splice to end", {Int(1), Int(2), Int(3)}, {},
         [&](VmValue a) { auto v = args({Int(1)}); return ArrayNatives::Splice(&rt, a, 1, v.data()); }, "[2,3]", "1"},
        {"splice holes", {Int(1), Int(2), Int(3), Int(4)}, {1},
         [&](VmValue a) { auto v = args({Int(0), Int(1)}); return ArrayNatives::Splice(&rt, a, 2, v.data()); },
         "[1]", "_,3,4"},
        {"splice nothing", {Int(1)}, {}, [&](VmValue a) { return ArrayNatives::Splice(&rt, a, 0, nullptr); }, "null", "1"},
        {"splice NaN start", {Int(1), Int(2)}, {},
         [&](VmValue a) { auto v = args({rt.NaNValue(), Int(-5)}); return ArrayNatives::Splice(&rt, a, 2, v.data()); },
         "[]", "1,2"},
        {"push", {Int(1)}, {}, [&](VmValue a) { auto v = args({Int(2), Int(3)}); return ArrayNatives::Push(&rt, a, 2, v.data()); },
         "3", "1,2,3"},
        {"pop", {Int(1), Int(2)}, {}, [&](VmValue a) { return ArrayNatives::Pop(&rt, a); }, "2", "1"},
        {"pop empty", {}, {}, [&](VmValue a) { return ArrayNatives::Pop(&rt, a); }, "undefined", ""},
        {"unshift", {Int(1), Int(2)}, {1},
         [&](VmValue a) { auto v = args({Str("a"), Str("b")}); return ArrayNatives::Unshift(&rt, a, 2, v.data()); },
         "4", "a,b,1,_"},
        {"shift", {Int(1), Int(2), Int(3)}, {1}, [&](VmValue a) { return ArrayNatives::Shift(&rt, a); }, "1", "_,3"},
        {"reverse", {Int(1), Int(2), Int(3), Int(4)}, {0}, [&](VmValue a) { return ArrayNatives::Reverse(&rt, a); },
         "[4,3,2,_]", "4,3,2,_"},
        {"slice", {Int(1), Int(2), Int(3), Int(4)}, {2},
         [&](VmValue a) { return ArrayNatives::Slice(&rt, a, Int(1), Int(-1)); }, "[2,_]", "1,2,_,4"},
        {"slice all", {Int(1), Int(2)}, {}, [&](VmValue a) { return ArrayNatives::Slice(&rt, a, kVmUndefined, kVmUndefined); },
         "[1,2]", "1,2"},
        {"concat", {Int(1)}, {},
         [&](VmValue a) { auto v = args({Array({Int(2), Int(3)}, {0}), Str("x")}); return ArrayNatives::Concat(&rt, a, 2, v.data()); },
         "[1,_,3,x]", "1"},
        {"join", {Int(1), kVmUndefined, kVmNull, Str("x")}, {},
         [&](VmValue a) { return ArrayNatives::Join(&rt, a, Str("-")); }, "1---x", "1,,null,x"},
        {"join default", {Int(1), rt.DoubleToValue(2.5)}, {1}, [&](VmValue a) { return ArrayNatives::ToString(&rt, a); },
         "1,", "1,_"},
    };
    for (Case& c : cases) {
        VmValue array = Array(c.values, c.holes);
        EXPECT_EQ(Result([&] { return c.call(array); }), c.result) << c.name;
        EXPECT_EQ(Show(array), c.after) << c.name;
    }
}

// Splice and unshift edit a wholly dense array's vector in place; any other object takes
// the generic moves by index. The same elements held by a plain object with a length give
// the generic results, which the in-place edit must match.
TEST_F(ArrayNativesTest, InPlaceSpliceAndUnshiftMatchTheGenericMoves) {
    // Elements and length are ordinary properties of this object. LengthOf, Has and GetIndex work
    // on it as well, so Show prints it in the same form as an array.
    auto arrayLike = [&](const std::vector<VmValue>& values) {
        VmObject* volatile made = nullptr;
        EXPECT_EQ(Catch(rt, [&] {
            made = rt.NewObject(rt.Core(kCoreObject), nullptr);
            VmValue o = TagPointer(made, kTagObject);
            for (uint32_t i = 0; i < values.size(); ++i) rt.SetIndex(o, i, values[i]);
            ArrayNatives::SetLength(&rt, o, static_cast<double>(values.size()));
        }), 0);
        return TagPointer(made, kTagObject);
    };
    const std::vector<VmValue> five = {Int(1), Int(2), Int(3), Int(4), Int(5)};
    // No expected texts are listed: the generic run is the reference. The cases cover starts past
    // either end, fractional, NaN and negative arguments, counts beyond the remaining elements,
    // empty receivers, and inserts both shorter and longer than the removed part. Removing three
    // and inserting one takes five elements to three; removing one and inserting three takes them
    // to seven.
    struct Case {
        bool unshift;
        std::vector<VmValue> values;
        std::vector<VmValue> args;
    } cases[] = {
        {false, five, {Int(0)}},
        {false, five, {Int(2)}},
        {false, five, {Int(-2)}},
        {false, five, {Int(1), Int(2)}},
        {false, five, {Int(1), Int(0), Str("x"), Str("y")}},
        {false, five, {Int(1), Int(3), Str("x")}},
        {false, five, {Int(3), Int(1), Str("x"), Str("y"), Str("z")}},
        {false, five, {Int(10), Int(1), Str("x")}},
        {false, five, {Int(-10), Int(2)}},
        {false, five, {rt.NaNValue(), Int(1)}},
        {false, five, {Int(2), Int(-1), Str("x")}},
        {false, five, {Int(1), Int(100)}},
        {false, five, {Int(5), Int(0), Str("a"), Str("b"), Str("c")}},
        {false, five, {Int(0), Int(5), Str("a")}},
        {false, five, {rt.DoubleToValue(1.9), rt.DoubleToValue(2.9), Str("x")}},
        {false, {}, {Int(0), Int(0), Str("x")}},
        {false, {}, {Int(0)}},
        {true, five, {Str("a")}},
        {true, five, {Str("a"), Str("b"), Str("c")}},
        {true, five, {}},
        {true, {}, {Str("a"), Str("b")}},
    };
    for (Case& c : cases) {
        VmValue dense = Array(c.values);
        VmValue generic = arrayLike(c.values);
        ASSERT_NE(ArrayNatives::AsArray(&rt, dense), nullptr);
        // Without this the array might take the generic moves as well, and the comparison would
        // prove nothing about the in-place edit.
        ASSERT_TRUE(ArrayNatives::AsArray(&rt, dense)->IsWhollyDense());
        int argc = static_cast<int>(c.args.size());
        auto run = [&](VmValue receiver) {
            return Result([&] {
                return c.unshift ? ArrayNatives::Unshift(&rt, receiver, argc, c.args.data())
                                 : ArrayNatives::Splice(&rt, receiver, argc, c.args.data());
            });
        };
        std::string inPlace = run(dense), moved = run(generic);
        std::string trace = (c.unshift ? "unshift " : "splice ") + std::to_string(argc) + " of " + Show(generic);
        EXPECT_EQ(inPlace, moved) << trace;
        EXPECT_EQ(Show(dense), Show(generic)) << trace;
        EXPECT_EQ(ArrayNatives::LengthOf(&rt, dense), ArrayNatives::LengthOf(&rt, generic)) << trace;
        // The edit must leave no gap in the vector, or a later splice of the same array would lose
        // the in-place path.
        EXPECT_TRUE(ArrayNatives::AsArray(&rt, dense)->IsWhollyDense()) << trace;
    }
}

// The callback gives the same fixed answer for each element, so the result shows how each kind
// reads it. Filter and every accept only the value true, so the number 1 keeps nothing and fails
// every. A null callback is no error: every gives true and map gives an empty array, not a copy.
TEST_F(ArrayNativesTest, IterationNatives) {
    VmValue array = Array({Int(1), Int(2), Int(3)});
    struct Case {
        ArrayNatives::Iteration kind;
        VmValue answer;
        const char* result;
    } cases[] = {
        {ArrayNatives::kFilter, Int(1), "[]"},  // a truthy number is not true
        {ArrayNatives::kFilter, kVmTrue, "[1,2,3]"},
        {ArrayNatives::kMap, Str("m"), "[m,m,m]"},
        {ArrayNatives::kEvery, kVmTrue, "true"},
        {ArrayNatives::kEvery, Int(1), "false"},
        {ArrayNatives::kSome, kVmTrue, "true"},
        {ArrayNatives::kSome, kVmFalse, "false"},
        {ArrayNatives::kForEach, kVmTrue, "undefined"},
    };
    for (const Case& c : cases) {
        function->calls = 0;
        function->answer = c.answer;
        EXPECT_EQ(Result([&] { return ArrayNatives::Iterate(&rt, c.kind, array, Function(), kVmNull); }), c.result);
    }
    EXPECT_EQ(Result([&] { return ArrayNatives::Iterate(&rt, ArrayNatives::kEvery, array, kVmNull, kVmNull); }), "true");
    // The receiver is a number, so there are no elements to visit and some answers false.
    EXPECT_EQ(Result([&] { return ArrayNatives::Iterate(&rt, ArrayNatives::kSome, Int(3), Function(), kVmNull); }), "false");
    EXPECT_EQ(Result([&] { return ArrayNatives::Iterate(&rt, ArrayNatives::kMap, array, kVmNull, kVmNull); }), "[]");
}

}  // namespace
}  // namespace qvx

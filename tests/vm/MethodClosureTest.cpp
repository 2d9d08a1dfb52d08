/*
 * Checks what happens when a method is read off an object without being called: the read gives a
 * function object that carries its receiver and method context. The tests read through ReadM, then
 * call, construct, collect or compare what came back. Calls are judged by the fixture's Log, where
 * a native leaves its argument count and argument array. The lifetime tests turn stack scanning
 * off during a collection, so what must survive has to be registered with RootRange first. The
 * last test reaches the same closures from another side, through the callee of an arguments
 * object.
 */
#include <gtest/gtest.h>

#include <vector>

#include "InvocationFile.h"
#include "vm/MethodClosure.h"
#include "vm/VmArray.h"

namespace qvx {
namespace {

using namespace invocationtest;

class MethodClosureTest : public ::testing::Test, public InvocationFixture {
protected:
    void SetUp() override {
        // SetUp uses the pool in the next statement, so a missing pool has to end it here. A fatal
        // failure in SetUp also keeps the test body from running.
        ASSERT_NE(pool, nullptr);
        pool->DecodeName(10, &m);
    }
    // Gives the value of property m on the receiver. A throwing read is recorded as a failure but
    // does not end the test. The local is volatile because it is written inside the lambda and
    // read after Catch has returned.
    VmValue ReadM(VmValue receiver) {
        volatile VmValue got = 0;
        EXPECT_EQ(vmtest::Catch(rt, [&] { got = rt.GetPropertyOf(receiver, m); }), 0);
        return got;
    }
    // A collection that only the roots survive.
    void CollectFromRootsOnly() {
        // With scanning off, a stale pointer left in a stack slot cannot keep an object alive by
        // chance. Scanning goes back on before returning, since the tests afterwards hold new
        // objects in plain locals.
        GarbageCollector& gc = rt.Heap().Collector();
        gc.SetStackScanning(false);
        gc.Collect();
        gc.SetStackScanning(true);
    }
    // Makes an object and its bound method in a frame of their own, so that only the
    // cells tell of them afterwards.
    __attribute__((noinline)) void MakeAndBind(WeakCell** object, WeakCell** closure, uint32_t classIndex) {
        VmObject* made = New(classIndex);
        VmValue bound = ReadM(TagPointer(made, kTagObject));
        *object = rt.Heap().Collector().GetWeakCell(made);
        *closure = rt.Heap().Collector().GetWeakCell(PointerOf<VmObject>(bound));
    }

    // Decoded from name 10 of the pool in SetUp. On a kPoint object it reads as the method
    // pool->methods[kPointM].
    NameRef m;
};

TEST_F(MethodClosureTest, ReadingAMethodTwiceGivesOneObjectPerReceiver) {
    std::vector<VmObject*> points;
    std::vector<VmValue> bound;
    for (int i = 0; i < 40; ++i) {  // enough receivers for the table to grow several times
        points.push_back(New(kPoint));
        bound.push_back(ReadM(TagPointer(points.back(), kTagObject)));
    }
    // Registered only after the last push_back: the range is given the address of the vector's
    // buffer, and a growing vector would move that buffer.
    RootRange keep(&rt.Heap().Collector(), points.data(), points.size() * sizeof(VmObject*));
    for (size_t i = 0; i < points.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ReadM(TagPointer(points[i], kTagObject)), bound[i]);
        // Comparing with the earlier entries alone covers each pair once: 40 receivers make 780
        // pairs.
        for (size_t j = 0; j < i; ++j) ASSERT_NE(bound[i], bound[j]);
        EXPECT_EQ(rt.TypeOf(bound[i]), rt.Fixed(VmRuntime::kStrFunction));
    }
}

TEST_F(MethodClosureTest, CallingUsesTheSavedReceiverAndConstructingRefuses) {
    VmValue point = TagPointer(New(kPoint), kTagObject);
    VmValue bound = ReadM(point);
    ASSERT_EQ(vmtest::Catch(rt, [&] { rt.CallValue(bound, 0, nullptr); }), 0);
    // The call passes no arguments, yet one is logged: the receiver travels as argv[0] and is
    // counted.
    ASSERT_EQ(Log().argc, 1);
    EXPECT_EQ(Log().argv[0], point);
    // Its own dynamic properties leave the method and receiver alone.
    NameRef tag;
    tag.flags = kNameQualified;
    tag.name = rt.InternUtf8("tag");
    tag.ns = rt.PublicNamespace();
    // Emptied so that the receiver logged by the first call cannot satisfy the check after the
    // second one.
    Log() = NativeLog();
    ASSERT_EQ(vmtest::Catch(rt, [&] {
        for (int i = 0; i < 20; ++i) rt.SetIndex(bound, uint32_t(i), MakeIntegerWord(i));
        rt.SetPropertyOf(bound, tag, Text("x"));
        rt.CallValue(bound, 0, nullptr);
    }), 0);
    EXPECT_EQ(Log().argv[0], point);
    auto* closure = static_cast<MethodClosure*>(PointerOf<VmObject>(bound));
    EXPECT_EQ(closure->Receiver(), point);
    EXPECT_EQ(closure->Context()->method, pool->methods[kPointM]);

    ExceptionRecord* caught = vmtest::CatchRecord(rt, [&] { rt.ConstructValue(bound, 0, nullptr); });
    EXPECT_EQ(CaughtNumber(rt, caught), kErrConstructMethod);
    // The checks above do not end the test, so the record can still be null here if nothing was
    // thrown.
    if (caught) {
        EXPECT_EQ(rt.ErrorClassOf(caught->value), static_cast<int>(ErrorClass::Type));
    }
}

TEST_F(MethodClosureTest, CallAndConstructOfValuesThatAreNeither) {
    VmValue plain = TagPointer(New(kOther), kTagObject);
    struct Case {
        VmValue value;
        // Expected error numbers of CallValue and ConstructValue. Undefined and null have no
        // number of their own here: they give the same pair as an integer or a plain object.
        int call, construct;
    } cases[] = {
        {MakeIntegerWord(3), kErrNotAFunction, kErrNotAConstructor},
        {kVmUndefined, kErrNotAFunction, kErrNotAConstructor},
        {kVmNullObject, kErrNotAFunction, kErrNotAConstructor},
        {plain, kErrNotAFunction, kErrNotAConstructor},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vmtest::Catch(rt, [&] { rt.CallValue(c.value, 0, nullptr); }), c.call);
        EXPECT_EQ(vmtest::Catch(rt, [&] { rt.ConstructValue(c.value, 0, nullptr); }), c.construct);
    }
}

TEST_F(MethodClosureTest, TheTableHoldsNeitherClosureNorReceiver) {
    WeakCell* object = nullptr;
    WeakCell* closure = nullptr;
    MakeAndBind(&object, &closure, kPoint);
    ASSERT_NE(object, nullptr);
    ASSERT_NE(closure, nullptr);
    RootRange cells(&rt.Heap().Collector(), &object, 2 * sizeof(WeakCell*));
    CollectFromRootsOnly();
    // Both must be gone. If the table held the closure strongly, the receiver would stay as well,
    // because a live closure holds its receiver.
    EXPECT_EQ(closure->Get(), nullptr);
    EXPECT_EQ(object->Get(), nullptr);
    // The dead entry is passed over: other receivers still bind and call.
    VmValue point = TagPointer(New(kPoint), kTagObject);
    VmValue bound = ReadM(point);
    EXPECT_EQ(ReadM(point), bound);
    ASSERT_EQ(vmtest::Catch(rt, [&] { rt.CallValue(bound, 0, nullptr); }), 0);
    EXPECT_EQ(Log().argv[0], point);
}

TEST_F(MethodClosureTest, ALiveClosureKeepsItsReceiverAndStaysTheOne) {
    VmObject* kept = nullptr;
    // Registered while still null. The range covers the variable itself, so the closure stored
    // into it later is what the collection finds.
    RootRange root(&rt.Heap().Collector(), &kept, sizeof(kept));
    VmObject* point = New(kPoint);
    kept = PointerOf<VmObject>(ReadM(TagPointer(point, kTagObject)));
    WeakCell* pointCell = rt.Heap().Collector().GetWeakCell(point);
    // Roots the cell, not the object it points to. The cell can be read after the collection,
    // while the object's survival still depends on the closure.
    RootRange cell(&rt.Heap().Collector(), &pointCell, sizeof(pointCell));
    point = nullptr;
    CollectFromRootsOnly();
    ASSERT_NE(pointCell->Get(), nullptr);
    // The second read has to find the surviving closure through its receiver. A newly made one
    // would differ from kept.
    EXPECT_EQ(ReadM(TagPointer(pointCell->Get(), kTagObject)), TagPointer(kept, kTagObject));
}

TEST_F(MethodClosureTest, TheArgumentsObjectKnowsItsCalleeWithoutShowingIt) {
    VmValue point = TagPointer(New(kPoint), kTagObject);
    VmObject* function = New(kOther);  // stands for the function object of a closure
    RootRange keep(&rt.Heap().Collector(), &function, sizeof(function));
    MethodContext* bound = nullptr;
    MethodContext* unbound = nullptr;
    MethodContext* withFunction = nullptr;
    ASSERT_EQ(vmtest::Catch(rt, [&] {
        bound = rt.ContextFor(pool->methods[kPointM]);
        unbound = DispatchTable::NewContext(&rt, pool->methods[kTwoParams], nullptr);
        withFunction = DispatchTable::NewContext(&rt, pool->methods[kTwoParams], nullptr);
    }), 0);
    // Set before NewArguments runs, since this field is what separates this context from unbound:
    // both are made from the same method.
    withFunction->function = function;
    struct Case {
        const char* name;
        MethodContext* context;
        VmValue callee;  // 0: the bound method of the context for the receiver
    } cases[] = {
        {"a method of a type", bound, ReadM(point)},
        {"a function", withFunction, TagPointer(function, kTagObject)},
        {"a method without either", unbound, 0},
    };
    VmValue callee = TagPointer(rt.Fixed(VmRuntime::kStrCallee), kTagString);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The receiver comes first and is left out of the count of 2 passed below. Element 1 of
        // the arguments object is therefore argv[2], the text "five".
        VmValue argv[] = {point, MakeIntegerWord(4), Text("five")};
        VmArray* volatile arguments = nullptr;
        ASSERT_EQ(vmtest::Catch(rt, [&] { arguments = c.context->NewArguments(&rt, 2, argv); }), 0);
        ASSERT_NE(arguments, nullptr);
        VmValue found = 0;
        ASSERT_TRUE(arguments->GetOwnProperty(&rt, callee, &found));
        if (c.callee) {
            EXPECT_EQ(found, c.callee);
        } else {
            // Here the closure is made on demand, so its value cannot be listed in the table. Its
            // context and receiver are checked instead.
            ASSERT_TRUE(IsObjectValue(found));
            auto* closure = static_cast<MethodClosure*>(PointerOf<VmObject>(found));
            EXPECT_EQ(closure->Context(), c.context);
            EXPECT_EQ(closure->Receiver(), point);
        }
        VmValue element = 0;
        ASSERT_TRUE(arguments->GetOwnIndex(1, &element));
        EXPECT_EQ(element, argv[2]);
        // Only the two arguments are enumerated.
        int visited = 0;
        // Zero both starts the walk and ends it, so a valid enumeration index is never zero.
        for (uint32_t i = arguments->NextEnumerationIndex(0); i; i = arguments->NextEnumerationIndex(i)) {
            EXPECT_NE(arguments->EnumerationValueAt(i), found);
            ++visited;
        }
        EXPECT_EQ(visited, 2);
    }
}

}  // namespace
}  // namespace qvx

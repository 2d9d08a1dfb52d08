/*
 * Tests the natives behind function calls, apply, function creation and class conversion, first by
 * calling them directly and then through the runtime's call and construct entry points. A
 * recording function object serves as the target and keeps the receiver and arguments of its
 * latest call in static fields, which SetUp clears. Native calls a native with a raw argument
 * block and turns anything thrown into an error number and class. The two levels count
 * differently: a native's count includes the receiver, while the count given to Call or CallValue
 * does not.
 */
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "InvocationFile.h"
#include "vm/FunctionNatives.h"
#include "vm/VmArray.h"
#include "vm/VmClass.h"

namespace qvx {
namespace {

using namespace invocationtest;

// A function object that records how it was called.
class RecordingFunction : public VmObject {
public:
    // The block holds argc + 1 values because the receiver comes first and is not counted.
    // Returning argc lets a test check the count from the result as well.
    VmValue Call(VmRuntime*, int argc, VmValue* argv) override {
        ++calls;
        seen.assign(argv, argv + argc + 1);
        return MakeIntegerWord(argc);
    }
    // Static, so the record is kept outside the heap block the object lives in. Each call replaces
    // seen, so it shows the latest call only.
    static int calls;
    static std::vector<VmValue> seen;  // the receiver, then the arguments
};
int RecordingFunction::calls = 0;
std::vector<VmValue> RecordingFunction::seen;

class FunctionNativesTest : public ::testing::Test, public InvocationFixture {
protected:
    void SetUp() override {
        ASSERT_NE(pool, nullptr);
        // The object is built in place in a block from the VM heap, so the runtime can treat it
        // like its own objects. The null check must come before the placement new.
        void* memory = rt.Heap().Allocate(sizeof(RecordingFunction), kVmBlockScanned | kVmBlockCounted);
        ASSERT_NE(memory, nullptr);
        recorder = new (memory) RecordingFunction();
        // The static record outlives a fixture and would otherwise carry over from the test
        // before.
        RecordingFunction::calls = 0;
        RecordingFunction::seen.clear();
    }
    VmValue Function() { return TagPointer(recorder, kTagObject); }
    // Calls the native with argv (argv[0] its receiver); the error number, the result in *out.
    int Native(NativeMethodFn native, std::vector<VmValue>& argv, VmValue* out = nullptr, int* errorClass = nullptr) {
        // Stays 0 when the native raises, since the assignment is then not reached.
        volatile VmValue result = 0;
        ExceptionRecord* caught = vmtest::CatchRecord(rt, [&] {
            // The count is the whole size of argv, so a vector with one entry is a call with a
            // receiver and no arguments.
            result = native(&rt, 0, static_cast<int>(argv.size()), argv.data());
        });
        // The result is written after an error too, so callers look at the returned number first.
        // The error class is 0 when nothing was caught.
        if (out) *out = result;
        if (errorClass) *errorClass = caught ? rt.ErrorClassOf(caught->value) : 0;
        return CaughtNumber(rt, caught);
    }
    // The length is set after the elements are copied in and may be larger than their number:
    // Array({7}, 3) holds one element and two holes.
    VmValue Array(std::vector<VmValue> values, uint32_t length) {
        VmArray* volatile array = nullptr;
        EXPECT_EQ(vmtest::Catch(rt, [&] {
            array = VmArray::NewFrom(&rt, values.data(), static_cast<uint32_t>(values.size()));
            array->SetLength(&rt, length);
        }), 0);
        return TagPointer(array, kTagObject);
    }

    RecordingFunction* recorder = nullptr;
    // Roots the recorder field by address, so the object SetUp stores there later is kept. It has
    // to follow recorder in the class.
    RootRange keep{&rt.Heap().Collector(), &recorder, sizeof(recorder)};
};

TEST_F(FunctionNativesTest, CallPassesTheThisValueAndTheRestAsArguments) {
    VmValue self = Text("self");
    struct Case {
        // With nothing after the function, the receiver becomes undefined. With self, 1 and 2, the
        // first is taken off as receiver and two arguments remain.
        std::vector<VmValue> argv;      // after the function itself
        std::vector<VmValue> expected;  // receiver, then arguments
    } cases[] = {
        {{}, {kVmUndefined}},
        {{self}, {self}},
        {{self, MakeIntegerWord(1), MakeIntegerWord(2)}, {self, MakeIntegerWord(1), MakeIntegerWord(2)}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.argv.size());
        // The function being called is the native's own receiver, so it stands in front of the
        // this value.
        std::vector<VmValue> argv{Function()};
        argv.insert(argv.end(), c.argv.begin(), c.argv.end());
        VmValue result = 0;
        ASSERT_EQ(Native(FunctionNatives::Call, argv, &result), 0);
        EXPECT_EQ(RecordingFunction::seen, c.expected);
        // The recorder returned its argument count, so the expected list less its receiver must
        // give the same number, such as 3 - 1 = 2 in the last case.
        EXPECT_EQ(result, MakeIntegerWord(static_cast<int>(c.expected.size()) - 1));
    }
    std::vector<VmValue> notAFunction{MakeIntegerWord(3), self};
    EXPECT_EQ(Native(FunctionNatives::Call, notAFunction), kErrNotAFunction);
}

TEST_F(FunctionNativesTest, ApplySpreadsAnArrayAndRefusesOtherValues) {
    VmValue self = Text("self");
    VmValue point = TagPointer(New(kPoint), kTagObject);
    VmValue b = Text("b");
    // An error of 0 means the call must go through with the listed arguments. For the other rows
    // that list stays unused.
    struct Case {
        const char* name;
        VmValue list;
        int error;
        std::vector<VmValue> arguments;
    } cases[] = {
        {"null is no arguments", kVmNull, 0, {}},
        {"undefined is no arguments", kVmUndefined, 0, {}},
        {"an array gives its elements", Array({MakeIntegerWord(1), b, kVmTrue}, 3), 0, {MakeIntegerWord(1), b, kVmTrue}},
        {"holes up to the length read undefined", Array({MakeIntegerWord(7)}, 3), 0,
         {MakeIntegerWord(7), kVmUndefined, kVmUndefined}},
        {"a string", Text("1,2"), kErrApplyArguments, {}},
        {"a number", MakeIntegerWord(2), kErrApplyArguments, {}},
        {"an object that is no array", point, kErrApplyArguments, {}},
        // The script's length, not the elements present, sizes the block.
        {"a length beyond the stack", Array({}, 100000000), kErrStackOverflow, {}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset for each case, so a refused list can be shown to have made no call at all. The
        // contents of seen would still be those of an earlier case.
        RecordingFunction::calls = 0;
        std::vector<VmValue> argv{Function(), self, c.list};
        int errorClass = 0;
        ASSERT_EQ(Native(FunctionNatives::Apply, argv, nullptr, &errorClass), c.error);
        if (c.error) {
            EXPECT_EQ(RecordingFunction::calls, 0);
            // Running out of stack belongs to the System class, whereas a list of the wrong kind
            // is a Type error.
            EXPECT_EQ(errorClass, static_cast<int>(c.error == kErrStackOverflow ? ErrorClass::System : ErrorClass::Type));
            continue;
        }
        std::vector<VmValue> expected{self};
        expected.insert(expected.end(), c.arguments.begin(), c.arguments.end());
        EXPECT_EQ(RecordingFunction::seen, expected);
    }
}

TEST_F(FunctionNativesTest, TheFunctionClassRefusesSourceTextAndOtherwiseMakesAnEmptyFunction) {
    // The single entry is the receiver, so this is a call without arguments.
    std::vector<VmValue> none{kVmUndefined};
    VmValue made = 0;
    ASSERT_EQ(Native(FunctionNatives::Create, none, &made), 0);
    EXPECT_EQ(rt.TypeOf(made), rt.Fixed(VmRuntime::kStrFunction));
    volatile VmValue called = 0;
    // The made function must be callable and give undefined, not merely have the right type name.
    ASSERT_EQ(vmtest::Catch(rt, [&] { called = rt.CallValue(made, 0, nullptr); }), 0);
    EXPECT_EQ(called, kVmUndefined);
    VmValue second = 0;
    ASSERT_EQ(Native(FunctionNatives::Create, none, &second), 0);
    EXPECT_NE(made, second);  // a new one each time

    // One argument is enough for the refusal, which is reported as an Evaluation error.
    std::vector<VmValue> text{kVmUndefined, Text("return 1")};
    int errorClass = 0;
    EXPECT_EQ(Native(FunctionNatives::Create, text, nullptr, &errorClass), kErrFunctionFromText);
    EXPECT_EQ(errorClass, static_cast<int>(ErrorClass::Evaluation));
}

TEST_F(FunctionNativesTest, ClassConversionCoercesItsOneArgumentToTheInstanceType) {
    VmObject* pointClass = nullptr;
    VmObject* intClass = nullptr;
    ASSERT_EQ(vmtest::Catch(rt, [&] {
        pointClass = rt.NewObject(pool->classes[kPoint], nullptr);
        intClass = rt.NewObject(core.core->classes[2], nullptr);  // int, third of the core names
    }), 0);
    // Guards the fixed index 2: if the core names were reordered, the conversion cases below would
    // test another type.
    ASSERT_EQ(core.core->classes[2]->instanceLayout, rt.Core(kCoreInt));
    VmValue sub = TagPointer(New(kSubPoint), kTagObject);
    VmValue other = TagPointer(New(kOther), kTagObject);
    VmValue pointClassValue = TagPointer(pointClass, kTagObject);
    // Undefined converts to the null object for a class type, and 3.7 converted to int is cut to
    // 3. The argument vectors start with the class, so two entries mean the one argument that is
    // required.
    struct Case {
        const char* name;
        std::vector<VmValue> argv;
        int error;
        ErrorClass errorClass;
        VmValue result;
    } cases[] = {
        {"a subclass instance", {pointClassValue, sub}, 0, ErrorClass::General, sub},
        {"undefined", {pointClassValue, kVmUndefined}, 0, ErrorClass::General, kVmNullObject},
        {"a machine type converts", {TagPointer(intClass, kTagObject), rt.NewDouble(3.7)}, 0, ErrorClass::General,
         MakeIntegerWord(3)},
        {"an unrelated instance", {pointClassValue, other}, kErrCoerce, ErrorClass::Type, 0},
        {"no argument", {pointClassValue}, kErrConversionArgumentCount, ErrorClass::Argument, 0},
        {"two arguments", {pointClassValue, sub, sub}, kErrConversionArgumentCount, ErrorClass::Argument, 0},
        {"not a class", {other, sub}, kErrNotAFunction, ErrorClass::Type, 0},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        VmValue result = 0;
        int errorClass = 0;
        ASSERT_EQ(Native(FunctionNatives::ConvertByClass, c.argv, &result, &errorClass), c.error);
        // The class is compared only after an error. The General entries in the successful rows
        // are fillers.
        if (c.error) EXPECT_EQ(errorClass, static_cast<int>(c.errorClass));
        else EXPECT_EQ(result, c.result);
    }
}

TEST_F(FunctionNativesTest, CallingAClassObjectIsItsConversionCall) {
    VmClass* pointClass = nullptr;
    VmClass* uintClass = nullptr;
    ASSERT_EQ(vmtest::Catch(rt, [&] {
        pointClass = VmClass::New(&rt, pool->classes[kPoint]);
        uintClass = VmClass::New(&rt, core.core->classes[3]);  // uint, fourth of the core names
    }), 0);
    ASSERT_EQ(uintClass->InstanceType(), rt.Core(kCoreUint));
    // Hides the fixture's member of the same name, which still roots the recorder. These ranges
    // keep both class objects reachable while the objects and calls below allocate.
    RootRange keep(&rt.Heap().Collector(), &pointClass, sizeof(pointClass));
    RootRange keepUint(&rt.Heap().Collector(), &uintClass, sizeof(uintClass));
    VmValue sub = TagPointer(New(kSubPoint), kTagObject);
    VmValue other = TagPointer(New(kOther), kTagObject);
    struct Case {
        const char* name;
        // Points at the rooted variable, so the class is read at the time of the call.
        VmClass* const* cls;
        std::vector<VmValue> args;
        int error;
        VmValue result;
    } cases[] = {
        {"an instance of a subclass", &pointClass, {sub}, 0, sub},
        {"null", &pointClass, {kVmNull}, 0, kVmNullObject},
        {"a machine type converts", &uintClass, {MakeIntegerWord(-1)}, 0, 0},
        {"an unrelated instance", &pointClass, {other}, kErrCoerce, 0},
        {"no argument", &pointClass, {}, kErrConversionArgumentCount, 0},
        {"two arguments", &uintClass, {sub, sub}, kErrConversionArgumentCount, 0},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        volatile VmValue result = 0;
        VmValue function = TagPointer(*c.cls, kTagObject);
        ASSERT_EQ(vmtest::Catch(rt, [&] {
            result = rt.CallValue(function, static_cast<int>(c.args.size()), c.args.data());
        }), c.error);
        if (c.error) continue;
        // A result of 0 in a successful row asks for the numeric check instead: -1 converted to
        // uint wraps to 2^32 - 1, which is 4294967295.
        if (c.result) EXPECT_EQ(result, c.result);
        else EXPECT_EQ(rt.ToNumber(result), 4294967295.0);
    }
}

TEST_F(FunctionNativesTest, AFunctionCalledAsAPropertyGetsItsObjectAsReceiver) {
    VmObject* volatile holder = nullptr;
    NameRef f;
    f.flags = kNameQualified;
    f.name = rt.InternUtf8("f");
    f.ns = rt.PublicNamespace();
    VmValue arg = MakeIntegerWord(8);
    ASSERT_EQ(vmtest::Catch(rt, [&] {
        holder = rt.NewObject(rt.Core(kCoreObject), nullptr);  // dynamic in the core file
        rt.SetPropertyOf(TagPointer(holder, kTagObject), f, Function());
        // Only the argument is passed. The runtime has to supply the holder as receiver, which the
        // check on seen confirms.
        rt.CallPropertyOf(TagPointer(holder, kTagObject), f, 1, &arg);
    }), 0);
    EXPECT_EQ(RecordingFunction::seen, (std::vector<VmValue>{TagPointer(holder, kTagObject), arg}));
}

TEST_F(FunctionNativesTest, TheFunctionClassCalledOrConstructedMakesFunctionsButNotFromText) {
    VmClass* functionClass = nullptr;
    ASSERT_EQ(vmtest::Catch(rt, [&] {
        functionClass = FunctionNatives::NewFunctionClass(&rt, core.core->classes[8]);  // Function
    }), 0);
    // The class object is used by every case, and each of them may allocate, so it stays rooted
    // for the whole loop.
    RootRange keep(&rt.Heap().Collector(), &functionClass, sizeof(functionClass));
    VmValue cls = TagPointer(functionClass, kTagObject);
    VmValue text = Text("return 1");
    struct Case {
        const char* name;
        bool construct;
        int argc;
        int error;
    } cases[] = {
        {"called", false, 0, 0},
        {"constructed", true, 0, 0},
        {"called with text", false, 1, kErrFunctionFromText},
        {"constructed with text", true, 1, kErrFunctionFromText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        volatile VmValue made = 0;
        ExceptionRecord* caught = vmtest::CatchRecord(rt, [&] {
            // The address of text is passed in all cases, and argc alone decides whether it counts
            // as an argument.
            made = c.construct ? rt.ConstructValue(cls, c.argc, &text) : rt.CallValue(cls, c.argc, &text);
        });
        EXPECT_EQ(CaughtNumber(rt, caught), c.error);
        if (caught) {
            EXPECT_EQ(rt.ErrorClassOf(caught->value), static_cast<int>(ErrorClass::Evaluation));
            // Nothing was made after an error, so the checks on the new function are skipped.
            continue;
        }
        EXPECT_EQ(rt.TypeOf(made), rt.Fixed(VmRuntime::kStrFunction));
        volatile VmValue result = 0;
        ASSERT_EQ(vmtest::Catch(rt, [&] { result = rt.CallValue(made, 0, nullptr); }), 0);
        EXPECT_EQ(result, kVmUndefined);
    }
}

}  // namespace
}  // namespace qvx

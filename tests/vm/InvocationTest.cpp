/*
 * Calls native methods through their environments and checks what the call machinery does around
 * them: counting and converting arguments, converting results, guarding the stack and replacing
 * the first-call trampoline. The natives do almost nothing: Record stores the arguments it was
 * given in Log(), and Give returns the value a test put there. Log() is one static object shared
 * by all tests; the fixture's constructor clears it, and a test that loops over cases resets it
 * where stale contents could pass for a fresh call. TryCall and CatchRecord turn a throw into an
 * error number or a record.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "InvocationFile.h"
#include "vm/MethodDescriptor.h"
#include "vm/Trampolines.h"

namespace qvx {
namespace {

using namespace invocationtest;

// The InvocationFixture base is constructed before SetUp runs, so the file is already loaded when
// the pool is checked. A fatal failure in SetUp keeps GoogleTest from running the test body, which
// would otherwise use a null pool.
class InvocationTest : public ::testing::Test, public InvocationFixture {
protected:
    void SetUp() override { ASSERT_NE(pool, nullptr); }
    // The count leaves out the receiver: Receiver(2) gives undefined, 1, 2. Each argument equals
    // its position, so a lost or shifted one shows up.
    std::vector<VmValue> Receiver(int args) {
        std::vector<VmValue> v(size_t(args) + 1, MakeIntegerWord(0));
        for (int i = 1; i <= args; ++i) v[size_t(i)] = MakeIntegerWord(i);
        v[0] = kVmUndefined;
        return v;
    }
};

// The methods here take two parameters, the second optional, so one argument is the minimum for
// each. Without extra flags two is the maximum; the rest, arguments and ignoring flags each let a
// third through.
TEST_F(InvocationTest, ArgumentCountFollowsRequiredOptionalAndExtraFlags) {
    struct Case {
        uint32_t method;
        int argc;
        int error;
    } cases[] = {
        {kTwoParams, 0, kErrArgumentCount}, {kTwoParams, 1, 0},   {kTwoParams, 2, 0},
        {kTwoParams, 3, kErrArgumentCount}, {kTwoWithRest, 0, kErrArgumentCount}, {kTwoWithRest, 3, 0},
        {kTwoWithArgs, 3, 0},               {kTwoWithArgs, 0, kErrArgumentCount}, {kTwoIgnoring, 3, 0},
        {kTwoIgnoring, 0, kErrArgumentCount},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("method " + std::to_string(c.method) + " with " + std::to_string(c.argc));
        // Clears the previous case's record, so that zero calls below means this call never
        // reached the native.
        Log() = NativeLog();
        std::vector<VmValue> args = Receiver(c.argc);
        // Takes the whole record rather than using TryCall, because the error's class is checked
        // as well as its number.
        ExceptionRecord* caught = vmtest::CatchRecord(rt, [&] { CallMethod(c.method, args); });
        EXPECT_EQ(CaughtNumber(rt, caught), c.error);
        if (c.error) {
            EXPECT_EQ(rt.ErrorClassOf(caught->value), static_cast<int>(ErrorClass::Argument));
            EXPECT_EQ(Log().calls, 0);
            continue;
        }
        // The native sees the receiver and every argument, extras unchanged.
        ASSERT_EQ(Log().argc, c.argc + 1);
        // An omitted optional argument is not filled in for a native: kTwoParams with one argument
        // shows an argc of 2, receiver included, and no 2.5 for the second parameter. The count is
        // asserted first, so this loop can't index past the recorded vector.
        for (int i = 1; i <= c.argc; ++i) EXPECT_EQ(Log().argv[size_t(i)], MakeIntegerWord(i));
    }
}

// An Other is not a Point, so the first call fails on conversion. The second call passes the same
// bad value plus one argument too many and must report the count, which shows which check comes
// first.
TEST_F(InvocationTest, CountIsCheckedBeforeAnyCoercion) {
    VmValue other = TagPointer(New(kOther), kTagObject);
    EXPECT_EQ(TryCall(kTypedPoint, {kVmUndefined, other}), kErrCoerce);
    EXPECT_EQ(TryCall(kTypedPoint, {kVmUndefined, other, other}), kErrArgumentCount);
    EXPECT_EQ(TryCall(kTypedPoint, {kVmUndefined}), kErrArgumentCount);
}

TEST_F(InvocationTest, ArgumentsArriveConvertedToTheirDeclaredTypes) {
    VmValue sub = TagPointer(New(kSubPoint), kTagObject);
    // A string receiver is accepted and arrives as the same word, so it can be compared directly
    // with seen[0].
    VmValue receiver = Text("self");
    ASSERT_EQ(TryCall(kTyped, {receiver, Text("2.5"), rt.NewDouble(-3.9), MakeIntegerWord(-1), Text(""), kVmUndefined,
                               kVmUndefined, sub}),
              0);
    // A reference to the vector inside the log, which Record refills in place. After the second
    // call below it therefore shows the new arguments without being fetched again.
    const std::vector<VmValue>& seen = Log().argv;
    ASSERT_EQ(seen.size(), 8u);
    EXPECT_EQ(seen[0], receiver);
    EXPECT_EQ(rt.ToNumber(seen[1]), 2.5);
    EXPECT_EQ(seen[2], MakeIntegerWord(-3));
    // Compared as a number, not as a word, since -1 taken as a uint is 4294967295, which
    // MakeIntegerWord isn't used for in these tests.
    EXPECT_EQ(rt.ToNumber(seen[3]), 4294967295.0);
    EXPECT_EQ(seen[4], kVmFalse);
    EXPECT_EQ(seen[5], kVmNullString);  // undefined to a string is null, not "undefined"
    EXPECT_TRUE(IsNullValue(seen[6]));  // undefined to the root type is null
    EXPECT_EQ(seen[7], sub);

    // The other direction for several types: true becomes 1, the text "7" becomes 7, 4294967297 is
    // 2^32 + 1 and wraps to 1, and 0.5 is true although its integer part is 0. The integer under
    // the root type passes unchanged, and null is accepted for a Point.
    ASSERT_EQ(TryCall(kTyped, {receiver, kVmTrue, Text("7"), rt.NewDouble(4294967297.0), rt.NewDouble(0.5),
                               MakeIntegerWord(12), MakeIntegerWord(4), kVmNull}),
              0);
    EXPECT_EQ(rt.ToNumber(seen[1]), 1.0);
    EXPECT_EQ(seen[2], MakeIntegerWord(7));
    EXPECT_EQ(seen[3], MakeIntegerWord(1));
    EXPECT_EQ(seen[4], kVmTrue);
    EXPECT_EQ(Utf8(seen[5]), "12");
    EXPECT_EQ(seen[6], MakeIntegerWord(4));
    EXPECT_TRUE(IsNullValue(seen[7]));
}

TEST_F(InvocationTest, TheReceiverTravelsInTheFormOfItsType) {
    MethodDescriptor* method = pool->methods[kTwoParams];
    // Resolving comes before the loop sets receiverType, so that the types chosen there stand when
    // the first call is made.
    ASSERT_EQ(vmtest::Catch(rt, [&] { pool->ResolveSignature(method); }), 0);
    VmValue sub = TagPointer(New(kSubPoint), kTagObject);
    VmValue other = TagPointer(New(kOther), kTagObject);
    // A zero word marks a case whose receiver is checked through the number field instead.
    struct Case {
        const char* name;
        TypeLayout* receiverType;
        VmValue receiver;
        int error;
        double number;  // a number receiver as the native sees it
        VmValue word;   // any other
    } cases[] = {
        // A double receiver takes 8 bytes: the arguments after it stay whole.
        {"a number receiver", rt.Core(kCoreNumber), Text("2.5"), 0, 2.5, 0},
        {"an int receiver", rt.Core(kCoreInt), rt.NewDouble(7.9), 0, 0, MakeIntegerWord(7)},
        {"a class receiver", Type(kPoint), sub, 0, 0, sub},
        {"a receiver of another class", Type(kPoint), other, kErrCoerce, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One descriptor serves every case, and after the first call its entry is already
        // installed. Each later call must still follow the type set here, so the receiver's form
        // can't be fixed once at the first call.
        method->receiverType = c.receiverType;
        Log() = NativeLog();
        ASSERT_EQ(TryCall(kTwoParams, {c.receiver, MakeIntegerWord(11), MakeIntegerWord(12)}), c.error);
        if (c.error) continue;
        ASSERT_EQ(Log().argc, 3);
        if (c.word) EXPECT_EQ(Log().argv[0], c.word);
        else EXPECT_EQ(rt.ToNumber(Log().argv[0]), c.number);
        // The arguments behind the receiver are checked too: if the receiver's size were
        // misjudged, 11 and 12 would be read from the wrong place.
        EXPECT_EQ(Log().argv[1], MakeIntegerWord(11));
        EXPECT_EQ(Log().argv[2], MakeIntegerWord(12));
    }
    // Puts the root type back, so the descriptor doesn't keep the receiver type of the last case.
    method->receiverType = rt.Core(kCoreObject);
}

// Give hands back its value unconverted, so any change seen is the work of the declared return
// type. 4294967301 is 2^32 + 5 and comes back from the int method as 5. Undefined has several
// outcomes: NaN for Number, a typed null for String and Point, and undefined itself for void and
// the root type.
TEST_F(InvocationTest, ResultsComeBackAsTheReturnTypeGivesThem) {
    VmValue other = TagPointer(New(kOther), kTagObject);
    VmValue sub = TagPointer(New(kSubPoint), kTagObject);
    struct Case {
        uint32_t method;
        VmValue give;
        int error;
        double number;         // for number results
        VmValue word;          // for the others
        const char* text;      // for string results
    } cases[] = {
        {kGiveNumber, Text("3.5"), 0, 3.5, 0, nullptr},
        {kGiveNumber, kVmUndefined, 0, 0, 0, nullptr},  // NaN, checked below
        {kGiveInt, rt.NewDouble(4294967301.0), 0, 0, MakeIntegerWord(5), nullptr},
        {kGiveUint, MakeIntegerWord(-1), 0, 4294967295.0, 0, nullptr},
        {kGiveBoolean, Text("x"), 0, 0, kVmTrue, nullptr},
        {kGiveBoolean, MakeIntegerWord(0), 0, 0, kVmFalse, nullptr},
        {kGiveString, kVmUndefined, 0, 0, kVmNullString, nullptr},
        {kGiveString, MakeIntegerWord(12), 0, 0, 0, "12"},
        {kGivePoint, sub, 0, 0, sub, nullptr},
        {kGivePoint, kVmUndefined, 0, 0, kVmNullObject, nullptr},
        {kGivePoint, other, kErrCoerce, 0, 0, nullptr},
        {kGiveVoid, kVmUndefined, 0, 0, kVmUndefined, nullptr},
        {kGiveAny, MakeIntegerWord(9), 0, 0, MakeIntegerWord(9), nullptr},
        {kGiveRoot, kVmUndefined, 0, 0, kVmUndefined, nullptr},  // a result is not an argument
        {kGiveRoot, Text("r"), 0, 0, 0, "r"},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE("case " + std::to_string(index++));
        // Set before the call because Give reads the log when it runs.
        Log().give = c.give;
        VmValue result = 0;
        ASSERT_EQ(TryCall(c.method, {kVmUndefined}, &result), c.error);
        if (c.error) continue;
        if (c.method == kGiveNumber || c.method == kGiveUint) {
            ASSERT_TRUE(IsNumberValue(result));
            // NaN is the one number that differs from itself, so comparing the result with itself
            // detects it; an EXPECT_EQ against NaN would fail.
            if (c.give == kVmUndefined) EXPECT_NE(rt.ToNumber(result), rt.ToNumber(result));
            else EXPECT_EQ(rt.ToNumber(result), c.number);
        } else if (c.text) {
            // Strings are compared by content, since a converted number yields a string whose
            // address the test can't know.
            EXPECT_EQ(Utf8(result), c.text);
        } else {
            EXPECT_EQ(result, c.word);
        }
    }
}

// Covers one method with parameters and one with a number result. The entry lives in two places,
// the descriptor and the environment, and both must be updated: a stale copy in the environment
// would send later calls back to the trampoline.
TEST_F(InvocationTest, FirstCallReplacesTheTrampolineInDescriptorAndEnvironment) {
    for (uint32_t index : {uint32_t(kTwoParams), uint32_t(kGiveNumber)}) {
        // kTwoParams needs at least one argument and kGiveNumber accepts none, so each gets the
        // smallest count that passes the check.
        std::vector<VmValue> args = Receiver(index == kTwoParams ? 1 : 0);
        MethodDescriptor* method = pool->methods[index];
        MethodContext* context = nullptr;
        vmtest::Catch(rt, [&] { context = rt.ContextFor(method); });
        ASSERT_NE(context, nullptr);
        EXPECT_EQ(rt.ContextFor(method), context);
        Log() = NativeLog();
        ASSERT_EQ(TryCall(index, args), 0);
        ASSERT_NE(method->entry, nullptr);
        EXPECT_FALSE(Trampolines::IsTrampoline(method->entry));
        EXPECT_EQ(context->entry, method->entry);
        // Remembered to show that a second call reuses the installed entry instead of replacing it
        // again.
        EntryPoint installed = method->entry;
        ASSERT_EQ(TryCall(index, args), 0);
        EXPECT_EQ(method->entry, installed);
    }
}

TEST_F(InvocationTest, AHugeArgumentCountOverflowsBeforeTheBlockIsMade) {
    std::vector<VmValue> args(3000001, kVmUndefined);  // 12 MB, more than the whole stack
    // The address of this frame stands for the current stack position. The stack grows downwards,
    // so a usable limit lies below it, as the assertion on hostLimit requires.
    auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    uintptr_t hostLimit = rt.stackLimit;
    ASSERT_NE(hostLimit, 0u);
    ASSERT_LT(hostLimit, here);
    // The host's own limit, one 128 KB below this frame, and 0 for no limit. The last must
    // overflow too, so the size of the block has to be bounded even when there is no limit to
    // compare with.
    for (uintptr_t limit : {hostLimit, here - (uintptr_t(128) << 10), uintptr_t(0)}) {
        SCOPED_TRACE(limit ? "with a limit" : "without a limit");
        rt.stackLimit = limit;
        // The method with a rest flag is used because it accepts any number of extras; kTwoParams
        // would fail on the count before the stack mattered.
        ExceptionRecord* caught = vmtest::CatchRecord(rt, [&] { CallMethod(kTwoWithRest, args); });
        EXPECT_EQ(CaughtNumber(rt, caught), kErrStackOverflow);
        if (caught) {
            EXPECT_EQ(rt.ErrorClassOf(caught->value), static_cast<int>(ErrorClass::System));
        }
        EXPECT_EQ(Log().calls, 0);
    }
    // Within the limit a long block is made and read in full.
    rt.stackLimit = here - (uintptr_t(4) << 20);
    // 20000 arguments and the receiver take about 80 KB at 4 bytes each, well inside the 4 MB
    // allowed here.
    std::vector<VmValue> some = Receiver(20000);
    ASSERT_EQ(TryCall(kTwoWithRest, some), 0);
    ASSERT_EQ(Log().argc, 20001);
    EXPECT_EQ(Log().argv.back(), MakeIntegerWord(20000));
    // Restores the limit the host had set, which the lines above replaced.
    rt.stackLimit = hostLimit;
}

TEST_F(InvocationTest, PropertyCallsAndAccessorsGoThroughTheEnvironment) {
    VmValue point = TagPointer(New(kPoint), kTagObject);
    NameRef m, size;
    // 10 and 12 are name indexes in the file's pool, those of m and size, not method indexes.
    pool->DecodeName(10, &m);
    pool->DecodeName(12, &size);
    // Volatile because a throw leaves the lambda without unwinding, and the value must be read
    // from memory afterwards.
    volatile VmValue got = 0;
    Log().give = Text("1.5");
    // Order matters little to the log: the getter runs Give, which doesn't write to it, so the
    // argc and receiver checked below are still those of the call to m.
    ASSERT_EQ(vmtest::Catch(rt, [&] {
        rt.CallPropertyOf(point, m, 0, nullptr);
        got = rt.GetPropertyOf(point, size);
    }), 0);
    ASSERT_EQ(Log().argc, 1);
    EXPECT_EQ(Log().argv[0], point);
    EXPECT_EQ(rt.ToNumber(got), 1.5);  // the getter's Number return type converts the text
    // Point.m takes no arguments.
    VmValue arg = MakeIntegerWord(3);
    // The count passed here excludes the receiver, so 1 is already one too many.
    EXPECT_EQ(vmtest::Catch(rt, [&] { rt.CallPropertyOf(point, m, 1, &arg); }), kErrArgumentCount);
    MethodDescriptor* method = pool->methods[kPointM];
    EXPECT_EQ(rt.ContextFor(method)->method, method);
}

// A table for SubPoint may hold an environment for Point.m because SubPoint extends Point. Other
// shares just the root type with Point, so pairing it with the method is refused as malformed,
// with a verification error.
TEST_F(InvocationTest, AnEnvironmentBelongsToATableOfTheMethodsTypeOrADerivedOne) {
    MethodDescriptor* pointM = pool->methods[kPointM];
    struct Case {
        const char* name;
        uint32_t tableType;
        int error;
    } cases[] = {
        {"the declaring type", kPoint, 0},
        {"a derived type, which inherits it", kSubPoint, 0},
        {"an unrelated type", kOther, kErrMalformed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MethodContext* volatile context = nullptr;
        ExceptionRecord* caught = vmtest::CatchRecord(rt, [&] {
            // Making the table succeeds for any of the three types; the mismatch can be noticed
            // once NewContext is given both the method and the table.
            DispatchTable* table = DispatchTable::New(&rt, Type(c.tableType), nullptr, nullptr, pool->domain);
            context = DispatchTable::NewContext(&rt, pointM, table);
        });
        EXPECT_EQ(CaughtNumber(rt, caught), c.error);
        if (caught) {
            EXPECT_EQ(rt.ErrorClassOf(caught->value), static_cast<int>(ErrorClass::Verification));
            continue;
        }
        ASSERT_NE(context, nullptr);
        EXPECT_EQ(context->method, pointM);
    }
}

}  // namespace
}  // namespace qvx

/*
 * Calls methods through their environment, more than once each, and watches which entry point they
 * have afterwards. A method that verifies must have its trampoline replaced by a real entry, while
 * one that fails keeps a trampoline, so that the same error comes up on each call. LoadMethod
 * builds and loads the file and sets the fixture's pool, and Call turns the outcome into a result
 * or an error number; the pool may be indexed only after LoadMethod has succeeded.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "InterpreterTestFiles.h"
#include "vm/Trampolines.h"

namespace qvx {
namespace {

using vmtest::InterpreterRuntime;
using vmtest::MethodUnderTest;

// Three locals are enough for the receiver and the two parameters that the longest signature
// declares.
const char* const kHeader = "stack=4 locals=3 scope=0 maxscope=1";

class VerifyTrampolineTest : public ::testing::Test {
protected:
    // Loads the file; method 0 is the body under test.
    MethodDescriptor* LoadMethod(const std::string& signature, const std::string& code,
                                 const std::string& header = kHeader, const std::string& extraMethods = "") {
        MethodUnderTest body;
        body.signature = signature;
        body.header = header;
        body.code = code;
        body.extraMethods = extraMethods;
        vmtest::Loaded loaded = vmtest::Load(rt.host, VmAssembler::AssembleOrDie(vmtest::InterpreterFile(body)), rt.domain);
        // Not fatal, because a fatal assertion cannot be used in a function that returns a value;
        // callers check the returned pointer instead.
        EXPECT_EQ(loaded.error, 0);
        // Stored in the field that the root range covers, which keeps the loaded file reachable
        // while the test uses its methods.
        pool = loaded.pool;
        return pool ? pool->methods[0] : nullptr;
    }
    // Calls through the method's environment; the error number, the result in *out.
    int Call(MethodDescriptor* method, std::vector<VmValue>& args, VmValue* out = nullptr, int* errorClass = nullptr) {
        // Volatile, so that the value written inside the protected call is read from memory
        // afterwards. It stays 0 if the call throws.
        volatile VmValue result = 0;
        ExceptionRecord* caught = vmtest::CatchRecord(rt.host, [&] {
            // The first element is the receiver and is not counted: {undefined, "4", "2.5"} is a
            // call with two arguments. The vector therefore needs at least one element.
            result = rt.host.ContextFor(method)->Call(&rt.host, static_cast<int>(args.size()) - 1, args.data());
        });
        if (out) *out = result;
        if (errorClass) *errorClass = caught ? rt.host.ErrorClassOf(caught->value) : 0;
        return CaughtNumber(rt.host, caught);
    }
    VmValue Text(const char* text) { return rt.host.StringValue(rt.host.NewStringUtf8(text)); }

    InterpreterRuntime rt;
    ScriptPool* pool = nullptr;
    // Declared after the runtime and the pool field because it uses both; members are destroyed in
    // reverse, so the range goes before the collector does.
    RootRange roots{&rt.host.Heap().Collector(), &pool, sizeof(pool)};
};

TEST_F(VerifyTrampolineTest, AVerifiedMethodRunsInTheInterpreterWithCoercedArguments) {
    struct Case {
        const char* name;
        const char* signature;
        const char* code;
        std::vector<const char*> args;  // texts, coerced by the declared types
        double result;
    } cases[] = {
        // int + Number, the int result truncated on the way out.
        {"word entry", "ret=2 params=2,3", "get1\nget2\nadd\nret", {"4", "2.5"}, 6},
        {"number entry", "ret=3 params=3", "get1\nret", {"1.25"}, 1.25},
        // The second parameter is left out: the prologue takes its default (42).
        {"optional left out", "ret=2 params=2,2 opt=1:0x03", "get1\nget2\nadd\nret", {"1"}, 43},
        {"optional given", "ret=2 params=2,2 opt=1:0x03", "get1\nget2\nadd\nret", {"1", "2"}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MethodDescriptor* method = LoadMethod(c.signature, c.code);
        ASSERT_NE(method, nullptr);
        std::vector<VmValue> args{kVmUndefined};
        // Arguments are passed as strings, so a correct number shows that the entry converted them
        // to the declared parameter types.
        for (const char* text : c.args) args.push_back(Text(text));
        // The first round goes through verification, the second through the entry installed by it;
        // both must give the same result.
        for (int round = 0; round < 2; ++round) {
            VmValue result = 0;
            ASSERT_EQ(Call(method, args, &result), 0);
            ASSERT_TRUE(IsNumberValue(result));
            EXPECT_EQ(rt.host.ToNumber(result), c.result);
            ASSERT_NE(method->entry, nullptr);
            EXPECT_FALSE(Trampolines::IsTrampoline(method->entry));
            // The environment holds an entry of its own, and calls go through the environment, so
            // both copies must have been replaced.
            EXPECT_EQ(rt.host.ContextFor(method)->entry, method->entry);
        }
    }
}

TEST_F(VerifyTrampolineTest, FailuresBeforeTheFirstRunRepeatOnEveryCall) {
    struct Case {
        const char* name;
        const char* code;
        const char* header;
        bool bodyless;  // call method 3, which has no body
        int number;
        ErrorClass errorClass;
    } cases[] = {
        {"a verification error", "add\nret", kHeader, false, kErrStackUnderflow, ErrorClass::Verification},
        {"no body", "ret.void", kHeader, true, kErrNoBody, ErrorClass::Verification},
        // Frames larger than the stack fail before the verifier builds its states for them.
        {"a huge operand stack", "ret.void", "stack=100000000 locals=1 scope=0 maxscope=1", false, kErrStackOverflow,
         ErrorClass::System},
        {"huge locals", "ret.void", "stack=1 locals=100000000 scope=0 maxscope=1", false, kErrStackOverflow,
         ErrorClass::System},
        {"a huge scope stack", "ret.void", "stack=1 locals=1 scope=0 maxscope=100000000", false, kErrStackOverflow,
         ErrorClass::System},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The extra line declares one more method and gives it no body; it becomes method 3.
        MethodDescriptor* method = LoadMethod("", c.code, c.header, "  method\n");
        ASSERT_NE(method, nullptr);
        if (c.bodyless) method = pool->methods[3];
        std::vector<VmValue> args{kVmUndefined};
        for (int round = 0; round < 2; ++round) {
            int errorClass = 0;
            EXPECT_EQ(Call(method, args, nullptr, &errorClass), c.number);
            EXPECT_EQ(errorClass, static_cast<int>(c.errorClass));
            // Still a trampoline after the failure, so the next round takes the same path and must
            // meet the same error.
            EXPECT_TRUE(Trampolines::IsTrampoline(method->entry));
        }
    }
}

}  // namespace
}  // namespace qvx

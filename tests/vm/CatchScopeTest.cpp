// The scope object a handler makes for its variable: what the verifier proves of it holds
// when the code runs.
#include <gtest/gtest.h>

#include <string>

#include "InterpreterTestFiles.h"

namespace qvx {
namespace {

using vmtest::InterpreterRuntime;
using vmtest::MethodUnderTest;
using vmtest::RunMethod;
using vmtest::RunResult;

// Throws "boom", stores the caught value into the catch scope (local 2) and reads it back.
std::string CatchInto(const char* store, const char* read) {
    return std::string("start:\npush.str \"boom\"\nthrow\nend:\ncatch:\ncatch.new 0\nput2\nget2\nswap\n") + store +
           "\nget2\n" + read + "\nret";
}

TEST(CatchScope, TheVariableIsOneStorageBySlotAndByName) {
    InterpreterRuntime rt;
    struct Case {
        const char* name;
        const char* store;
        const char* read;
    };
    // Name 8 is x, the handler's variable.
    const Case cases[] = {
        {"SlotThenSlot", "slot.set 1", "slot.get 1"},
        {"SlotThenName", "slot.set 1", "prop.get 8"},
        {"NameThenSlot", "prop.set 8", "slot.get 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MethodUnderTest body;
        body.header = "stack=3 locals=3 scope=0 maxscope=1";
        body.code = CatchInto(c.store, c.read);
        body.handlers = "    handler from=start to=end target=catch type=0 var=8\n";
        RunResult r = RunMethod(rt, body);
        EXPECT_EQ(r.error, 0) << r.text;
        EXPECT_EQ(r.text, "boom");
    }
}

TEST(CatchScope, AScopeWithoutVariableHoldsDynamicNames) {
    InterpreterRuntime rt;
    MethodUnderTest body;
    body.header = "stack=3 locals=3 scope=0 maxscope=1";
    body.code = CatchInto("prop.set 8", "prop.get 8");
    body.handlers = "    handler from=start to=end target=catch type=0 var=0\n";
    RunResult r = RunMethod(rt, body);
    EXPECT_EQ(r.error, 0) << r.text;
    EXPECT_EQ(r.text, "boom");
}

}  // namespace
}  // namespace qvx

// Native 3 (primitive conversions and radix text) and native 2 (whether the running code
// was called as a constructor).

#include <cmath>
#include <string>
#include <vector>

#include "builtins1/ConversionNatives.h"
#include "foundation/TextHelpers.h"
#include "player/NativeFixture.h"
#include "player/ScriptString.h"
#include "support/ScriptCases.h"

namespace {

// Calls the native's dispatcher directly with a method number, arguments and, for the radix text,
// a value for this, without running a script.
class ConversionNativeTest : public NativeTest {
protected:
    // Asks for the global object before each test and stops the test if there is none.
    void SetUp() override { ASSERT_NE(player.globals.GetGlobalObject(true), nullptr); }
    // The UTF-8 copy belongs to the caller and is freed here. A value that is not a string gives
    // "<not text>", so a wrong type shows up as a failed comparison.
    static std::string TextOf(const ScriptValue& v) {
        if (!v.IsString()) return "<not text>";
        char* text = v.GetString()->NewUtf8Copy();
        std::string s = text ? text : "";
        FreeText(text);
        return s;
    }
    ScriptValue Boolean(bool flag) {
        ScriptValue v;
        v.SetBoolean(flag);
        return v;
    }
};

TEST_F(ConversionNativeTest, PrimitiveConversionsOfOneArgument) {
    EXPECT_EQ(TextOf(Call(ConversionDispatcher, kConvertToText, {Number(2.5)})), "2.5");
    EXPECT_EQ(TextOf(Call(ConversionDispatcher, kConvertToText, {Null()})), "null");
    EXPECT_EQ(Call(ConversionDispatcher, kConvertToNumber, {Text("12")}).GetNumber(), 12);
    EXPECT_TRUE(std::isnan(Call(ConversionDispatcher, kConvertToNumber, {Text("x")}).GetNumber()));
    EXPECT_TRUE(Call(ConversionDispatcher, kConvertToBoolean, {Number(3)}).GetBoolean());
    EXPECT_FALSE(Call(ConversionDispatcher, kConvertToBoolean, {Number(0)}).GetBoolean());

    ActionObject* object = Make();
    // An object passes through unchanged: the very same pointer comes back, not a copy or a
    // wrapper.
    EXPECT_EQ(Call(ConversionDispatcher, kConvertToObject, {ObjectValue(object)}).GetObject(), object);
    struct Wrap {
        ScriptValue value;
        uint8_t kind;
    } wraps[] = {{Number(4), ActionObject::kKindNumber},
                 {Text("s"), ActionObject::kKindString},
                 {Boolean(false), ActionObject::kKindBoolean}};
    // A primitive is wrapped in an object of its own kind. false is included because it must still
    // become a Boolean object rather than count as nothing.
    for (const Wrap& w : wraps) {
        ScriptValue wrapped = Call(ConversionDispatcher, kConvertToObject, {w.value});
        ASSERT_TRUE(wrapped.IsObject()) << int(w.kind);
        EXPECT_EQ(wrapped.GetObject()->GetKind(), w.kind);
    }
    // null and undefined both turn into a new plain object, distinct from the one passed in
    // earlier.
    for (ScriptValue nothing : {Null(), ScriptValue()}) {
        ScriptValue made = Call(ConversionDispatcher, kConvertToObject, {nothing});
        ASSERT_TRUE(made.IsObject());
        EXPECT_EQ(made.GetObject()->GetKind(), ActionObject::kKindPlain);
        EXPECT_NE(made.GetObject(), object);
    }
}

TEST_F(ConversionNativeTest, PrimitiveConversionsNeedExactlyOneArgument) {
    // One argument too few or too many gives undefined for all four conversions, with no default
    // and no use of the first of two.
    for (int32_t method : {kConvertToText, kConvertToNumber, kConvertToBoolean, kConvertToObject}) {
        EXPECT_TRUE(Call(ConversionDispatcher, method, {}).IsUndefined()) << method;
        EXPECT_TRUE(Call(ConversionDispatcher, method, {Number(1), Number(2)}).IsUndefined()) << method;
    }
    // With a valid argument count, a method number of 5 still answers undefined.
    EXPECT_TRUE(Call(ConversionDispatcher, 5, {Number(1)}).IsUndefined());
}

TEST_F(ConversionNativeTest, RadixTextOfThis) {
    struct Case {
        ScriptValue self;
        std::vector<ScriptValue> args;
        const char* text;
    } cases[] = {
        {Number(255), {Number(16)}, "ff"},
        {Number(255.9), {Number(16)}, "ff"},
        {Number(-255), {Number(16)}, "-ff"},
        {Number(255.9), {}, "255.9"},
        {Number(255.9), {Number(10)}, "255.9"},
        {Number(255.9), {Number(1)}, "255.9"},
        {Number(255.9), {Number(37)}, "255.9"},
        // The radix is taken as a 32-bit integer: 2^32 + 16 is 16.
        {Number(255), {Number(4294967312.0)}, "ff"},
        {Text("255"), {Number(2)}, "11111111"},
        {Boolean(true), {Number(2)}, "1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextOf(Call(ConversionDispatcher, kConvertToRadixText, c.args, c.self)), c.text) << c.text;
}

// q = VLnative(2, 0): true inside a function called with new.
const TraceCase kConstructorQueryCases[] = {
    {"TrueOnlyInsideAConstructorCall", R"(
Push "_global"
GetVariable
Push "q" 0 2 2 "VLnative"
CallFunction
SetMember
DefineFunction C () {
 Push 0 "q"
 CallFunction
 Trace
}
Push 0 "C"
NewObject
Pop
Push 0 "C"
CallFunction
Pop
Push 0 "q"
CallFunction
Trace)",
     {"true", "false", "false"}},
};
// C runs twice with the same body: made with new it traces true, called plainly false. The third
// trace comes from the top level, where no constructor is running.
QVX_SCRIPT_CASES(ConstructorQuery, kConstructorQueryCases);

}  // namespace

#pragma once
// A test host with the built-in library loaded, calling library methods by their script
// names on values made from UTF-8 texts. Every value a test makes or gets is kept in a
// root range, so a collection in between cannot take it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <string>

#include "VmTestFiles.h"
#include "asm-lib/VmAssembler.h"
#include "vm/BuiltinLibrary.h"
#include "vm/VmArray.h"
#include "vm/VmClass.h"
#include "vm/VmRuntime.h"

namespace qvx::vmtest {

struct Called {
    VmValue value;
    int error;  // the error number thrown, 0 for none
};

// What a test function does when called: argv[0] the receiver, argc not counting it.
using TestFunctionBody = std::function<VmValue(VmRuntime*, int argc, VmValue* argv)>;

class LibraryCallFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(Catch(host, [&] { host.LoadBuiltins(); }), 0);
        static const NativeMethodRecord natives[] = {{0, 1, RunBody, 0, 0}, {-1, 0, nullptr, 0, 0}};
        VmDomain* domain = host.NewDomain(host.Builtins()->domain);
        Loaded loaded = Load(host, VmAssembler::AssembleOrDie(kFunctionFile), domain, natives);
        ASSERT_EQ(loaded.error, 0);
        functionPool = loaded.pool;
        Keep(TagPointer(functionPool, kTagObject));  // only to keep the pool alive
    }
    void TearDown() override { body = nullptr; }

    // A function object of the library's function class whose calls run the body.
    VmValue Function(TestFunctionBody run) {
        body = std::move(run);
        volatile VmValue made = kVmUndefined;
        EXPECT_EQ(Catch(host, [&] { made = TagPointer(host.NewFunction(functionPool, 0, nullptr), kTagObject); }), 0);
        return Keep(made);
    }

    VmValue Keep(VmValue v) {
        EXPECT_LT(kept, kSlots) << "raise kSlots";
        if (kept < kSlots) slots[kept++] = v;
        return v;
    }
    VmValue S(const char* utf8) { return Keep(host.StringValue(host.NewStringUtf8(utf8))); }
    VmValue S16(const std::u16string& units) {
        return Keep(host.StringValue(host.NewStringUtf16(units.data(), units.size())));
    }
    VmValue N(double d) { return Keep(host.DoubleToValue(d)); }
    NameRef Public(const char* name) {
        NameRef ref = {};
        ref.flags = kNameQualified;
        ref.ns = host.PublicNamespace();
        ref.name = host.InternUtf8(name);
        return ref;
    }
    // receiver.method(args...)
    Called Call(VmValue receiver, const char* method, std::initializer_list<VmValue> args = {}) {
        VmValue* argv = Arguments(args);
        NameRef name = Public(method);
        volatile VmValue result = kVmUndefined;
        int error = Catch(host, [&] {
            result = host.CallPropertyOf(receiver, name, static_cast<int>(args.size()), argv);
        });
        return {Keep(result), error};
    }
    VmValue Get(VmValue receiver, const char* property) {
        volatile VmValue result = kVmUndefined;
        EXPECT_EQ(Catch(host, [&] { result = host.GetPropertyOf(receiver, Public(property)); }), 0) << property;
        return Keep(result);
    }
    void Set(VmValue receiver, const char* property, VmValue value) {
        EXPECT_EQ(Catch(host, [&] { host.SetPropertyOf(receiver, Public(property), value); }), 0) << property;
    }
    // new Class(args...) for a library class number.
    Called Construct(int classNumber, std::initializer_list<VmValue> args) {
        VmValue* argv = Arguments(args);
        VmValue cls = TagPointer(host.CoreClass(classNumber), kTagObject);
        volatile VmValue result = kVmUndefined;
        int error = Catch(host, [&] { result = host.ConstructValue(cls, static_cast<int>(args.size()), argv); });
        return {Keep(result), error};
    }
    // Class(args...), called as a function.
    Called CallClass(int classNumber, std::initializer_list<VmValue> args) {
        VmValue* argv = Arguments(args);
        VmValue cls = TagPointer(host.CoreClass(classNumber), kTagObject);
        volatile VmValue result = kVmUndefined;
        int error = Catch(host, [&] { result = host.CallValue(cls, static_cast<int>(args.size()), argv); });
        return {Keep(result), error};
    }
    std::string Text(VmValue v) {
        if (v == kVmUndefined) return "<undefined>";
        if (IsNullValue(v)) return "<null>";
        VmString* volatile s = nullptr;
        EXPECT_EQ(Catch(host, [&] { s = host.ToString(v); }), 0);
        if (!s) return "<no text>";
        char* utf8 = s->ToUtf8();
        std::string text = utf8 ? utf8 : "<no memory>";
        std::free(utf8);
        return text;
    }
    // An array's elements, strings quoted, joined by commas; "<not an array>" otherwise.
    // In the writing of array literals: ["a",undefined].
    std::string Elements(VmValue v) {
        if (IsNullValue(v)) return "<null>";
        auto* array = IsObjectValue(v) ? dynamic_cast<VmArray*>(PointerOf<VmObject>(v)) : nullptr;
        if (!array) return "<not an array>";
        std::string joined;
        for (uint32_t i = 0; i < array->Length(); ++i) {
            volatile VmValue e = kVmUndefined;
            EXPECT_EQ(Catch(host, [&] { e = host.GetIndex(v, i); }), 0);
            std::string element = e == kVmUndefined ? "undefined" : Text(e);
            joined += (i ? "," : "") + (IsStringValue(e) ? "\"" + element + "\"" : element);
        }
        return joined;
    }

    static constexpr int kSlots = 1024;
    VmTestHost host;
    VmValue slots[kSlots] = {};
    int kept = 0;
    VmValue argumentSlots[64] = {};
    RootRange keep{&host.Heap().Collector(), slots, sizeof slots};
    RootRange keepArguments{&host.Heap().Collector(), argumentSlots, sizeof argumentSlots};

private:
    static inline TestFunctionBody body;
    static VmValue RunBody(VmRuntime* rt, uint32_t, int argc, VmValue* argv) { return body(rt, argc - 1, argv); }
    static constexpr const char* kFunctionFile = R"(
version 16 46
ints
end
uints
end
doubles
end
strings
end
namespaces
end
nssets
end
names
end
methods
  run: method flags=0x24
end
metadata
end
instances
end
classes
end
scripts
end
bodies
end
)";
    ScriptPool* functionPool = nullptr;

    VmValue* Arguments(std::initializer_list<VmValue> args) {
        EXPECT_LE(args.size(), std::size(argumentSlots));
        int i = 0;
        for (VmValue a : args)
            if (i < static_cast<int>(std::size(argumentSlots))) argumentSlots[i++] = a;
        return argumentSlots;
    }
};

}  // namespace qvx::vmtest

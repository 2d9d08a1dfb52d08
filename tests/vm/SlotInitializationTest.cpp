// The slots of a new object take the values their declarations give; slots whose value is
// the zero state of their representation are left as allocated.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "VmTestFiles.h"
#include "vm/VmRuntime.h"

namespace qvx {
namespace {

using vmtest::Catch;

// C (sealed) declares slots a to i; D extends C with slot j. Both initializers are
// natives, so only the slot code sets values.
const char* kSlotsFile = R"(
version 16 46
ints
  int 7
  int -2
end
uints
  uint 9
end
doubles
  double 1.5
end
strings
  string ""          ; 1
  string "C"         ; 2
  string "D"         ; 3
  string "Object"    ; 4
  string "int"       ; 5
  string "uint"      ; 6
  string "Number"    ; 7
  string "String"    ; 8
  string "Boolean"   ; 9
  string "text"      ; 10
  string "a"         ; 11
  string "b"         ; 12
  string "c"         ; 13
  string "d"         ; 14
  string "e"         ; 15
  string "f"         ; 16
  string "g"         ; 17
  string "h"         ; 18
  string "i"         ; 19
  string "j"         ; 20
end
namespaces
  package 1
end
nssets
end
names
  qname 1 2          ; 1 C
  qname 1 3          ; 2 D
  qname 1 4          ; 3 Object
  qname 1 5          ; 4 int
  qname 1 6          ; 5 uint
  qname 1 7          ; 6 Number
  qname 1 8          ; 7 String
  qname 1 9          ; 8 Boolean
  qname 1 11         ; 9 a
  qname 1 12         ; 10 b
  qname 1 13         ; 11 c
  qname 1 14         ; 12 d
  qname 1 15         ; 13 e
  qname 1 16         ; 14 f
  qname 1 17         ; 15 g
  qname 1 18         ; 16 h
  qname 1 19         ; 17 i
  qname 1 20         ; 18 j
end
methods
  method flags=0x20
  method flags=0x20
  method flags=0x20
  method flags=0x20
  method flags=0x20
end
metadata
end
instances
  instance name=1 base=3 flags=0x01 init=0
    trait slot name=9 type=4 value=1:0x03
    trait slot name=10 type=5 value=1:0x04
    trait slot name=11 type=6 value=1:0x06
    trait slot name=12 type=7 value=10:0x01
    trait slot name=13 type=8 value=1:0x0B
    trait slot name=14 type=6
    trait slot name=15
    trait slot name=16 type=4
    trait slot name=17 value=1:0x0C
  end
  instance name=2 base=1 flags=0x01 init=1
    trait slot name=18 type=4 value=2:0x03
  end
end
classes
  class init=2
  end
  class init=3
  end
end
scripts
  script init=4
  end
end
bodies
end
)";

// Stands in as the native body of all five methods, so running an initializer changes no slot.
VmValue Nothing(VmRuntime*, uint32_t, int, VmValue*) { return kVmUndefined; }
// Each method index from 0 to 4 has a record: 0 and 1 are the instance initializers, 2 and 3 the
// class ones and 4 the script's. The entry with index -1 and no function closes the table.
const NativeMethodRecord kNatives[] = {{0, 2, Nothing, 0, 0}, {1, 2, Nothing, 0, 0}, {2, 2, Nothing, 0, 0},
                                       {3, 2, Nothing, 0, 0}, {4, 2, Nothing, 0, 0}, {-1, 0, nullptr, 0, 0}};

std::string Text(VmRuntime& rt, VmValue v) {
    VmString* s = rt.ToString(v);
    char* utf8 = s ? s->ToUtf8() : nullptr;
    std::string text = utf8 ? utf8 : "<none>";
    std::free(utf8);
    return text;
}

TEST(SlotInitialization, NewObjectsHoldTheirDeclaredValues) {
    vmtest::CoreRuntime rt;
    vmtest::Loaded loaded = vmtest::Load(rt.host, VmAssembler::AssembleOrDie(kSlotsFile), rt.domain, kNatives);
    ASSERT_EQ(loaded.error, 0);
    struct Case {
        uint32_t slot;
        const char* text;
    };
    // The slot numbers follow the order of the traits, starting at 0. Values name pool entries
    // counted from 1: slot 0 has value=1:0x03, the first int, 7, while slot 9 has value=2:0x03,
    // the second int, -2.
    const Case cases[] = {
        {0, "7"},    {1, "9"},     {2, "1.5"},         {3, "text"}, {4, "true"},
        {5, "NaN"},  // a Number without value takes its type's default
        {6, "undefined"},  // so does an untyped slot
        {7, "0"},    {8, "null"},
        {9, "-2"},   // D's own slot, after C's
    };
    // C comes first, then D, so the same rows also prove that D's objects receive the values C
    // declares.
    for (TypeLayout* type : {loaded.pool->instances[0], loaded.pool->instances[1]}) {
        VmObject* object = nullptr;
        ASSERT_EQ(0, Catch(rt.host, [&] { object = rt.host.NewObject(type, nullptr); }));
        for (const Case& c : cases) {
            // C has nine slots, 0 to 8, so the row for slot 9 applies to D alone.
            if (c.slot >= type->slotCount) continue;
            SCOPED_TRACE(c.slot);
            VmValue value = kVmUndefined;
            // A read that throws would leave value undefined, which slot 6 expects anyway;
            // checking for error 0 keeps the two apart.
            ASSERT_EQ(0, Catch(rt.host, [&] { value = rt.host.ReadSlot(object, c.slot); }));
            EXPECT_EQ(Text(rt.host, value), c.text);
        }
    }
    // Nine inherited slots and one of its own. A smaller count would make the loop skip D's last
    // row without failing.
    EXPECT_EQ(loaded.pool->instances[1]->slotCount, 10u);
}

}  // namespace
}  // namespace qvx

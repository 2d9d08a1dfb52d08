/*
 * Assembles text files to bytes, loads them into a runtime and checks the tables, types, bindings
 * and errors that come out. Parsing builds the pool and its types, while signatures, slot offsets,
 * dispatch tables and interface bindings are worked out by later calls, so an error can belong to
 * a stage after a load that succeeded. Malformed input comes from a corpus folder and from single
 * edits of a boundary file. The last tests turn the bytes back to text and compare both forms.
 */
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <fstream>
#include <sstream>

#include "VmTestFiles.h"
#include "asm-lib/VmDumper.h"
#include "support/SourceTree.h"
#include "vm/DispatchTable.h"
#include "vm/PoolParser.h"
#include "vm/ScriptPool.h"
#include "vm/VmObject.h"

namespace qvx {
namespace {

using vmtest::Catch;
using vmtest::CoreRuntime;
using vmtest::Load;

std::string CorpusFolder() {
    return test::SourceTreePath("tests/vm/corpus");
}

std::vector<std::string> CorpusFiles() {
    std::vector<std::string> names;
    if (DIR* dir = opendir(CorpusFolder().c_str())) {
        while (dirent* e = readdir(dir)) {
            std::string name = e->d_name;
            // Names must be longer than the six characters of the suffix, which also keeps
            // substr's start from wrapping below zero.
            if (name.size() > 6 && name.substr(name.size() - 6) == ".vmtxt") names.push_back(name);
        }
        closedir(dir);
    }
    // readdir promises no order. The dump test calls this function more than once and matches
    // files to names by position, so the order has to repeat.
    std::sort(names.begin(), names.end());
    return names;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(PoolParser, CoreFileGivesItsTablesAndCoreTypes) {
    CoreRuntime rt;
    ASSERT_NE(rt.core, nullptr);
    // String and name counts include the reserved entry 0, so 15 means 14 strings in the text.
    // Methods, classes and scripts are numbered from 0 and their counts are exact.
    EXPECT_EQ(rt.core->stringCount, 15u);
    EXPECT_EQ(rt.core->nameCount, 14u);
    EXPECT_EQ(rt.core->classCount, 12u);
    EXPECT_EQ(rt.core->methodCount, 25u);
    EXPECT_EQ(rt.core->scriptCount, 1u);
    EXPECT_EQ(rt.core->scripts[0]->slotCount, 12u);
    ASSERT_NE(rt.host.Core(kCoreObject), nullptr);
    EXPECT_EQ(rt.host.Core(kCoreObject), rt.core->instances[0]);
    EXPECT_EQ(rt.host.Core(kCoreNumber), rt.core->instances[1]);
    EXPECT_TRUE(rt.host.Core(kCoreInt)->flags & kTypeNumeric);
    EXPECT_TRUE(rt.host.Core(kCoreObject)->flags & kTypeDynamic);
    EXPECT_FALSE(rt.host.Core(kCoreNumber)->flags & kTypeDynamic);
    EXPECT_TRUE(rt.core->instances[3]->IsSubtypeOf(rt.host.Core(kCoreObject)));
    char* name = rt.core->classes[0]->name->ToUtf8();
    EXPECT_STREQ(name, "Object$");
    std::free(name);
}

// A class with slots, methods, an accessor pair and an override in a subclass.
const char* kClassFile = R"(
version 16 46
ints
  int 127
  int -1
end
uints
  uint 4000000000
end
doubles
  double 2.5
end
strings
  string ""          ; 1
  string "Shape"     ; 2
  string "x"         ; 3
  string "area"      ; 4
  string "size"      ; 5
  string "Circle"    ; 6
  string "Number"    ; 7
  string "label"     ; 8
  string "String"    ; 9
  string "Inline"    ; 10
  string "é€😀"      ; 11
  string "Object"    ; 12
end
namespaces
  package 1          ; 1
  private 1          ; 2
  private 1          ; 3
  package 2          ; 4
end
nssets
  set 1 4
end
names
  qname 1 2          ; 1 Shape
  qname 1 3          ; 2 x
  qname 1 4          ; 3 area
  qname 1 5          ; 4 size
  qname 1 6          ; 5 Circle
  qname 1 7          ; 6 Number
  qname 1 8          ; 7 label
  qname 1 9          ; 8 String
  multiname 4 1      ; 9 area, in the set
  qname 1 12         ; 10 Object
end
methods
  method                                  ; 0 Shape init
  method ret=6                            ; 1 area
  method ret=6                            ; 2 size getter
  method params=6 flags=0x08 opt=1:0x06   ; 3 size setter, default 2.5
  method                                  ; 4 Circle init
  method ret=6                            ; 5 Circle area
  method                                  ; 6 Shape$ init
  method                                  ; 7 Circle$ init
  method                                  ; 8 script init
end
metadata
  meta name=10
end
instances
  instance name=1 base=10 flags=0x00 init=0
    trait slot name=2 id=0 type=6 value=1:0x06
    trait const name=7 id=0 type=8 value=2:0x01
    trait method name=3 disp=0 method=1 attrs=0x40 meta=0
    trait getter name=4 disp=0 method=2
    trait setter name=4 disp=0 method=3
  end
  instance name=5 base=1 flags=0x02 init=4
    trait method name=3 disp=0 method=5 attrs=0x20
  end
end
classes
  class init=6
  end
  class init=7
  end
end
scripts
  script init=8
    trait class name=1 id=1 class=0
    trait class name=5 id=2 class=1
  end
end
bodies
  body method=1 stack=1 locals=1 scope=0 maxscope=1
    code
      get0
      br.true done
      push.double 1
      ret
    done:
      push.i8 -3
      ret
    end
    handler from=0 to=done target=done type=0 var=0
  end
  body method=8 stack=2 locals=1 scope=0 maxscope=1
    code
      get0
      scope.push
      ret.void
    end
  end
end
)";

TEST(PoolParser, ClassFileGivesExpectedPoolsTraitsAndBindings) {
    CoreRuntime rt;
    auto bytes = VmAssembler::AssembleOrDie(kClassFile);
    vmtest::Loaded loaded = Load(rt.host, bytes, rt.domain);
    ASSERT_EQ(loaded.error, 0);
    ScriptPool* pool = loaded.pool;
    ASSERT_NE(pool, nullptr);
    // A full collection keeps everything the pool reaches.
    rt.host.Heap().Collector().Collect();
    EXPECT_EQ(pool->intCount, 3u);
    EXPECT_EQ(pool->Integer(1), 127);
    EXPECT_EQ(pool->Integer(2), -1);
    EXPECT_EQ(pool->Unsigned(1), 4000000000u);
    EXPECT_EQ(rt.host.ToNumber(pool->Double(1)), 2.5);
    EXPECT_EQ(pool->stringCount, 13u);
    EXPECT_TRUE(pool->String(2)->IsInterned());
    EXPECT_TRUE(pool->String(2)->IsPermanent());
    EXPECT_EQ(pool->String(11)->Length(), 4u);  // é, €, and a surrogate pair
    // Two private entries with the same text stay different; public ones are one object.
    EXPECT_NE(pool->Namespace(2), pool->Namespace(3));
    EXPECT_EQ(pool->Namespace(1), rt.host.PublicNamespace());
    EXPECT_EQ(pool->nameCount, 11u);
    EXPECT_EQ(pool->methodCount, 9u);
    EXPECT_EQ(pool->classCount, 2u);

    TypeLayout* shape = pool->instances[0];
    TypeLayout* circle = pool->instances[1];
    // Both slots have id=0, which leaves the number to the loader, so they get two different slots
    // in the order of the text.
    EXPECT_EQ(shape->slotCount, 2u);
    EXPECT_EQ(shape->methodCount, 3u);  // area, and the getter and setter of size
    EXPECT_EQ(shape->base, rt.host.Core(kCoreObject));
    EXPECT_TRUE(shape->flags & kTypeDynamic);
    EXPECT_TRUE(circle->flags & kTypeFinal);
    EXPECT_TRUE(circle->IsSubtypeOf(shape));
    EXPECT_FALSE(shape->IsSubtypeOf(circle));

    NameRef area;
    pool->DecodeName(3, &area);
    uint32_t shapeArea = rt.host.FindBinding(shape, area);
    uint32_t circleArea = rt.host.FindBinding(circle, area);
    EXPECT_EQ(BindingTagOf(shapeArea), kBindMethod);
    EXPECT_EQ(circleArea, shapeArea);  // the override takes the same dispatch number
    // The dispatch number stays the same and its entry in Circle's method array changes to method
    // 5, so a call by that number on a Circle reaches Circle's area.
    EXPECT_EQ(circle->methods[BindingIndex(circleArea)], pool->methods[5]);
    EXPECT_TRUE(pool->methods[5]->flags & kMethodOverride);
    EXPECT_TRUE(pool->methods[5]->flags & kMethodFinal);  // a method of a final class
    EXPECT_TRUE(pool->methods[1]->flags & kMethodMarked);
    NameRef inSet;
    pool->DecodeName(9, &inSet);
    // Name 9 carries a set of namespaces 1 and 4. area is declared in 1, so one match in the set
    // is enough to find it.
    EXPECT_EQ(rt.host.FindBinding(circle, inSet), shapeArea);
    NameRef size;
    pool->DecodeName(4, &size);
    uint32_t accessor = rt.host.FindBinding(shape, size);
    ASSERT_EQ(BindingTagOf(accessor), kBindAccessor);
    // A binding keeps its kind in the low three bits. For an accessor the other bits are the
    // address of the pair, so the tag is masked off before the cast; the pair has to be eight-byte
    // aligned and within 32-bit addresses.
    auto* pair = reinterpret_cast<AccessorPair*>(static_cast<uintptr_t>(accessor & ~7u));
    EXPECT_NE(pair->getter, 0u);
    EXPECT_NE(pair->setter, 0u);

    MethodDescriptor* areaMethod = pool->methods[1];
    EXPECT_TRUE(areaMethod->flags & kMethodHasHandlers);
    EXPECT_EQ(areaMethod->exceptionCount, 1u);
    // Its one handler takes any value thrown inside its range, when the throw can be caught.
    EXPECT_EQ(pool->FindHandler(areaMethod, 0, kVmNull, true), 0);
    EXPECT_EQ(pool->FindHandler(areaMethod, 0, kVmNull, false), -1);
    EXPECT_EQ(pool->FindHandler(areaMethod, 0x7FFFFFFF, kVmNull, true), -1);
    // The range ends before its end offset: the last instruction inside is the return.
    EXPECT_EQ(pool->FindHandler(areaMethod, 7, kVmNull, true), 0);
    // get0 is at 0, br.true takes 1 to 4, push.double 5 and 6, and ret 7, so done is 8. Offset 8
    // is also where the handler's own code starts, and an error thrown there must not come back to
    // the same handler.
    EXPECT_EQ(pool->FindHandler(areaMethod, 8, kVmNull, true), -1);
    EXPECT_EQ(pool->FindHandler(pool->methods[2], 0, kVmNull, true), -1);
    EXPECT_TRUE(pool->staticInitializers[0]->flags & kMethodInterpretOnly);
    EXPECT_EQ(rt.domain->FindType(pool->String(2), rt.host.PublicNamespace()), shape);
}

TEST(PoolParser, SignatureAndSlotsResolveOnDemand) {
    CoreRuntime rt;
    vmtest::Loaded loaded = Load(rt.host, VmAssembler::AssembleOrDie(kClassFile), rt.domain);
    ASSERT_NE(loaded.pool, nullptr);
    ScriptPool* pool = loaded.pool;
    // Method 3 is the setter of size. Its parameter type and default are name and pool indexes
    // until ResolveSignature looks them up, which is why that call can throw after a good load.
    MethodDescriptor* setter = pool->methods[3];
    EXPECT_EQ(Catch(rt.host, [&] { pool->ResolveSignature(setter); }), 0);
    EXPECT_EQ(setter->paramTypes[0], rt.host.Core(kCoreNumber));
    EXPECT_EQ(setter->argumentBlockSize, 12u);
    // opt=1:0x06 picks entry 1 of the doubles, which is 2.5; the second number tells which table
    // the first is an index of.
    EXPECT_EQ(rt.host.ToNumber(setter->optionalValues[0]), 2.5);
    TypeLayout* shape = pool->instances[0];
    EXPECT_EQ(Catch(rt.host, [&] { pool->LayOutSlots(shape); }), 0);
    // x is a number (8 bytes, aligned) and label a string after it.
    EXPECT_EQ(shape->slotOffsets[0], 0u);
    EXPECT_EQ(shape->slotOffsets[1], 8u);
    // x = 2.5 and label = "Shape" need code; each is load, push, store.
    const uint8_t expected[] = {0xD0, 0x2F, 0x01, 0x6D, 0x01, 0xD0, 0x2C, 0x02, 0x6D, 0x02};
    // Two slots at five bytes give 10. The length is asserted because memcmp below would otherwise
    // read past a shorter buffer.
    ASSERT_EQ(shape->slotInitLength, sizeof expected);
    EXPECT_EQ(0, memcmp(shape->slotInitCode, expected, sizeof expected));
    EXPECT_EQ(shape->slotInitCapacity, 128u);
}

TEST(PoolParser, FailedFileLeavesNothingInTheDomain) {
    CoreRuntime rt;
    // The last "end" line closes bodies. The edit puts another body for method 8 before it, which
    // already has one, so the rest of the file is parsed before the error comes.
    std::string text = kClassFile;
    // The same file with a second body for the script initializer fails at the end.
    text.replace(text.rfind("end\n"), 4, "  body method=8 locals=1\n    code\n      ret.void\n    end\n  end\nend\n");
    vmtest::Loaded loaded = Load(rt.host, VmAssembler::AssembleOrDie(text), rt.domain);
    EXPECT_EQ(loaded.error, kErrSecondBody);
    EXPECT_EQ(loaded.pool, nullptr);
    // Shape is well formed and comes before the second body, so finding it here would mean that
    // types are entered in the domain before the whole file is accepted.
    VmString* shapeName = rt.host.InternUtf8("Shape");
    EXPECT_EQ(rt.domain->FindType(shapeName, rt.host.PublicNamespace()), nullptr);
    // The file loads cleanly afterwards.
    EXPECT_EQ(Load(rt.host, VmAssembler::AssembleOrDie(kClassFile), rt.domain).error, 0);
}

TEST(PoolParser, EmptyTablesNamespaceDefaultsAndIntegerEncodings) {
    CoreRuntime rt;
    const char* text = R"(
version 16 46
ints
  int 127
  int -1
  int 0x7FFFFFFF
end
uints count=1
end
doubles count=0
end
strings
  string "u"
end
namespaces
  package 0
  internal 0
  ns 1
end
)";
    std::vector<uint8_t> bytes = VmAssembler::AssembleOrDie(text);
    // 127 fits one byte; -1 takes all five.
    EXPECT_EQ(bytes[5], 0x7F);
    // Four version bytes and the count of ints come first, so 127 is byte 5 and -1 begins at byte
    // 6. Each byte holds seven bits, with the top bit set while more follow: four bytes carry 28
    // bits and the fifth the last 4, which gives 0x0F.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 6, bytes.begin() + 11),
              (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0x0F}));
    // The text stops after the namespaces, and the assembler adds nothing for absent sections. The
    // seven zeros are the counts of namespace sets, names, methods, metadata, classes, scripts and
    // bodies; classes and instances share one count.
    bytes.insert(bytes.end(), {0, 0, 0, 0, 0, 0, 0});  // the remaining tables and records, empty
    vmtest::Loaded loaded = Load(rt.host, bytes, rt.domain);
    ASSERT_EQ(loaded.error, 0);
    ScriptPool* pool = loaded.pool;
    EXPECT_EQ(pool->Integer(1), 127);
    EXPECT_EQ(pool->Integer(2), -1);
    EXPECT_EQ(pool->Integer(3), 0x7FFFFFFF);
    EXPECT_EQ(pool->uintCount, 1u);  // a count of 1 and of 0 are both empty
    EXPECT_EQ(pool->doubleCount, 1u);
    // String index 0: the URI "undefined" with an undefined prefix.
    VmNamespace* none = pool->Namespace(1);
    EXPECT_EQ(none->Uri(), rt.host.Fixed(VmRuntime::kStrUndefined));
    EXPECT_EQ(none->prefix, kVmUndefined);
    EXPECT_EQ(pool->Namespace(2)->Kind(), kNsPackageInternal);
    EXPECT_EQ(pool->Namespace(3)->prefix, kVmUndefined);  // a non-empty URI has no known prefix
    EXPECT_EQ(pool->Namespace(3)->Kind(), kNsPublic);
}

TEST(PoolParser, LongClassChainLaysOutWithoutRecursion) {
    CoreRuntime rt;
    // Deep enough that a layout which called itself once per base class would need 3000 nested
    // calls. Class i extends class i - 1 and adds one slot.
    const int n = 3000;
    std::string text = "version 16 46\nints\nend\nuints\nend\ndoubles\nend\nstrings\n  string \"\"\n";
    for (int i = 0; i < n; ++i) text += "  string \"C" + std::to_string(i) + "\"\n";
    text += "end\nnamespaces\n  package 1\nend\nnssets\nend\nnames\n";
    for (int i = 0; i < n; ++i) text += "  qname 1 " + std::to_string(i + 2) + "\n";
    text += "end\nmethods\n";
    // Two initializers for each class: methods 0 to n - 1 belong to the instances and n to 2n - 1
    // to the class sides.
    for (int i = 0; i < 2 * n; ++i) text += "  method\n";
    text += "end\nmetadata\nend\ninstances\n";
    // Names start at 1, so instance i has name i + 1, and name i is the class before it. C0 has no
    // base field, while C1 has name=2 base=1.
    for (int i = 0; i < n; ++i)
        text += "  instance name=" + std::to_string(i + 1) + (i ? " base=" + std::to_string(i) : "") +
                " init=" + std::to_string(i) + "\n    trait slot name=" + std::to_string(i + 1) + "\n  end\n";
    text += "end\nclasses\n";
    for (int i = 0; i < n; ++i) text += "  class init=" + std::to_string(n + i) + "\n  end\n";
    text += "end\nscripts\nend\nbodies\nend\n";
    vmtest::Loaded loaded = Load(rt.host, VmAssembler::AssembleOrDie(text), rt.domain);
    ASSERT_EQ(loaded.error, 0);
    TypeLayout* last = loaded.pool->instances[n - 1];
    EXPECT_EQ(last->slotCount, uint32_t(n));
    EXPECT_TRUE(last->IsSubtypeOf(loaded.pool->instances[0]));
    EXPECT_EQ(Catch(rt.host, [&] { loaded.pool->LayOutSlots(last); }), 0);
    // Untyped slots take 4 bytes, so the last one lies at 4 * 2999 = 11996, after the inherited
    // ones.
    EXPECT_EQ(last->slotOffsets[n - 1], uint32_t(4 * (n - 1)));
}

TEST(PoolParser, SlotIdsAreIgnoredOverSlotsFromAnotherFile) {
    CoreRuntime rt;
    // Builds a file with one class from its instance text. The strings and names are the same in
    // both files, so name 1 is A and name 2 is B in either, and B's file can name A as its base
    // without declaring it.
    auto file = [](const char* instances, const char* extraName) {
        return std::string("version 16 46\nints\nend\nuints\nend\ndoubles\nend\nstrings\n  string \"\"\n"
                           "  string \"A\"\n  string \"B\"\n  string \"a\"\n  string \"b\"\nend\n"
                           "namespaces\n  package 1\nend\nnssets\nend\nnames\n  qname 1 2\n  qname 1 3\n"
                           "  qname 1 4\n  qname 1 5\n") + extraName +
               "end\nmethods\n  method\n  method\n  method\nend\nmetadata\nend\ninstances\n" + instances +
               "end\nclasses\n  class init=1\n  end\nend\nscripts\nend\nbodies\nend\n";
    };
    // A declares slot a at id 3; B, in another file, asks for id 6 and gets the next free slot.
    std::string a = file("  instance name=1 init=0\n    trait slot name=3 id=3\n  end\n", "");
    vmtest::Loaded first = Load(rt.host, VmAssembler::AssembleOrDie(a), rt.domain);
    ASSERT_EQ(first.error, 0);
    // One slot with id 3 makes the count 3: ids are numbered from 1 and the two before it are left
    // empty.
    EXPECT_EQ(first.pool->instances[0]->slotCount, 3u);
    std::string b = file("  instance name=2 base=1 init=0\n    trait slot name=4 id=6\n  end\n", "");
    vmtest::Loaded second = Load(rt.host, VmAssembler::AssembleOrDie(b), rt.domain);
    ASSERT_EQ(second.error, 0);
    TypeLayout* typeB = second.pool->instances[0];
    NameRef nameB;
    second.pool->DecodeName(4, &nameB);
    // Slot id 3 of A is index 2, so the next is index 3, shifted over the three tag bits to 24.
    // Had id 6 been honored, the index would be 5 and the count 6.
    EXPECT_EQ(rt.host.FindBinding(typeB, nameB), (3u << 3) | kBindVariable);  // the next free slot
    EXPECT_EQ(typeB->slotCount, 4u);
}

TEST(DispatchTable, InheritedEntriesShareTheBaseEnvironment) {
    CoreRuntime rt;
    vmtest::Loaded loaded = Load(rt.host, VmAssembler::AssembleOrDie(kClassFile), rt.domain);
    ASSERT_NE(loaded.pool, nullptr);
    TypeLayout* shape = loaded.pool->instances[0];
    TypeLayout* circle = loaded.pool->instances[1];
    // The base table is made first because the derived one is given it; the entries of both are
    // filled later, on the first call of Entry.
    DispatchTable* base = DispatchTable::New(&rt.host, shape, nullptr, nullptr, rt.domain);
    DispatchTable* derived = DispatchTable::New(&rt.host, circle, base, nullptr, rt.domain);
    ASSERT_NE(derived, nullptr);
    EXPECT_FALSE(derived->IsFilled());
    // Dispatch 0 is area, which Circle overrides; 1 and 2 are the size accessor it inherits.
    MethodContext* area = derived->Entry(&rt.host, 0);
    EXPECT_TRUE(derived->IsFilled());
    EXPECT_TRUE(base->IsFilled());
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->method, loaded.pool->methods[5]);
    // A context belongs to the table of the type that defines the method: area to Circle's, the
    // size accessors to Shape's. That is why inherited entries can be the same pointer.
    EXPECT_EQ(area->table, derived);
    EXPECT_NE(area, base->Entry(&rt.host, 0));
    EXPECT_EQ(derived->Entry(&rt.host, 1), base->Entry(&rt.host, 1));
    EXPECT_EQ(derived->Entry(&rt.host, 2), base->Entry(&rt.host, 2));
    EXPECT_EQ(derived->Entry(&rt.host, 2)->table, base);
    // Shape and Circle have dispatch numbers 0 to 2; a number past the end gives null, not an
    // error.
    EXPECT_EQ(derived->Entry(&rt.host, 3), nullptr);
}

TEST(TypeLayout, CommonBaseOfTwoTypes) {
    CoreRuntime rt;
    vmtest::Loaded loaded = Load(rt.host, VmAssembler::AssembleOrDie(kClassFile), rt.domain);
    ASSERT_NE(loaded.pool, nullptr);
    TypeLayout* shape = loaded.pool->instances[0];
    TypeLayout* circle = loaded.pool->instances[1];
    VmRuntime& vm = rt.host;
    TypeLayout* root = vm.Core(kCoreObject);
    // A null type means untyped. Null joined with a class gives the class, but with Number it is
    // an error. Void joined with untyped stays untyped. Shape and untyped have no common form,
    // although Object and untyped do.
    const struct {
        TypeLayout *a, *b, *result;
        int error;
    } cases[] = {
        {circle, shape, shape, 0},
        {shape, circle, shape, 0},
        {vm.Core(kCoreNull), circle, circle, 0},
        {circle, vm.Core(kCoreNull), circle, 0},
        {nullptr, root, nullptr, 0},
        {vm.Core(kCoreVoid), nullptr, nullptr, 0},
        {vm.Core(kCoreInt), vm.Core(kCoreInt), vm.Core(kCoreInt), 0},
        {vm.Core(kCoreInt), vm.Core(kCoreNumber), nullptr, kErrIncompatibleTypes},
        // Their only common base is the root type, which holds value words.
        {vm.Core(kCoreString), vm.Core(kCoreArray), nullptr, kErrIncompatibleTypes},
        {vm.Core(kCoreNull), vm.Core(kCoreNumber), nullptr, kErrIncompatibleTypes},
        {shape, nullptr, nullptr, kErrIncompatibleTypes},
    };
    // The result is compared only when no error is expected. The table ends with pairs that throw,
    // so marks left set on that path would show in the checks after the loop.
    for (const auto& c : cases) {
        TypeLayout* volatile got = nullptr;
        int error = Catch(vm, [&] { got = vm.CommonBase(c.a, c.b); });
        EXPECT_EQ(error, c.error);
        if (!c.error) {
            EXPECT_EQ(got, c.result);
        }
    }
    // The temporary marks are gone again.
    EXPECT_FALSE(shape->flags & kTypeMark);
    EXPECT_FALSE(root->flags & kTypeMark);
}

const char* kInterfaceFile = R"(
version 16 46
ints
end
uints
end
doubles
end
strings
  string ""        ; 1
  string "I"       ; 2
  string "C"       ; 3
  string "D"       ; 4
  string "m"       ; 5
  string "g"       ; 6
  string "Object"  ; 7
  string "ifc"     ; 8
end
namespaces
  package 1        ; 1
  package 8        ; 2
end
nssets
end
names
  qname 1 2        ; 1 I
  qname 1 3        ; 2 C
  qname 1 4        ; 3 D
  qname 2 5        ; 4 ifc::m
  qname 2 6        ; 5 ifc::g
  qname 1 5        ; 6 m
  qname 1 6        ; 7 g
  qname 1 7        ; 8 Object
end
methods
  method           ; 0
  method           ; 1 I.m
  method           ; 2 I.g
  method           ; 3
  method           ; 4 C.m
  method           ; 5 C.g
  method           ; 6
  method           ; 7 D.g
  method           ; 8
  method           ; 9
  method           ; 10
end
metadata
end
instances
  instance name=1 flags=0x04 init=0
    trait method name=4 method=1
    trait getter name=5 method=2
  end
  instance name=2 base=8 ifaces=1 init=3
    trait method name=6 method=4
    trait getter name=5 method=5
  end
  instance name=3 base=8 ifaces=1 init=6
    trait getter name=7 method=7
  end
end
classes
  class init=8
  end
  class init=9
  end
  class init=10
  end
end
scripts
end
bodies
end
)";

TEST(TypeLayout, ResolvingAClassFindsEveryInterfaceMethod) {
    CoreRuntime rt;
    vmtest::Loaded loaded = Load(rt.host, VmAssembler::AssembleOrDie(kInterfaceFile), rt.domain);
    ASSERT_EQ(loaded.error, 0);
    ScriptPool* pool = loaded.pool;
    TypeLayout* iface = pool->instances[0];
    TypeLayout* c = pool->instances[1];
    EXPECT_TRUE(c->IsSubtypeOf(iface));
    NameRef viaInterface, viaPublic;
    pool->DecodeName(4, &viaInterface);
    pool->DecodeName(6, &viaPublic);
    // Find gives 0 when there is no binding. ifc::m is not declared in C, and the entry for it is
    // added by ResolveLayout, so code that looks up interface members needs that call first.
    EXPECT_EQ(c->bindings.Find(viaInterface.name, viaInterface.ns), 0u);
    EXPECT_EQ(Catch(rt.host, [&] { rt.host.ResolveLayout(c); }), 0);
    // The public m now also stands under the interface's name.
    uint32_t m = rt.host.FindBinding(c, viaPublic);
    EXPECT_EQ(c->bindings.Find(viaInterface.name, viaInterface.ns), m);
    EXPECT_TRUE(c->flags & kTypeHasInterfaceTable);
    // The interface table has seven buckets chosen by name. Interned strings are told apart by
    // address, so the address without its low three bits is the key: 0x58 gives 11, and 11 % 7 is
    // bucket 4.
    uint32_t bucket = static_cast<uint32_t>((reinterpret_cast<uintptr_t>(viaInterface.name) >> 3) % 7);
    EXPECT_EQ(c->interfaceBuckets[bucket], m);
    EXPECT_TRUE(pool->methods[4]->flags & kMethodSignatureResolved);
    EXPECT_TRUE(c->flags2 & kTypeSlotsLaidOut);
    // D has g but not m.
    EXPECT_EQ(Catch(rt.host, [&] { rt.host.ResolveLayout(pool->instances[2]); }), kErrIllegalOverride);
}

// What one corpus file must produce. An expected of 0 means that no expectation line was found,
// and an empty stage that the load itself has to fail.
struct CorpusCase {
    int expected = 0;
    std::string stage;  // "", "signature M", "slots instance I", "slots script S"
    bool natives = false;
};

// Reads comment lines that the assembler skips. "; expect 1032 signature 4" gives 1032 and, with
// the separating space removed, the stage "signature 4". A later expect line would replace an
// earlier one.
CorpusCase ReadExpectation(const std::string& text) {
    CorpusCase c;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("; expect ", 0) == 0) {
            std::istringstream words(line.substr(9));
            words >> c.expected;
            std::string rest;
            std::getline(words, rest);
            if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
            c.stage = rest;
        }
        if (line.rfind("; natives", 0) == 0) c.natives = true;
    }
    return c;
}

// Native method 0 exists in the table the corpus files with "; natives" are given.
VmValue NativeStub(VmRuntime*, uint32_t, int, VmValue*) { return kVmUndefined; }
const NativeMethodRecord kNatives[] = {{0, 1, NativeStub, 0, 0}, {-1, 0, nullptr, 0, 0}};

TEST(PoolParser, MalformedCorpusGivesExactlyTheExpectedErrors) {
    std::vector<std::string> files = CorpusFiles();
    // A file states one number and 24 are required at the end, so fewer files could not cover
    // them.
    ASSERT_GE(files.size(), 24u);
    std::set<int> seen;
    for (const std::string& name : files) {
        SCOPED_TRACE(name);
        std::string text = ReadText(CorpusFolder() + "/" + name);
        CorpusCase c = ReadExpectation(text);
        ASSERT_NE(c.expected, 0) << "no expectation line";
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(VmAssembler::Assemble(text, &bytes, &error)) << error;
        CoreRuntime rt;
        vmtest::Loaded loaded = Load(rt.host, bytes, rt.domain, c.natives ? kNatives : nullptr);
        int got = loaded.error;
        if (c.stage.empty()) {
            EXPECT_EQ(got, c.expected);
        } else {
            // A file with a stage must load without error; its error comes when the named method
            // or type is resolved, and one at load would be too early.
            ASSERT_EQ(got, 0);
            ScriptPool* pool = loaded.pool;
            std::istringstream words(c.stage);
            std::string what, side;
            int index = 0;
            words >> what;
            if (what == "signature") {
                words >> index;
                got = Catch(rt.host, [&] { pool->ResolveSignature(pool->methods[index]); });
            } else {
                words >> side >> index;
                // The stage "slots instance 1" picks from the instances, "slots script 0" from the
                // scripts; a word other than script means an instance.
                TypeLayout* type = side == "script" ? pool->scripts[index] : pool->instances[index];
                got = Catch(rt.host, [&] { pool->LayOutSlots(type); });
            }
            EXPECT_EQ(got, c.expected);
        }
        // Collects the stated numbers, while the comparison above checks the number that was
        // thrown. Together they show that each number in the list below is both covered and
        // produced.
        seen.insert(c.expected);
    }
    for (int number : {1014, 1022, 1027, 1032, 1033, 1042, 1043, 1045, 1046, 1053, 1057, 1059, 1060, 1067,
                       1071, 1079, 1080, 1102, 1103, 1107, 1110, 1111, 1121, 1122})
        EXPECT_TRUE(seen.count(number)) << "no corpus file for " << number;
}

// Every table is non-empty so that its count is known: ints, uints and doubles 2, strings 6,
// namespaces 3, namespace sets 2, names 8, methods 5, metadata 1, classes 1.
const char* kBoundaryFile = R"(
version 16 46
ints
  int 5
end
uints
  uint 6
end
doubles
  double 1.5
end
strings
  string ""                ; 1
  string "A"               ; 2
  string "x"               ; 3
  string "Object"          ; 4
  string "m"               ; 5
end
namespaces
  package 1                ; 1
  protected 2              ; 2
end
nssets
  set 1                    ; 1
end
names
  qname 1 2                ; 1 A
  qname 1 3                ; 2 x
  qname 1 4                ; 3 Object
  qname 1 5                ; 4 m
  rtqname 3                ; 5
  multiname 3 1            ; 6
  multiname.late 1         ; 7
end
methods
  method                   ; 0 A init
  method                   ; 1 A$ init
  method                   ; 2 script init
  method                   ; 3 m
  method ret=3 params=0 opt=1:0x03 ; 4
end
metadata
  meta name=2
end
instances
  instance name=1 base=3 flags=0x08 protns=2 init=0
    trait slot name=2 id=0 type=0 value=1:0x03
    trait method name=4 disp=0 method=3 meta=0
  end
end
classes
  class init=1
  end
end
scripts
  script init=2
    trait class name=1 id=1 class=0
  end
end
bodies
  body method=2 stack=1 locals=1 scope=0 maxscope=1
    code
      ret.void
    end
  end
end
)";

// What a file's load, and then the signature of method 4 and the slots of instance 0, threw.
struct LoadOutcome {
    int number = 0;
    std::string message;
};

enum class Stage { kLoad, kSignature, kSlots };

LoadOutcome LoadThrough(CoreRuntime& rt, const std::vector<uint8_t>& bytes, Stage stage) {
    // Stays null if Parse throws, and then the two steps after it are skipped, since the throw
    // leaves the whole lambda.
    ScriptPool* volatile pool = nullptr;
    ExceptionRecord* caught = vmtest::CatchRecord(rt.host, [&] {
        pool = PoolParser::Parse(&rt.host, bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr, rt.domain,
                                 nullptr, nullptr, nullptr);
        if (stage == Stage::kSignature) pool->ResolveSignature(pool->methods[4]);
        if (stage == Stage::kSlots) pool->LayOutSlots(pool->instances[0]);
    });
    LoadOutcome outcome;
    if (!caught) return outcome;
    outcome.number = rt.host.ErrorNumberOf(caught->value);
    // A thrown value need not be an object, and an object need not be an error. In both cases
    // error is null and the message stays empty, while the number is still reported.
    auto* error = IsObjectValue(caught->value) ? dynamic_cast<VmErrorObject*>(PointerOf<VmObject>(caught->value))
                                               : nullptr;
    if (char* text = error && error->message ? error->message->ToUtf8() : nullptr) {
        outcome.message = text;
        std::free(text);
    }
    return outcome;
}

TEST(PoolParser, BoundaryFileLoadsAndResolves) {
    // The unedited file must pass all three stages. Otherwise a case below could fail for a reason
    // other than its edit.
    for (Stage stage : {Stage::kLoad, Stage::kSignature, Stage::kSlots}) {
        CoreRuntime rt;
        LoadOutcome outcome = LoadThrough(rt, VmAssembler::AssembleOrDie(kBoundaryFile), stage);
        EXPECT_EQ(outcome.number, 0) << outcome.message;
    }
}

// from is replaced by to in the boundary file, and error is the whole message expected at that
// stage. Trailing blanks in from and to are part of the match.
struct BoundaryCase {
    const char* name;
    const char* from;  // a unique piece of the boundary file
    const char* to;
    Stage stage;
    const char* error;
};

std::ostream& operator<<(std::ostream& out, const BoundaryCase& c) { return out << c.name; }

// Counts of strings and names include entry 0, so five strings give the refused index 6. The five
// methods are 0 to 4, so 5 is refused. Index and count are equal in these cases, which is why the
// number appears twice in the message. Return types and default values are checked in their own
// stages, not at load.
const BoundaryCase kIndexAtCountCases[] = {
    {"NamespaceUri", "protected 2 ", "protected 6 ", Stage::kLoad, "Error #1032: 6, 6"},
    {"NamespaceInASet", "set 1 ", "set 3 ", Stage::kLoad, "Error #1032: 3, 3"},
    {"QualifiedNameNamespace", "qname 1 2 ", "qname 3 2 ", Stage::kLoad, "Error #1032: 3, 3"},
    {"QualifiedNameString", "qname 1 2 ", "qname 1 6 ", Stage::kLoad, "Error #1032: 6, 6"},
    {"RuntimeQualifiedNameString", "rtqname 3 ", "rtqname 6 ", Stage::kLoad, "Error #1032: 6, 6"},
    {"MultiNamespaceNameString", "multiname 3 1 ", "multiname 6 1 ", Stage::kLoad, "Error #1032: 6, 6"},
    {"MultiNamespaceNameSet", "multiname 3 1 ", "multiname 3 2 ", Stage::kLoad, "Error #1032: 2, 2"},
    {"LateNameSet", "multiname.late 1 ", "multiname.late 2 ", Stage::kLoad, "Error #1032: 2, 2"},
    {"MetadataName", "meta name=2", "meta name=6", Stage::kLoad, "Error #1032: 6, 6"},
    {"InstanceName", "instance name=1 ", "instance name=8 ", Stage::kLoad, "Error #1032: 8, 8"},
    {"BaseName", "base=3", "base=8", Stage::kLoad, "Error #1032: 8, 8"},
    {"ProtectedNamespace", "protns=2", "protns=3", Stage::kLoad, "Error #1032: 3, 3"},
    {"InterfaceName", "protns=2", "protns=2 ifaces=8", Stage::kLoad, "Error #1032: 8, 8"},
    {"InstanceInitializer", "init=0", "init=5", Stage::kLoad, "Error #1027: 5, 5"},
    {"TraitName", "slot name=2", "slot name=8", Stage::kLoad, "Error #1032: 8, 8"},
    {"SlotType", "type=0", "type=8", Stage::kLoad, "Error #1032: 8, 8"},
    {"TraitMethod", "method=3", "method=5", Stage::kLoad, "Error #1027: 5, 5"},
    {"TraitMetadata", "meta=0", "meta=1", Stage::kLoad, "Error #1032: 1, 1"},
    {"ClassInitializer", "class init=1", "class init=5", Stage::kLoad, "Error #1027: 5, 5"},
    {"ScriptInitializer", "script init=2", "script init=5", Stage::kLoad, "Error #1027: 5, 5"},
    {"ClassTrait", "class=0", "class=1", Stage::kLoad, "Error #1060: 1, 1"},
    {"BodyMethod", "body method=2", "body method=5", Stage::kLoad, "Error #1027: 5, 5"},
    {"ReturnType", "ret=3", "ret=8", Stage::kSignature, "Error #1032: 8, 8"},
    {"OptionalInt", "opt=1:0x03", "opt=2:0x03", Stage::kSignature, "Error #1032: 2, 2"},
    {"SlotInt", "value=1:0x03", "value=2:0x03", Stage::kSlots, "Error #1032: 2, 2"},
    {"SlotUint", "value=1:0x03", "value=2:0x04", Stage::kSlots, "Error #1032: 2, 2"},
    {"SlotDouble", "value=1:0x03", "value=2:0x06", Stage::kSlots, "Error #1032: 2, 2"},
    {"SlotString", "value=1:0x03", "value=6:0x01", Stage::kSlots, "Error #1032: 6, 6"},
    {"SlotNamespace", "value=1:0x03", "value=3:0x08", Stage::kSlots, "Error #1032: 3, 3"},
};

// An index equal to its table's count is one past the last entry: each is refused with the
// index and the count, before anything reads the entry. One test per case, so that a read past
// a table stops only its own case.
class IndexAtCount : public ::testing::TestWithParam<BoundaryCase> {};

TEST_P(IndexAtCount, IsRefusedWithTheIndexAndTheCount) {
    const BoundaryCase& c = GetParam();
    std::string text = kBoundaryFile;
    size_t at = text.find(c.from);
    ASSERT_NE(at, std::string::npos);
    // A second match would leave it unclear which entry the edit changes, so the piece has to
    // occur once.
    ASSERT_EQ(text.find(c.from, at + 1), std::string::npos) << "not unique";
    text.replace(at, std::strlen(c.from), c.to);
    CoreRuntime rt;
    LoadOutcome outcome = LoadThrough(rt, VmAssembler::AssembleOrDie(text), c.stage);
    EXPECT_EQ(outcome.message, c.error);
}

// The case name becomes part of the test name, so it has to be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(EveryPool, IndexAtCount, ::testing::ValuesIn(kIndexAtCountCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PoolParser, LoaderErrorsAreVerificationErrors) {
    CoreRuntime rt;
    const uint8_t bad[] = {0x10, 0x00, 0x2F, 0x00};
    ExceptionRecord* caught = vmtest::CatchRecord(rt.host, [&] {
        PoolParser::Parse(&rt.host, bad, sizeof bad, nullptr, rt.domain, nullptr, nullptr, nullptr);
    });
    ASSERT_NE(caught, nullptr);
    int cls = rt.host.ErrorClassOf(caught->value);
    EXPECT_EQ(cls, static_cast<int>(ErrorClass::Verification));
}

TEST(VmAssembler, DumpOfEveryTestFileAssemblesToTheSameBytes) {
    // The first three texts are constants and the corpus files follow, so file i - 3 names text i
    // in the trace. Another constant here needs both 3s below changed.
    std::vector<std::string> texts = {vmtest::CoreLibraryText(), kClassFile, kInterfaceFile};
    for (const std::string& name : CorpusFiles()) texts.push_back(ReadText(CorpusFolder() + "/" + name));
    for (size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(i < 3 ? std::to_string(i) : CorpusFiles()[i - 3]);
        std::vector<uint8_t> bytes, again;
        std::string error;
        ASSERT_TRUE(VmAssembler::Assemble(texts[i], &bytes, &error)) << error;
        std::string dump = VmDumper::Dump(bytes.data(), bytes.size());
        // Malformed corpus files go through this as well, so the dumper has to keep what it cannot
        // interpret.
        ASSERT_TRUE(VmAssembler::Assemble(dump, &again, &error)) << error << "\n" << dump;
        EXPECT_EQ(bytes, again) << dump;
        // A dump of a dump is the same text.
        EXPECT_EQ(VmDumper::Dump(again.data(), again.size()), dump);
    }
}

TEST(VmAssembler, DumpShowsStructureLabelsAndWidths) {
    std::vector<uint8_t> bytes = VmAssembler::AssembleOrDie(kClassFile);
    std::string dump = VmDumper::Dump(bytes.data(), bytes.size());
    EXPECT_NE(dump.find("instance name=1 base=10 flags=0x00 init=0"), std::string::npos) << dump;
    EXPECT_NE(dump.find("br.true L"), std::string::npos) << dump;
    // Labels are named by code offset: the handler covers 0 up to 8, where the label done stood in
    // the source text.
    EXPECT_NE(dump.find("handler from=L0 to=L8 target=L8 type=0 var=0"), std::string::npos) << dump;
    EXPECT_NE(dump.find("trait method name=3 disp=0 method=1 attrs=0x40 meta=0"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("raw"), std::string::npos) << dump;
    std::vector<uint8_t> wide = VmAssembler::AssembleOrDie("version 16 46\nints\n  int 127/5\nend\n");
    // 127 fits one byte, but /5 asks for five: 4 bytes of version, 1 of count and 5 make 10. The
    // dump has to show the width, or the bytes would not come back the same.
    EXPECT_EQ(wide.size(), 4u + 1 + 5);
    EXPECT_NE(VmDumper::Dump(wide.data(), wide.size()).find("int 127/5"), std::string::npos);
}

TEST(VmAssembler, MalformedTailIsDumpedAsRawBytes) {
    std::vector<uint8_t> bytes = VmAssembler::AssembleOrDie(kClassFile);
    // Cuts the file short of what its counts announce, so the dumper meets the end in the middle
    // of its tables.
    bytes.resize(bytes.size() / 2);
    std::string dump = VmDumper::Dump(bytes.data(), bytes.size());
    EXPECT_NE(dump.find("raw "), std::string::npos);
    std::vector<uint8_t> again = VmAssembler::AssembleOrDie(dump);
    EXPECT_EQ(again, bytes);
}

TEST(VmAssembler, ReportsTheLineOfAnError) {
    std::vector<uint8_t> bytes;
    std::string error;
    // x is no integer, and it stands on the third line of the text, counted from 1.
    EXPECT_FALSE(VmAssembler::Assemble("version 16 46\nints\n  int x\nend\n", &bytes, &error));
    EXPECT_NE(error.find("line 3"), std::string::npos) << error;
    EXPECT_FALSE(VmAssembler::Assemble("version 16 46\nbodies\n  body\n    code\n      nosuch\n    end\n  end\nend\n",
                                       &bytes, &error));
    EXPECT_NE(error.find("nosuch"), std::string::npos) << error;
}

}  // namespace
}  // namespace qvx

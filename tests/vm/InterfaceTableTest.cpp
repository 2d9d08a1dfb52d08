/*
 * Generates method names until two share an interface bucket and a third does not, assembles them
 * into a module, and checks that the dispatch table still finds the right implementation for each
 * interface method. The order matters: the names must be known before the module text is built,
 * and the class layout is resolved before the table is made from it. The layout's bucket words are
 * checked first, then the lookups, then what the table holds per bucket after those lookups.
 */
#include <gtest/gtest.h>

#include <string>

#include "VmTestFiles.h"
#include "vm/DispatchTable.h"
#include "vm/VmRuntime.h"

namespace qvx {
namespace {

using vmtest::Catch;

// Interface I declares x, y and z; C implements them as public methods. x and y fall into
// one bucket of the interface method table, z into another. J, which C does not
// implement, also declares x.
std::string InterfaceFile(const std::string& x, const std::string& y, const std::string& z) {
    // The test reaches strings, methods and instances by position, so a new entry belongs after
    // the existing ones. Instances come in the order I, J, C, which makes C instance 2.
    return R"(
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
  string "Object"  ; 4
  string "ifc"     ; 5
  string ")" + x + R"("   ; 6
  string ")" + y + R"("   ; 7
  string ")" + z + R"("   ; 8
  string "J"       ; 9
  string "jfc"     ; 10
end
namespaces
  package 1        ; 1
  package 5        ; 2
  package 10       ; 3
end
nssets
end
names
  qname 1 2        ; 1 I
  qname 1 3        ; 2 C
  qname 1 4        ; 3 Object
  qname 2 6        ; 4 ifc::x
  qname 2 7        ; 5 ifc::y
  qname 2 8        ; 6 ifc::z
  qname 1 6        ; 7 x
  qname 1 7        ; 8 y
  qname 1 8        ; 9 z
  qname 1 9        ; 10 J
  qname 3 6        ; 11 jfc::x
end
methods
  method           ; 0 I init
  method           ; 1 I.x
  method           ; 2 I.y
  method           ; 3 I.z
  method           ; 4 C init
  method           ; 5 C.x
  method           ; 6 C.y
  method           ; 7 C.z
  method           ; 8 J init
  method           ; 9 J.x
  method           ; 10 I$ init
  method           ; 11 C$ init
  method           ; 12 J$ init
end
metadata
end
instances
  instance name=1 flags=0x04 init=0
    trait method name=4 method=1
    trait method name=5 method=2
    trait method name=6 method=3
  end
  instance name=10 flags=0x04 init=8
    trait method name=11 method=9
  end
  instance name=2 base=3 ifaces=1 init=4
    trait method name=7 method=5
    trait method name=8 method=6
    trait method name=9 method=7
  end
end
classes
  class init=10
  end
  class init=12
  end
  class init=11
  end
end
scripts
end
bodies
end
)";
}

TEST(InterfaceTable, ASharedBucketFindsEachMethodByItsIdentity) {
    vmtest::CoreRuntime core;
    VmRuntime& rt = core.host;
    // Names whose interned strings share a bucket, and one in another bucket.
    std::string names[3];
    // The first name is accepted at once, since it is compared with its own bucket. The second
    // must land in the same bucket and the third in another. Running out of the 200 candidates
    // fails the assertion after the loop.
    int found = 0;
    for (int i = 0; found < 3 && i < 200; ++i) {
        std::string text = "m" + std::to_string(i);
        VmString* s = rt.InternUtf8(text.c_str());
        ASSERT_NE(nullptr, s);
        s->MakePermanent();  // the file's copy must be this same string
        uint32_t bucket = InterfaceBucketOf(s);
        uint32_t first = found ? InterfaceBucketOf(rt.InternUtf8(names[0].c_str())) : bucket;
        if (found < 2 ? bucket == first : bucket != first) names[found++] = text;
    }
    ASSERT_EQ(3, found);
    vmtest::Loaded loaded = vmtest::Load(rt, VmAssembler::AssembleOrDie(InterfaceFile(names[0], names[1], names[2])),
                                         core.domain);
    ASSERT_EQ(0, loaded.error);
    ScriptPool* pool = loaded.pool;
    // Roots the local pool pointer for the collector, because resolving the layout and making the
    // table can allocate.
    RootRange root{&rt.Heap().Collector(), &pool, sizeof(void*)};
    TypeLayout* c = pool->instances[2];
    DispatchTable* table = nullptr;
    ASSERT_EQ(0, Catch(rt, [&] {
        rt.ResolveLayout(c);
        table = DispatchTable::New(&rt, c, nullptr, nullptr, pool->domain);
    }));
    ASSERT_NE(nullptr, table);
    VmString* x = pool->strings[6];
    VmString* z = pool->strings[8];
    uint32_t shared = InterfaceBucketOf(x);
    ASSERT_EQ(shared, InterfaceBucketOf(pool->strings[7]));
    ASSERT_NE(shared, InterfaceBucketOf(z));

    // One word cannot name two methods, so the shared bucket's word leads to a record that counts
    // both candidates.
    uint32_t word = c->interfaceBuckets[shared];
    ASSERT_EQ(uint32_t(kBindInterface), BindingTagOf(word));
    EXPECT_EQ(2u, InterfaceBucketRecord(word)->count);
    // A bucket with one method needs no record: the word holds the dispatch number above three tag
    // bits, so number 5 would be stored as 40 | kBindMethod.
    EXPECT_EQ((pool->methods[7]->dispatchNumber << 3) | kBindMethod, c->interfaceBuckets[InterfaceBucketOf(z)]);

    struct Case {
        uint32_t interfaceMethod;
        uint32_t classMethod;  // 0: none serves it
    };
    // J.x has the same name string as I.x and so reaches the same bucket, yet must find nothing:
    // the match is on the interface method, not on its name.
    const Case cases[] = {{1, 5}, {2, 6}, {3, 7}, {9, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.interfaceMethod);
        MethodDescriptor* wanted = pool->methods[k.interfaceMethod];
        // Methods 1, 2 and 3 take strings 6, 7 and 8; J.x, method 9, takes string 6 again.
        VmString* name = pool->strings[6 + (k.interfaceMethod == 9 ? 0 : k.interfaceMethod - 1)];
        MethodContext* context = table->InterfaceMethod(&rt, wanted, name);
        if (!k.classMethod) {
            EXPECT_EQ(nullptr, context);
            continue;
        }
        ASSERT_NE(nullptr, context);
        EXPECT_EQ(pool->methods[k.classMethod], context->method);
        EXPECT_EQ(table, context->table);
    }
    // The single bucket holds the environment itself.
    EXPECT_EQ(table->Entry(&rt, pool->methods[7]->dispatchNumber), table->interfaceTable[InterfaceBucketOf(z)]);
    // Even after x and y were looked up the shared bucket stays null, as one stored environment
    // could not answer for both.
    EXPECT_EQ(nullptr, table->interfaceTable[shared]);
}

}  // namespace
}  // namespace qvx

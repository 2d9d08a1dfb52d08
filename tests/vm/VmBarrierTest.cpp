// Incremental marking in one-entry steps while the machine stores new blocks into blocks
// marking has already scanned: whatever those stores made reachable must survive, and
// the collector's marking check must find no store that bypassed the barrier.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "VmTestFiles.h"
#include "vm/DispatchTable.h"
#include "vm/ValueHashTable.h"
#include "vm/VmRuntime.h"

namespace qvx {
namespace {

using vmtest::Catch;

const char* kHolderFile = R"(
version 16 46
ints
end
uints
end
doubles
end
strings
  string ""          ; 1
  string "Holder"    ; 2
  string "a"         ; 3
  string "m"         ; 4
  string "Object"    ; 5
end
namespaces
  package 1          ; 1
end
nssets
end
names
  qname 1 2          ; 1 Holder
  qname 1 3          ; 2 a
  qname 1 4          ; 3 m
  qname 1 5          ; 4 Object
end
methods
  method             ; 0 Holder init
  method flags=0x20  ; 1 m
  method             ; 2 Holder$ init
  method             ; 3 script init
end
metadata
end
instances
  instance name=1 base=4 flags=0x00 init=0
    trait slot name=2
    trait method name=3 method=1
  end
end
classes
  class init=2
  end
end
scripts
  script init=3
  end
end
bodies
end
)";

VmValue ReturnReceiver(VmRuntime*, uint32_t, int argc, VmValue* argv) { return argc ? argv[0] : kVmUndefined; }
const NativeMethodRecord kNatives[] = {{1, 1, ReturnReceiver, 0, 0}, {-1, 0, nullptr, 0, 0}};

uint64_t FrozenClock() { return 0; }

class VmBarrierTest : public ::testing::Test {
public:  // the cases below are lambdas that drive the fixture
    void SetUp() override {
        pool = vmtest::Load(rt, VmAssembler::AssembleOrDie(kHolderFile), core.domain, kNatives).pool;
        ASSERT_NE(pool, nullptr);
        // Only the steps below advance marking, and only the roots keep blocks alive:
        // a block the barrier missed is not rescued by a stale stack word.
        gc.SetClock(FrozenClock);
        gc.SetStackScanning(false);
        gc.SetMarkingCheck(true);
        gc.SetStepEntryLimit(1);
        for (void*& block : ballast) block = rt.Heap().Allocate(16, kVmBlockScanned);
    }
    void TearDown() override { gc.SetStackScanning(true); }

    // Starts a marking (unless one runs) and steps it until the block is marked.
    void MarkUntil(const void* block) {
        gc.StartIncrementalMarking();
        while (gc.IsMarking() && !gc.IsMarked(block)) gc.IncrementalStep();
        ASSERT_TRUE(gc.IsMarking()) << "marking ended before it reached the block";
    }
    void FinishMarking() {
        while (gc.IsMarking()) gc.IncrementalStep();
    }
    // Runs machine code that may throw; a throw fails the test.
    template <class F>
    void Run(F&& f) {
        ASSERT_EQ(Catch(rt, static_cast<F&&>(f)), 0);
    }
    NameRef Public(const std::string& text) {
        NameRef ref;
        ref.flags = kNameQualified;
        ref.name = rt.InternUtf8(text.c_str());
        ref.ns = rt.PublicNamespace();
        return ref;
    }
    NameRef SlotA() {
        NameRef ref;
        pool->DecodeName(2, &ref);
        return ref;
    }
    VmObject* NewHolder() {
        VmObject* volatile holder = nullptr;
        Run([&] { holder = rt.NewObject(pool->instances[0], nullptr); });
        return holder;
    }
    VmString* NewText(const std::string& text) { return rt.NewStringUtf8(text.c_str()); }

    vmtest::CoreRuntime core;
    VmRuntime& rt = core.host;
    GarbageCollector& gc = rt.Heap().Collector();
    ScriptPool* pool = nullptr;
    void* rooted[1] = {};  // what a case keeps alive
    RootRange poolRoot{&gc, &pool, sizeof pool};
    RootRange caseRoots{&gc, rooted, sizeof rooted};
    // Linked last, so scanned first: its blocks wait at the bottom of the mark stack and
    // keep the marking going, one step each, after the case's own blocks are marked.
    void* ballast[1024] = {};
    RootRange ballastRoots{&gc, ballast, sizeof ballast};
};

struct BarrierCase {
    const char* name;
    // Marks the case's blocks, stores into them and gives back what must have survived.
    std::function<std::vector<const void*>(VmBarrierTest&)> run;
};

TEST_F(VmBarrierTest, StoresIntoMarkedBlocksKeepWhatTheyStore) {
    const BarrierCase cases[] = {
        {"new object in a fixed slot",
         [](VmBarrierTest& t) -> std::vector<const void*> {
             auto* holder = t.NewHolder();
             t.rooted[0] = holder;
             t.MarkUntil(holder);
             VmObject* fresh = t.NewHolder();
             t.Run([&] { t.rt.SetPropertyOf(TagPointer(holder, kTagObject), t.SlotA(), TagPointer(fresh, kTagObject)); });
             EXPECT_EQ(t.rt.ReadSlot(holder, 0), TagPointer(fresh, kTagObject));
             return {fresh};
         }},
        {"dynamic properties while the table grows",
         [](VmBarrierTest& t) -> std::vector<const void*> {
             auto* holder = t.NewHolder();
             t.rooted[0] = holder;
             t.MarkUntil(holder);
             std::vector<const void*> kept;
             const uint32_t before = holder->DynamicProperties()->Capacity();
             for (int i = 0; i < 40; ++i) {
                 VmString* value = t.NewText("value " + std::to_string(i));
                 t.Run([&] {
                     t.rt.SetPropertyOf(TagPointer(holder, kTagObject), t.Public("p" + std::to_string(i)),
                                        t.rt.StringValue(value));
                 });
                 kept.push_back(value);
                 t.gc.IncrementalStep();
             }
             EXPECT_GT(holder->DynamicProperties()->Capacity(), before);
             for (size_t i = 0; i < kept.size(); ++i) {
                 volatile VmValue got = 0;
                 t.Run([&] { got = t.rt.GetPropertyOf(TagPointer(holder, kTagObject), t.Public("p" + std::to_string(i))); });
                 EXPECT_EQ(got, t.rt.StringValue(static_cast<VmString*>(const_cast<void*>(kept[i]))));
             }
             return kept;
         }},
        {"dispatch entries filled after the table was marked",
         [](VmBarrierTest& t) -> std::vector<const void*> {
             TypeLayout* type = t.pool->instances[0];
             DispatchTable* table = DispatchTable::New(&t.rt, type, nullptr, nullptr, t.core.domain);
             t.rooted[0] = table;
             t.MarkUntil(table);
             MethodContext* volatile context = nullptr;
             t.Run([&] { context = table->Entry(&t.rt, 0); });
             EXPECT_NE(context, nullptr);
             EXPECT_EQ(context->table, table);
             return {context};
         }},
        {"slots laid out after the type was marked",
         [](VmBarrierTest& t) -> std::vector<const void*> {
             ScriptPool* fresh = vmtest::Load(t.rt, VmAssembler::AssembleOrDie(kHolderFile), t.core.domain, kNatives).pool;
             EXPECT_NE(fresh, nullptr);
             t.rooted[0] = fresh;
             TypeLayout* type = fresh->instances[0];
             EXPECT_FALSE(type->flags2 & kTypeSlotsLaidOut);
             t.MarkUntil(type);
             t.Run([&] { t.rt.NewObject(type, nullptr); });
             return {type->slotTypes, type->slotOffsets};
         }},
        {"a concatenation flattened after it was marked",
         [](VmBarrierTest& t) -> std::vector<const void*> {
             VmString* joined = t.rt.Concat(t.NewText("marked "), t.NewText("text"));
             t.rooted[0] = joined;
             t.MarkUntil(joined);
             EXPECT_TRUE(joined->Flatten());
             EXPECT_TRUE(joined->Equals(u"marked text", 11));
             return {joined->buffer};
         }},
        {"bindings and supertypes added to a marked type",
         [](VmBarrierTest& t) -> std::vector<const void*> {
             VmRuntime& rt = t.rt;
             TypeLayout* type = rt.NewTypeLayout(nullptr, rt.PublicNamespace(), t.NewText("T"), 0, 0);
             t.rooted[0] = type;
             std::vector<const void*> kept;
             // Each store finds its table marked, whether or not it then grows it; the
             // last ones land in place (a later growth would copy into a fresh table and
             // hide a missing barrier).
             const void* bindingsBefore = nullptr;
             const void* supertypesBefore = nullptr;
             for (int i = 0; i < 10; ++i) {
                 VmString* name = t.NewText("n" + std::to_string(i));
                 t.MarkUntil(type->bindings.Entries());
                 bindingsBefore = type->bindings.Entries();
                 EXPECT_TRUE(type->bindings.Set(rt.Heap(), name, rt.PublicNamespace(), uint32_t(i) * 8 + kBindVariable));
                 TypeLayout* super =
                     rt.NewTypeLayout(nullptr, rt.PublicNamespace(), t.NewText("s" + std::to_string(i)), 0, 0);
                 t.MarkUntil(type->supertypes.Entries());
                 supertypesBefore = type->supertypes.Entries();
                 EXPECT_TRUE(type->supertypes.Add(rt.Heap(), super));
                 kept.push_back(name);
                 kept.push_back(super);
             }
             EXPECT_EQ(type->bindings.Entries(), bindingsBefore);
             EXPECT_EQ(type->supertypes.Entries(), supertypesBefore);
             for (size_t i = 0; i < kept.size(); i += 2)
                 EXPECT_TRUE(type->IsSubtypeOf(static_cast<const TypeLayout*>(kept[i + 1])));
             kept.push_back(type->bindings.Entries());
             kept.push_back(type->supertypes.Entries());
             return kept;
         }},
    };
    for (const BarrierCase& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t missesBefore = gc.MarkingMisses();
        std::vector<const void*> kept = c.run(*this);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(gc.IsMarking()) << "the stores must happen while marking runs";
        FinishMarking();
        EXPECT_EQ(gc.MarkingMisses() - missesBefore, 0u);
        for (const void* block : kept) EXPECT_TRUE(gc.IsMarked(block)) << block;
        for (void*& r : rooted) r = nullptr;
    }
}

}  // namespace
}  // namespace qvx

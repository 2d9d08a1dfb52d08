/*
 * Tests how native accessors are put on the prototype of a given instance. Each test links an
 * object to a prototype, passes that object with a packed name list, a handler and a first index,
 * and then reads the accessor records back from the prototype. What is checked is the numbering of
 * getters and setters, the refusal of a second fill or of a missing prototype, and the security
 * context the new functions end up in.
 */
#include <string>

#include "player/NativeCall.h"
#include "player/NativeFixture.h"
#include "player/PropertyEntry.h"

namespace {

// Serves by its address alone: the accessors are inspected but not invoked, and the first test
// compares each function's handler with it.
void Probe(NativeCall& call) { (void)call; }

class NativeAccessorTest : public NativeTest {
protected:
    // A new object whose __proto__ is the prototype.
    ActionObject* InstanceOf(ActionObject* prototype) {
        ActionObject* instance = Make();
        instance->SetProto(ObjectValue(prototype), 0);
        return instance;
    }
    ScriptString* Name(const char* text) { return InternTable::StringOf(player.interns.InternText(text, 7)); }
    ActionObject* FunctionPrototype() {
        return OwnObject(OwnObject(player.globals.GetGlobalObject(true), "Function"), "prototype");
    }
    // Turns a small number into a distinct context identity: Context(1) is address 8, Context(2)
    // is address 16. No object lies behind the pointer, so it may be compared but must not be
    // dereferenced.
    SecurityContext* Context(uintptr_t n) { return reinterpret_cast<SecurityContext*>(n * 8); }
};

TEST_F(NativeAccessorTest, EachNameGetsAGetterAndASetterOnThePrototype) {
    ActionObject* functionPrototype = FunctionPrototype();
    ASSERT_NE(functionPrototype, nullptr);
    ActionObject* prototype = Make();
    ActionObject* instance = InstanceOf(prototype);
    // The names are packed in one literal, and the NUL that closes the literal follows the one
    // after "height", which leaves an empty name at the end. Each name uses two indexes from 5 on:
    // width gets 5 and 6, height gets 7 and 8.
    ASSERT_TRUE(ActionObject::DefineNativeAccessor(player, instance, "width\0height\0", Probe, 5));
    struct Case {
        const char* name;
        uint32_t getterIndex;
    } cases[] = {{"width", 5}, {"height", 7}};
    for (const Case& c : cases) {
        AccessorRecord* record = prototype->FindAccessor(Name(c.name), true);
        ASSERT_NE(record, nullptr) << c.name;
        const ScriptValue* functions[] = {&record->getter, &record->setter};
        for (uint32_t i = 0; i < 2; ++i) {
            ASSERT_TRUE(functions[i]->IsObject()) << c.name;
            ActionObject* function = functions[i]->GetObject();
            EXPECT_EQ(function->GetNativeHandler(), Probe);
            EXPECT_EQ(function->GetNativeData(), c.getterIndex + i) << c.name;
            EXPECT_EQ(OwnObject(function, "__proto__"), functionPrototype);
        }
        // With the accessor bit masked out, nothing may remain: the definition adds no other
        // attribute.
        EXPECT_EQ(AttributesOf(prototype, c.name) & ~uint32_t(kAttrHasAccessor), 0u) << c.name;
        EXPECT_EQ(instance->FindSlotByText(c.name), nullptr) << "only the prototype holds " << c.name;
    }
    // Getter and setter share one entry, so two names give two entries, not four.
    EXPECT_EQ(prototype->EntryCount(), 2u);
}

TEST_F(NativeAccessorTest, APrototypeIsFilledOnce) {
    ActionObject* prototype = Make();
    EXPECT_TRUE(ActionObject::DefineNativeAccessor(player, InstanceOf(prototype), "x\0", Probe, 0));
    // Later instances of the class find the prototype done, whatever they ask for.
    EXPECT_FALSE(ActionObject::DefineNativeAccessor(player, InstanceOf(prototype), "y\0", Probe, 0));
    EXPECT_EQ(prototype->FindAccessor(Name("y"), true), nullptr);
    EXPECT_NE(prototype->FindAccessor(Name("x"), true), nullptr);
    // Another class's prototype is its own.
    EXPECT_TRUE(ActionObject::DefineNativeAccessor(player, InstanceOf(Make()), "y\0", Probe, 0));
}

TEST_F(NativeAccessorTest, NothingWithoutAPrototype) {
    ActionObject* bare = Make();
    ASSERT_EQ(bare->GetPrototype(), nullptr);
    EXPECT_FALSE(ActionObject::DefineNativeAccessor(player, bare, "x\0", Probe, 0));
    EXPECT_FALSE(ActionObject::DefineNativeAccessor(player, nullptr, "x\0", Probe, 0));
    EXPECT_EQ(bare->EntryCount(), 0u);
}

TEST_F(NativeAccessorTest, TheFunctionsBelongToThePrototypesContext) {
    host.running = Context(2);
    ActionObject* otherFunctionPrototype = FunctionPrototype();
    ActionObject* prototype = Make();
    host.running = Context(1);
    ActionObject* ownFunctionPrototype = FunctionPrototype();
    ASSERT_NE(otherFunctionPrototype, ownFunctionPrototype);
    // The running code may not reach the prototype; the accessors are made all the same.
    host.denied.insert(prototype);
    ASSERT_TRUE(ActionObject::DefineNativeAccessor(player, InstanceOf(prototype), "x\0", Probe, 0));
    // The definition must leave the caller's context running, although the functions it made
    // belong to the prototype's context.
    EXPECT_EQ(host.running, Context(1));
    host.running = Context(2);
    AccessorRecord* record = prototype->FindAccessor(Name("x"), true);
    ASSERT_NE(record, nullptr);
    ActionObject* getter = record->getter.GetObject();
    EXPECT_EQ(getter->GetSecurityContext(), Context(2));
    EXPECT_EQ(OwnObject(getter, "__proto__"), otherFunctionPrototype);
}

}  // namespace

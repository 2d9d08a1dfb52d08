// Layout numbers, which the inline caches of member reads, member stores and variable
// lookups trust: every event that can change what a name answers gives the object a new
// one (the scripts of tests/builtins1/InlineCacheEventsTest.cpp show the sites then
// never give the old answer).

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "player/ActionObject.h"
#include "player/ObjectTestHost.h"

namespace {

class LayoutIdTest : public ObjectModelTest {};

// Each case gets a fresh object holding x = 1, notes its layout number, applies one change and
// expects another number. A new kind of change that can alter a lookup's answer belongs in this
// table.
TEST_F(LayoutIdTest, EveryChangeALookupCouldSeeGivesANewLayout) {
    struct Case {
        const char* what;
        std::function<void(ActionObject*, ActionObject*)> change;
    };
    const Case cases[] = {
        {"an add", [this](ActionObject* o, ActionObject*) { o->SetProperty(N("y"), Int(1), 0); }},
        {"a delete", [this](ActionObject* o, ActionObject*) { o->DeleteProperty(N("x")); }},
        {"an attribute change",
         [this](ActionObject* o, ActionObject*) {
             // Changes the attributes on the slot itself, without a store, so this path has to
             // renew the number on its own.
             o->SetAttributes(o->FindSlot(N("x"), true), kAttrReadOnly);
         }},
        {"a store adding an attribute",
         [this](ActionObject* o, ActionObject*) { o->SetProperty(N("x"), Int(2), kAttrDontEnum); }},
        {"a prototype change",
         [this](ActionObject* o, ActionObject* other) { o->SetProperty(N("__proto__"), Obj(other), 0); }},
        {"a watch",
         [this](ActionObject* o, ActionObject*) {
             // The callback does nothing: setting the watch is the change under test, and no store
             // follows that would run it.
             o->Watch(N("x"), Obj(Function([](ActionObject*, const ScriptValue*, int, ScriptValue*) {})),
                      ScriptValue{});
         }},
        {"a watch on a name not there yet",
         [this](ActionObject* o, ActionObject*) {
             // No property "later" exists, so no slot changes; the number must still move, because
             // a later store to that name has to find the watch.
             o->Watch(N("later"), Obj(Function([](ActionObject*, const ScriptValue*, int, ScriptValue*) {})),
                      ScriptValue{});
         }},
        {"a getter",
         [this](ActionObject* o, ActionObject*) {
             ScriptValue getter = Obj(Function([](ActionObject*, const ScriptValue*, int, ScriptValue*) {}));
             // Null stands for the absent setter, so x becomes a property with a getter alone.
             ScriptValue none;
             none.SetNull();
             o->AddAccessor(N("x"), getter, none, 0);
         }},
        {"a __resolve stored",
         [this](ActionObject* o, ActionObject*) {
             o->SetProperty(N("__resolve"),
                            Obj(Function([](ActionObject*, const ScriptValue*, int, ScriptValue*) {})), 0);
         }},
        {"the kind", [](ActionObject* o, ActionObject*) { o->SetKind(ActionObject::kKindArray); }},
        {"a super link", [](ActionObject* o, ActionObject* other) { o->SetSuperTarget(other); }},
        {"emptied", [](ActionObject* o, ActionObject*) { o->ClearProperties(); }},
        {"entries moved to grow",
         [this](ActionObject* o, ActionObject*) {
             // Twenty more names, g0 to g19, join x, enough to make the object move its entries to
             // larger storage.
             for (int i = 0; i < 20; ++i) o->SetProperty(N(("g" + std::to_string(i)).c_str()), Int(i), 0);
         }},
    };
    for (const Case& c : cases) {
        ActionObject* o = Make();
        ActionObject* other = Make();
        // x must be there first: the delete, attribute, watch and getter cases act on an existing
        // property.
        ASSERT_TRUE(o->SetProperty(N("x"), Int(1), 0));
        uint64_t before = o->LayoutId();
        // A live object's number is not zero.
        EXPECT_NE(before, 0u);
        c.change(o, other);
        EXPECT_NE(o->LayoutId(), before) << c.what;
        // Numbers must also differ between objects. If each object merely counted its own changes,
        // two objects could reach the same number, and a site that compares numbers alone would
        // take one for the other.
        EXPECT_NE(o->LayoutId(), other->LayoutId()) << c.what;
    }
}

// The counterpart of the test above: storing a new value under unchanged attributes must keep the
// number, or caches would miss after each assignment. The same store with kAttrDontEnum added does
// change it.
TEST_F(LayoutIdTest, AStoreOfAPlainValueKeepsTheLayout) {
    ActionObject* o = Make();
    ASSERT_TRUE(o->SetProperty(N("x"), Int(1), 0));
    uint64_t before = o->LayoutId();
    for (int i = 0; i < 5; ++i) o->SetProperty(N("x"), Int(i), 0);
    EXPECT_EQ(o->LayoutId(), before);
    EXPECT_EQ(IntOf(o, "x"), 4);
}

}  // namespace

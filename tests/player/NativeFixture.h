#pragma once
// A headless player with an object host on its collector (the running security context
// settable), and helpers that call natives the way the interpreter does.

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <vector>

#include "player/ActionObject.h"
#include "player/HeadlessMoviePlayer.h"
#include "player/NativeCall.h"
#include "player/ObjectTestHost.h"

class ContextTestHost : public ObjectTestHost {
public:
    using ObjectTestHost::ObjectTestHost;
    SecurityContext* running = nullptr;
    SecurityContext* RunningContext() const override { return running; }
    std::vector<SecurityContext*> entered;
    void EnterContext(SecurityContext* context) override {
        entered.push_back(running);
        running = context;
    }
    void LeaveContext() override {
        if (entered.empty()) return;
        running = entered.back();
        entered.pop_back();
    }
    std::map<Timeline*, ActionObject*> clipObjects;
    ActionObject* ClipObjectOf(Timeline* timeline) override {
        auto it = clipObjects.find(timeline);
        return it == clipObjects.end() ? nullptr : it->second;
    }
};

class NativeTest : public ::testing::Test {
protected:
    ScriptValue Text(const char* text) {
        ScriptValue v;
        v.SetString(player.strings, text, 7);
        return v;
    }
    ScriptValue Number(double number) {
        ScriptValue v;
        NewNumberValue(&v, number, host.Heap());
        return v;
    }
    static ScriptValue ObjectValue(ActionObject* object) {
        ScriptValue v;
        v.SetObjectPointer(object);
        return v;
    }
    ScriptValue Null() {
        ScriptValue v;
        v.SetNull();
        return v;
    }
    // A new plain object.
    ActionObject* Make() {
        ActionObject* object = player.globals.NewScriptObject(0);
        EXPECT_NE(object, nullptr);
        return object;
    }
    // Calls the dispatcher as the interpreter does, with the arguments in source order;
    // the result's reference passes to the caller.
    ScriptValue Call(NativeDispatcher dispatcher, int32_t methodIndex, std::vector<ScriptValue> args,
                     ScriptValue self = ScriptValue(), bool construct = false) {
        return NativeCall::Run(&player, dispatcher, methodIndex, self, nullptr, args.data(), int32_t(args.size()),
                               construct);
    }
    // The own property's value, or undefined.
    static ScriptValue Own(ActionObject* object, const char* name) {
        PropertyEntry* e = object ? object->FindSlotByText(name) : nullptr;
        return e ? e->value : ScriptValue();
    }
    static uint32_t AttributesOf(ActionObject* object, const char* name) {
        PropertyEntry* e = object ? object->FindSlotByText(name) : nullptr;
        return e ? e->Attributes() : 0xFFFFFFFFu;
    }
    static ActionObject* OwnObject(ActionObject* object, const char* name) {
        ScriptValue v = Own(object, name);
        return v.IsObject() ? v.GetObject() : nullptr;
    }

    HeadlessMoviePlayer player;
    ContextTestHost host{player.strings, player.interns};
};

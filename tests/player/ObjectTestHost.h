/*
 * Stands in for the player so that object-model code can run alone. A test fills the maps and sets
 * below, and the host's overrides answer from them, with a fixed result for anything not listed.
 * Calls come back into the test through the function table, while call counts and variable changes
 * are recorded for later checks. The fixture at the end builds the collector, strings, names and
 * host in the order they depend on each other.
 */
#pragma once
// A small player stand-in for the object-model tests: a collector, interned names,
// a settable script version, a table of callable functions, event names, denied
// objects and a fake clip resolver keyed by path.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "foundation/GarbageCollector.h"
#include "player/ActionObject.h"
#include "player/InternTable.h"
#include "player/ScriptObjectHost.h"

class ObjectTestHost : public ScriptObjectHost {
public:
    using Function = std::function<void(ActionObject* self, const ScriptValue* args, int count, ScriptValue* result)>;

    ObjectTestHost(ScriptStringHost& strings, InternTable& interns) : ScriptObjectHost(strings, interns) {}

    int version = 7;
    int GetScriptVersion() const override { return version; }

    std::map<ActionObject*, Function> functions;
    int calls = 0;
    // An object without an entry in the table returns false and leaves the result untouched. Only
    // calls that find a function are counted, and the count goes up before the function runs, so
    // nested calls see it included.
    bool CallFunction(ActionObject* function, ActionObject* thisObject, const ScriptValue* args, int count,
                      ScriptValue* result) override {
        auto it = functions.find(function);
        if (it == functions.end()) return false;
        ++calls;
        Function f = it->second;  // the call may change the table
        f(thisObject, args, count, result);
        return true;
    }

    std::map<std::string, int> events = {{"onLoad", 0}, {"onEnterFrame", 1}, {"onPress", 5}};
    // Compares whole names exactly, so "onload" gives -1 although "onLoad" is event 0. Widening
    // char by char is right only for ASCII names.
    int EventIndexOf(ScriptString* name) const override {
        for (const auto& [text, number] : events) {
            std::u16string units(text.begin(), text.end());
            if (name->Length() == units.size() && std::u16string(name->GetUnits(), name->Length()) == units)
                return number;
        }
        return -1;
    }

    std::set<ActionObject*> denied;
    // Access is granted unless a test lists the object; the second argument plays no part.
    bool CheckObjectAccess(ActionObject* object, int) override { return !denied.count(object); }

    std::map<Timeline*, std::string> paths;
    std::map<std::string, ActionObject*> clipsAtPath;
    // The caller owns the returned array and must free it with delete[]. A timeline without a path
    // gives null.
    char* NewTargetPath(Timeline* timeline) override {
        auto it = paths.find(timeline);
        if (it == paths.end()) return nullptr;
        // One extra byte for the terminator: a path of 2 characters takes 3.
        char* text = new char[it->second.size() + 1];
        std::copy(it->second.c_str(), it->second.c_str() + it->second.size() + 1, text);
        return text;
    }
    // The path must not be null, since the lookup builds a std::string from it. Only an exact
    // match finds a clip.
    ActionObject* ResolveTargetPath(const char* path) override {
        auto it = clipsAtPath.find(path);
        return it == clipsAtPath.end() ? nullptr : it->second;
    }

    std::vector<std::string> changed;
    void ClipVariableChanged(ActionObject*, ScriptString* name) override {
        // Keeps call order and repeats. Each UTF-16 unit is narrowed to a char, so the text is
        // exact only for ASCII names.
        changed.push_back(std::string(name->GetUnits(), name->GetUnits() + name->Length()));
    }
};

// The fixture every object-model test uses.
class ObjectModelTest : public ::testing::Test {
protected:
    ScriptString* N(const char* text) { return InternTable::StringOf(interns.InternText(text, 7)); }
    // A new object the test holds a reference to.
    ActionObject* Make(uint32_t capacity = 0) {
        ActionObject* o = ActionObject::New(&gc, capacity);
        if (o) o->IncrementCount();
        return o;
    }
    ScriptValue Int(int32_t n) {
        ScriptValue v;
        v.SetInt32(n, host.Heap());
        return v;
    }
    ScriptValue Obj(ActionObject* o) {
        ScriptValue v;
        v.SetObjectPointer(o);
        return v;
    }
    // A function object whose calls run f.
    ActionObject* Function(ObjectTestHost::Function f) {
        ActionObject* o = Make();
        // The handler itself does nothing; f runs when CallFunction finds this object in the
        // host's table.
        o->SetNativeHandler([](NativeCall&) {});
        host.functions[o] = std::move(f);
        return o;
    }
    int32_t IntOf(ActionObject* o, const char* name) {
        PropertyEntry* e = o->FindSlot(N(name), true);
        // -999 stands for a missing property, so a test should not store that number.
        return e ? e->value.GetInteger() : -999;
    }
    std::vector<std::string> Names(ActionObject* o) {
        std::vector<std::string> out;
        PropertyIterator it(o, false);
        while (PropertyEntry* e = it.NextEntry()) {
            ScriptString* s = e->Name();
            out.emplace_back(s->GetUnits(), s->GetUnits() + s->Length());
        }
        return out;
    }

    // Declared in order of dependence: each later member takes the address of, or a reference to,
    // earlier ones, and destruction runs in reverse.
    GarbageCollector gc;
    OutOfMemoryFlag outOfMemory;
    ScriptStringHost strings{&gc, &outOfMemory};
    InternTable interns{strings};
    ObjectTestHost host{strings, interns};
};

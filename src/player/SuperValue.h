#pragma once
// Super values of script calls. A super value is a chain of plain objects whose value
// words each refer to the next, the last one to the object the call's this stands for.
// A chain of n objects is a super value at level n: member reads through it start at
// that object's (n+1)-th prototype (ScriptRuntime::LookupMember), and calling it runs the
// "__constructor__" found from the n-th prototype on the same object (CallFunction).
//
// A call gets its super value at the level of the object its function was found in,
// so that super.m() from a method of one class reaches the next class up, and super()
// in a constructor runs the constructor of the class it extends.

#include <cstdint>

#include "player/ActionObject.h"

class MoviePlayer;
class ScriptFunction;
class ScriptString;
struct ScriptFrame;
struct ScriptValue;

// The object a call's super value is made for and its level (1 = the level of the
// object's own prototype); no base means no super value.
struct SuperSource {
    ActionObject* base = nullptr;
    uint32_t level = 0;
};

// The innermost object of a super chain, with the number of chain objects before it in
// steps (0 when the object is no super value). Every call asks, so the common answer is inline.
ActionObject* SuperChainBaseOfLink(ActionObject* object, uint32_t* steps);
inline ActionObject* SuperChainBase(ActionObject* object, uint32_t* steps) {
    *steps = 0;
    if (!object || !object->Value().IsPointer()) return object;
    return SuperChainBaseOfLink(object, steps);
}

// Whether a call of the function has a super value to make: code of version 6 and
// later whose flags neither suppress it nor leave it without a place (a register, or a
// local variable of code that names super: a call of code that never names it has
// nothing to read it with, and is spared the lookup and the store).
bool CallMakesSuper(MoviePlayer& player, ScriptFunction* function);

// The level at which a member read from base's start-th prototype found the function
// under name: the first object from there whose own property of that name holds it.
// Levels below 1 count as 1 (a function of the object itself is one of its class);
// start when no such object is on the chain.
uint32_t FoundLevel(ActionObject* base, uint32_t start, ScriptString* name, ActionObject* function,
                    bool caseSensitive);

// The super value of source (undefined without a base); false when memory runs out.
bool MakeSuperValue(MoviePlayer& player, const SuperSource& source, ScriptValue* out);

// The constructor a call of a super value runs: "__constructor__" read from the n-th
// prototype of base, for a chain of n objects; null when there is none.
ActionObject* SuperConstructor(MoviePlayer& player, ActionObject* base, uint32_t steps);

// The value a call's local "super" holds until it is first read (a special word no script
// value has, like the lazy "arguments"): most calls never read it.
constexpr uint32_t kLazySuperWord = 0x3A;

// Makes the super value of the frame whose local object holds the lazy entry, stores it
// there and gives it; undefined (stored too) when that frame has gone.
void ReadLazySuper(MoviePlayer& player, ActionObject* local, ScriptString* name, ScriptValue* out);
// At a frame's end: a local object that outlives the frame gets its super value now.
void KeepLazySuper(MoviePlayer& player, ScriptFrame* frame);

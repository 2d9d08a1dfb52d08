#pragma once
// Native 101, the Object class: watches, accessor properties, the ownership, prototype
// and enumerability tests, class registration, Object itself (as a function and as a
// constructor), the call and apply of functions, and listener broadcasts.

#include <cstdint>

class ActionObject;
class MoviePlayer;
struct NativeCall;
struct ScriptValue;

// Method indexes of native 101.
enum ObjectMethod : int32_t {
    kObjectWatch = 0,
    kObjectUnwatch = 1,
    kObjectAddProperty = 2,
    kObjectValueOf = 3,
    kObjectToString = 4,
    kObjectHasOwnProperty = 5,
    kObjectIsPrototypeOf = 6,
    kObjectPropertyIsEnumerable = 7,
    kObjectRegisterClass = 8,
    kObjectConstruct = 9,
    kObjectCall = 10,
    kObjectApply = 11,
    kObjectBroadcast = 12,
};

void ObjectDispatcher(NativeCall& call);

// The value as an object: numbers, strings and booleans in new wrapper objects, objects
// as they are; a new plain object of the class Object when the value is missing (null
// pointer), null or undefined. Null only when memory runs out.
ActionObject* WrapAsObject(MoviePlayer* player, const ScriptValue* value);

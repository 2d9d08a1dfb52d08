#pragma once
// New instances of script classes that natives hand back (geometry objects, the
// transform object): the class is found by its dotted name from the calling clip, so a
// movie that replaced the class gets its own, and one that deleted it gets nothing.

#include <cstdint>

struct NativeCall;
struct ScriptValue;

// Calls the class the dotted name gives as a constructor with the arguments (in source
// order) and stores the new object in *out; false, with *out undefined, when the name
// gives no function.
bool ConstructNamedClass(NativeCall& call, const char* dottedName, const ScriptValue* args, int32_t argc,
                         ScriptValue* out);

// The same for a "kibra.geom.Rectangle" from a rectangle in twips (x, y, width, height).
bool NewRectangleObject(NativeCall& call, int32_t xTwips, int32_t yTwips, int32_t widthTwips, int32_t heightTwips,
                        ScriptValue* out);

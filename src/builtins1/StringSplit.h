#pragma once
// String split: a new array of the pieces of a text between separators. Old rules (a
// timeline's code below version 6) match single-unit separators only and take a missing
// separator as ","; new rules match whole separators and split by units for an empty one.

#include "player/ScriptString.h"

struct NativeCall;

// (separator, limit) on the string s; the result is the new array.
void SplitString(NativeCall& call, ScriptStringRef s);

#pragma once
// The broadcast of an object to its listeners: a named method called on every element of
// the object's "_listeners" list.

struct NativeCall;

// `this`: the broadcasting object; the first argument names the method, the others are
// passed to it in order, with the listener as its this. The result becomes true once a
// listener was called and stays undefined without a list (or without a method name).
// Movies of version 6 and earlier walk the list live, so that listeners a handler adds
// are called in the same broadcast; later versions walk a copy taken at the start.
void BroadcastToListeners(NativeCall& call);

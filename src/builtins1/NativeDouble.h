#pragma once
// Instance data that is an owned double, as Number and Date objects keep it: the native
// data word points at a heap double that the object's finaliser frees.

#include <cstdint>

class ActionObject;

// Marks the object with the kind and gives it a new double holding the value; false when
// memory runs out (the object is then left as it was).
bool AttachNativeDouble(ActionObject* object, uint8_t kind, double value);

// The object's double when it has that kind and one attached; null otherwise.
double* NativeDoubleOf(ActionObject* object, uint8_t kind);

#pragma once
// The filter list of a display object, as its place tag or button record gave it.

#include "render/Filter.h"

class PlacedObject;

// Replaces the list with the object's filters; false when it has none.
bool ReadObjectFilters(const PlacedObject& object, FilterList* out);

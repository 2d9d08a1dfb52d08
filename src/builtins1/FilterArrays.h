#pragma once
// The filters property of clips and buttons: the object's filter list as a new array of
// new filter objects, and an array's filter objects as the object's list. Both ways copy
// the filters, so a script object and a display object never share one.

struct NativeCall;
class FilterList;
class PlacedObject;

// A new array with a new object of its script class for each filter, in list order (an
// element is undefined when the running movie does not reach the class).
void FilterListToScriptArray(NativeCall& call, const FilterList& list);
// The filters of the array's elements that are filter objects, in order; others are skipped.
void FilterListFromScriptArray(NativeCall& call, FilterList* list);

void GetFiltersArray(NativeCall& call, const PlacedObject& object);
void SetFiltersFromArray(NativeCall& call, PlacedObject& object);

/*
 * Clears the output first, then fills it from the script's ready list or by parsing the filter
 * bytes, so false means an empty list.
 */
#include "movie/ObjectFilters.h"

#include "movie/PlacedObject.h"

bool ReadObjectFilters(const PlacedObject& object, FilterList* out) {
    out->Clear();
    const PlacedObjectExtra& e = object.Extra();
    if (!e.filters || e.filtersLength <= 0) return false;
    if (e.scriptFilters && e.filters == e.scriptFilters->encoded.data()) {
        out->CopyFrom(e.scriptFilters->list);
        return out->count > 0;
    }
    out->ReadFromBytes(e.filters, e.filtersLength);
    return out->count > 0;
}

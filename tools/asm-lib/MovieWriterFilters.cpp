/*
 * Serializes a filter list to bytes and places a character with a matrix and those filters by
 * filling a PlaceRecord for Place.
 */
#include "asm-lib/MovieWriter.h"
#include "movie/SceneRoot.h"

std::vector<uint8_t> MovieWriter::FilterListBytes(const FilterList& list) {
    std::vector<uint8_t> bytes;
    list.WriteToBytes(&bytes);
    return bytes;
}

MovieWriter& MovieWriter::PlaceWithFilters(uint16_t id, uint16_t depth, const Matrix& matrix, const FilterList& list) {
    PlaceRecord p;
    p.third = true;
    p.flags = PlacementData::kCharacter | PlacementData::kMatrix | PlacementData::kFilters;
    p.id = id;
    p.depth = depth;
    p.matrix = matrix;
    // These bytes must go with the kFilters flag set above.
    p.filters = FilterListBytes(list);
    return Place(p);
}

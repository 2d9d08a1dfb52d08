#pragma once
// Bitmap filters of display objects and script bitmaps: the common filter object, the
// owning list that display objects carry, and the list's byte encoding in place tags and
// button records. The kinds and their parameters are in render/FilterKinds.h.

#include <cstdint>
#include <vector>

#include "foundation/Point.h"
#include "foundation/Rect.h"

class DibSurface;

// The kind numbers; 0..7 are also the type bytes of the file encoding.
enum class FilterKind : int32_t {
    kDropShadow = 0,
    kBlur = 1,
    kGlow = 2,
    kBevel = 3,
    kGradientGlow = 4,
    kConvolution = 5,
    kColorMatrix = 6,
    kGradientBevel = 7,
    kDisplacementMap = 8,  // scripts only: no type byte
};

// The factors by which blur amounts and distances are multiplied (the object's scale
// on screen).
struct FilterScale {
    double sx = 1.0;
    double sy = 1.0;
};

class FilterEffect {
public:
    FilterEffect() = default;
    FilterEffect(const FilterEffect&) = delete;
    FilterEffect& operator=(const FilterEffect&) = delete;
    virtual ~FilterEffect() = default;

    virtual FilterKind FilterType() const = 0;
    // How far the output of the input rectangle reaches; `unit` is one pixel in the
    // rectangles' units. `bounds` limits the displacement map's reach.
    virtual void GetOutputRect(const Rect& bounds, const Rect& in, Rect* out, int32_t unit,
                               FilterScale scale) const = 0;
    // Runs the filter from the source rectangle into the destination at the point; true
    // on success. Rectangles are pixels, edges xmin inclusive and xmax exclusive.
    virtual bool Apply(DibSurface* source, const Rect& sourceRect, DibSurface* destination, Point destinationPoint,
                       const Rect& bounds, FilterScale scale) = 0;
    // A new filter of the same kind and parameters, without list links; null when
    // memory runs out.
    virtual FilterEffect* Clone() const = 0;
    // Same kind and every parameter equal (doubles as numbers: NaN is never equal).
    virtual bool Equals(const FilterEffect& other) const = 0;

    // "kibra.filters.DropShadowFilter" and so on, by kind.
    const char* ScriptClassName() const;
    static const char* ScriptClassNameOf(FilterKind kind);

    // The list links (FilterList's).
    FilterEffect* next = nullptr;
    FilterEffect* previous = nullptr;
};

class FilterList {
public:
    FilterList() = default;
    ~FilterList() { Clear(); }
    FilterList(const FilterList&) = delete;
    FilterList& operator=(const FilterList&) = delete;

    // Appends the filters of an encoded list (count byte, then type byte and fields per
    // filter). A filter whose fields run past the data ends the list at the last whole
    // filter; `truncated` (when given) tells so. Answers the bytes consumed (up to the
    // end of the last filter read).
    int32_t ReadFromBytes(const uint8_t* data, int32_t length, bool* truncated = nullptr);
    // Appends the encoding of the list; kinds without one (the displacement map) are
    // left out of it. Amounts beyond the fields' ranges are limited to them.
    void WriteToBytes(std::vector<uint8_t>* out) const;

    // Takes ownership; the filter must not be in a list.
    void Append(FilterEffect* filter);
    void Clear();
    // Copies of the other list's filters in order; nothing when it is this list.
    void CopyFrom(const FilterList& other);
    bool Equals(const FilterList& other) const;

    FilterEffect* first = nullptr;
    FilterEffect* last = nullptr;
    int32_t count = 0;
};

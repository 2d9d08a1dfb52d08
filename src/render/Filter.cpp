/*
 * Names the script class of each filter kind and keeps filters in a doubly linked list that owns
 * them. Append takes a filter over, Clear deletes what the list holds, and CopyFrom clears before
 * it fills the list with clones, so pointers to the old filters die with either call.
 */
#include "render/Filter.h"

#include "foundation/Assert.h"

namespace {

// Indexed by the FilterKind value, so the order here must follow the enum.
const char* const kScriptClassNames[] = {
    "kibra.filters.DropShadowFilter",    "kibra.filters.BlurFilter",        "kibra.filters.GlowFilter",
    "kibra.filters.BevelFilter",         "kibra.filters.GradientGlowFilter", "kibra.filters.ConvolutionFilter",
    "kibra.filters.ColorMatrixFilter",   "kibra.filters.GradientBevelFilter",
    "kibra.filters.DisplacementMapFilter",
};

}  // namespace

const char* FilterEffect::ScriptClassNameOf(FilterKind kind) {
    int32_t k = static_cast<int32_t>(kind);
    QVX_ASSERT(k >= 0 && k <= static_cast<int32_t>(FilterKind::kDisplacementMap));
    return kScriptClassNames[k];
}

const char* FilterEffect::ScriptClassName() const { return ScriptClassNameOf(FilterType()); }

void FilterList::Append(FilterEffect* filter) {
    QVX_ASSERT(filter && !filter->next && !filter->previous);
    filter->previous = last;
    filter->next = nullptr;
    if (last) last->next = filter;
    else first = filter;
    last = filter;
    count++;
}

void FilterList::Clear() {
    FilterEffect* f = first;
    while (f) {
        FilterEffect* following = f->next;
        delete f;
        f = following;
    }
    first = last = nullptr;
    count = 0;
}

void FilterList::CopyFrom(const FilterList& other) {
    // Without this test Clear would delete the very filters about to be copied.
    if (&other == this) return;
    Clear();
    for (const FilterEffect* f = other.first; f; f = f->next) {
        FilterEffect* copy = f->Clone();
        // A clone that could not be made is left out, so the copy can be shorter than its source.
        if (copy) Append(copy);
    }
}

bool FilterList::Equals(const FilterList& other) const {
    if (&other == this) return true;
    // Equal counts let the loop below compare pairs in order without leaving a tail unchecked.
    if (count != other.count) return false;
    for (const FilterEffect *a = first, *b = other.first; a && b; a = a->next, b = b->next) {
        if (a->FilterType() != b->FilterType() || !a->Equals(*b)) return false;
    }
    return true;
}

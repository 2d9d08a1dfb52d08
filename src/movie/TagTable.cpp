/*
 * Builds the name table from TagCodes.def and finds names in it by binary search, so the list has
 * to stay in ascending order of code.
 */
#include "movie/TagTable.h"

#include <algorithm>

const TagName kTagNames[] = {
#define QVX_TAG(code, name, text, kind) {code, text},
#define QVX_UNNAMED_TAG(code, kind)
#include "movie/TagCodes.def"
#undef QVX_TAG
#undef QVX_UNNAMED_TAG
};
const size_t kTagNameCount = sizeof kTagNames / sizeof kTagNames[0];

const char* TagNameOf(int code) {
    const TagName* end = kTagNames + kTagNameCount;
    const TagName* at = std::lower_bound(kTagNames, end, code, [](const TagName& t, int c) { return t.code < c; });
    return at != end && at->code == code ? at->name : nullptr;
}

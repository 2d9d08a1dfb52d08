/*
 * Two unrelated helpers, one cutting a file name out of a path and one comparing the vertical
 * position of rectangles.
 */
#include "foundation/SmallHelpers.h"

#include "foundation/Rect.h"
#include "foundation/TextHelpers.h"

StringBuffer ExtractFileName(const char* path) {
    StringBuffer name;
    if (!path) return name;
    const char* slash = FindLastChar(path, '/');
    const char* backslash = FindLastChar(path, '\\');
    // The later separator wins, so "C:\a/b.txt?x=1" gives "b.txt".
    const char* separator = slash > backslash ? slash : backslash;
    if (!separator) return name;
    const char* start = separator + 1;
    const char* query = FindChar(start, '?');
    if (query) {
        name.AssignN(start, static_cast<uint32_t>(query - start));
    } else {
        name.Assign(start);
    }
    return name;
}

bool RectLiesBelow(const Rect& first, int direction, const Rect& second) {
    // The comparison is strict: rectangles sharing an edge do not qualify.
    return direction == 1 && first.ymax < second.ymin;
}

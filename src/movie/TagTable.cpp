#include "movie/TagTable.h"

#include <algorithm>

// A numbered name is a later form of the tag of that name.
const TagName kTagNames[] = {
    {0, "end"},
    {1, "show frame"},
    {2, "shape"},
    {3, "free character"},
    {4, "place"},
    {5, "remove"},
    {6, "bitmap"},
    {7, "button"},
    {8, "JPEG tables"},
    {9, "background colour"},
    {10, "font"},
    {11, "static text"},
    {12, "do action"},
    {13, "font info"},
    {14, "sound"},
    {15, "start sound"},
    {17, "button sounds"},
    {18, "stream sound head"},
    {19, "stream sound block"},
    {20, "lossless bitmap"},
    {21, "bitmap 2"},
    {22, "shape 2"},
    {23, "button colour transforms"},
    {26, "place 2"},
    {28, "remove 2"},
    {32, "shape 3"},
    {33, "static text 2"},
    {34, "button 2"},
    {35, "bitmap 3"},
    {36, "lossless bitmap 2"},
    {37, "edit text"},
    {39, "sprite"},
    {43, "frame label"},
    {45, "stream sound head 2"},
    {46, "morph shape"},
    {48, "font 2"},
    {56, "export"},
    {57, "import"},
    {59, "init actions"},
    {60, "video stream"},
    {61, "video frame"},
    {62, "font info 2"},
    {65, "script limits"},
    {66, "tab index"},
    {69, "file attributes"},
    {70, "place 3"},
    {71, "import 2"},
    {72, "second-engine code"},
    {73, "font align zones"},
    {74, "text settings"},
    {75, "font 3"},
    {76, "symbols"},
    {78, "scaling grid"},
    {82, "second-engine code 2"},
    {83, "shape 4"},
    {84, "morph shape 2"},
    {85, "place bitmap"},
    {86, "scene and frame labels"},
    {87, "binary data"},
    {89, "start sound 2"},
};
const size_t kTagNameCount = sizeof kTagNames / sizeof kTagNames[0];

const char* TagNameOf(int code) {
    const TagName* end = kTagNames + kTagNameCount;
    const TagName* at = std::lower_bound(kTagNames, end, code, [](const TagName& t, int c) { return t.code < c; });
    return at != end && at->code == code ? at->name : nullptr;
}

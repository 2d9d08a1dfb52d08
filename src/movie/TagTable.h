#pragma once
// The tag codes of a movie's tag streams and their names.

#include <cstddef>

struct TagName {
    int code;
    const char* name;
};

// Every code the movie model names, in ascending order of code.
extern const TagName kTagNames[];
extern const size_t kTagNameCount;

// The name of a tag code; null for a code without one.
const char* TagNameOf(int code);

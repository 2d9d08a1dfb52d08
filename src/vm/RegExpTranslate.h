#pragma once
#include <cstdint>
#include <string>

namespace qvx {

// Rewrites a script pattern before PCRE2 compiles it, so that its classes are the
// script language's: \s and \S (inside classes too) stand for the script's white space
// and line terminators, and without the dot-all flag "." matches anything but a line
// terminator (PCRE2's own sets differ: vertical tab, form feed and NEL count as newlines
// for its dot, and its \s lacks the wide spaces). Everything else is copied unchanged,
// read the way PCRE2 reads it: escapes, \Q...\E, (?#...) comments, "#" comments in
// extended mode, and classes with a leading "]" or POSIX names.
class RegExpTranslate {
public:
    static std::u16string Translate(const char16_t* units, uint32_t length, bool dotAll, bool extended);

    // The script's white space and line terminators as the inside of a class.
    static const char16_t kWhiteSpaceSet[];
    // What "." matches without the dot-all flag.
    static const char16_t kDotClass[];
};

}  // namespace qvx

#pragma once
#include <cstdint>

#include "vm/LibraryMembers.h"
#include "vm/VmValue.h"

namespace qvx {

class TypeLayout;
class VmClass;
class VmRuntime;
class VmString;

// The string class's natives. The operations take positions in both forms: signed 32-bit
// integers and numbers (NaN is 0, other values truncated toward zero); both give the same
// results. The library binds the number forms (Members) as ECMA-262's methods.
class StringNatives {
public:
    // The piece of s from start to end (end >= start, both within s): a shared substring,
    // or a fixed one-unit string below 128.
    static VmString* Piece(VmRuntime* runtime, VmString* s, uint32_t start, uint32_t end);

    static VmString* CharAt(VmRuntime* runtime, VmString* s, int32_t index);
    static VmString* CharAt(VmRuntime* runtime, VmString* s, double index);
    // The unit as a number, NaN out of range.
    static VmValue CharCodeAt(VmRuntime* runtime, VmString* s, int32_t index);
    static VmValue CharCodeAt(VmRuntime* runtime, VmString* s, double index);
    // A null needle is never found.
    static int32_t IndexOf(VmString* s, VmString* needle, int32_t start);
    static int32_t IndexOf(VmString* s, VmString* needle, double start);
    static int32_t LastIndexOf(VmString* s, VmString* needle, int32_t start);
    static int32_t LastIndexOf(VmString* s, VmString* needle, double start);  // NaN: from the end
    static int32_t LocaleCompare(VmString* s, VmString* other);
    static VmString* Substring(VmRuntime* runtime, VmString* s, int32_t start, int32_t end);
    static VmString* Substring(VmRuntime* runtime, VmString* s, double start, double end);
    static VmString* Slice(VmRuntime* runtime, VmString* s, int32_t start, int32_t end);
    static VmString* Slice(VmRuntime* runtime, VmString* s, double start, double end);
    // A count of kToTheEnd reaches the end; the end is resolved like a slice bound.
    static VmString* Substr(VmRuntime* runtime, VmString* s, int32_t start, int32_t count);
    static VmString* Substr(VmRuntime* runtime, VmString* s, double start, double count);
    static constexpr int32_t kToTheEnd = 134217727;
    // The receiver itself when no unit changes.
    static VmString* ToUpperCase(VmRuntime* runtime, VmString* s);
    static VmString* ToLowerCase(VmRuntime* runtime, VmString* s);
    // Each code through ToInt32, its low 16 bits kept; codes[0..count).
    static VmString* FromCharCode(VmRuntime* runtime, int count, VmValue* codes);
    // With a regular expression its replace; else the first occurrence of the pattern's text
    // is replaced by the replacement taken literally (or by what a function gives).
    static VmString* Replace(VmRuntime* runtime, VmString* s, VmValue pattern, VmValue replacement);
    static VmValue Split(VmRuntime* runtime, VmString* s, VmValue separator, uint32_t limit);
    // A pattern that is no regular expression is compiled from its text, without flags.
    static VmValue Match(VmRuntime* runtime, VmString* s, VmValue pattern);
    static int32_t Search(VmRuntime* runtime, VmString* s, VmValue pattern);

    // Calling or constructing the class: the empty string, or ToString of the first argument.
    static VmClass* NewStringClass(VmRuntime* runtime, TypeLayout* staticLayout);

    // The library's natives of the class, each naming its method by label.
    static const LibraryMember* Members(int* count);
    static constexpr int kMemberCount = 23;
};

}  // namespace qvx

/*
 * Packs script values into 32-bit words and takes them apart again. Integers and booleans live in
 * the payload itself, while objects, strings, namespaces and doubles are addresses whose low three
 * bits give way to the tag. Callers test the tag first, because the payload readers check nothing.
 */
#pragma once
#include <cstdint>

namespace qvx {

// One 32-bit word: the low 3 bits are the tag, the upper 29 the payload.
using VmValue = uint32_t;

enum VmTag : uint32_t {
    kTagNone = 0,
    kTagObject = 1,
    kTagString = 2,
    kTagNamespace = 3,
    kTagUndefined = 4,
    kTagBoolean = 5,
    kTagInteger = 6,
    kTagDouble = 7,
};

constexpr uint32_t kVmTagMask = 7;

constexpr VmValue kVmNull = 0;
constexpr VmValue kVmNullObject = 1;
constexpr VmValue kVmNullString = 2;
constexpr VmValue kVmNullNamespace = 3;
constexpr VmValue kVmUndefined = 4;
constexpr VmValue kVmFalse = 5;
// Payload 1 above the boolean tag: (1 << 3) | 5.
constexpr VmValue kVmTrue = 13;

// The range of a signed 29-bit payload, -2^28 to 2^28 - 1.
constexpr int32_t kVmIntegerMin = -268435456;
constexpr int32_t kVmIntegerMax = 268435455;

class VmObject;
class VmString;
class VmNamespace;

inline uint32_t TagOf(VmValue v) { return v & kVmTagMask; }
// Every word below 4 is a null, whatever static type it came from.
inline bool IsNullValue(VmValue v) { return v < 4; }
// The second test excludes the typed null, which carries the same tag with an empty payload.
inline bool IsObjectValue(VmValue v) { return TagOf(v) == kTagObject && v >= 4; }
inline bool IsStringValue(VmValue v) { return TagOf(v) == kTagString && v >= 4; }
inline bool IsNamespaceValue(VmValue v) { return TagOf(v) == kTagNamespace && v >= 4; }
inline bool IsIntegerValue(VmValue v) { return TagOf(v) == kTagInteger; }
inline bool IsDoubleValue(VmValue v) { return TagOf(v) == kTagDouble; }
// Relies on integer and double having the two highest tags.
inline bool IsNumberValue(VmValue v) { return TagOf(v) >= kTagInteger; }
inline bool IsBooleanValue(VmValue v) { return TagOf(v) == kTagBoolean; }

inline bool FitsIntegerWord(int64_t i) { return i >= kVmIntegerMin && i <= kVmIntegerMax; }
// Needs FitsIntegerWord(i), or the top bits are lost. -1 becomes 0xFFFFFFFE, and the signed shift
// in IntegerPayload brings back -1.
inline VmValue MakeIntegerWord(int32_t i) {
    return (static_cast<uint32_t>(i) << 3) | kTagInteger;
}
inline int32_t IntegerPayload(VmValue v) { return static_cast<int32_t>(v) >> 3; }
inline VmValue MakeBooleanWord(bool b) { return b ? kVmTrue : kVmFalse; }
inline bool BooleanPayload(VmValue v) { return (v >> 3) != 0; }

template <typename T>
inline T* PointerOf(VmValue v) {
    return reinterpret_cast<T*>(static_cast<uintptr_t>(v & ~kVmTagMask));
}
// p must be 8-byte aligned and lie within 32 bits.
inline VmValue TagPointer(const void* p, VmTag tag) {
    return static_cast<VmValue>(reinterpret_cast<uintptr_t>(p)) | tag;
}
inline double DoublePayload(VmValue v) { return *PointerOf<double>(v); }

}  // namespace qvx

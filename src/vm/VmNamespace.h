#pragma once
#include <cstdint>

#include "vm/VmString.h"
#include "vm/VmValue.h"

namespace qvx {

class VmHeap;

enum NamespaceKind : uint32_t {
    kNsPublic = 0,
    kNsProtected = 1,
    kNsPackageInternal = 2,
    kNsPrivate = 3,
    kNsExplicit = 4,
    kNsStaticProtected = 5,
};

// 16-byte counted object: prefix and the interned URI with the kind in its low 3 bits.
class VmNamespace {
public:
    static constexpr uint32_t kKindMask = 7;
    VmString* Uri() const { return reinterpret_cast<VmString*>(uriWord & ~kKindMask); }
    NamespaceKind Kind() const { return static_cast<NamespaceKind>(uriWord & kKindMask); }

    VmHeap* heap;
    uint32_t countWord;
    VmValue prefix;    // a string, or undefined when none is known
    uint32_t uriWord;
};
static_assert(sizeof(VmNamespace) == 16);

struct NamespaceSet {
    uint32_t count;
    VmNamespace* items[1];  // count entries follow
};

constexpr uint32_t kNameAttribute = 0x01;
constexpr uint32_t kNameQualified = 0x02;
constexpr uint32_t kNameRuntimeNamespace = 0x04;
constexpr uint32_t kNameRuntimeName = 0x08;
constexpr uint32_t kNameNamespaceSet = 0x10;

// A decoded name: a null name is any name, a null namespace any namespace.
struct NameRef {
    uint32_t flags = 0;
    VmString* name = nullptr;
    union {
        VmNamespace* ns;
        NamespaceSet* set;
    };
    NameRef() : ns(nullptr) {}
    bool IsQualified() const {
        return (flags & (kNameQualified | kNameRuntimeNamespace | kNameRuntimeName | kNameNamespaceSet)) ==
               kNameQualified;
    }
};
static_assert(sizeof(NameRef) == 12);

}  // namespace qvx

#pragma once
// One property of a script object: its value and a name word. The name word is the
// interned name's address with attribute bits 0 and 1 in its two low bits; bit 2 says
// that it points at a box instead, which holds the name and the higher attributes.
// A name word of 0 is a hole left by a deletion.

#include <cstdint>

#include "player/ScriptValue.h"

class ScriptString;

// Property attributes.
enum PropertyAttribute : uint32_t {
    kAttrDontEnum = 0x0001,
    kAttrDontDelete = 0x0002,
    kAttrReadOnly = 0x0004,
    kAttrHiddenBelow6 = 0x0080,   // hidden from file versions 5 and below
    kAttrHiddenFrom6 = 0x0100,    // hidden from 6 and later until the next store
    kAttrHiddenBelow7 = 0x0400,   // hidden from 6 and below
    kAttrHasAccessor = 0x0800,
    kAttrHiddenBelow8 = 0x1000,   // hidden from 7 and below
    kAttrVersionBits = kAttrHiddenBelow6 | kAttrHiddenBelow7 | kAttrHiddenBelow8,
};

// Flags of a store that are not attributes.
enum PropertyStoreFlag : uint32_t {
    kStoreForce = 0x0040,           // write even a read-only property
    kStoreNoInheritedSetter = 0x0200,
};

struct PropertyBox {
    uint32_t name;  // the interned string's address
    uint8_t extraFlags;
    uint8_t spare;
    uint16_t attributes;  // the attributes from bit 2 up
};
static_assert(sizeof(PropertyBox) == 8, "a box is two words");

struct PropertyEntry {
    static constexpr uint32_t kInlineAttrMask = 3;
    static constexpr uint32_t kBoxedBit = 4;
    // The low bits of the name word beside the name's (or the box's) address.
    static constexpr uint32_t kNameFlagBits = kInlineAttrMask | kBoxedBit;
    // The attributes a box holds: those above the name word's two bits.
    static constexpr uint32_t kBoxedAttrMask = 0xFFFC;

    ScriptValue value;
    uint32_t nameWord;

    bool IsHole() const { return nameWord == 0; }
    bool IsBoxed() const { return (nameWord & kBoxedBit) != 0; }
    PropertyBox* Box() const {
        return IsBoxed() ? reinterpret_cast<PropertyBox*>(uintptr_t(nameWord & ~kNameFlagBits)) : nullptr;
    }
    ScriptString* Name() const {
        if (IsHole()) return nullptr;
        uint32_t n = IsBoxed() ? Box()->name : (nameWord & ~kNameFlagBits);
        return reinterpret_cast<ScriptString*>(uintptr_t(n));
    }
    uint32_t Attributes() const {
        uint32_t a = nameWord & kInlineAttrMask;
        if (PropertyBox* box = Box()) a |= box->attributes;
        return a;
    }
};
static_assert(sizeof(PropertyEntry) == 8, "an entry is two words");

/*
 * Constant tables that match the kind bytes of namespaces and names, and the kind numbers of
 * traits, with their words in the text form.
 */
#pragma once
#include <cstdint>

namespace qvx::vmtext {

// Namespace kinds by name.
struct NamespaceKindName {
    uint8_t kind;
    const char* name;
};
inline const NamespaceKindName kNamespaceKinds[] = {
    {0x08, "ns"}, {0x16, "package"}, {0x17, "internal"}, {0x18, "protected"},
    {0x19, "explicit"}, {0x1A, "staticprotected"}, {0x05, "private"},
};

struct NameKindName {
    uint8_t kind;
    const char* name;
    int fields;  // 'n' namespace, 's' string, 'S' set, in file order
    // One letter for each of the fields, so "sS" goes with 2.
    const char* order;
};
inline const NameKindName kNameKinds[] = {
    {0x07, "qname", 2, "ns"}, {0x0D, "qname.attr", 2, "ns"}, {0x0F, "rtqname", 1, "s"},
    {0x10, "rtqname.attr", 1, "s"}, {0x11, "rtqname.late", 0, ""}, {0x12, "rtqname.late.attr", 0, ""},
    {0x09, "multiname", 2, "sS"}, {0x0E, "multiname.attr", 2, "sS"}, {0x1B, "multiname.late", 1, "S"},
    {0x1C, "multiname.late.attr", 1, "S"},
};

// Indexed by kind number, so 1 gives "method"; anything above 6 is out of range.
inline const char* const kTraitKindNames[] = {"slot", "method", "getter", "setter", "class", "function", "const"};

}  // namespace qvx::vmtext

#pragma once
// The named character references of markup text, in table order: the five that escaping
// writes, then the non-breaking space, which readers accept and writers leave as the
// character itself.

#include <cstddef>

struct XmlEntity {
    char16_t character;
    const char* name;
};

inline constexpr XmlEntity kXmlEntities[] = {
    {u'&', "amp"}, {u'"', "quot"}, {u'\'', "apos"}, {u'<', "lt"}, {u'>', "gt"}, {u'\u00A0', "nbsp"},
};
inline constexpr size_t kXmlEntityCount = sizeof kXmlEntities / sizeof kXmlEntities[0];
inline constexpr size_t kXmlEscapedEntityCount = 5;

// The name escaping writes for the character, or null when it stays as it is.
constexpr const char* XmlEscapeName(char16_t character) {
    for (size_t i = 0; i < kXmlEscapedEntityCount; ++i) {
        if (kXmlEntities[i].character == character) return kXmlEntities[i].name;
    }
    return nullptr;
}

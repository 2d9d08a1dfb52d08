#pragma once
// The escaping of texts for XML: element content and attribute values, as the two escape
// instructions and the XML serialisation write them.

#include <cstddef>
#include <string>

namespace qvx {

class VmRuntime;
class VmString;

enum class XmlEscapeKind { kElement, kAttribute };

// Appends the escaped units to *out; with trim, XML white space (space, tab, line feed,
// carriage return) at both ends of the text is left out first.
void AppendXmlEscaped(const char16_t* units, size_t count, XmlEscapeKind kind, bool trim, std::u16string* out);

// The escaped text as a string: s itself when nothing changes, null when memory ran out.
VmString* EscapeXml(VmRuntime& runtime, VmString* s, XmlEscapeKind kind, bool trim);

}  // namespace qvx

/*
 * Rewrites the units that XML markup would misread, choosing the set by where the text will stand.
 * EscapeXml runs the appending function into a temporary and makes a new string only if the result
 * differs from the source.
 */
#include "vm/XmlEscape.h"

#include "vm/VmRuntime.h"
#include "vm/VmString.h"

namespace qvx {

namespace {

// The replacement of a unit, or null when it is written as it is.
const char16_t* Replacement(char16_t unit, XmlEscapeKind kind) {
    switch (unit) {
        case u'&': return u"&amp;";
        case u'<': return u"&lt;";
        default: break;
    }
    // Quotes, tabs and line breaks stay as they are in element content, and a > stays as it is in
    // attributes.
    if (kind == XmlEscapeKind::kElement) return unit == u'>' ? u"&gt;" : nullptr;
    switch (unit) {
        case u'"': return u"&quot;";
        // Numeric references keep these through an attribute value's normalisation.
        case u'\t': return u"&#x9;";
        case u'\n': return u"&#xA;";
        case u'\r': return u"&#xD;";
        default: return nullptr;
    }
}

}  // namespace

// Whatever *out already holds is kept.
void AppendXmlEscaped(const char16_t* units, size_t count, XmlEscapeKind kind, bool trim, std::u16string* out) {
    size_t begin = 0, end = count;
    if (trim) {
        while (begin < end && IsXmlWhiteSpace(units[begin])) ++begin;
        while (end > begin && IsXmlWhiteSpace(units[end - 1])) --end;
    }
    for (size_t i = begin; i < end; ++i) {
        if (const char16_t* replacement = Replacement(units[i], kind))
            out->append(replacement);
        else
            out->push_back(units[i]);
    }
}

VmString* EscapeXml(VmRuntime& runtime, VmString* s, XmlEscapeKind kind, bool trim) {
    if (!s) return nullptr;
    const char16_t* units = s->Chars();
    if (!units) return nullptr;
    std::u16string escaped;
    AppendXmlEscaped(units, s->Length(), kind, trim, &escaped);
    // Equal sizes are not enough: three spaces and a < trim and escape to &lt;, which is four
    // units as well.
    if (escaped.size() == s->Length() && escaped.compare(0, escaped.size(), units, s->Length()) == 0) return s;
    return runtime.NewStringUtf16(escaped.data(), escaped.size());
}

}  // namespace qvx

/*
 * Decides whether a line may wrap between two neighbouring characters, a and then b. The file
 * version selects one of three rules, and BreakAllowed hands the pair to it. Simple cases are
 * settled by spaces and hyphens; the rest go through four character sets, which say what must not
 * end a line, must not begin one, or must stay with a number. The sets exist as sorted Unicode
 * lists and as packed double-byte strings, and one shared routine works with either form.
 */
#include "text/LineBreak.h"

#include <algorithm>
#include <iterator>

#include "foundation/NumberText.h"

namespace {

constexpr uint16_t kSpace = 32;
constexpr uint16_t kHyphen = 45;

// Sorted code lists, searched by binary search.
constexpr uint16_t kMustNotEnd[] = {
    0x0028, 0x005B, 0x007B, 0x00A0, 0x0F0C, 0x0F3A, 0x0F3C, 0x169B, 0x2007, 0x2011, 0x201A,
    0x201E, 0x202F, 0x2045, 0x207D, 0x208D, 0x2329, 0x3008, 0x300A, 0x300C, 0x300E, 0x3010,
    0x3014, 0x3016, 0x3018, 0x301A, 0x301D, 0xFD3E, 0xFE35, 0xFE37, 0xFE39, 0xFE3B, 0xFE3D,
    0xFE3F, 0xFE41, 0xFE43, 0xFE59, 0xFE5B, 0xFE5D, 0xFEFF, 0xFF08, 0xFF3B, 0xFF5B, 0xFF62};
constexpr uint16_t kMustNotBegin[] = {
    0x0021, 0x0029, 0x002C, 0x002E, 0x003A, 0x003B, 0x003F, 0x005D, 0x007D, 0x00A0, 0x0589,
    0x0E5A, 0x0E5B, 0x0F0C, 0x0F3B, 0x0F3D, 0x169C, 0x17D4, 0x17D6, 0x17D7, 0x17D8, 0x17D9,
    0x17DA, 0x2007, 0x2011, 0x202F, 0x203C, 0x2044, 0x2046, 0x207E, 0x208E, 0x232A, 0x3001,
    0x3002, 0x3005, 0x3009, 0x300B, 0x300D, 0x300F, 0x3011, 0x3015, 0x3017, 0x3019, 0x301B,
    0x301C, 0x301E, 0x301F, 0x3041, 0x3043, 0x3045, 0x3047, 0x3049, 0x3063, 0x3083, 0x3085,
    0x3087, 0x308E, 0x309B, 0x309C, 0x309D, 0x309E, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9,
    0x30C3, 0x30E3, 0x30E5, 0x30E7, 0x30EE, 0x30F5, 0x30F6, 0x30FB, 0x30FD, 0xFD3F, 0xFE36,
    0xFE38, 0xFE3A, 0xFE3C, 0xFE3E, 0xFE40, 0xFE42, 0xFE44, 0xFE50, 0xFE52, 0xFE54, 0xFE55,
    0xFE56, 0xFE57, 0xFE5A, 0xFE5C, 0xFE5E, 0xFEFF, 0xFF01, 0xFF09, 0xFF0C, 0xFF0E, 0xFF1A,
    0xFF1B, 0xFF1F, 0xFF3D, 0xFF5D, 0xFF61, 0xFF63, 0xFF64, 0xFF65, 0xFF67, 0xFF68, 0xFF69,
    0xFF6A, 0xFF6B, 0xFF6C, 0xFF6D, 0xFF6E, 0xFF6F, 0xFF70, 0xFF9E, 0xFF9F};
constexpr uint16_t kPrefix[] = {
    0x0024, 0x002B, 0x002D, 0x005C, 0x00A3, 0x00A4, 0x00A5, 0x00B1, 0x09F2, 0x09F3, 0x0E3F, 0x17DB,
    0x20A0, 0x20A1, 0x20A2, 0x20A3, 0x20A4, 0x20A5, 0x20A6, 0x20A8, 0x20A9, 0x20AA, 0x20AB, 0x20AC,
    0x20AD, 0x20AE, 0x20AF, 0x2116, 0x2212, 0x2213, 0xFE69, 0xFF04, 0xFFE1, 0xFFE5, 0xFFE6};
constexpr uint16_t kPostfix[] = {0x0025, 0x00A2, 0x00B0, 0x2030, 0x2031, 0x2032, 0x2033, 0x2034, 0x2035,
                                 0x2036, 0x2037, 0x20A7, 0x2103, 0x2109, 0x2126, 0xFE6A, 0xFF05, 0xFFE0};

// The counts catch an entry lost or added by accident; a deliberate change to a list has to change
// its count too.
static_assert(std::size(kMustNotEnd) == 44);
static_assert(std::size(kMustNotBegin) == 119);
static_assert(std::size(kPrefix) == 35);
static_assert(std::size(kPostfix) == 18);
// Binary search needs ascending order, so an entry put in the wrong place stops the build instead
// of making lookups miss.
static_assert(std::is_sorted(std::begin(kMustNotEnd), std::end(kMustNotEnd)));
static_assert(std::is_sorted(std::begin(kMustNotBegin), std::end(kMustNotBegin)));
static_assert(std::is_sorted(std::begin(kPrefix), std::end(kPrefix)));
static_assert(std::is_sorted(std::begin(kPostfix), std::end(kPostfix)));

// The double-byte sets as compact byte strings: 0 ends the set; 1 and a byte set the
// current lead byte (0 at first); 2 and two bytes are a range of trail bytes; any other
// byte is one trail byte under the current lead.
constexpr uint8_t kSetEnd = 0;
// The values 0, 1 and 2 are control codes, so they cannot stand for a single trail byte in a set.
constexpr uint8_t kSetLead = 1;
constexpr uint8_t kSetRange = 2;

// Entries before the first kSetLead belong to lead byte 0, which means single-byte characters.
constexpr uint8_t kDbMustNotEnd[] = {0x24, 0x28, 0x5B, 0x5C, 0x7B, 0xA2, kSetLead, 0x81, 0x65, 0x67,
                                     0x69, 0x6B, 0x6D, 0x6F, 0x71, 0x73, 0x75, 0x77, 0x79, 0x8F,
                                     0x90, 0x92, kSetEnd};
constexpr uint8_t kDbMustNotBegin[] = {
    0x21, 0x25, 0x29, 0x2C, 0x2E, 0x3F, 0x5D, 0x7D, 0xA1, kSetRange, 0xA3, 0xB0, 0xDE, 0xDF,
    kSetLead, 0x81, kSetRange, 0x41, 0x4B, kSetRange, 0x52, 0x55, 0x58, 0x5B, 0x66, 0x68, 0x6A, 0x6C,
    0x6E, 0x70, 0x72, 0x74, 0x76, 0x78, 0x7A, kSetRange, 0x8B, 0x8E, 0x91, 0x93, 0xF1,
    kSetLead, 0x82, 0x9F, 0xA1, 0xA3, 0xA5, 0xA7, 0xC1, 0xE1, 0xE3, 0xE5, 0xEC,
    kSetLead, 0x83, 0x40, 0x42, 0x44, 0x46, 0x48, 0x62, 0x83, 0x85, 0x87, 0x8E, 0x95, 0x96, kSetEnd};
constexpr uint8_t kDbPrefix[] = {kSetLead, 0x81, 0x60, 0x8F, 0x90, 0x91, 0x92, 0x97, kSetRange, 0xE5, 0xE8,
                                 kSetEnd};
constexpr uint8_t kDbPostfix[] = {kSetLead, 0x81, kSetRange, 0x8B, 0x8E, 0x93, kSetLead, 0x87,
                                  kSetRange, 0x9F, 0xB5, kSetRange, 0xBD, 0xC1, kSetEnd};

// `end` is one past the last entry, and the range must be sorted.
bool InSortedList(const uint16_t* begin, const uint16_t* end, uint16_t c) {
    return std::binary_search(begin, end, c);
}

// Walks the string one item at a time, remembering the lead byte in force. A range 0x41 to 0x4B
// under lead 0x81 matches 0x8148 but not 0x0048, whose lead is 0. Each item is skipped at its full
// length, so operand bytes are not taken for control codes, and the set must finish with kSetEnd.
bool InCompactSet(const uint8_t* set, uint16_t c) {
    const uint8_t lead = static_cast<uint8_t>(c >> 8);
    const uint8_t trail = static_cast<uint8_t>(c & 0xFF);
    uint8_t current = 0;
    for (const uint8_t* p = set; *p != kSetEnd;) {
        if (*p == kSetLead) {
            current = p[1];
            p += 2;
        } else if (*p == kSetRange) {
            if (current == lead && trail >= p[1] && trail <= p[2]) return true;
            p += 3;
        } else {
            if (current == lead && *p == trail) return true;
            ++p;
        }
    }
    return false;
}

bool IsDigit(uint16_t c) { return c >= '0' && c <= '9'; }

bool SpaceOrHyphen(uint16_t c) { return c == kSpace || c == kHyphen; }

// The set rule over either form of the sets.
template <typename InSet>
bool BreakBySets(uint16_t a, uint16_t b, InSet inSet) {
    // The two prohibitions come first and outrank the number rules. After them, a prefix stays
    // with the digit that follows it, as in "$5", and a digit stays with the postfix after it, as
    // in "5%". Any other pair may be split.
    if (inSet(BreakSet::MustNotEnd, a)) return false;
    if (inSet(BreakSet::MustNotBegin, b)) return false;
    if (IsDigit(b) && inSet(BreakSet::Prefix, a)) return false;
    if (!IsDigit(a)) return true;
    return !inSet(BreakSet::Postfix, b);
}

}  // namespace

// Version 8 and up use Current, 6 and 7 use Legacy, and lower versions use CodePage, whose
// characters are code-page units and not Unicode.
BreakRule BreakRuleForVersion(int fileVersion) {
    if (fileVersion >= 8) return BreakRule::Current;
    if (fileVersion >= 6) return BreakRule::Legacy;
    return BreakRule::CodePage;
}

// The ranges leave gaps at 0x500 to 0x52F and 0x600 to 0x1DFF; characters there, and those above
// 0x22FF, are judged by the sets.
bool IsWesternChar(uint16_t c) {
    return c < 0x500 || (c >= 0x530 && c <= 0x5FF) || (c >= 0x1E00 && c <= 0x22FF);
}

bool InUnicodeSet(BreakSet set, uint16_t c) {
    switch (set) {
        case BreakSet::MustNotEnd: return InSortedList(std::begin(kMustNotEnd), std::end(kMustNotEnd), c);
        case BreakSet::MustNotBegin:
            return InSortedList(std::begin(kMustNotBegin), std::end(kMustNotBegin), c);
        case BreakSet::Prefix: return InSortedList(std::begin(kPrefix), std::end(kPrefix), c);
        case BreakSet::Postfix: return InSortedList(std::begin(kPostfix), std::end(kPostfix), c);
    }
    return false;
}

// Takes the same arguments as InUnicodeSet, so BreakBySets can use either. The character has its
// lead byte high, or 0 there for a single byte.
bool InDoubleByteSet(BreakSet set, uint16_t c) {
    switch (set) {
        case BreakSet::MustNotEnd: return InCompactSet(kDbMustNotEnd, c);
        case BreakSet::MustNotBegin: return InCompactSet(kDbMustNotBegin, c);
        case BreakSet::Prefix: return InCompactSet(kDbPrefix, c);
        case BreakSet::Postfix: return InCompactSet(kDbPostfix, c);
    }
    return false;
}

bool BreakAllowedUnicode(uint16_t a, uint16_t b) { return BreakBySets(a, b, InUnicodeSet); }

bool BreakAllowedCurrent(uint16_t a, uint16_t b, uint8_t languageCode) {
    // With no language code the sets are not consulted: even two ideographs in a row stay
    // together, and only a space or hyphen in front permits a break.
    if (languageCode == kLanguageCodeNone) return SpaceOrHyphen(a);
    // A break may come before a space but not before a hyphen: "a-" stays together, and the line
    // may wrap after the hyphen. One character outside the western ranges is enough to send the
    // pair to the sets.
    if (IsWesternChar(a) && IsWesternChar(b)) return SpaceOrHyphen(a) || b == kSpace;
    return BreakAllowedUnicode(a, b);
}

bool BreakAllowedLegacy(uint16_t a, uint16_t b, uint8_t languageCode) {
    if (languageCode == kLanguageCodeNone) return SpaceOrHyphen(a);
    // Differs from the current rule in the second character: a hyphen there permits a break too,
    // so "a-" may be split before the hyphen.
    if (IsWesternChar(a) && IsWesternChar(b)) return SpaceOrHyphen(a) || SpaceOrHyphen(b);
    return BreakAllowedUnicode(a, b);
}

bool BreakAllowedCodePage(uint16_t a, uint16_t b, bool doubleByte) {
    // The sets are used only for double-byte text on a multi-byte system code page, and only when
    // at least one of the two is 0x80 or above. Two plain ASCII characters break after a space or
    // hyphen.
    if (!doubleByte || !SystemCodePageIsMultiByte() || (a < 0x80 && b < 0x80)) return SpaceOrHyphen(a);
    return BreakBySets(a, b, InDoubleByteSet);
}

// Each rule uses what it needs: the code-page rule ignores languageCode, and the other two ignore
// doubleByte.
bool BreakAllowed(BreakRule rule, uint16_t a, uint16_t b, uint8_t languageCode, bool doubleByte) {
    switch (rule) {
        case BreakRule::Current: return BreakAllowedCurrent(a, b, languageCode);
        case BreakRule::Legacy: return BreakAllowedLegacy(a, b, languageCode);
        case BreakRule::CodePage: return BreakAllowedCodePage(a, b, doubleByte);
    }
    // Reached only by a value outside the enumeration, which permits no break.
    return false;
}

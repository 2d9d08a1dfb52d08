/*
 * Stores a path as one primary text, UTF-8 or code page, and builds the other forms when a getter
 * asks. Setters and edits end in Adopt, which frees all forms and installs a new primary, so
 * pointers from the getters last only until the next change. Conversions pass through UTF-8. The
 * const getters fill the cache, so threads sharing an object need a lock even for reading.
 */
#include "foundation/PathString.h"

#include <cstring>

#include "foundation/Encodings.h"
#include "foundation/TextHelpers.h"
#include "system/CodePage.h"

namespace {

const char16_t kEmptyUnits[1] = {0};

// Null stays null, so a form not yet built in the source is not built in the copy either.
char16_t* DuplicateUnits(const char16_t* units) {
    if (!units) return nullptr;
    size_t n = WideStrLen(units);
    char16_t* copy = AllocUnits(n + 1);
    if (copy) std::memcpy(copy, units, (n + 1) * sizeof(char16_t));
    return copy;
}

}  // namespace

PathString::PathString() { Clear(); }

PathString::PathString(const char* utf8Text) { SetUtf8(utf8Text); }

// The member initialisers have already set the pointers to null, so the assignment has no stray
// pointers to free.
PathString::PathString(const PathString& other) { *this = other; }

PathString& PathString::operator=(const PathString& other) {
    // Without this test the forms would be freed before being copied.
    if (&other == this) return *this;
    FreeForms();
    ansi = DuplicateText(other.ansi);
    utf8 = DuplicateText(other.utf8);
    wide = DuplicateUnits(other.wide);
    primaryUtf8 = other.primaryUtf8;
    return *this;
}

PathString::~PathString() { FreeForms(); }

void PathString::FreeForms() {
    FreeText(ansi);
    FreeText(utf8);
    FreeText(wide);
    ansi = utf8 = nullptr;
    wide = nullptr;
}

// Takes ownership of text, which must not be one of the current forms, as those are freed first. A
// null text leaves no primary form, and the path then reads as empty.
void PathString::Adopt(char* text, bool asUtf8) {
    FreeForms();
    if (asUtf8) {
        utf8 = text;
    } else {
        ansi = text;
    }
    primaryUtf8 = asUtf8;
}

void PathString::SetAnsi(const char* text) { Adopt(DuplicateText(text ? text : ""), false); }

void PathString::SetUtf8(const char* text) { Adopt(DuplicateText(text ? text : ""), true); }

// UTF-16 is never primary: the text is kept as UTF-8 and the wide form is rebuilt on request.
void PathString::SetWide(const char16_t* units) { Adopt(NewUtf8FromUtf16(units, false), true); }

void PathString::Clear() { Adopt(DuplicateText(""), true); }

const char* PathString::GetUtf8() const {
    // A failed conversion leaves the cache null, so the next call tries again.
    if (!utf8 && !primaryUtf8 && ansi) utf8 = NewUtf8FromCodePage(ansi, SystemAnsiCodePage());
    return utf8 ? utf8 : "";
}

const char16_t* PathString::GetWide() const {
    if (!wide) wide = NewUtf16FromUtf8(GetUtf8());
    return wide ? wide : kEmptyUnits;
}

const char* PathString::GetAnsi() const {
    if (!ansi) ansi = NewCodePageTextFromUtf8(GetUtf8(), SystemAnsiCodePage());
    return ansi ? ansi : "";
}

bool PathString::IsEmpty() const {
    const char* primary = primaryUtf8 ? utf8 : ansi;
    return !primary || !*primary;
}

bool PathString::Equals(const PathString& other) const {
    return std::strcmp(GetUtf8(), other.GetUtf8()) == 0;
}

// The joined text is complete before Adopt frees anything, so out may also be a or b, as in Append
// and Prepend.
void PathString::Concat(PathString* out, const PathString& a, const PathString& b, bool asUtf8) {
    char* joined = asUtf8 ? ConcatToNewText(a.GetUtf8(), b.GetUtf8()) : ConcatToNewText(a.GetAnsi(), b.GetAnsi());
    // Out of memory keeps the old text rather than leave no primary form.
    if (joined) out->Adopt(joined, asUtf8);
}

void PathString::Append(const PathString& other) { Concat(this, *this, other, primaryUtf8); }

void PathString::Prepend(const PathString& other) { Concat(this, other, *this, primaryUtf8); }

void PathString::AppendUtf8Text(const char* text) {
    PathString piece(text);
    Append(piece);
}

bool PathString::AppendSeparatorIfMissing(char c) {
    // Refuses the terminator and, where char is signed, bytes above 127, which are not whole UTF-8
    // characters.
    if (c < 1) return false;
    const char* text = GetUtf8();
    size_t n = std::strlen(text);
    if (n && text[n - 1] == c) return false;
    char piece[2] = {c, 0};
    AppendUtf8Text(piece);
    return true;
}

// "usr" and "usr/" both become "usr/lib" when "lib" is added. An empty path gets the separator too
// and becomes "/lib".
void PathString::AppendComponent(const PathString& other) {
    AppendSeparatorIfMissing(kSeparator);
    Append(other);
}

void PathString::AppendComponentUtf8(const char* text) {
    AppendSeparatorIfMissing(kSeparator);
    AppendUtf8Text(text);
}

void PathString::AppendWithSpace(const char* text) {
    AppendUtf8Text(" ");
    AppendUtf8Text(text);
}

void PathString::AppendWithComma(const char* text) {
    AppendUtf8Text(",");
    AppendUtf8Text(text);
}

void PathString::Quote() {
    PathString quote("\"");
    Prepend(quote);
    Append(quote);
}

// Cuts at the last separator and drops it: "/usr/lib" leaves "/usr" with tail "lib", and "/usr"
// leaves an empty path. Without a separator nothing changes.
bool PathString::SplitLastComponent(PathString* outTail) {
    const char* primary = primaryUtf8 ? GetUtf8() : GetAnsi();
    const char* separator = FindLastChar(primary, kSeparator);
    if (!separator) return false;
    if (outTail) {
        char* tail = DuplicateText(separator + 1);
        if (!tail) return false;
        outTail->Adopt(tail, primaryUtf8);
    }
    // primary points into this object's own text, so the head is copied before Adopt frees it.
    char* head = DuplicateTextN(primary, static_cast<size_t>(separator - primary));
    if (!head) return false;
    Adopt(head, primaryUtf8);
    return true;
}

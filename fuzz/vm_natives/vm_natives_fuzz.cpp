// Texts from the input go into the natives of the second engine's built-in classes. The
// first byte picks the mode (modes are added at the end of kModes); the rest is split at
// 0xFF bytes into up to four texts, read as UTF-8 the way constant-pool strings are (bad
// bytes become single units, so any unit can be reached). Each mode checks what it can of
// its result: match positions inside the subject, pieces that put back the subject.
#include <cstddef>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "vm/BuiltinLibrary.h"
#include "vm/DateNatives.h"
#include "vm/DateTime.h"
#include "vm/GlobalFunctions.h"
#include "vm/RegExpNatives.h"
#include "vm/RegExpObject.h"
#include "vm/StringNatives.h"
#include "vm/VmArray.h"
#include "vm/VmClass.h"
#include "vm/VmRuntime.h"

namespace {

using namespace qvx;

constexpr size_t kMaxInput = 1 << 14;
constexpr int kTexts = 4;
constexpr int kRegExpClass = 24;
constexpr int kMaxExecs = 64;

struct Input {
    VmString* text[kTexts];
    uint8_t flags;  // the low five bits pick g i m s x
};

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "vm_natives_fuzz: %s\n", what);
    std::abort();
}

VmString* FlagsText(VmRuntime* rt, uint8_t bits) {
    char letters[6];
    int n = 0;
    for (int i = 0; i < 5; ++i)
        if (bits & (1 << i)) letters[n++] = "gimsx"[i];
    letters[n] = 0;
    return rt->NewStringUtf8(letters);
}

RegExpObject* Expression(VmRuntime* rt, const Input& in) {
    VmValue words[3] = {kVmUndefined, rt->StringValue(in.text[0]), rt->StringValue(FlagsText(rt, in.flags))};
    return RegExpObject::Of(rt->CoreClass(kRegExpClass)->Construct(rt, 2, words));
}

VmArray* ArrayOf(VmValue v) {
    return IsObjectValue(v) ? dynamic_cast<VmArray*>(PointerOf<VmObject>(v)) : nullptr;
}

// exec until no match (or a bound): each match lies inside the subject and is its text there.
void ExecMode(VmRuntime* rt, const Input& in) {
    RegExpObject* re = Expression(rt, in);
    VmString* subject = in.text[1];
    for (int i = 0; i < kMaxExecs; ++i) {
        VmValue result = RegExpNatives::ExecOn(rt, re, subject);
        VmArray* array = ArrayOf(result);
        if (!array) break;
        VmValue index = kVmUndefined;
        array->GetOwnProperty(rt, rt->StringValue(rt->InternUtf8("index")), &index);
        int32_t at = rt->ToInt32(index);
        VmString* match = rt->ToString(rt->GetIndex(result, 0));
        if (at < 0 || uint64_t(at) + match->Length() > subject->Length()) Fail("match outside the subject");
        for (uint32_t k = 0; k < match->Length(); ++k)
            if (match->CharAt(k) != subject->CharAt(at + k)) Fail("match differs from the subject");
        if (!re->GetState()->global) break;
    }
}

// "$&" puts every match back: the result is the subject.
void ReplaceMode(VmRuntime* rt, const Input& in) {
    RegExpObject* re = Expression(rt, in);
    VmString* same = RegExpNatives::Replace(rt, re, in.text[1], rt->StringValue(rt->NewStringUtf8("$&")));
    if (VmString::Compare(same, in.text[1]) != 0) Fail("$& changed the subject");
    RegExpNatives::Replace(rt, re, in.text[1], rt->StringValue(in.text[2]));
}

void SplitMode(VmRuntime* rt, const Input& in) {
    RegExpObject* re = Expression(rt, in);
    uint32_t limit = in.text[2]->Length() ? in.text[2]->CharAt(0) : 0xFFFFFFFFu;
    VmArray* pieces = ArrayOf(RegExpNatives::Split(rt, re, in.text[1], limit));
    if (!pieces || pieces->Length() > limit) Fail("split passed its limit");
}

void MatchSearchMode(VmRuntime* rt, const Input& in) {
    RegExpObject* re = Expression(rt, in);
    int32_t at = RegExpNatives::Search(rt, re, in.text[1]);
    if (at < -1 || at > static_cast<int32_t>(in.text[1]->Length())) Fail("search outside the subject");
    RegExpNatives::Match(rt, re, in.text[1]);
}

// A text separator: the pieces joined by it are the subject again.
void StringMode(VmRuntime* rt, const Input& in) {
    VmString* s = in.text[0];
    VmString* separator = in.text[1];
    if (s->Length() && separator->Length()) {
        VmValue pieces = StringNatives::Split(rt, s, rt->StringValue(separator), 0xFFFFFFFFu);
        VmArray* array = ArrayOf(pieces);
        VmString* joined = rt->Fixed(VmRuntime::kStrEmpty);
        for (uint32_t i = 0; array && i < array->Length(); ++i) {
            if (i) joined = rt->Concat(joined, separator);
            joined = rt->Concat(joined, rt->ToString(rt->GetIndex(pieces, i)));
        }
        if (!array || VmString::Compare(joined, s) != 0) Fail("split pieces do not join back");
    }
    double a = in.text[2]->Length() ? int16_t(in.text[2]->CharAt(0)) : 0;
    double b = in.text[3]->Length() ? int16_t(in.text[3]->CharAt(0)) : 134217727;
    int32_t found = StringNatives::IndexOf(s, separator, a);
    if (found >= 0 && uint64_t(found) + separator->Length() > s->Length()) Fail("indexOf outside the text");
    StringNatives::LastIndexOf(s, separator, b);
    StringNatives::Substr(rt, s, a, b);
    StringNatives::Slice(rt, s, a, b);
    StringNatives::Substring(rt, s, a, b);
    StringNatives::Replace(rt, s, rt->StringValue(separator), rt->StringValue(in.text[2]));
    StringNatives::ToUpperCase(rt, s);
    StringNatives::ToLowerCase(rt, s);
    StringNatives::Match(rt, s, rt->StringValue(separator));
}

// The units of a text, flattened.
std::u16string UnitsOf(VmString* s) {
    const char16_t* units = s->Chars();
    return units ? std::u16string(units, s->Length()) : std::u16string();
}

// Date texts: a time the parser gives, written in the full and the UTC form, reads back
// to its second (years from 100 on: below, the parser's two-digit rule applies).
void DateParseMode(VmRuntime*, const Input& in) {
    std::u16string text = UnitsOf(in.text[0]);
    double t = DateTime::TimeClip(DateNatives::Parse(text.data(), text.size()));
    double year = DateTime::YearFromTime(t);
    if (std::isnan(t) || year < 100) return;
    char16_t out[kDateTextMax];
    double second = std::floor(t / 1000) * 1000;
    for (int form : {kDateTextFull, kDateTextUtc}) {
        size_t n = DateNatives::ToText(t, form, out);
        if (DateNatives::Parse(out, n) != second) Fail("a date text does not read back");
    }
}

// URI texts: decoding any text; what encodes decodes back to the same units.
void UriMode(VmRuntime*, const Input& in) {
    std::u16string text = UnitsOf(in.text[0]), encoded, decoded;
    for (auto part : {GlobalNatives::kWholeUri, GlobalNatives::kUriComponent}) {
        GlobalNatives::DecodeUri(text.data(), text.size(), part, &decoded);
        if (!GlobalNatives::EncodeUri(text.data(), text.size(), part, &encoded)) continue;
        if (!GlobalNatives::DecodeUri(encoded.data(), encoded.size(), part, &decoded) || decoded != text)
            Fail("an encoded text does not decode back");
    }
}

// Escapes: unescaping any text; an escaped text unescapes back.
void EscapeMode(VmRuntime*, const Input& in) {
    std::u16string text = UnitsOf(in.text[0]), escaped, back;
    GlobalNatives::Unescape(text.data(), text.size(), &back);
    GlobalNatives::Escape(text.data(), text.size(), &escaped);
    GlobalNatives::Unescape(escaped.data(), escaped.size(), &back);
    if (back != text) Fail("an escaped text does not unescape back");
    GlobalNatives::EscapeBytes(text.data(), text.size(), &escaped);
}

// Number parsing in every radix: an integer result has no fraction.
void ParseMode(VmRuntime*, const Input& in) {
    std::u16string text = UnitsOf(in.text[0]);
    double i = GlobalNatives::ParseInt(text.data(), text.size(), in.flags % 37);
    if (!std::isnan(i) && std::isfinite(i) && i != std::floor(i)) Fail("parseInt gave a fraction");
    GlobalNatives::ParseFloat(text.data(), text.size());
}

using Mode = void (*)(VmRuntime*, const Input&);
const Mode kModes[] = {ExecMode, ReplaceMode, SplitMode, MatchSearchMode, StringMode,
                       DateParseMode, UriMode, EscapeMode, ParseMode};

template <typename F>
void Guarded(VmRuntime* rt, F&& f) {
    TryFrame frame;
    frame.Enter(rt);
    if (frame.SaveJumpContext()) frame.RestoreForCatch();
    else f();
    frame.Leave();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > kMaxInput) return 0;
    Mode mode = kModes[data[0] % std::size(kModes)];
    // A machine of its own for each input: its end frees every compiled pattern, which the
    // leak check would otherwise count against the input.
    VmRuntime rt;
    Guarded(&rt, [&] { rt.LoadBuiltins(); });
    if (!rt.Builtins()) Fail("the library did not load");
    Input in = {{}, data[1]};
    size_t at = 2;
    for (int t = 0; t < kTexts; ++t) {
        size_t end = at;
        while (end < size && data[end] != 0xFF) ++end;
        in.text[t] = rt.NewStringUtf8(data + at, end - at);
        if (!in.text[t]) return 0;
        at = end < size ? end + 1 : end;
    }
    Guarded(&rt, [&] { mode(&rt, in); });
    return 0;
}

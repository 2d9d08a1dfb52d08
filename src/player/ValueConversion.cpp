// Value conversions of the first engine: to text, to script string, to primitive, to
// number, to boolean, to object and to interned name, and the equality and less-than
// comparisons. Numbers convert without the player; everything else may call a script
// method (toString, valueOf), so these are player operations.
#include "player/ValueConversion.h"

#include <cstring>

#include "foundation/NumberText.h"
#include "foundation/StringBuffer.h"
#include "foundation/TextHelpers.h"
#include "movie/Definition.h"
#include "movie/PlacedObject.h"
#include "movie/Timeline.h"
#include "player/ActionObject.h"
#include "player/MoviePlayer.h"
#include "player/ScriptRuntime.h"
#include "player/ScriptString.h"
#include "player/ScriptVariables.h"
#include "player/TargetRef.h"

namespace {

// ToPrimitive compares GetKind with this: under the default hint, objects of this kind convert
// through toString instead of valueOf.
constexpr uint8_t kKindDate = 8;

bool IsHexDigit(char c) { return HexDigitValue(static_cast<uint8_t>(c)) >= 0; }

// An empty text is not octal, so a plain "0" goes on to the decimal parser. "017" passes by its
// rest "17"; "08" and "01.5" do not and are read as decimal.
bool AllOctal(const char* p) {
    if (!*p) return false;
    for (; *p; ++p)
        if (*p < '0' || *p > '7') return false;
    return true;
}

// The 8-bit text of a string value (FreeText), never null unless memory runs out.
char* StringText(ScriptString* string) {
    char* text = string ? string->NewTextCopy() : nullptr;
    return text ? text : DuplicateText("");
}

// The file version whose legacy rule new strings follow: the running code's, else the
// scope movie's.
int32_t TextVersion(const ScriptRules& rules) { return rules.CodeRuns() ? rules.codeVersion : rules.scopeVersion; }

}  // namespace

double TextToNumber(const char* text, const ScriptRules& rules, bool strict) {
    // strict gives NaN even while the old rules run; without it, old code gets 0 for unreadable or
    // null text.
    double fallback = rules.OldRules() && !strict ? 0.0 : MakeNaN();
    if (!text) return fallback;
    double d;
    // Prefixes are not looked at below version 6, so "010" is the decimal 10 there and the octal 8
    // from version 6 on.
    if (!rules.AtLeast(6)) return ParseDouble(text, &d, !rules.OldRules()) ? d : fallback;
    bool negative;
    // The sign is taken off first so that the prefix tests see the digits, and it is put back on
    // the result: "-0x1F" gives -31.
    const char* p = ParseSign(SkipSpaces(text), &negative);
    int32_t n;
    // A hex digit must follow the prefix, so a bare "0x" falls through to the decimal parser. The
    // tests run left to right and stop at the terminator, so a short text is not read past its
    // end.
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && IsHexDigit(p[2])) {
        if (!ParseInteger(p + 2, &n, 16, true)) return MakeNaN();
        // Widening to double before negating keeps the lowest int32 from overflowing.
        return negative ? -double(n) : double(n);
    }
    if (p[0] == '0' && AllOctal(p + 1)) {
        if (!ParseInteger(p + 1, &n, 8, true)) return MakeNaN();
        return negative ? -double(n) : double(n);
    }
    // The whole text is passed, not p, because the decimal parser has to see the sign itself.
    return ParseDouble(text, &d, true) ? d : fallback;
}

IntegerNameCache::IntegerNameCache(GarbageCollector* collector)
    : CollectorHook(collector), entries(kFirstCapacity, nullptr) {}

// Growth goes one step at a time, so it follows numbers used in sequence: with 100 entries, 100 to
// 124 grow the cache to 125, and the next step is 156. Asking for 500 at a capacity of 100 returns
// null and grows nothing.
ScriptString* IntegerNameCache::Find(int32_t n) {
    if (n < 0) return nullptr;
    uint32_t capacity = Capacity();
    uint32_t grown = uint32_t(uint64_t(capacity) * 5 / 4);
    // Growing needs n at or past the capacity and at most kLargestCached, so it stops once the
    // capacity exceeds 999999; the array cannot pass 1249998 entries.
    if (uint32_t(n) >= capacity && uint32_t(n) < grown && n <= kLargestCached) entries.resize(grown, nullptr);
    return uint32_t(n) < Capacity() ? entries[uint32_t(n)] : nullptr;
}

// A number past the capacity is silently left out. InternInteger calls Find first, so any growth
// that n allows has happened before the store.
void IntegerNameCache::Store(int32_t n, ScriptString* string) {
    if (n >= 0 && uint32_t(n) < Capacity()) entries[uint32_t(n)] = string;
}

// The entries do not keep their strings alive. Without this step a later Find could return a
// string that the collector has already freed. The loop variable is a reference, so the assignment
// clears the entry itself.
void IntegerNameCache::MarkingFinished() {
    GarbageCollector* gc = Collector();
    for (ScriptString*& s : entries)
        if (s && !gc->IsMarked(s)) s = nullptr;
}

ScriptRuntime::ScriptRuntime(MoviePlayer& owner) : player(owner), integerNames(&owner.collector) {}

// Null counts as the empty text. The scope movie's version picks the text rule here, not the
// running code's as in TextVersion.
ScriptString* ScriptRuntime::Intern(const char* text) {
    return InternTable::StringOf(player.interns.InternText(text ? text : "", player.CurrentScriptRules().scopeVersion));
}

ScriptString* ScriptRuntime::InternInteger(int32_t n) {
    if (ScriptString* cached = integerNames.Find(n)) return cached;
    // Digits are the same units under every version's text rule.
    char16_t digits[36];
    // The longest decimal result, "-2147483648", takes 11 units and a terminator, so it fits the
    // array.
    IntToWideText(n, digits, 10);
    ScriptString* name = InternTable::StringOf(player.interns.InternUnits(digits));
    // No integer has an empty text, so an empty result is not stored; otherwise Find would go on
    // returning it for n.
    if (name != player.strings.EmptyString()) integerNames.Store(n, name);
    return name;
}

ScriptString* ScriptRuntime::InternNumber(double d) {
    ScriptRules rules = player.CurrentScriptRules();
    // At scope version 7 exactly, NaN used as a name becomes "0"; other versions keep the text
    // that FormatNumber gives it.
    if (IsNaNDouble(d) && rules.scopeVersion == 7) d = 0;
    char text[40];
    FormatNumber(d, 15, text);
    return Intern(text);
}

// Returns a new text that the caller releases with FreeText, or null when memory runs out. An
// object may run a script's toString, so the call can have side effects.
char* ScriptRuntime::ValueToCString(const ScriptValue& value) {
    ScriptRules rules = player.CurrentScriptRules();
    switch (value.GetType()) {
        case ScriptValue::kTypeInteger:
            return IntToNewText(value.GetInteger(), 10);
        case ScriptValue::kTypeDouble:
            return NumberToText(value.GetNumber());
        case ScriptValue::kTypeUndefined:
            return DuplicateText(rules.CaseSensitive() ? "undefined" : "");
        case ScriptValue::kTypeClip: {
            Timeline* clip = player.ClipOfValue(value);
            StringBuffer path;
            // A clip value that no longer leads to a clip gives the empty text, as does an empty
            // path.
            if (clip) GetTargetPath(path, clip, '.', false);
            return DuplicateText(path.Text() ? path.Text() : "");
        }
        case ScriptValue::kTypeString:
        case ScriptValue::kTypeInterned:
            return StringText(value.GetString());
        case ScriptValue::kTypeObject: {
            ActionObject* object = value.GetObject();
            // A string object holding a string is read directly, so a toString defined by a script
            // is not called for it.
            if (object->GetKind() == ActionObject::kKindString && object->GetPrimitiveValue().IsString())
                return StringText(object->GetPrimitiveValue().GetString());
            ScriptValue result;
            CallAndGetMethodResult(object, "toString", &result);
            // Only a string result counts. A toString that returns the number 5 is ignored, and
            // the object reads as "[type Object]".
            if (result.IsString()) return StringText(result.GetString());
            return DuplicateText(object->IsFunction() ? "[type Function]" : "[type Object]");
        }
        case ScriptValue::kTypeNull:
            return DuplicateText("null");
        case ScriptValue::kTypeBoolean:
            if (rules.OldRules()) return DuplicateText(value.GetBoolean() ? "1" : "0");
            return DuplicateText(value.GetBoolean() ? "true" : "false");
        default:
            return DuplicateText("");
    }
}

void ScriptRuntime::AppendValueAsText(StringBuffer& buffer, const ScriptValue& value) {
    char* text = ValueToCString(value);
    if (text) buffer.Append(text);
    FreeText(text);
}

// Shares an existing string where one fits and otherwise builds a new one from ValueToCString. A
// string fits when its legacy flag agrees with the version that new strings follow.
void ScriptRuntime::ValueToScriptString(ScriptStringRef* out, const ScriptValue& value) {
    ScriptRules rules = player.CurrentScriptRules();
    bool legacy = TextVersion(rules) < 6;
    ScriptString* reuse = nullptr;
    switch (value.GetType()) {
        case ScriptValue::kTypeInteger:
            // Only integers the cache already has room for are interned here, so this path does
            // not grow it. With 100 entries, 42 shares its interned name while 5000 gets a fresh
            // string.
            if (value.GetInteger() >= 0 && uint32_t(value.GetInteger()) < integerNames.Capacity())
                reuse = InternInteger(value.GetInteger());
            break;
        case ScriptValue::kTypeString:
        case ScriptValue::kTypeInterned:
            reuse = value.GetString();
            break;
        case ScriptValue::kTypeObject: {
            ActionObject* object = value.GetObject();
            if (object->GetKind() == ActionObject::kKindString && object->GetPrimitiveValue().IsString())
                reuse = object->GetPrimitiveValue().GetString();
            break;
        }
        default:
            break;
    }
    // The empty string stands for every empty text, whatever its legacy flag.
    if (reuse && (reuse->IsLegacy() == legacy || reuse->IsEmpty())) {
        *out = ScriptStringRef(reuse);
        return;
    }
    // A string whose legacy flag differs also comes here: its text is copied out and built anew
    // under the current version.
    char* text = ValueToCString(value);
    // When memory runs out the result is the empty string, so out is set on this path too.
    if (!text) {
        out->SetEmpty(player.strings);
        return;
    }
    *out = ScriptStringRef::FromText(player.strings, text, TextVersion(rules));
    FreeText(text);
}

// Returns false when the method's result is still an object. out is set in that case as well, and
// LessThan goes on to use it.
bool ScriptRuntime::ToPrimitive(const ScriptValue& value, ScriptValue* out, int hint) {
    if (!value.IsObject()) {
        out->CopyConstruct(value.Effective());
        return true;
    }
    ActionObject* object = value.GetObject();
    // One method is chosen and called once; there is no second try with the other when the result
    // is an object.
    bool useToString = hint == kHintString || (hint == kHintDefault && object->GetKind() == kKindDate);
    ScriptValue result;
    CallAndGetMethodResult(object, useToString ? "toString" : "valueOf", &result);
    out->CopyConstruct(result.Effective());
    return !out->IsObject();
}

double ScriptRuntime::ToNumber(const ScriptValue& value) {
    return value.IsNumber() ? value.GetNumber() : ToNumberFull(value, false);
}

double ScriptRuntime::ToNumberFull(const ScriptValue& value, bool strict) {
    ScriptRules rules = player.CurrentScriptRules();
    double fallback = rules.OldRules() && !strict ? 0.0 : MakeNaN();
    switch (value.GetType()) {
        case ScriptValue::kTypeInteger:
        case ScriptValue::kTypeDouble:
            return value.GetNumber();
        case ScriptValue::kTypeUndefined:
        case ScriptValue::kTypeNull:
            // Below scope version 7 undefined and null count as 0. From 7 on, or when strict is
            // asked, they take the fallback.
            return rules.scopeVersion < 7 && !strict ? 0.0 : fallback;
        case ScriptValue::kTypeString:
        case ScriptValue::kTypeInterned: {
            char* text = StringText(value.GetString());
            double d = TextToNumber(text ? text : "", rules, strict);
            FreeText(text);
            return d;
        }
        case ScriptValue::kTypeObject: {
            ScriptValue primitive;
            if (!ToPrimitive(value, &primitive, kHintNumber)) return fallback;
            // The recursion goes one level deep at most, because ToPrimitive returned true and the
            // primitive is therefore no object.
            return primitive.IsNumber() ? primitive.GetNumber() : ToNumberFull(primitive, false);
        }
        case ScriptValue::kTypeBoolean:
            return value.GetBoolean() ? 1.0 : 0.0;
        // Clips end here: they have no numeric value and take the fallback.
        default:
            return fallback;
    }
}

int32_t ScriptRuntime::ToInt32(const ScriptValue& value) {
    if (value.GetType() == ScriptValue::kTypeInteger) return value.GetInteger();
    return DoubleToInt32(ToNumber(value));
}

bool ScriptRuntime::ToBoolean(const ScriptValue& value) {
    switch (value.GetType()) {
        case ScriptValue::kTypeInteger:
        case ScriptValue::kTypeDouble: {
            double d = value.GetNumber();
            return d != 0 && !IsNaNDouble(d);
        }
        case ScriptValue::kTypeString:
        case ScriptValue::kTypeInterned: {
            // Under case-sensitive rules any text that is not empty is true, even "0". Otherwise
            // the text must read as a number other than 0, so "0" and "abc" are both false.
            if (player.CurrentScriptRules().CaseSensitive()) return !value.GetString()->IsEmpty();
            double d = ToNumberFull(value, false);
            return d != 0 && !IsNaNDouble(d);
        }
        case ScriptValue::kTypeClip:
        // Objects are true without asking their valueOf, and a clip value is true even when its
        // clip can no longer be found.
        case ScriptValue::kTypeObject:
            return true;
        case ScriptValue::kTypeBoolean:
            return value.GetBoolean();
        default:
            return false;
    }
}

// Undefined and null give null, and a clip may fail to resolve, so callers have to test the
// result. Other primitives are wrapped by the player.
ActionObject* ScriptRuntime::ToObject(const ScriptValue& value) {
    switch (value.GetType()) {
        case ScriptValue::kTypeObject:
            return value.GetObject();
        case ScriptValue::kTypeClip:
            return value.ResolveObject();
        case ScriptValue::kTypeUndefined:
        case ScriptValue::kTypeNull:
            return nullptr;
        default:
            return player.WrapPrimitive(value);
    }
}

// Gives the interned string for a value. The result can differ from ValueToCString: booleans give
// "true" and "false" even under the old rules, and NaN goes through InternNumber.
ScriptString* ScriptRuntime::ToInternedName(const ScriptValue& value) {
    switch (value.GetType()) {
        case ScriptValue::kTypeInteger:
            return InternInteger(value.GetInteger());
        case ScriptValue::kTypeDouble:
            return InternNumber(value.GetNumber());
        case ScriptValue::kTypeUndefined:
            return player.CurrentScriptRules().CaseSensitive() ? Intern("undefined") : player.strings.EmptyString();
        case ScriptValue::kTypeInterned:
            return value.GetString();
        case ScriptValue::kTypeString:
            // A loop interning a long string over and over must still meet the time limit.
            if (value.GetString()->Length() > ScriptEngineState::kLongStringUnits) player.engine.CheckTimeSoon();
            return InternTable::StringOf(player.interns.InternString(value.GetString()));
        case ScriptValue::kTypeNull:
            return Intern("null");
        case ScriptValue::kTypeBoolean:
            return Intern(value.GetBoolean() ? "true" : "false");
        // Clips and objects go through their text, so naming an object may run its toString.
        default: {
            char* text = ValueToCString(value);
            ScriptString* name = Intern(text ? text : "");
            FreeText(text);
            return name;
        }
    }
}

namespace {

// Groups the storage forms that compare alike: integers with doubles, and plain strings with
// interned ones. The integer 1 therefore equals the double 1.0 even in StrictEquals.
enum class ValueKind { kNumber, kUndefined, kNull, kBoolean, kString, kClip, kObject, kOther };

ValueKind KindOf(const ScriptValue& v) {
    switch (v.GetType()) {
        case ScriptValue::kTypeInteger:
        case ScriptValue::kTypeDouble:
            return ValueKind::kNumber;
        case ScriptValue::kTypeUndefined:
            return ValueKind::kUndefined;
        case ScriptValue::kTypeNull:
            return ValueKind::kNull;
        case ScriptValue::kTypeBoolean:
            return ValueKind::kBoolean;
        case ScriptValue::kTypeString:
        case ScriptValue::kTypeInterned:
            return ValueKind::kString;
        case ScriptValue::kTypeClip:
            return ValueKind::kClip;
        case ScriptValue::kTypeObject:
            return ValueKind::kObject;
        default:
            return ValueKind::kOther;
    }
}

}  // namespace

// Both values must be of the same kind, since only the kind of a is looked at. Equals and
// StrictEquals check this before calling.
bool ScriptRuntime::SameKindEquals(const ScriptValue& a, const ScriptValue& b) {
    switch (KindOf(a)) {
        case ValueKind::kNumber:
            // Comparing as doubles makes NaN unequal to itself.
            return a.GetNumber() == b.GetNumber();
        case ValueKind::kUndefined:
        case ValueKind::kNull:
            return true;
        case ValueKind::kBoolean:
            return a.GetBoolean() == b.GetBoolean();
        case ValueKind::kString:
            return ScriptStringRef(a.GetString()).Equals(player.strings, ScriptStringRef(b.GetString()));
        case ValueKind::kClip: {
            ActionObject* x = a.ResolveObject();
            ActionObject* y = b.ResolveObject();
            // Two different references to one clip are equal because the objects they resolve to
            // are compared. When the first resolves to nothing, the references themselves decide.
            return x ? x == y : a.GetClipRef() == b.GetClipRef();
        }
        case ValueKind::kObject:
            return a.GetObject() == b.GetObject();
        default:
            return false;
    }
}

// Converts one side at a time and starts over until the kinds agree or no rule applies. Objects
// may run script methods on the way.
bool ScriptRuntime::Equals(const ScriptValue& a, const ScriptValue& b) {
    ValueKind ka = KindOf(a);
    ValueKind kb = KindOf(b);
    if (ka == kb) return SameKindEquals(a, b);
    auto nullish = [](ValueKind k) { return k == ValueKind::kNull || k == ValueKind::kUndefined; };
    // Null and undefined equal each other and themselves but no other kind: null against 0 or
    // false ends as false.
    if (nullish(ka) && nullish(kb)) return true;
    ScriptValue converted;
    // A boolean becomes 1 or 0 before objects are handled, because the object step accepts only a
    // number or string on the other side. True against "1" becomes 1 against "1" and is equal;
    // true against "true" is not.
    if (ka == ValueKind::kBoolean || kb == ValueKind::kBoolean) {
        const ScriptValue& flag = ka == ValueKind::kBoolean ? a : b;
        const ScriptValue& other = ka == ValueKind::kBoolean ? b : a;
        converted.SetInt32(flag.GetBoolean() ? 1 : 0, player.objectHost.Heap());
        return Equals(converted, other);
    }
    if ((ka == ValueKind::kNumber && kb == ValueKind::kString) || (ka == ValueKind::kString && kb == ValueKind::kNumber)) {
        // Text that is not a number gives NaN and equals nothing, but under the old rules it gives
        // 0, so "abc" equals 0 there.
        double x = ka == ValueKind::kNumber ? a.GetNumber() : ToNumberFull(a, false);
        double y = kb == ValueKind::kNumber ? b.GetNumber() : ToNumberFull(b, false);
        return x == y;
    }
    // Looks at the side opposite the object. An object against a clip, for instance, is unequal
    // without any conversion.
    bool primitiveOther = [](ValueKind k) { return k == ValueKind::kNumber || k == ValueKind::kString; }(ka == ValueKind::kObject ? kb : ka);
    if ((ka == ValueKind::kObject || kb == ValueKind::kObject) && primitiveOther) {
        const ScriptValue& object = ka == ValueKind::kObject ? a : b;
        const ScriptValue& other = ka == ValueKind::kObject ? b : a;
        // An object that yields no primitive is unequal. Past this test the converted value is no
        // object, so the repeated comparison cannot return to this step.
        if (!ToPrimitive(object, &converted, kHintDefault)) return false;
        return Equals(converted, other);
    }
    return false;
}

// Converts nothing and calls no script method: 1 and "1" differ in kind and are unequal.
bool ScriptRuntime::StrictEquals(const ScriptValue& a, const ScriptValue& b) {
    return KindOf(a) == KindOf(b) && SameKindEquals(a, b);
}

// Returns 1 or 0, or kCompareUndefined when a side is NaN. That value is -1, so the result must
// not be tested as a plain boolean.
int ScriptRuntime::LessThan(const ScriptValue& a, const ScriptValue& b) {
    if (a.GetType() == ScriptValue::kTypeInteger && b.GetType() == ScriptValue::kTypeInteger)
        return a.GetInteger() < b.GetInteger() ? 1 : 0;
    double x, y;
    if (a.IsNumber() && b.IsNumber()) {
        x = a.GetNumber();
        y = b.GetNumber();
    } else {
        ScriptValue pa, pb;
        // a is converted before b, an order that scripts can notice through their valueOf methods.
        // A side that stays an object is passed on, and ToNumberFull tries to convert it again.
        ToPrimitive(a, &pa, kHintNumber);
        ToPrimitive(b, &pb, kHintNumber);
        // Two strings compare as text, so "10" is less than "9". With a number on either side both
        // are compared as numbers, and 10 is not less than "9".
        if (pa.IsString() && pb.IsString())
            return ScriptStringRef(pa.GetString()).Compare(player.strings, ScriptStringRef(pb.GetString())) < 0 ? 1 : 0;
        x = ToNumberFull(pa, false);
        y = ToNumberFull(pb, false);
    }
    if (IsNaNDouble(x) || IsNaNDouble(y)) return kCompareUndefined;
    return x < y ? 1 : 0;
}

ScriptString* ScriptRuntime::TypeName(const ScriptValue& value) {
    const char* name;
    switch (value.GetType()) {
        case ScriptValue::kTypeInteger:
        case ScriptValue::kTypeDouble:
            name = "number";
            break;
        case ScriptValue::kTypeUndefined:
            name = "undefined";
            break;
        case ScriptValue::kTypeNull:
            name = "null";
            break;
        case ScriptValue::kTypeBoolean:
            name = "boolean";
            break;
        case ScriptValue::kTypeString:
        case ScriptValue::kTypeInterned:
            name = "string";
            break;
        case ScriptValue::kTypeObject:
            name = value.GetObject()->IsFunction() ? "function" : "object";
            break;
        case ScriptValue::kTypeClip: {
            name = "movieclip";
            Timeline* clip = player.ClipOfValue(value);
            PlacedObject* own = clip ? clip->GetOwnObject() : nullptr;
            // Without a clip or an object of its own the kind is -1, which leaves the name
            // "movieclip".
            int32_t kind = own ? own->Kind() : -1;
            if (kind == kKindButton || kind == kKindEditText || kind == kKindVideo) name = "object";
            break;
        }
        default:
            name = "object";
            break;
    }
    return Intern(name);
}

// Primitives on the left are wrapped first and judged by the wrapper's prototypes; undefined and
// null are instances of nothing.
bool ScriptRuntime::IsInstanceOf(const ScriptValue& objectValue, const ScriptValue& classValue) {
    ActionObject* object = ToObject(objectValue);
    ActionObject* classObject = ToObject(classValue);
    if (!object || !classObject) return false;
    ScriptValue prototypeValue;
    if (!GetMemberByText(classObject, "prototype", &prototypeValue)) return false;
    ActionObject* prototype = ToObject(prototypeValue);
    if (!prototype) return false;
    int32_t steps = 0;
    // The walk starts at the object's prototype, not at the object. The step limit ends it when a
    // script has linked prototypes in a circle.
    for (ActionObject* p = object->GetPrototype(); p && steps < kMaxPrototypeSteps; p = p->GetPrototype(), ++steps) {
        if (p == prototype) return true;
        if (ImplementsInterface(p, prototype, 0)) return true;
    }
    return false;
}

// Searches the interfaces depth first. The depth limit ends the search when interfaces refer to
// each other in a circle.
bool ScriptRuntime::ImplementsInterface(ActionObject* prototype, ActionObject* target, int32_t depth) {
    // An interface's bases are the interfaces its own prototype records.
    if (depth >= kMaxPrototypeSteps) return false;
    for (uint32_t i = 0; i < prototype->GetInterfaceCount(); ++i) {
        ActionObject* face = prototype->GetInterface(i);
        // IsInstanceOf passes a target that is not null, so an empty interface entry cannot match.
        // An interface listing itself is not entered again.
        if (face == target || (face && face != prototype && ImplementsInterface(face, target, depth + 1))) return true;
    }
    return false;
}

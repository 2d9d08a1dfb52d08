// The action table: what each action code does to the stack, the target and the frame.

#include <cmath>
#include <cstring>
#include <vector>

#include "foundation/Encodings.h"
#include "foundation/NumberText.h"
#include "foundation/TextHelpers.h"
#include "movie/MovieSoundHooks.h"
#include "player/ActionObject.h"
#include "player/ActionTable.h"
#include "player/MoviePlayer.h"
#include "player/ScriptFunction.h"
#include "player/ValueConversion.h"

int ActionRunner::PeekCode(const ActionRun& run, const uint8_t* p) {
    if (p < run.codeStart || p >= run.codeEnd) return -1;
    if (*p >= 0x80 && (run.codeEnd - p < 3 || run.codeEnd - (p + 3) < (p[1] | p[2] << 8))) return -1;
    return *p;
}

const uint8_t* ActionRunner::After(const ActionRun& run, const uint8_t* p) {
    (void)run;
    return *p < 0x80 ? p + 1 : p + 3 + (p[1] | p[2] << 8);
}

void ActionRunner::FinishComparison(MoviePlayer& player, ActionRun& run, int result) {
    if (result < 0) {
        player.PushValue(ScriptValue());
        return;
    }
    if (PeekCode(run, run.next) == kActionLogicalNot) {
        run.next = After(run, run.next);
        if (PeekCode(run, run.next) == kActionLogicalNot)
            run.next = After(run, run.next);
        else
            result = !result;
    }
    if (PeekCode(run, run.next) == kActionIfTrue) {
        const uint8_t* branch = run.next;
        run.next = After(run, branch);
        OperandReader in(branch + 3, run.next);
        int16_t offset = in.S16();
        if (result == 1 && !in.HasError()) Jump(run, offset);
        return;
    }
    PushBoolean(player, result == 1);
}

namespace {

using R = ActionRunner;

int Version(const ActionRun& run) { return run.frame->scriptVersion; }

std::u16string UnitsOf(MoviePlayer& player, const ActionRun& run, const ScriptValue& v) {
    ScriptValue p = R::PrimitiveOf(player, v, 2);
    if (p.IsString() && p.GetString()) {
        const char16_t* u = ScriptStringRef(p.GetString()).Units(player.strings);
        return std::u16string(u, p.GetString()->Length());
    }
    ScriptStringRef s = ScriptStringRef::FromText(player.strings, R::TextOf(player, run, v).c_str(), Version(run));
    return std::u16string(s.Units(player.strings), s.Length());
}

void PushUnits(MoviePlayer& player, const ActionRun& run, const std::u16string& units) {
    ScriptValue v;
    v.SetStringObject(ScriptStringRef::FromUtf16N(player.strings, units.data(), uint32_t(units.size()), Version(run)).Get());
    player.PushValue(v);
}

// One operand's text for a concatenation. Strings give their own units and numbers
// their digits, with no string made between; other values convert through UnitsOf.
struct TextPart {
    ScriptString* string = nullptr;  // the operand itself, when it is a string
    const char16_t* units = nullptr;
    uint32_t length = 0;
    char16_t digits[kNumberTextUnits + 12];
    std::u16string converted;
};

void PartOf(MoviePlayer& player, const ActionRun& run, const ScriptValue& v, TextPart* part) {
    switch (v.GetType()) {
    case ScriptValue::kTypeString:
    case ScriptValue::kTypeInterned:
        if (ScriptString* s = v.GetString()) {
            part->units = s->GetUnits();
            if (!part->units) {
                player.strings.ReportOutOfMemory();
                part->units = u"";
                return;
            }
            part->string = s;
            part->length = s->Length();
            return;
        }
        break;
    case ScriptValue::kTypeInteger:
        // Likely element indexes join by their cached names, which their stores use next.
        if (v.GetInteger() >= 0 && v.GetInteger() <= IntegerNameCache::kLargestCached) {
            ScriptString* name = player.InternInteger(v.GetInteger());
            if (!name->IsEmpty()) {
                part->string = name;
                part->units = name->OwnUnits();
                part->length = name->Length();
                return;
            }
        }
        IntToWideText(v.GetInteger(), part->digits, 10);
        part->units = part->digits;
        part->length = uint32_t(WideStrLen(part->digits));
        return;
    case ScriptValue::kTypeDouble:
        part->length = uint32_t(NumberToTextWide(v.GetNumber(), part->digits, 0, 15));
        part->units = part->digits;
        return;
    default:
        break;
    }
    part->converted = UnitsOf(player, run, v);
    part->units = part->converted.data();
    part->length = uint32_t(part->converted.size());
}

// Appending links to the first string instead of copying it once it is this long.
constexpr uint32_t kShortestLinkedPrefix = 32;

// Pushes a's text followed by b's: a string of the running version's kind. A string
// operand of that kind is linked to or returned rather than copied. With checkSoon, a
// very long result brings the time-limit check forward to this action.
void PushJoined(MoviePlayer& player, const ActionRun& run, const TextPart& a, const TextPart& b, bool checkSoon) {
    ScriptStringHost& host = player.strings;
    bool legacy = Version(run) < 6;
    uint32_t length = a.length + b.length;
    ScriptString* joined;
    if (uint64_t{a.length} + b.length > ScriptString::kMaxLength) {
        joined = nullptr;
    } else if (!length) {
        joined = host.EmptyString();
    } else if (!a.length && b.string && b.string->IsLegacy() == legacy) {
        joined = b.string;
    } else if (!b.length && a.string && a.string->IsLegacy() == legacy) {
        joined = a.string;
    } else if (a.string && a.string->IsLegacy() == legacy && (b.string || a.length >= kShortestLinkedPrefix)) {
        ScriptString* suffix = b.string ? b.string : ScriptString::New(host.Collector(), b.units, b.length, legacy);
        joined = suffix ? ScriptString::NewAppended(host.Collector(), a.string, suffix) : nullptr;
    } else {
        joined = ScriptString::NewJoined(host.Collector(), a.units, a.length, b.units, b.length, legacy);
    }
    if (!joined) {
        host.ReportOutOfMemory();
        joined = host.EmptyString();
    }
    if (checkSoon && length > 65535) player.engine.actionCounter = 65535;
    ScriptValue v;
    v.SetStringObject(joined);
    player.PushValue(v);
}

void Arithmetic(MoviePlayer& player, ActionRun& run, uint8_t code) {
    ScriptValue b = R::Pop(player), a = R::Pop(player);
    double y = R::NumberOf(player, b), x = R::NumberOf(player, a);
    double r = 0;
    switch (code) {
    case 0x0A: r = x + y; break;
    case 0x0B: r = x - y; break;
    case 0x0C: r = x * y; break;
    case 0x0D:
        if (y == 0 && run.frame->oldRules) {
            R::PushText(player, run, "#ERROR#");
            return;
        }
        r = x / y;
        break;
    case 0x3F: r = std::fmod(x, y); break;
    }
    R::PushNumber(player, r);
}

void Bitwise(MoviePlayer& player, uint8_t code) {
    ScriptValue b = R::Pop(player), a = R::Pop(player);
    int32_t y = R::Int32Of(player, b), x = R::Int32Of(player, a);
    int32_t r = 0;
    switch (code) {
    case 0x60: r = x & y; break;
    case 0x61: r = x | y; break;
    case 0x62: r = x ^ y; break;
    case 0x63: r = int32_t(uint32_t(x) << (y & 31)); break;
    case 0x64: r = x >> (y & 31); break;
    case 0x65: r = int32_t(uint32_t(x) >> (y & 31)); break;
    }
    R::PushNumber(player, r);
}

void Add(MoviePlayer& player, ActionRun& run) {
    ScriptValue b = R::Pop(player), a = R::Pop(player);
    if (a.IsNumber() && b.IsNumber()) {
        R::PushNumber(player, a.GetNumber() + b.GetNumber());
        return;
    }
    int hint = Version(run) < 6 ? 1 : 0;
    ScriptValue pb = R::PrimitiveOf(player, b, hint), pa = R::PrimitiveOf(player, a, hint);
    if (pa.IsString() || pb.IsString()) {
        TextPart sa, sb;
        PartOf(player, run, pb, &sb);
        PartOf(player, run, pa, &sa);
        PushJoined(player, run, sa, sb, true);
        return;
    }
    R::PushNumber(player, R::NumberOf(player, pa) + R::NumberOf(player, pb));
}

void Step(MoviePlayer& player, int delta) {
    ScriptValue a = R::Pop(player);
    if (a.GetType() == ScriptValue::kTypeInteger) {
        R::PushNumber(player, double(a.GetInteger()) + delta);
        return;
    }
    R::PushNumber(player, (a.GetType() == ScriptValue::kTypeDouble ? a.GetNumber() : R::NumberOf(player, a)) + delta);
}

bool SameType(const ScriptValue& a, const ScriptValue& b) {
    if (a.IsNumber() && b.IsNumber()) return true;
    if (a.IsString() && b.IsString()) return true;
    return a.GetType() == b.GetType();
}

int CompareTexts(MoviePlayer& player, const ActionRun& run, const ScriptValue& a, const ScriptValue& b) {
    std::string ta = R::TextOf(player, run, a), tb = R::TextOf(player, run, b);
    return CompareScriptText(ta.c_str(), tb.c_str(), Version(run));
}

// Text actions below version 6 work on bytes; from 6 on UTF-16 units (for strings) or
// UTF-8 characters of the text.
void StringLength(MoviePlayer& player, ActionRun& run, bool multibyte) {
    ScriptValue s = R::Pop(player);
    if (Version(run) >= 6) {
        R::PushNumber(player, double(UnitsOf(player, run, s).size()));
        return;
    }
    std::string text = R::TextOf(player, run, s);
    bool doubleByte = multibyte && SystemCodePageIsMultiByte();
    R::PushNumber(player, TextLengthInChars(text.c_str(), Version(run), doubleByte));
}

void StringExtract(MoviePlayer& player, ActionRun& run, bool multibyte) {
    ScriptValue n = R::Pop(player), i = R::Pop(player), s = R::Pop(player);
    int32_t count = R::Int32Of(player, n);
    int32_t start = R::Int32Of(player, i) - 1;
    auto clamp = [&](int32_t length) {
        if (start < 0) start = 0;
        if (start > length) start = length;
        if (count < 0 || count > length - start) count = length - start;
    };
    if (Version(run) >= 6) {
        std::u16string units = UnitsOf(player, run, s);
        clamp(int32_t(units.size()));
        PushUnits(player, run, units.substr(size_t(start), size_t(count)));
        return;
    }
    std::string text = R::TextOf(player, run, s);
    bool doubleByte = multibyte && SystemCodePageIsMultiByte();
    clamp(TextLengthInChars(text.c_str(), Version(run), doubleByte));
    char* part = SubstringByChars(text.c_str(), start, count, Version(run), doubleByte);
    R::PushText(player, run, part ? part : "");
    FreeText(part);
}

void CharCode(MoviePlayer& player, ActionRun& run, bool multibyte) {
    ScriptValue s = R::Pop(player);
    if (Version(run) >= 6) {
        std::u16string units = UnitsOf(player, run, s);
        uint32_t code = units.empty() ? 0 : units[0];
        if (code >= 0xD800 && code < 0xDC00 && units.size() > 1 && units[1] >= 0xDC00 && units[1] < 0xE000)
            code = 0x10000 + ((code - 0xD800) << 10) + (units[1] - 0xDC00);
        R::PushNumber(player, code);
        return;
    }
    std::string text = R::TextOf(player, run, s);
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.c_str());
    double code = bytes[0];
    if (multibyte && bytes[0] && IsLeadByte(bytes[0]) && bytes[1]) code = bytes[0] * 256 + bytes[1];
    R::PushNumber(player, code);
}

void CharFromCode(MoviePlayer& player, ActionRun& run, bool multibyte) {
    int32_t n = R::Int32Of(player, R::Pop(player));
    if (Version(run) >= 6) {
        std::u16string units;
        uint32_t code = uint32_t(n);
        if (code >= 0x10000 && code <= 0x10FFFF) {
            code -= 0x10000;
            units += char16_t(0xD800 + (code >> 10));
            units += char16_t(0xDC00 + (code & 0x3FF));
        } else if (code != 0) {
            units += char16_t(code & 0xFFFF);
        }
        PushUnits(player, run, units);
        return;
    }
    std::string text;
    if (multibyte && n > 255) text += char((n >> 8) & 0xFF);
    if (n & 0xFF) text += char(n & 0xFF);
    R::PushText(player, run, text);
}

}  // namespace

namespace {

ScriptString* Interned(MoviePlayer& player, const ActionRun& run, const ScriptValue& v) {
    return R::InternedOf(player, run, v);
}

void Timeline0(MoviePlayer& player, ActionRun& run, uint8_t code) {
    (void)player;
    Timeline* target = R::ActionTarget(run);
    if (!target) return;
    OperandReader in = run.Operand();
    switch (code) {
    case 0x04:
        target->GotoAndStop(target->GetCurrentFrame() + 1);
        break;
    case 0x05:
        if (target->GetCurrentFrame() > 0) target->GotoAndStop(target->GetCurrentFrame() - 1);
        break;
    case 0x06:
        target->Play(true);
        break;
    case 0x07:
        target->flags &= uint16_t(~(Timeline::kPlaying | Timeline::kPlayRequested));
        target->Sound().StopStreamSound(*target);
        break;
    case 0x81: {
        uint16_t frame = in.U16();
        if (!in.HasError()) target->GotoAndStop(frame);
        break;
    }
    case 0x8C: {
        const char* label = in.Text();
        if (in.HasError()) {
            run.stop = true;
            break;
        }
        int32_t frame = target->FindFrameLabel(label, 0, Version(run) >= 7);
        if (frame >= 0) target->GotoAndStop(frame);
        break;
    }
    case 0x8A: {
        uint16_t frame = in.U16();
        uint8_t skip = in.U8();
        Movie* movie = target->GetMovie();
        if (!in.HasError() && movie && movie->GetFramesLoaded() < frame) run.skipCount = skip;
        break;
    }
    }
}

void MakeArray(MoviePlayer& player) {
    double n = TruncateToInteger(R::NumberOf(player, R::Pop(player)));
    if (!(n >= 0)) {
        player.PushValue(ScriptValue());
        return;
    }
    // Element i is the (i+1)-th value popped; a count above the stack's values still
    // gives that length.
    int32_t length = n > 0x7FFFFFFF ? 0x7FFFFFFF : int32_t(n);
    int32_t count = length > int32_t(player.actionStack.Count()) ? int32_t(player.actionStack.Count()) : length;
    ActionObject* array = R::NewArrayOf(player, nullptr, 0, length);
    for (int32_t i = 0; i < count; ++i) {
        ScriptValue v = R::Pop(player);
        if (array) R::SetArrayElement(player, array, i, v);
    }
    ScriptValue result;
    result.SetObjectPointer(array);
    player.PushValue(result);
}

void MakeObject(MoviePlayer& player, ActionRun& run) {
    double n = TruncateToInteger(R::NumberOf(player, R::Pop(player)));
    if (!(n >= 0)) {
        player.PushValue(ScriptValue());
        return;
    }
    int32_t pairs = n > double(player.actionStack.Count() / 2) ? int32_t(player.actionStack.Count() / 2) : int32_t(n);
    ActionObject* object = R::NewPlainObject(player);
    if (object) {
        ActionObject* global = R::GlobalObject(player);
        ScriptValue objectClass = global ? R::GetMember(player, global, Interned(player, run, ScriptValue::FromWord(player.interns.InternText("Object", 6)))) : ScriptValue();
        if (ActionObject* cls = objectClass.ResolveObject()) {
            object->SetProperty(R::NameOf(player, "constructor"), objectClass, 3);
            ScriptValue proto = R::GetMember(player, cls, InternTable::StringOf(player.interns.InternText("prototype", 6)));
            if (!proto.IsUndefined()) object->SetProto(proto, 3);
        }
    }
    for (int32_t i = 0; i < pairs; ++i) {
        ScriptValue value = R::Pop(player);
        ScriptValue name = R::Pop(player);
        if (object) object->SetProperty(Interned(player, run, name), value, 0);
    }
    ScriptValue result;
    result.SetObjectPointer(object);
    player.PushValue(result);
}

// Pushes the end marker, then the names of a clip's named children (in child-list
// order) and the enumerable names of the value's object.
void Enumerate(MoviePlayer& player, const ActionRun& run, const ScriptValue& value) {
    player.PushValue(ScriptValue());
    if (Timeline* clip = player.ClipOfValue(value)) {
        PlacedObject* own = clip->GetOwnObject();
        for (PlacedObject* child = own ? own->firstChild : nullptr; child; child = child->nextSibling)
            if (!child->name.empty()) R::PushInterned(player, run, child->name.c_str());
    }
    if (ActionObject* object = value.ResolveObject()) object->Enumerate(player.actionStack);
}

void CallMethod(MoviePlayer& player, ActionRun& run, bool construct) {
    ScriptValue name = R::Pop(player);
    ScriptValue target = R::Pop(player);
    int32_t count = R::Int32Of(player, R::Pop(player));
    ActionObject* object = R::ObjectOf(player, target);
    if (!object) {
        R::DropArguments(player, count);
        player.PushValue(ScriptValue());
        return;
    }
    // From version 7 an undefined name calls the object itself (the empty name).
    ScriptValue method;
    Movie* rules = player.engine.rulesMovie;
    if (name.IsUndefined() && rules && rules->GetVersion() >= 7)
        method = ScriptValue::FromWord(player.interns.EmptyValue());
    else
        method.SetInternedStringObject(Interned(player, run, name));
    ScriptValue self;
    self.SetObject(object);
    Timeline* calling = player.ClipOf(object);
    player.CallFunction(self, calling ? calling : R::ActionTarget(run), method, count, construct, nullptr, nullptr,
                        false, true);
}

void ImplementsOp(MoviePlayer& player) {
    ActionObject* ctor = R::ObjectOf(player, R::Pop(player));
    double n = TruncateToInteger(R::NumberOf(player, R::Pop(player)));
    ActionObject* prototype = ctor ? R::GetMember(player, ctor, R::NameOf(player, "prototype")).ResolveObject() : nullptr;
    if (!ctor || !(n > 0) || !prototype) return;
    int32_t count = n > double(player.actionStack.Count()) ? int32_t(player.actionStack.Count()) : int32_t(n);
    // Collected in a rooted block: the interfaces' prototypes have no other holder here.
    std::vector<ActionObject*> list;
    list.reserve(size_t(count));
    RootRange listRoot(&player.collector, nullptr, 0);
    for (int32_t i = 0; i < count; ++i) {
        ActionObject* face = R::ObjectOf(player, R::Pop(player));
        ActionObject* faceProto = face ? R::GetMember(player, face, R::NameOf(player, "prototype")).ResolveObject() : nullptr;
        if (faceProto) list.push_back(faceProto);
        listRoot.Set(list.data(), list.size() * sizeof(ActionObject*));
    }
    prototype->SetInterfaces(list.data(), uint32_t(list.size()));
}

void ExtendsOp(MoviePlayer& player) {
    ActionObject* superclass = R::ObjectOf(player, R::Pop(player));
    ActionObject* subclass = R::ObjectOf(player, R::Pop(player));
    ActionObject* made = R::NewPlainObject(player);
    if (!made || !superclass || !subclass) return;
    ScriptValue superPrototype = R::GetMember(player, superclass, R::NameOf(player, "prototype"));
    if (!superPrototype.IsUndefined()) made->SetProto(superPrototype, 1 | 2);
    R::StoreObject(player, made, "__constructor__", superclass, 0x81);
    R::StoreObject(player, subclass, "prototype", made, 3);
}

}  // namespace

void ActionRunner::Execute(MoviePlayer& player, ActionRun& run, uint8_t code) {
    switch (code) {
    case 0x04: case 0x05: case 0x06: case 0x07: case 0x81: case 0x8C: case 0x8A:
        Timeline0(player, run, code);
        return;
    case 0x8B: case 0x20: case 0x9F: case 0x8D: case 0x22: case 0x23: case 0x24: case 0x25: case 0x08:
    case 0x83: case 0x9A:
        ExecuteClipAction(player, run, code);
        return;
    case 0x96:
        PushValues(player, run);
        return;
    case 0x17:
        player.DropValue();
        return;
    case 0x4C:
        player.PushValue(player.PeekValue());
        return;
    case 0x4D: {
        ScriptValue b = Pop(player), a = Pop(player);
        player.PushValue(b);
        player.PushValue(a);
        return;
    }
    case 0x87:
        StoreRegister(player, run);
        return;
    case 0x88:
        DefineConstants(player, run);
        return;
    case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x3F:
        Arithmetic(player, run, code);
        return;
    case 0x47:
        Add(player, run);
        return;
    case 0x50:
    case 0x51:
        Step(player, code == 0x50 ? 1 : -1);
        return;
    case 0x18:
        PushNumber(player, Int32Of(player, Pop(player)));
        return;
    case 0x4A:
        PushNumber(player, NumberOf(player, Pop(player)));
        return;
    case 0x60: case 0x61: case 0x62: case 0x63: case 0x64: case 0x65:
        Bitwise(player, code);
        return;
    case 0x30: {
        double n = NumberOf(player, Pop(player));
        if (n > 2147483647.0) n = 2147483647.0;
        int32_t limit = std::isnan(n) ? 0 : int32_t(TruncateToInteger(n));
        PushNumber(player, RandomBelow(limit, ProcessRandomState()));
        return;
    }
    case 0x34:
        PushNumber(player, double(uint32_t(Now(player) - player.startTime)));
        return;
    case 0x0E:
    case 0x0F: {
        ScriptValue b = Pop(player), a = Pop(player);
        double y = NumberOf(player, b), x = NumberOf(player, a);
        FinishComparison(player, run, code == 0x0E ? NumbersEqual(x, y) : (x < y));
        return;
    }
    case 0x48:
    case 0x67: {
        ScriptValue b = Pop(player), a = Pop(player);
        FinishComparison(player, run, code == 0x48 ? LessResult(player, a, b) : LessResult(player, b, a));
        return;
    }
    case 0x49: {
        ScriptValue b = Pop(player), a = Pop(player);
        if (Version(run) < 6) {
            a = PrimitiveOf(player, a, 1);
            b = PrimitiveOf(player, b, 1);
        }
        FinishComparison(player, run, EqualsResult(player, a, b));
        return;
    }
    case 0x66: {
        ScriptValue b = Pop(player), a = Pop(player);
        FinishComparison(player, run, SameType(a, b) && player.StrictEquals(a, b) ? 1 : 0);
        return;
    }
    case 0x10:
    case 0x11: {
        ScriptValue b = Pop(player), a = Pop(player);
        bool rb = BooleanOf(player, b);
        int result = code == 0x10 ? (rb && BooleanOf(player, a)) : (rb || BooleanOf(player, a));
        FinishComparison(player, run, result);
        return;
    }
    case 0x12:
        PushBoolean(player, !BooleanOf(player, Pop(player)));
        return;
    case 0x54: {
        ScriptValue ctor = Pop(player), object = Pop(player);
        FinishComparison(player, run, player.IsInstanceOf(object, ctor) ? 1 : 0);
        return;
    }
    case 0x13: case 0x29: case 0x68: {
        ScriptValue b = Pop(player), a = Pop(player);
        int c = CompareTexts(player, run, a, b);
        FinishComparison(player, run, code == 0x13 ? c == 0 : code == 0x29 ? c < 0 : c > 0);
        return;
    }
    case 0x14:
    case 0x31:
        StringLength(player, run, code == 0x31);
        return;
    case 0x15:
    case 0x35:
        StringExtract(player, run, code == 0x35);
        return;
    case 0x21: {
        ScriptValue b = Pop(player), a = Pop(player);
        TextPart sa, sb;
        PartOf(player, run, a, &sa);
        PartOf(player, run, b, &sb);
        PushJoined(player, run, sa, sb, false);
        return;
    }
    case 0x32:
    case 0x36:
        CharCode(player, run, code == 0x36);
        return;
    case 0x33:
    case 0x37:
        CharFromCode(player, run, code == 0x37);
        return;
    case 0x4B:
        PushUnits(player, run, UnitsOf(player, run, Pop(player)));
        return;
    case 0x1C: {
        ScriptValue name = Pop(player);
        player.PushValue(GetVariable(player, run, Interned(player, run, name)));
        return;
    }
    case 0x1D:
    case 0x3C: {
        ScriptValue value = Pop(player), name = Pop(player);
        if (code == 0x1D)
            SetVariable(player, run, Interned(player, run, name), value);
        else
            DefineLocal(player, run, Interned(player, run, name), value);
        return;
    }
    case 0x41: {
        ScriptString* name = Interned(player, run, Pop(player));
        ActionObject* local = run.frame->LocalObject();
        if (IsFunctionFrame(player, run.frame) && local) {
            if (!local->FindSlot(name, Version(run) >= 7)) local->SetProperty(name, ScriptValue(), 2);
        } else if (GetVariable(player, run, name).IsUndefined()) {
            SetVariable(player, run, name, ScriptValue());
        }
        return;
    }
    case 0x4E: {
        ScriptValue name = Pop(player), object = Pop(player);
        ActionObject* o = ObjectOf(player, object);
        player.PushValue(o ? GetMember(player, o, Interned(player, run, name)) : ScriptValue());
        return;
    }
    case 0x4F: {
        ScriptValue value = Pop(player), name = Pop(player), object = Pop(player);
        ActionObject* o = ObjectOf(player, object);
        ScriptString* n = Interned(player, run, name);
        if (!o || !n || n->IsEmpty()) return;
        // A clip's object takes clip property names as its clip properties.
        if (Timeline* clip = player.ClipOf(o)) {
            int32_t index = player.PropertyIndexOf(n);
            if (index >= 0) {
                player.SetClipProperty(clip, index, value);
                return;
            }
        }
        o->SetProperty(n, value, 0);
        return;
    }
    case 0x3A: {
        ScriptValue name = Pop(player), object = Pop(player);
        ScriptString* n = Interned(player, run, name);
        ActionObject* o = ObjectOf(player, object);
        Movie* rules = player.engine.rulesMovie;
        bool below7 = (rules ? rules->GetVersion() : player.GetScriptVersion()) < 7;
        if (o)
            PushBoolean(player, o->DeleteProperty(n));
        else if (below7)
            PushBoolean(player, DeleteVariableNamed(player, run, n));
        else
            PushBoolean(player, false);
        return;
    }
    case 0x3B:
        PushBoolean(player, DeleteVariableNamed(player, run, Interned(player, run, Pop(player))));
        return;
    case 0x46: {
        ScriptString* name = Interned(player, run, Pop(player));
        Enumerate(player, run, GetVariable(player, run, name));
        return;
    }
    case 0x55:
        Enumerate(player, run, Pop(player));
        return;
    case 0x42:
        MakeArray(player);
        return;
    case 0x43:
        MakeObject(player, run);
        return;
    case 0x44:
    {
        ScriptValue name;
        name.SetInternedStringObject(player.TypeName(Pop(player)));
        player.PushValue(name);
    }
        return;
    case 0x45: {
        ScriptValue v = Pop(player);
        Timeline* clip = v.GetDisplayObject();
        std::string path = clip ? ClipPathOf(player, clip) : std::string();
        if (path.empty())
            player.PushValue(ScriptValue());
        else
            PushText(player, run, path);
        return;
    }
    case 0x2B: {  // CastOp
        ScriptValue object = Pop(player), ctor = Pop(player);
        if (player.IsInstanceOf(object, ctor)) {
            player.PushValue(object);
        } else {
            ScriptValue null;
            null.SetNull();
            player.PushValue(null);
        }
        return;
    }
    case 0x2C:
        ImplementsOp(player);
        return;
    case 0x69:
        ExtendsOp(player);
        return;
    case 0x26: {
        // Undefined is not converted; the trace hook sees its name.
        ScriptValue v = Pop(player);
        player.TraceText(v.IsUndefined() ? "undefined" : TextOf(player, run, v).c_str());
        return;
    }
    case 0x3D:
    case 0x40: {
        ScriptValue name = Pop(player);
        int32_t count = Int32Of(player, Pop(player));
        ScriptValue nameValue;
        nameValue.SetInternedStringObject(Interned(player, run, name));
        player.CallFunction(ScriptValue(), ActionTarget(run), nameValue, count, code == 0x40, nullptr, nullptr, false,
                            true);
        return;
    }
    case 0x52:
    case 0x53:
        CallMethod(player, run, code == 0x53);
        return;
    case 0x3E:
        Return(player, run);
        return;
    case 0x9B:
    case 0x8E:
        DefineFunction(player, run, code == 0x8E);
        return;
    case 0x99:
    case 0x9D: {
        OperandReader in = run.Operand();
        int16_t offset = in.S16();
        if (in.HasError()) {
            run.stop = true;
            return;
        }
        if (code == 0x99 || BooleanOf(player, Pop(player))) Jump(run, offset);
        return;
    }
    case 0x9E:
        CallFrame(player, run);
        return;
    case 0x8F:
        TryBlock(player, run);
        return;
    case 0x2A:
        Throw(player, run);
        return;
    case 0x94:
        WithBlock(player, run);
        return;
    default:
        // Codes without a meaning here do nothing; their length was skipped already.
        return;
    }
}

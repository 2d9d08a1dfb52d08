/*
 * Turns script calls on regular expressions into matches on a RegExpObject and the found offsets
 * back into script values. Construct settles source and options and has the object compile them. A
 * matching operation has SubjectOf check the text, then RunGuarded lends it a Scratch, MatchAt
 * fills a RegExpMatch with unit offsets, and pieces of the subject become strings. ExecOn on a
 * global expression keeps its place in lastIndex between calls; Search, Replace and Split leave
 * that field alone. The class comes up in two steps: NewRegExpClass makes an uncompiled prototype
 * object, which StaticInit later compiles before the members are installed.
 */
#include "vm/RegExpNatives.h"

#include "BuiltinMethodIndex.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "vm/LibraryInitializers.h"
#include "vm/RegExpObject.h"
#include "vm/StringNatives.h"
#include "vm/TypeLayout.h"
#include "vm/VmArray.h"
#include "vm/VmClass.h"
#include "vm/VmRuntime.h"

namespace qvx {

namespace {

// The library's class number of RegExp.
constexpr int kRegExpClassNumber = 24;

// argc counts the receiver here, so index 0 is the receiver and index 1 the first script argument.
VmValue Arg(int argc, VmValue* argv, int i) { return i < argc ? argv[i] : kVmUndefined; }

// Never gives null to its caller: a receiver that is no regular expression, or a missing one, ends
// in the type error.
RegExpObject* ReceiverOf(VmRuntime* rt, int argc, VmValue* argv) {
    RegExpObject* re = RegExpObject::Of(Arg(argc, argv, 0));
    if (!re) rt->ThrowError(ErrorClass::Type, kErrCoerce);
    return re;
}

// Units gathered for a result string, in memory of its own: a throw between two appends
// must find it, so it has no destructor and the guard below frees it.
struct UnitBuffer {
    char16_t* units;
    uint32_t length;
    uint32_t capacity;

    // False means the result would pass kMaxLength or memory ran out; the units gathered so far
    // stay as they were. The early return for a count of 0 also keeps null pointers away from
    // memcpy.
    bool Append(const char16_t* from, uint32_t count) {
        if (count == 0) return true;
        // Written as a subtraction because length never exceeds kMaxLength; the sum length + count
        // could wrap, and the lines below rely on it not doing so.
        if (count > kMaxLength - length) return false;
        if (length + count > capacity) {
            // Doubling keeps the number of reallocations low for many short appends. With 60 units
            // held in a capacity of 64, adding 100 needs 160, so grown goes 64, 128, 256. Above
            // half of kMaxLength it jumps straight to the maximum instead of overflowing.
            uint32_t grown = capacity < 64 ? 64 : capacity;
            while (grown < length + count) grown = grown > kMaxLength / 2 ? kMaxLength : grown * 2;
            auto* bigger = static_cast<char16_t*>(std::realloc(units, size_t(grown) * sizeof(char16_t)));
            // A failed realloc leaves the old block valid and still held by units, so
            // Scratch::Free can release it.
            if (!bigger) return false;
            units = bigger;
            capacity = grown;
        }
        std::memcpy(units + length, from, size_t(count) * sizeof(char16_t));
        length += count;
        return true;
    }
    static constexpr uint32_t kMaxLength = 0x7FFFFFFFu;
};

// What one operation holds outside the collected heap: PCRE2's match data and the result's
// units. RunGuarded frees both on the way out, thrown or not.
struct Scratch {
    // Made anew for each operation, so a replacer function that itself runs a match on the same
    // expression does not overwrite the data of the outer one.
    pcre2_real_match_data_16* data;
    UnitBuffer out;
    void Append(VmRuntime* rt, const char16_t* from, uint32_t count) {
        if (!out.Append(from, count)) rt->ThrowOutOfMemory();
    }
    // Resets both members after freeing, so a second call finds nothing left to release.
    void Free() {
        if (data) RegExpObject::FreeMatchData(data);
        std::free(out.units);
        data = nullptr;
        out = {};
    }
};

// Runs body with a fresh Scratch and frees it on both ways out. A throw jumps back to
// SaveJumpContext instead of unwinding, so body must own nothing outside the collected heap except
// through the Scratch: a local with a destructor would not be cleaned up.
template <class F>
VmValue RunGuarded(VmRuntime* rt, F&& body) {
    Scratch scratch = {RegExpObject::NewMatchData(), {}};
    // Thrown before the frame is entered, which is fine because there is nothing to free yet.
    if (!scratch.data) rt->ThrowOutOfMemory();
    TryFrame frame;
    frame.Enter(rt);
    // Null on the first pass; after a throw in body, control comes back here with the record. The
    // scratch has to be freed before Rethrow, which does not return.
    if (ExceptionRecord* caught = frame.SaveJumpContext()) {
        frame.RestoreForCatch();
        scratch.Free();
        rt->Rethrow(caught);
    }
    VmValue result = body(&scratch);
    // The frame must be left before this function returns, since it lives on this stack and a
    // later throw would jump into a dead frame.
    frame.Leave();
    scratch.Free();
    return result;
}

// The caller keeps the counter, starting at 0, so the first poll comes at step 4096 and short
// loops never poll.
void Poll(VmRuntime* rt, uint32_t* steps) {
    if (++*steps % RegExpNatives::kPollInterval == 0) rt->PollInterrupt();
}

// A group that took no part gives undefined, while one that matched nothing gives an empty string;
// scripts can tell the two apart.
VmValue PieceValue(VmRuntime* rt, VmString* subject, const RegExpMatch& m, uint32_t group) {
    if (!m.Took(group)) return kVmUndefined;
    return rt->StringValue(StringNatives::Piece(rt, subject, m.start[group], m.end[group]));
}

VmValue Key(VmRuntime* rt, const char* name) {
    VmString* key = rt->InternUtf8(name);
    if (!key) rt->ThrowOutOfMemory();
    return TagPointer(key, kTagString);
}

// The array exec gives: the match and each group, the position and the input, and each
// named group by its name.
VmValue MatchResult(VmRuntime* rt, RegExpObject* re, VmString* subject, const RegExpMatch& m) {
    // Only the slots from 0 to m.groups are filled; the rest stay unset and must not be read.
    VmValue values[RegExpMatch::kPairs];
    for (uint32_t g = 0; g <= m.groups; ++g) values[g] = PieceValue(rt, subject, m, g);
    VmArray* array = VmArray::NewFrom(rt, values, m.groups + 1);
    array->SetOwnProperty(rt, Key(rt, "index"), rt->IntToValue(static_cast<int32_t>(m.start[0])));
    array->SetOwnProperty(rt, Key(rt, "input"), rt->StringValue(subject));
    const char16_t* table = nullptr;
    uint32_t entryUnits = 0;
    // Gives 0 for a pattern without named groups or without compiled code. The loop then does not
    // run and table stays null.
    uint32_t names = re->NameTable(&table, &entryUnits);
    for (uint32_t n = 0; n < names; ++n) {
        // PCRE2's 16-bit name table has entries of equal size: one unit for the group number, then
        // the name closed by a zero. Group 1 named "ab" is stored as 1, 'a', 'b', 0, so the count
        // below stops at 2.
        const char16_t* entry = table + size_t(n) * entryUnits;
        uint32_t group = entry[0];
        uint32_t length = 0;
        while (length + 1 < entryUnits && entry[1 + length]) ++length;
        VmString* name = rt->InternUtf16(entry + 1, length);
        if (!name) rt->ThrowOutOfMemory();
        // MatchAt caps m.groups, so a pattern with very many groups can name one beyond it. Such a
        // name gets undefined rather than an unfilled slot.
        array->SetOwnProperty(rt, TagPointer(name, kTagString), group <= m.groups ? values[group] : kVmUndefined);
    }
    return TagPointer(array, kTagObject);
}

// Chars can fail to deliver the units; that is treated as running out of memory, so callers get a
// pointer they need not check.
const char16_t* UnitsOf(VmRuntime* rt, VmString* s) {
    const char16_t* units = s->Chars();
    if (!units) rt->ThrowOutOfMemory();
    return units;
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// A replacement text for one match, with its dollar forms.
void Expand(VmRuntime* rt, Scratch* s, const char16_t* r, uint32_t rlength, const char16_t* subject, uint32_t length,
            const RegExpMatch& m) {
    // A group that did not take part adds nothing, so "$1" then simply vanishes from the result.
    auto group = [&](uint32_t g) {
        if (m.Took(g)) s->Append(rt, subject + m.start[g], m.end[g] - m.start[g]);
    };
    for (uint32_t i = 0; i < rlength; ++i) {
        char16_t c = r[i];
        // Zero stands for "no next unit", so a "$" at the very end of the text is copied as it is.
        char16_t next = i + 1 < rlength ? r[i + 1] : 0;
        if (c != u'$' || next == 0) {
            s->Append(rt, &r[i], 1);
        } else if (next == u'$') {
            s->Append(rt, &r[i], 1);
            ++i;
        } else if (next == u'&') {
            group(0);
            ++i;
        } else if (next == u'`') {
            s->Append(rt, subject, m.start[0]);
            ++i;
        } else if (next == u'\'') {
            s->Append(rt, subject + m.end[0], length - m.end[0]);
            ++i;
        } else if (IsDigit(next)) {
            uint32_t one = next - u'0';
            // Two digits win over one when that group exists. With 12 groups "$12" is group 12;
            // with 3 groups it is group 1 followed by a plain "2". "$05" gives 5 and so means
            // group 5, while "$0" and "$00" name no group and stay text.
            uint32_t two = i + 2 < rlength && IsDigit(r[i + 2]) ? one * 10 + (r[i + 2] - u'0') : 0;
            if (two >= 1 && two <= m.groups) {
                group(two);
                i += 2;
            } else if (one >= 1 && one <= m.groups) {
                group(one);
                i += 1;
            } else {
                // Copies only the "$"; the digit comes round as an ordinary unit in the next turn
                // of the loop.
                s->Append(rt, &r[i], 1);  // "$" and what follows stay as they are
            }
        } else {
            s->Append(rt, &r[i], 1);
        }
    }
}

// The function's result for one match: called with an undefined receiver.
VmString* CallReplacer(VmRuntime* rt, VmValue function, VmString* subject, const RegExpMatch& m) {
    // Room for the receiver, up to kPairs pieces, the position and the subject. With 2 groups the
    // words 0 to 5 are used and argc ends at 5, as Call does not count the receiver.
    VmValue words[RegExpMatch::kPairs + 3];
    int argc = 0;
    words[0] = kVmUndefined;
    for (uint32_t g = 0; g <= m.groups; ++g) words[++argc] = PieceValue(rt, subject, m, g);
    words[++argc] = rt->IntToValue(static_cast<int32_t>(m.start[0]));
    words[++argc] = rt->StringValue(subject);
    VmValue result = PointerOf<VmObject>(function)->Call(rt, argc, words);
    VmString* text = rt->ToString(result);
    if (!text) rt->ThrowOutOfMemory();
    return text;
}

// The class object's own type. It makes instances that are RegExpObjects, which RegExpObject::Of
// and the natives depend on, and gives calls on the class itself their meaning.
class RegExpClass : public VmClass {
public:
    VmObject* NewInstance(VmRuntime* rt, TypeLayout* instanceType, VmObject* prototype) override {
        return RegExpObject::New(rt, instanceType, prototype);
    }
    // argv[0] the receiver, argc not counting it.
    VmValue Call(VmRuntime* rt, int argc, VmValue* argv) override {
        // The second test reads argv[2] only when argc says it is there. An expression given with
        // flags goes on to Construct.
        if (argc >= 1 && RegExpObject::Of(argv[1]) && (argc < 2 || argv[2] == kVmUndefined)) return argv[1];
        return Construct(rt, argc, argv);
    }
};

// The flags of a source given without flags: the letters after its second "/" that no
// backslash escapes.
uint32_t SourceFlagsStart(const char16_t* units, uint32_t length) {
    // For "/ab/gi" the second slash is at 3, so 4 is returned and the flags are "gi". With fewer
    // than two slashes the result is length, which leaves no flag letters.
    int slashes = 0;
    for (uint32_t i = 0; i < length; ++i) {
        if (units[i] != u'/' || (i > 0 && units[i - 1] == u'\\')) continue;
        if (++slashes == 2) return i + 1;
    }
    return length;
}

}  // namespace

// Adds bits to *options without clearing it, so the caller must start it at 0. The g flag is
// returned apart because it steers the loops here and lastIndex, not the compilation. Repeated
// letters change nothing.
bool RegExpNatives::ParseFlags(const char16_t* units, uint32_t length, uint32_t* options) {
    bool global = false;
    for (uint32_t i = 0; i < length; ++i) {
        switch (units[i]) {
            case u'g': global = true; break;
            case u'i': *options |= RegExpObject::kOptionCaseless; break;
            case u'm': *options |= RegExpObject::kOptionMultiline; break;
            case u's': *options |= RegExpObject::kOptionDotAll; break;
            case u'x': *options |= RegExpObject::kOptionExtended; break;
            default: break;
        }
    }
    return global;
}

// Both arguments are turned into text before Compile touches the object, so a throw during either
// conversion leaves the receiver as it was. Only undefined counts as a missing argument.
VmValue RegExpNatives::Construct(VmRuntime* rt, uint32_t, int argc, VmValue* argv) {
    RegExpObject* re = ReceiverOf(rt, argc, argv);
    VmValue pattern = Arg(argc, argv, 1);
    VmValue flags = Arg(argc, argv, 2);
    if (RegExpObject* other = RegExpObject::Of(pattern)) {
        if (flags != kVmUndefined) rt->ThrowError(ErrorClass::Type, kErrRegExpFlags);
        // Shares the other expression's compiled pattern instead of compiling again, and starts
        // with lastIndex at 0.
        re->CopyFrom(other);
        return kVmUndefined;
    }
    VmString* source = pattern == kVmUndefined ? rt->Fixed(VmRuntime::kStrEmpty) : rt->ToString(pattern);
    if (!source) rt->ThrowOutOfMemory();
    uint32_t options = 0;
    bool global;
    if (flags != kVmUndefined) {
        VmString* letters = rt->ToString(flags);
        if (!letters) rt->ThrowOutOfMemory();
        global = ParseFlags(UnitsOf(rt, letters), letters->Length(), &options);
    } else {
        const char16_t* units = UnitsOf(rt, source);
        // Only the letters are read from here on; the source itself is passed to Compile whole,
        // slashes and letters included.
        uint32_t from = SourceFlagsStart(units, source->Length());
        global = ParseFlags(units + from, source->Length() - from, &options);
    }
    re->Compile(rt, source, options, global);
    return kVmUndefined;
}

// Goes through the class's Construct with an undefined receiver word that argc does not count. As
// no flags are passed, letters after the text's second unescaped "/" still count as flags.
RegExpObject* RegExpNatives::NewFromText(VmRuntime* rt, VmString* pattern) {
    VmClass* cls = rt->CoreClass(kRegExpClassNumber);
    if (!cls) rt->ThrowError(ErrorClass::Type, kErrCoerce);
    VmValue words[2] = {kVmUndefined, rt->StringValue(pattern)};
    return RegExpObject::Of(cls->Construct(rt, 1, words));
}

// Only a global expression reads or writes lastIndex; any other searches from 0 each time. On
// "abab" a global "ab" gives the match at 0, then the one at 2, then null with lastIndex back at
// 0.
VmValue RegExpNatives::ExecOn(VmRuntime* rt, RegExpObject* re, VmString* subject) {
    RegExpSubject in = re->SubjectOf(rt, subject);
    return RunGuarded(rt, [&](Scratch* s) -> VmValue {
        RegExpObject::State* state = re->GetState();
        RegExpMatch m;
        int64_t start = state->global ? state->lastIndex : 0;
        // A script may have set lastIndex below 0 or past the end. MatchAt answers false for both,
        // so this path also brings the index back to 0.
        if (!re->MatchAt(in, start, s->data, &m)) {
            if (state->global) state->lastIndex = 0;
            return kVmNull;
        }
        if (state->global) state->lastIndex = static_cast<int32_t>(m.end[0]);
        return MatchResult(rt, re, subject, m);
    });
}

VmValue RegExpNatives::Exec(VmRuntime* rt, uint32_t, int argc, VmValue* argv) {
    RegExpObject* re = ReceiverOf(rt, argc, argv);
    VmString* subject = rt->ToString(Arg(argc, argv, 1));
    if (!subject) rt->ThrowOutOfMemory();
    return ExecOn(rt, re, subject);
}

// Runs the whole of Exec, so testing with a global expression moves lastIndex just as exec does.
VmValue RegExpNatives::Test(VmRuntime* rt, uint32_t cookie, int argc, VmValue* argv) {
    return MakeBooleanWord(!IsNullValue(Exec(rt, cookie, argc, argv)));
}

VmValue RegExpNatives::Match(VmRuntime* rt, RegExpObject* re, VmString* subject) {
    RegExpObject::State* state = re->GetState();
    if (!state->global) return ExecOn(rt, re, subject);
    RegExpSubject in = re->SubjectOf(rt, subject);
    return RunGuarded(rt, [&](Scratch* s) -> VmValue {
        VmArray* array = nullptr;
        uint32_t count = 0, steps = 0;
        // Any place left by an earlier exec is dropped: a global match always scans the whole
        // subject and uses lastIndex as its cursor.
        state->lastIndex = 0;
        RegExpMatch m;
        for (;;) {
            int32_t before = state->lastIndex;
            if (!re->MatchAt(in, before, s->data, &m)) {
                state->lastIndex = 0;
                break;
            }
            // An empty match would be found again at the same place.
            state->lastIndex = static_cast<int32_t>(m.end[0]);
            if (state->lastIndex == before) ++state->lastIndex;
            // Made at the first match, so finding nothing gives null and not an empty array.
            if (!array) array = VmArray::New(rt, 0);
            array->SetIndex(rt, count++, PieceValue(rt, subject, m, 0));
            Poll(rt, &steps);
        }
        return array ? TagPointer(array, kTagObject) : kVmNull;
    });
}

// The position travels as a VmValue because that is what RunGuarded returns; ToInt32 turns it back
// into a number.
int32_t RegExpNatives::Search(VmRuntime* rt, RegExpObject* re, VmString* subject) {
    RegExpSubject in = re->SubjectOf(rt, subject);
    VmValue found = RunGuarded(rt, [&](Scratch* s) -> VmValue {
        RegExpMatch m;
        if (!re->MatchAt(in, 0, s->data, &m)) return MakeIntegerWord(-1);
        return rt->IntToValue(static_cast<int32_t>(m.start[0]));
    });
    return rt->ToInt32(found);
}

// Builds the result in the scratch from alternating pieces: subject text since the last match,
// then the replacement. copied marks how much of the subject is already out, from where the next
// search starts; they differ only after an empty match.
VmString* RegExpNatives::Replace(VmRuntime* rt, RegExpObject* re, VmString* subject, VmValue replacement) {
    RegExpSubject in = re->SubjectOf(rt, subject);
    const char16_t* units = in.units;
    uint32_t length = subject->Length();
    // Only function objects are called. Any other object is converted to text once, before the
    // loop, and then serves every match.
    bool function = IsObjectValue(replacement) && rt->IsOfType(replacement, rt->Core(kCoreFunction));
    VmString* text = function ? nullptr : rt->ToString(replacement);
    if (!function && !text) rt->ThrowOutOfMemory();
    const char16_t* r = text ? UnitsOf(rt, text) : nullptr;
    VmValue result = RunGuarded(rt, [&](Scratch* s) -> VmValue {
        bool global = re->GetState()->global != 0;
        uint32_t copied = 0, steps = 0;
        int64_t from = 0;
        bool any = false;
        RegExpMatch m;
        // A start equal to length is allowed so that an empty match at the end is found. An empty
        // pattern on "ab" with "-" matches at 0, 1 and 2 and gives "-a-b-"; from is then 3 and the
        // loop ends.
        while (from <= length && re->MatchAt(in, from, s->data, &m)) {
            any = true;
            s->Append(rt, units + copied, m.start[0] - copied);
            if (function) {
                VmString* piece = CallReplacer(rt, replacement, subject, m);
                s->Append(rt, UnitsOf(rt, piece), piece->Length());
            } else {
                Expand(rt, s, r, text->Length(), units, length, m);
            }
            copied = m.end[0];
            if (!global) break;
            // An empty match moves on by one unit, which the next piece then copies.
            from = m.end[0] == m.start[0] ? int64_t(m.end[0]) + 1 : int64_t(m.end[0]);
            Poll(rt, &steps);
        }
        // Without a match the subject itself is the result and no new string is built.
        if (!any) return rt->StringValue(subject);
        s->Append(rt, units + copied, length - copied);
        VmString* joined = rt->NewStringUtf16(s->out.units, s->out.length);
        if (!joined) rt->ThrowOutOfMemory();
        return rt->StringValue(joined);
    });
    return PointerOf<VmString>(result);
}

// The limit counts the captured groups as well as the pieces, and a limit of 0 gives an empty
// array. Splitting "a,b" by "(,)" gives "a", "," and "b"; with a limit of 2 it stops after ",".
VmValue RegExpNatives::Split(VmRuntime* rt, RegExpObject* re, VmString* subject, uint32_t limit) {
    RegExpSubject in = re->SubjectOf(rt, subject);
    uint32_t length = subject->Length();
    bool emptySource = re->GetState()->source->Length() == 0;
    return RunGuarded(rt, [&](Scratch* s) -> VmValue {
        VmArray* array = VmArray::New(rt, 0);
        uint32_t count = 0, steps = 0, position = 0;
        auto push = [&](VmValue value) {
            array->Push(rt, value);
            ++count;
        };
        RegExpMatch m;
        while (count < limit && re->MatchAt(in, position, s->data, &m)) {
            if (m.start[0] == m.end[0]) {
                // An empty source cuts one unit off; the last unit is the rest.
                if (!emptySource || position + 1 >= length) break;
                push(rt->StringValue(StringNatives::Piece(rt, subject, position, position + 1)));
                ++position;
            } else {
                push(rt->StringValue(StringNatives::Piece(rt, subject, position, m.start[0])));
                for (uint32_t g = 1; g <= m.groups && count < limit; ++g) push(PieceValue(rt, subject, m, g));
                position = m.end[0];
            }
            Poll(rt, &steps);
        }
        // The rest after the last cut is pushed even when empty, so a subject ending in a
        // separator yields a final empty string. For an empty source on "abc" the loop pushes "a"
        // and "b", and "c" comes from here.
        if (count < limit) push(rt->StringValue(StringNatives::Piece(rt, subject, position, length)));
        (void)s;
        return TagPointer(array, kTagObject);
    });
}

VmValue RegExpNatives::ToString(VmRuntime* rt, uint32_t, int argc, VmValue* argv) {
    RegExpObject::State* state = ReceiverOf(rt, argc, argv)->GetState();
    VmString* source = state->source ? state->source : rt->Fixed(VmRuntime::kStrEmpty);
    const char16_t* units = UnitsOf(rt, source);
    return RunGuarded(rt, [&](Scratch* s) -> VmValue {
        s->Append(rt, u"/", 1);
        s->Append(rt, units, source->Length());
        s->Append(rt, u"/", 1);
        if (state->global) s->Append(rt, u"g", 1);
        if (state->options & RegExpObject::kOptionCaseless) s->Append(rt, u"i", 1);
        if (state->options & RegExpObject::kOptionMultiline) s->Append(rt, u"m", 1);
        if (state->options & RegExpObject::kOptionDotAll) s->Append(rt, u"s", 1);
        if (state->options & RegExpObject::kOptionExtended) s->Append(rt, u"x", 1);
        VmString* text = rt->NewStringUtf16(s->out.units, s->out.length);
        if (!text) rt->ThrowOutOfMemory();
        return rt->StringValue(text);
    });
}

VmValue RegExpNatives::Source(VmRuntime* rt, uint32_t, int argc, VmValue* argv) {
    VmString* source = ReceiverOf(rt, argc, argv)->GetState()->source;
    return rt->StringValue(source ? source : rt->Fixed(VmRuntime::kStrEmpty));
}

VmValue RegExpNatives::Global(VmRuntime* rt, uint32_t, int argc, VmValue* argv) {
    return MakeBooleanWord(ReceiverOf(rt, argc, argv)->GetState()->global != 0);
}

namespace {
VmValue OptionFlag(VmRuntime* rt, int argc, VmValue* argv, uint32_t option) {
    return MakeBooleanWord((ReceiverOf(rt, argc, argv)->GetState()->options & option) != 0);
}
}  // namespace

VmValue RegExpNatives::IgnoreCase(VmRuntime* rt, uint32_t, int argc, VmValue* argv) {
    return OptionFlag(rt, argc, argv, RegExpObject::kOptionCaseless);
}
VmValue RegExpNatives::Multiline(VmRuntime* rt, uint32_t, int argc, VmValue* argv) {
    return OptionFlag(rt, argc, argv, RegExpObject::kOptionMultiline);
}
VmValue RegExpNatives::DotAll(VmRuntime* rt, uint32_t, int argc, VmValue* argv) {
    return OptionFlag(rt, argc, argv, RegExpObject::kOptionDotAll);
}
VmValue RegExpNatives::Extended(VmRuntime* rt, uint32_t, int argc, VmValue* argv) {
    return OptionFlag(rt, argc, argv, RegExpObject::kOptionExtended);
}

VmValue RegExpNatives::LastIndex(VmRuntime* rt, uint32_t, int argc, VmValue* argv) {
    return rt->IntToValue(ReceiverOf(rt, argc, argv)->GetState()->lastIndex);
}

VmValue RegExpNatives::SetLastIndex(VmRuntime* rt, uint32_t, int argc, VmValue* argv) {
    RegExpObject* re = ReceiverOf(rt, argc, argv);
    re->GetState()->lastIndex = rt->ToInt32(Arg(argc, argv, 1));
    return kVmUndefined;
}

VmClass* RegExpNatives::NewRegExpClass(VmRuntime* rt, TypeLayout* staticLayout) {
    auto* cls = new (VmClass::Allocate(rt, staticLayout, 0)) RegExpClass();
    rt->InitInstance(cls, staticLayout, nullptr);
    // The instances' prototype is an expression too; the static initializer gives it its
    // table and source once the class has them.
    VmHeap::Store(cls->GetState()->prototype, RegExpObject::New(rt, staticLayout->instanceLayout, nullptr));
    return cls;
}

VmValue RegExpNatives::StaticInit(VmRuntime* rt, uint32_t cookie, int argc, VmValue* argv) {
    auto* cls = dynamic_cast<VmClass*>(IsObjectValue(Arg(argc, argv, 0)) ? PointerOf<VmObject>(argv[0]) : nullptr);
    if (!cls) rt->ThrowError(ErrorClass::Verification, kErrMalformed);
    if (RegExpObject* prototype = RegExpObject::Of(TagPointer(cls->InstancePrototype(), kTagObject))) {
        VmHeap::Store(prototype->dispatch, cls->InstanceTable());
        VmString* source = rt->InternUtf8(kPrototypeSource);
        if (!source) rt->ThrowOutOfMemory();
        prototype->Compile(rt, source, 0, false);
    }
    return LibraryInitializers::MembersStatic<Members>(rt, cookie, argc, argv);
}

namespace {

const LibraryMember kMembers[] = {
    {"exec", kMethod_regexpExec, RegExpNatives::Exec, 0, true},
    {"test", kMethod_regexpTest, RegExpNatives::Test, 0, true},
    {"toString", kMethod_regexpToString, RegExpNatives::ToString, 0, true},
    {"source", kMethod_regexpSource, RegExpNatives::Source, 0, false},
    {"global", kMethod_regexpGlobal, RegExpNatives::Global, 0, false},
    {"ignoreCase", kMethod_regexpIgnoreCase, RegExpNatives::IgnoreCase, 0, false},
    {"multiline", kMethod_regexpMultiline, RegExpNatives::Multiline, 0, false},
    {"dotall", kMethod_regexpDotall, RegExpNatives::DotAll, 0, false},
    {"extended", kMethod_regexpExtended, RegExpNatives::Extended, 0, false},
    {"lastIndex", kMethod_regexpLastIndex, RegExpNatives::LastIndex, 0, false},
    {"lastIndex", kMethod_regexpSetLastIndex, RegExpNatives::SetLastIndex, 0, false},
};
static_assert(std::size(kMembers) == RegExpNatives::kMemberCount);

}  // namespace

const LibraryMember* RegExpNatives::Members(int* count) {
    *count = static_cast<int>(std::size(kMembers));
    return kMembers;
}


}  // namespace qvx

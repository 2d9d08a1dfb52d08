#pragma once
#include <cstdint>

#include "foundation/GarbageCollector.h"
#include "vm/VmObject.h"
#include "vm/VmValue.h"

struct pcre2_real_code_16;
struct pcre2_real_match_data_16;

namespace qvx {

class TypeLayout;
class VmRuntime;
class VmString;

// A compiled pattern in a finalized block: PCRE2's memory is outside the collector's heap,
// so the block frees it when the collector finds it dead. PCRE2's tolerant mode (lone
// surrogates matched around) checks the rest of the subject on every call, which makes a
// global replace quadratic; so well-formed subjects run a plain UTF form without the check,
// and the tolerant form is compiled when a subject with a lone surrogate first needs it.
class RegExpPattern : public CollectedObject {
public:
    explicit RegExpPattern(pcre2_real_code_16* compiled);
    ~RegExpPattern() override;
    RegExpPattern(const RegExpPattern&) = delete;
    RegExpPattern& operator=(const RegExpPattern&) = delete;

    pcre2_real_code_16* code;
    pcre2_real_code_16* tolerantCode;  // null until needed
    uint32_t captureCount;  // groups of the pattern, at most kMaxGroups of them reported
    bool namedGroups;
};

// A subject as the matcher reads it; whether its units are well-formed UTF-16 is found once
// per operation and picks the pattern's form.
struct RegExpSubject {
    const char16_t* units;
    uint32_t length;
    bool wellFormed;
};

// A match: the whole match and up to 32 groups as start and end positions in code units;
// a group that did not take part has kUnset in both.
struct RegExpMatch {
    static constexpr int kPairs = 33;
    static constexpr uint32_t kUnset = 0xFFFFFFFFu;
    uint32_t start[kPairs];
    uint32_t end[kPairs];
    uint32_t groups;  // groups reported, the whole match not counted
    bool Took(uint32_t group) const { return start[group] != kUnset; }
};

// An object of the regular-expression class (or of a class derived from it). Its fields
// live in the object's native state, after its property table.
class RegExpObject : public VmObject {
public:
    // Compile options word: always the UTF flag, plus the letters.
    static constexpr uint32_t kOptionCaseless = 0x1;
    static constexpr uint32_t kOptionMultiline = 0x2;
    static constexpr uint32_t kOptionDotAll = 0x4;
    static constexpr uint32_t kOptionExtended = 0x8;
    static constexpr uint32_t kOptionUtf = 0x800;
    // PCRE2's limits: no pattern can run away with the machine.
    static constexpr uint32_t kMatchLimit = 10000000;
    static constexpr uint32_t kDepthLimit = 10000000;
    static constexpr uint32_t kHeapLimitKb = 8 * 1024;
    static constexpr uint32_t kMaxGroups = RegExpMatch::kPairs - 1;

    struct State {
        VmString* source;
        RegExpPattern* pattern;  // null when the source did not compile: it never matches
        int32_t lastIndex;
        uint32_t options;
        uint8_t global;
        // The last subject checked for lone surrogates: exec in a loop over one long text
        // checks it once.
        uint8_t checkedWellFormed;
        VmString* checkedSubject;
    };

    // Memory and fields of an instance of the type (the class's allocator makes them).
    static RegExpObject* New(VmRuntime* runtime, TypeLayout* type, VmObject* prototype);
    // The object a value holds, null when it is not a regular expression.
    static RegExpObject* Of(VmValue value);

    // The state lies past the C++ object, in the block the type sized: its address is kept
    // from the optimiser, which would take the object's own size for the bound.
    State* GetState() const {
        uint8_t* state = NativeState();
        asm("" : "+r"(state));
        return reinterpret_cast<State*>(state);
    }
    // Compiles the source with the options; a source that does not compile leaves no pattern.
    void Compile(VmRuntime* runtime, VmString* source, uint32_t options, bool global);
    // Copies another expression's source, flags and pattern, with the last index 0.
    void CopyFrom(RegExpObject* other);

    // The subject's units (out of memory throws) and their form.
    RegExpSubject SubjectOf(VmRuntime* runtime, VmString* subject);
    // A match from the start position in the subject's units; false for none, for a start
    // below 0 or past the end, and for every PCRE2 error and limit. The match data is the
    // caller's, made by NewMatchData.
    bool MatchAt(const RegExpSubject& subject, int64_t start, pcre2_real_match_data_16* data, RegExpMatch* match);
    static pcre2_real_match_data_16* NewMatchData();
    static void FreeMatchData(pcre2_real_match_data_16* data);

    // Named groups as (group number, zero-terminated name) entries: count and entry size.
    uint32_t NameTable(const char16_t** table, uint32_t* entryUnits) const;
};

}  // namespace qvx

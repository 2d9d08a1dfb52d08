#include "vm/RegExpObject.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <new>

#include "foundation/Assert.h"
#include "vm/RegExpTranslate.h"
#include "vm/TypeLayout.h"
#include "vm/VmRuntime.h"

namespace qvx {

namespace {

static_assert(sizeof(PCRE2_UCHAR) == sizeof(char16_t));

// Options every pattern compiles with: unit positions, back-references to unset groups
// matching empty, \uHHHH and \xHH, "$" only at the very end. The tolerant form adds the
// matching of subjects with lone surrogates around them.
constexpr uint32_t kAlwaysOptions = PCRE2_UTF | PCRE2_MATCH_UNSET_BACKREF | PCRE2_ALT_BSUX | PCRE2_DOLLAR_ENDONLY;
constexpr uint32_t kTolerantOptions = PCRE2_MATCH_INVALID_UTF;

// The contexts are the same for every pattern: made once, on the machine's thread.
pcre2_compile_context* CompileContext() {
    static pcre2_compile_context* context = [] {
        pcre2_compile_context* c = pcre2_compile_context_create(nullptr);
        if (c) pcre2_set_newline(c, PCRE2_NEWLINE_ANY);
        return c;
    }();
    return context;
}

// Units a subject's check passes at once when none of them is a surrogate.
constexpr uint32_t kWellFormedBlock = 32;

pcre2_match_context* MatchContext() {
    static pcre2_match_context* context = [] {
        pcre2_match_context* c = pcre2_match_context_create(nullptr);
        if (c) {
            pcre2_set_match_limit(c, RegExpObject::kMatchLimit);
            pcre2_set_depth_limit(c, RegExpObject::kDepthLimit);
            pcre2_set_heap_limit(c, RegExpObject::kHeapLimitKb);
        }
        return c;
    }();
    return context;
}

uint32_t PcreOptions(uint32_t options) {
    uint32_t result = kAlwaysOptions;
    if (options & RegExpObject::kOptionCaseless) result |= PCRE2_CASELESS;
    if (options & RegExpObject::kOptionMultiline) result |= PCRE2_MULTILINE;
    if (options & RegExpObject::kOptionDotAll) result |= PCRE2_DOTALL;
    if (options & RegExpObject::kOptionExtended) result |= PCRE2_EXTENDED;
    return result;
}

// The source as PCRE2 reads it, compiled; null when it does not compile.
pcre2_code* CompileSource(VmString* source, uint32_t options, uint32_t extra) {
    const char16_t* units = source->Chars();
    if (!units) return nullptr;
    std::u16string pattern = RegExpTranslate::Translate(units, source->Length(), (options & RegExpObject::kOptionDotAll) != 0,
                                                        (options & RegExpObject::kOptionExtended) != 0);
    int error = 0;
    PCRE2_SIZE offset = 0;
    return pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), PcreOptions(options) | extra,
                         &error, &offset, CompileContext());
}

// True when no block unit is a surrogate: a test without branches, which the compiler
// turns into vector code.
bool BlockWithoutSurrogates(const char16_t* units) {
    unsigned any = 0;
    for (uint32_t k = 0; k < kWellFormedBlock; ++k) any |= (units[k] & 0xF800u) == 0xD800u;
    return any == 0;
}

bool WellFormed(const char16_t* units, uint32_t length) {
    uint32_t i = 0;
    while (i < length) {
        if (length - i >= kWellFormedBlock && BlockWithoutSurrogates(units + i)) {
            i += kWellFormedBlock;
            continue;
        }
        char16_t u = units[i];
        if (u < 0xD800 || u > 0xDFFF) {
            ++i;
            continue;
        }
        if (u >= 0xDC00 || i + 1 == length || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) return false;
        i += 2;
    }
    return true;
}

}  // namespace

RegExpPattern::RegExpPattern(pcre2_real_code_16* compiled)
    : code(compiled), tolerantCode(nullptr), captureCount(0), namedGroups(false) {
    uint32_t groups = 0, names = 0;
    pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &groups);
    pcre2_pattern_info(code, PCRE2_INFO_NAMECOUNT, &names);
    captureCount = groups;
    namedGroups = names != 0;
}

RegExpPattern::~RegExpPattern() {
    pcre2_code_free(code);
    pcre2_code_free(tolerantCode);
}

RegExpObject* RegExpObject::New(VmRuntime* rt, TypeLayout* type, VmObject* prototype) {
    // The state lives after the property table, which only a dynamic type has.
    if (!(type->flags & kTypeDynamic)) rt->ThrowError(ErrorClass::Verification, kErrMalformed);
    void* memory = rt->AllocateInstance(type, sizeof(State) + kNativeStateAlign);
    auto* object = new (memory) RegExpObject();
    rt->InitInstance(object, type, prototype);
    return object;
}

RegExpObject* RegExpObject::Of(VmValue value) {
    if (!IsObjectValue(value)) return nullptr;
    return dynamic_cast<RegExpObject*>(PointerOf<VmObject>(value));
}

void RegExpObject::Compile(VmRuntime* rt, VmString* source, uint32_t options, bool global) {
    State* state = GetState();
    VmHeap::Store(state->source, source);
    state->options = options | kOptionUtf;
    state->global = global ? 1 : 0;
    state->lastIndex = 0;
    VmHeap::Store(state->pattern, static_cast<RegExpPattern*>(nullptr));
    if (!source->Chars()) rt->ThrowOutOfMemory();
    pcre2_code* code = CompileSource(source, options, 0);
    if (!code) return;
    // Nothing throws between compiling and handing the pattern to its block.
    void* block = rt->Heap().Allocate(sizeof(RegExpPattern), kVmBlockFinalized);
    if (!block) {
        pcre2_code_free(code);
        rt->ThrowOutOfMemory();
    }
    VmHeap::Store(state->pattern, ::new (block) RegExpPattern(code));
}

void RegExpObject::CopyFrom(RegExpObject* other) {
    State* from = other->GetState();
    State* state = GetState();
    VmHeap::Store(state->source, from->source);
    VmHeap::Store(state->pattern, from->pattern);
    state->options = from->options;
    state->global = from->global;
    state->lastIndex = 0;
}

pcre2_real_match_data_16* RegExpObject::NewMatchData() {
    return pcre2_match_data_create(RegExpMatch::kPairs, nullptr);
}

void RegExpObject::FreeMatchData(pcre2_real_match_data_16* data) { pcre2_match_data_free(data); }

RegExpSubject RegExpObject::SubjectOf(VmRuntime* rt, VmString* subject) {
    const char16_t* units = subject->Chars();
    if (!units) rt->ThrowOutOfMemory();
    State* state = GetState();
    if (state->checkedSubject != subject) {
        state->checkedWellFormed = WellFormed(units, subject->Length()) ? 1 : 0;
        VmHeap::Store(state->checkedSubject, subject);
    }
    return {units, subject->Length(), state->checkedWellFormed != 0};
}

bool RegExpObject::MatchAt(const RegExpSubject& subject, int64_t start, pcre2_real_match_data_16* data,
                           RegExpMatch* match) {
    State* state = GetState();
    RegExpPattern* pattern = state->pattern;
    if (!pattern || start < 0 || start > static_cast<int64_t>(subject.length)) return false;
    QVX_ASSERT(data != nullptr);
    // A start inside a pair moves to the pair's end: PCRE2 reads whole characters.
    const char16_t* u = subject.units;
    if (start > 0 && start < static_cast<int64_t>(subject.length) && u[start] >= 0xDC00 && u[start] <= 0xDFFF &&
        u[start - 1] >= 0xD800 && u[start - 1] <= 0xDBFF)
        ++start;
    pcre2_code* code = pattern->code;
    uint32_t matchOptions = PCRE2_NO_UTF_CHECK;
    if (!subject.wellFormed) {
        if (!pattern->tolerantCode) pattern->tolerantCode = CompileSource(state->source, state->options, kTolerantOptions);
        code = pattern->tolerantCode;
        matchOptions = 0;
        if (!code) return false;
    }
    int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.units), subject.length,
                         static_cast<PCRE2_SIZE>(start), matchOptions, data, MatchContext());
    // Errors and limits count as no match; 0 means more groups than the vector holds.
    if (rc < 0) return false;
    const PCRE2_SIZE* vector = pcre2_get_ovector_pointer(data);
    uint32_t groups = pattern->captureCount < kMaxGroups ? pattern->captureCount : kMaxGroups;
    uint32_t set = rc == 0 ? RegExpMatch::kPairs : static_cast<uint32_t>(rc);
    match->groups = groups;
    for (uint32_t g = 0; g <= groups; ++g) {
        bool took = g < set && vector[2 * g] != PCRE2_UNSET;
        match->start[g] = took ? static_cast<uint32_t>(vector[2 * g]) : RegExpMatch::kUnset;
        match->end[g] = took ? static_cast<uint32_t>(vector[2 * g + 1]) : RegExpMatch::kUnset;
    }
    // \K can put the start after the end; the match is then empty at its end.
    if (match->start[0] > match->end[0]) match->start[0] = match->end[0];
    return true;
}

uint32_t RegExpObject::NameTable(const char16_t** table, uint32_t* entryUnits) const {
    const RegExpPattern* pattern = GetState()->pattern;
    if (!pattern || !pattern->namedGroups) return 0;
    uint32_t count = 0, size = 0;
    PCRE2_SPTR names = nullptr;
    pcre2_pattern_info(pattern->code, PCRE2_INFO_NAMECOUNT, &count);
    pcre2_pattern_info(pattern->code, PCRE2_INFO_NAMEENTRYSIZE, &size);
    pcre2_pattern_info(pattern->code, PCRE2_INFO_NAMETABLE, &names);
    *table = reinterpret_cast<const char16_t*>(names);
    *entryUnits = size;
    return count;
}

}  // namespace qvx

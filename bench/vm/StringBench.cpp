// String and regular-expression natives of the second engine on 1 MB texts, each beside
// the same work done directly: a global replace of /(\d+)-(\d+)/g by "$2-$1" against
// pcre2_substitute, a split by /,\s*/ against a pcre2_match loop on the same 16-bit text,
// and split(",") against Lua's gmatch filling a table. The natives are called by their
// script names, as a script calls them. Each benchmark checks that both sides agree and
// prints the ratio of their processor times as "vm/pcre" or "vm/lua".

#include <benchmark/benchmark.h>

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <ctime>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "vm/BuiltinLibrary.h"
#include "vm/VmArray.h"
#include "vm/VmClass.h"
#include "vm/VmRuntime.h"

namespace {

using namespace qvx;

constexpr size_t kTextUnits = 1 << 20;
constexpr int kRegExpClass = 24;

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Words, numbers joined by dashes, commas with and without blanks after them.
std::string Text() {
    std::string text;
    const char* parts[] = {"12-345", "alpha", "6-78", "beta gamma", "9012-3", "delta"};
    for (size_t i = 0; text.size() < kTextUnits; ++i) {
        text += parts[i % 6];
        text += i % 3 ? ", " : ",";
    }
    text.resize(kTextUnits);
    return text;
}

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// A runtime with the library loaded, calling string methods by name inside a try frame.
class Machine {
public:
    Machine() {
        Run([&] { rt.LoadBuiltins(); });
    }
    template <typename F>
    bool Run(F&& f) {
        TryFrame frame;
        frame.Enter(&rt);
        bool ok = true;
        if (frame.SaveJumpContext()) {
            frame.RestoreForCatch();
            ok = false;
        } else {
            f();
        }
        frame.Leave();
        return ok;
    }
    VmValue String(const std::u16string& s) { return rt.StringValue(rt.NewStringUtf16(s.data(), s.size())); }
    VmValue RegExp(const char* pattern, const char* flags) {
        VmValue words[3] = {kVmUndefined, rt.StringValue(rt.NewStringUtf8(pattern)),
                            rt.StringValue(rt.NewStringUtf8(flags))};
        return rt.CoreClass(kRegExpClass)->Construct(&rt, 2, words);
    }
    VmValue Call(VmValue receiver, const char* method, int argc, VmValue* argv) {
        NameRef name = {};
        name.flags = kNameQualified;
        name.ns = rt.PublicNamespace();
        name.name = rt.InternUtf8(method);
        return rt.CallPropertyOf(receiver, name, argc, argv);
    }
    uint32_t LengthOf(VmValue v) {
        if (IsStringValue(v)) return PointerOf<VmString>(v)->Length();
        auto* array = dynamic_cast<VmArray*>(PointerOf<VmObject>(v));
        return array ? array->Length() : 0;
    }
    VmRuntime rt;
};

// The form the machine runs on a well-formed subject: UTF, matched without the UTF check.
pcre2_code* Compile(const char* pattern) {
    std::u16string wide = Wide(pattern);
    int error = 0;
    PCRE2_SIZE offset = 0;
    return pcre2_compile(reinterpret_cast<PCRE2_SPTR>(wide.data()), wide.size(), PCRE2_UTF, &error, &offset, nullptr);
}

// Runs both sides in each iteration; each gives a count (a length, a number of pieces) that
// must agree. The counter is the ratio of their processor times.
template <typename Vm, typename Reference>
void Pair(benchmark::State& state, const char* counter, Vm&& vm, Reference&& reference) {
    double vmSeconds = 0, referenceSeconds = 0;
    for (auto _ : state) {
        const double start = CpuSeconds();
        const uint64_t mine = vm();
        const double middle = CpuSeconds();
        const uint64_t theirs = reference();
        referenceSeconds += CpuSeconds() - middle;
        vmSeconds += middle - start;
        if (mine != theirs) {
            state.SkipWithError(("the two sides disagree: " + std::to_string(mine) + " and " +
                                 std::to_string(theirs)).c_str());
            break;
        }
    }
    if (referenceSeconds > 0) state.counters[counter] = vmSeconds / referenceSeconds;
}

void BM_ReplaceGlobalAgainstSubstitute(benchmark::State& state) {
    const std::u16string text = Wide(Text());
    const std::u16string replacement = u"$2-$1";
    pcre2_code* code = Compile("(\\d+)-(\\d+)");
    std::u16string out(text.size() + 64, u'\0');
    Machine m;
    Pair(state, "vm/pcre",
         [&] {
             uint64_t length = 0;
             m.Run([&] {
                 VmValue args[2] = {m.RegExp("(\\d+)-(\\d+)", "g"), m.String(replacement)};
                 length = m.LengthOf(m.Call(m.String(text), "replace", 2, args));
             });
             return length;
         },
         [&] {
             PCRE2_SIZE length = out.size();
             pcre2_substitute(code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0,
                              PCRE2_SUBSTITUTE_GLOBAL | PCRE2_NO_UTF_CHECK, nullptr, nullptr,
                              reinterpret_cast<PCRE2_SPTR>(replacement.data()), replacement.size(),
                              reinterpret_cast<PCRE2_UCHAR*>(out.data()), &length);
             return uint64_t(length);
         });
    pcre2_code_free(code);
}

void BM_RegExpSplitAgainstMatchLoop(benchmark::State& state) {
    const std::u16string text = Wide(Text());
    pcre2_code* code = Compile(",\\s*");
    Machine m;
    Pair(state, "vm/pcre",
         [&] {
             uint64_t pieces = 0;
             m.Run([&] {
                 VmValue args[1] = {m.RegExp(",\\s*", "")};
                 pieces = m.LengthOf(m.Call(m.String(text), "split", 1, args));
             });
             return pieces;
         },
         [&] {
             pcre2_match_data* data = pcre2_match_data_create(33, nullptr);
             uint64_t pieces = 1;
             PCRE2_SIZE at = 0;
             while (pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), at,
                                PCRE2_NO_UTF_CHECK, data, nullptr) > 0) {
                 at = pcre2_get_ovector_pointer(data)[1];
                 ++pieces;
             }
             pcre2_match_data_free(data);
             return pieces;
         });
    pcre2_code_free(code);
}

void BM_SplitCommaAgainstGmatch(benchmark::State& state) {
    const std::string narrow = Text();
    const std::u16string text = Wide(narrow);
    lua_State* lua = luaL_newstate();
    luaL_openlibs(lua);
    lua_pushlstring(lua, narrow.data(), narrow.size());
    lua_setglobal(lua, "text");
    // Every piece, the empty ones too, each followed by its comma or the end.
    const char* chunk = "local t = {} for w in string.gmatch(text .. ',', '([^,]*),') do t[#t + 1] = w end return #t";
    Machine m;
    Pair(state, "vm/lua",
         [&] {
             uint64_t pieces = 0;
             m.Run([&] {
                 VmValue args[1] = {m.String(u",")};
                 pieces = m.LengthOf(m.Call(m.String(text), "split", 1, args));
             });
             return pieces;
         },
         [&] {
             luaL_dostring(lua, chunk);
             const uint64_t pieces = static_cast<uint64_t>(lua_tointeger(lua, -1));
             lua_pop(lua, 1);
             return pieces;
         });
    lua_close(lua);
}

}  // namespace

BENCHMARK(BM_ReplaceGlobalAgainstSubstitute)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegExpSplitAgainstMatchLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitCommaAgainstGmatch)->Unit(benchmark::kMillisecond);

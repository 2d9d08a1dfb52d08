// Programs of the second engine run as qvx-vmrun runs them (the built-in library loaded,
// the file run), and the same algorithms in the embedded Lua 5.4: a recursive Fibonacci
// (fib 27) through int-typed calls, the sum of i*i for i below 10^7 with an int i and a
// Number sum, a million reads and writes of an int and a Number slot of a sealed class
// instance, 100,000 concatenated strings stored into an array, and sorting (numbers with the
// numeric option, strings, numbers by a comparison function) and joining 100,000 values
// against table.sort and table.concat.
//
//   bench_vm [--benchmark_filter=...]
//
// Each program traces its result and the benchmark checks it against the Lua run's, so a
// program that stops early fails instead of timing nothing; each program's benchmark
// prints the ratio of its time to the Lua form's as "vm/lua"; for the sorts and the join,
// "op vm/lua" compares the operation alone, without the filling of the array both forms
// share (which is the interpreter's speed, not the native's).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "VmRunHost.h"
#include "asm-lib/VmAssembler.h"
#include "platform/PlatformServices.h"

namespace {

constexpr uintptr_t kStackReserve = 256 * 1024;

struct Workload {
    const char* name;
    const char* program;  // assembler text; traces the result
    const char* lua;      // returns the result as a string
    // The same program without the operation measured (filling the array only): its time
    // is taken off both sides for the counter "op vm/lua".
    const struct Workload* setup = nullptr;
};

// The tables every program starts with; each adds the names its records use.
#define TABLES(strings, names)                                                                       \
    "version 16 46\nints\nend\nuints\nend\ndoubles\n  double 0\nend\nstrings\n  string \"\"\n" strings \
    "end\nnamespaces\n  package 1\nend\nnssets\n  set 1\nend\nnames\n  multiname.late 1\n" names "end\n"

const Workload kFib = {
    "fib27",
    TABLES("  string \"fib\"\n  string \"int\"\n", "  qname 1 2\n  qname 1 3\n") R"(methods
  main: method
  fib: method params=3 ret=3
end
metadata
end
instances
end
classes
end
scripts
  script init=main
    trait method name=2 disp=0 method=fib
  end
end
bodies
  body method=fib stack=4 locals=2
    code
      get1
      push.i8 2
      br.lt small
      get0
      get1
      dec.i
      prop.call ::fib 1
      get0
      get1
      push.i8 2
      sub.i
      prop.call ::fib 1
      add
      ret
    small:
      get1
      ret
    end
  end
  body method=main stack=4
    code
      get0
      get0
      push.i8 27
      prop.call ::fib 1
      prop.callvoid ::trace 1
      ret.void
    end
  end
end
)",
    R"(local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end
return tostring(fib(27)))",
};

const Workload kSum = {
    "sumSquares1e7",
    TABLES("", "") R"(methods
  main: method
end
metadata
end
instances
end
classes
end
scripts
  script init=main
  end
end
bodies
  body method=main stack=4 locals=3
    code
      get0
      scope.push
      push.i8 0
      put1
      push.i8 0
      to.num
      put2
    loop:
      mark
      get2
      get1
      get1
      mul
      add
      put2
      local.inc.i 1
      get1
      push.int +10000000
      br.lt loop
      get0
      get2
      prop.callvoid ::trace 1
      ret.void
    end
  end
end
)",
    R"(local s = 0.0
for i = 0, 9999999 do s = s + i * i end
return string.format("%.17g", s))",
};

const Workload kSlots = {
    "slots1M",
    TABLES("  string \"P\"\n  string \"Object\"\n  string \"a\"\n  string \"b\"\n  string \"int\"\n"
           "  string \"Number\"\n",
           "  qname 1 2\n  qname 1 3\n  qname 1 4\n  qname 1 5\n  qname 1 6\n  qname 1 7\n") R"(methods
  main: method
  initP: method
  cinitP: method
end
metadata
end
instances
  P: instance name=2 flags=0x01 init=initP
    trait slot name=4 id=1 type=6
    trait slot name=5 id=2 type=7 value=1:6
  end
end
classes
  class init=cinitP
  end
end
scripts
  script init=main
    trait class name=2 id=1 class=P
  end
end
bodies
  body method=initP stack=1
    code
      ret.void
    end
  end
  body method=cinitP stack=1
    code
      ret.void
    end
  end
  body method=main stack=4 locals=3
    code
      ; a class without a base, so that no scope lookup is needed to make it
      push.null
      class.new P
      new 0
      as.type ::P
      put1
      push.i8 0
      put2
    loop:
      mark
      get1
      get1
      slot.get 1
      inc.i
      slot.set 1
      get1
      get1
      slot.get 2
      push.double 0.5
      add
      slot.set 2
      local.inc.i 2
      get2
      push.int +1000000
      br.lt loop
      get0
      get1
      slot.get 1
      get1
      slot.get 2
      prop.callvoid ::trace 2
      ret.void
    end
  end
end
)",
    R"(local p = {a = 0, b = 0.0}
for i = 1, 1000000 do p.a = p.a + 1; p.b = p.b + 0.5 end
return string.format("%d %.0f", p.a, p.b))",
};

const Workload kStrings = {
    "strings100k",
    TABLES("", "") R"(methods
  main: method
end
metadata
end
instances
end
classes
end
scripts
  script init=main
  end
end
bodies
  body method=main stack=6 locals=3
    code
      get0
      scope.push
      array.new 0
      put1
      push.i8 0
      put2
    loop:
      mark
      get1
      get2
      push.str "item"
      get2
      add
      prop.set 1
      local.inc.i 2
      get2
      push.int +100000
      br.lt loop
      get0
      get1
      push.int +99999
      prop.get 1
      prop.callvoid ::trace 1
      ret.void
    end
  end
end
)",
    R"(local a = {}
for i = 0, 99999 do a[i + 1] = "item" .. i end
return a[100000])",
};

// Sorting and joining 100,000 values. The values are i × 7919 modulo 100003 for i below
// 100,000 (all different, well mixed); the programs trace the first and last element
// after sorting, or the joined text (joined twenty times).
#define ARRAY_PROGRAM(fill, operation, extraMethods, extraBodies)                                    \
    TABLES("", "") "methods\n  main: method\n" extraMethods "end\nmetadata\nend\ninstances\nend\n"    \
    "classes\nend\nscripts\n  script init=main\n  end\nend\nbodies\n"                                 \
    "  body method=main stack=8 locals=4\n    code\n      get0\n      scope.push\n"                    \
    "      array.new 0\n      put1\n      push.i8 0\n      put2\n    loop:\n      mark\n"              \
    "      get1\n      get2\n" fill "      prop.set 1\n      local.inc.i 2\n      get2\n"               \
    "      push.int +100000\n      br.lt loop\n" operation "      ret.void\n    end\n  end\n"           \
    extraBodies "end\n"

// The value i × 7919 modulo 100003 of local 2, left on the stack.
#define MIXED_NUMBER "      get2\n      push.int +7919\n      mul\n      push.int +100003\n      mod\n"
#define MIXED_TEXT "      push.str \"k\"\n" MIXED_NUMBER "      add\n"
// Traces "first last" of the array in local 1.
#define TRACE_ENDS                                                                                  \
    "      get0\n      get1\n      push.i8 0\n      prop.get 1\n      push.str \" \"\n      add\n"   \
    "      get1\n      push.int +99999\n      prop.get 1\n      add\n      prop.callvoid ::trace 1\n"

#define LUA_FILL(expression) "local a = {}\nfor i = 0, 99999 do a[i + 1] = " expression " end\n"
#define LUA_ENDS "return tostring(a[1]) .. \" \" .. tostring(a[100000])"

const Workload kFillNumbers = {
    "fill100kNumbers",
    ARRAY_PROGRAM(MIXED_NUMBER, TRACE_ENDS, "", ""),
    LUA_FILL("i * 7919 % 100003") LUA_ENDS,
};

const Workload kFillTexts = {
    "fill100kTexts",
    ARRAY_PROGRAM(MIXED_TEXT, TRACE_ENDS, "", ""),
    LUA_FILL("\"k\" .. (i * 7919 % 100003)") LUA_ENDS,
};

const Workload kSortNumbers = {
    "sort100kNumbers",
    ARRAY_PROGRAM(MIXED_NUMBER, "      get1\n      push.i8 16\n      prop.callvoid ::sort 1\n" TRACE_ENDS, "", ""),
    LUA_FILL("i * 7919 % 100003") "table.sort(a)\n" LUA_ENDS,
    &kFillNumbers,
};

const Workload kSortStrings = {
    "sort100kStrings",
    ARRAY_PROGRAM(MIXED_TEXT, "      get1\n      prop.callvoid ::sort 0\n" TRACE_ENDS, "", ""),
    LUA_FILL("\"k\" .. (i * 7919 % 100003)") "table.sort(a)\n" LUA_ENDS,
    &kFillTexts,
};

const Workload kSortByFunction = {
    "sort100kByFunction",
    ARRAY_PROGRAM(MIXED_NUMBER, "      get1\n      func.new compare\n      prop.callvoid ::sort 1\n" TRACE_ENDS,
                  "  compare: method params=0,0\n",
                  "  body method=compare stack=2 locals=3\n    code\n      get1\n      get2\n      sub\n"
                  "      ret\n    end\n  end\n"),
    LUA_FILL("i * 7919 % 100003") "table.sort(a, function(x, y) return x < y end)\n" LUA_ENDS,
    &kFillNumbers,
};

const Workload kJoin = {
    "join100k",
    // Twenty joins, so that the operation stands out of the filling's time.
    ARRAY_PROGRAM(MIXED_TEXT,
                  "      push.i8 0\n      put2\n    joins:\n      mark\n      get1\n      push.str \",\"\n"
                  "      prop.call ::join 1\n      put3\n      local.inc.i 2\n      get2\n      push.i8 20\n"
                  "      br.lt joins\n      get0\n      get3\n      prop.callvoid ::trace 1\n",
                  "", ""),
    LUA_FILL("\"k\" .. (i * 7919 % 100003)")
    "local s\nfor _ = 1, 20 do s = table.concat(a, \",\") end\nreturn s",
    &kFillTexts,
};

// What the Lua form returns: the result both must give.
std::string LuaResult(lua_State* lua, const Workload& w, std::string* error) {
    if (luaL_loadstring(lua, w.lua) != LUA_OK || lua_pcall(lua, 0, 1, 0) != LUA_OK) {
        *error = lua_tostring(lua, -1);
        return std::string();
    }
    std::string result = lua_tostring(lua, -1);
    lua_pop(lua, 1);
    return result;
}

std::unique_ptr<lua_State, void (*)(lua_State*)> NewLua() {
    std::unique_ptr<lua_State, void (*)(lua_State*)> lua(luaL_newstate(), lua_close);
    luaL_openlibs(lua.get());
    return lua;
}

// The processor time of this thread: both runs are on it, and a loaded machine slows
// neither's count.
double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// One run of the program in a host whose library is already loaded; what it traced last,
// without the "trace: " of the line, and the time the run took.
std::string RunProgram(const std::vector<std::vector<uint8_t>>& files, double* seconds) {
    char* buffer = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&buffer, &size);
    {
        qvx::VmRunHost host(0, false, out);
        if (uintptr_t base = GetStackAllocationBase()) host.stackLimit = base + kStackReserve;
        host.RunFiles({});  // the library alone: its loading is not what is timed
        const double start = ThreadSeconds();
        host.RunFiles(files);
        *seconds = ThreadSeconds() - start;
    }
    std::fclose(out);
    std::string text(buffer, size);
    std::free(buffer);
    if (!text.empty()) text.pop_back();
    std::string last = text.substr(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
    const std::string prefix = "trace: ";
    return last.rfind(prefix, 0) == 0 ? last.substr(prefix.size()) : "(" + last + ")";
}

// Equal texts, or two texts of numbers equal to 12 digits: the embedded Lua's i386 build
// adds in the x87 unit and rounds each sum twice (to its wider format, then to a double),
// which over 10^7 additions drifts from the machine's SSE sum, the one a plain double loop gives.
bool SameResult(const std::string& a, const std::string& b) {
    if (a == b) return true;
    char* endA = nullptr;
    char* endB = nullptr;
    const double x = std::strtod(a.c_str(), &endA);
    const double y = std::strtod(b.c_str(), &endB);
    constexpr double kDigits = 1e-12;
    return !a.empty() && !b.empty() && !*endA && !*endB && std::fabs(x - y) <= kDigits * std::fabs(y);
}

// The program's runs, each beside a run of the Lua form: the counter "vm/lua" is the ratio
// of their processor times over the same pass (the benchmark's own time is the program's
// alone).
void RunVm(benchmark::State& state, const Workload& w) {
    auto lua = NewLua();
    std::string error;
    const std::string expected = LuaResult(lua.get(), w, &error);
    const std::vector<std::vector<uint8_t>> files(1, qvx::VmAssembler::AssembleOrDie(w.program));
    std::vector<std::vector<uint8_t>> setupFiles;
    if (w.setup) setupFiles.push_back(qvx::VmAssembler::AssembleOrDie(w.setup->program));
    double vmSeconds = 0, luaSeconds = 0, vmSetup = 0, luaSetup = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const double luaStart = ThreadSeconds();
        LuaResult(lua.get(), w, &error);
        luaSeconds += ThreadSeconds() - luaStart;
        if (w.setup) {
            const double setupStart = ThreadSeconds();
            LuaResult(lua.get(), *w.setup, &error);
            luaSetup += ThreadSeconds() - setupStart;
            double seconds = 0;
            RunProgram(setupFiles, &seconds);
            vmSetup += seconds;
        }
        state.ResumeTiming();
        double seconds = 0;
        const std::string result = RunProgram(files, &seconds);
        vmSeconds += seconds;
        if (!SameResult(result, expected)) {
            state.SkipWithError(("program gave " + result + ", Lua " + expected + error).c_str());
            break;
        }
    }
    if (luaSeconds > 0) state.counters["vm/lua"] = vmSeconds / luaSeconds;
    if (w.setup && luaSeconds > luaSetup) state.counters["op vm/lua"] = (vmSeconds - vmSetup) / (luaSeconds - luaSetup);
}

void RunLua(benchmark::State& state, const Workload& w) {
    auto lua = NewLua();
    for (auto _ : state) {
        std::string error;
        if (LuaResult(lua.get(), w, &error).empty()) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
}

void BM_VmFib(benchmark::State& s) { RunVm(s, kFib); }
void BM_LuaFib(benchmark::State& s) { RunLua(s, kFib); }
void BM_VmSumSquares(benchmark::State& s) { RunVm(s, kSum); }
void BM_LuaSumSquares(benchmark::State& s) { RunLua(s, kSum); }
void BM_VmSlots(benchmark::State& s) { RunVm(s, kSlots); }
void BM_LuaSlots(benchmark::State& s) { RunLua(s, kSlots); }
void BM_VmStrings(benchmark::State& s) { RunVm(s, kStrings); }
void BM_LuaStrings(benchmark::State& s) { RunLua(s, kStrings); }
void BM_VmSortNumbers(benchmark::State& s) { RunVm(s, kSortNumbers); }
void BM_LuaSortNumbers(benchmark::State& s) { RunLua(s, kSortNumbers); }
void BM_VmSortStrings(benchmark::State& s) { RunVm(s, kSortStrings); }
void BM_LuaSortStrings(benchmark::State& s) { RunLua(s, kSortStrings); }
void BM_VmSortByFunction(benchmark::State& s) { RunVm(s, kSortByFunction); }
void BM_LuaSortByFunction(benchmark::State& s) { RunLua(s, kSortByFunction); }
void BM_VmJoin(benchmark::State& s) { RunVm(s, kJoin); }
void BM_LuaJoin(benchmark::State& s) { RunLua(s, kJoin); }

}  // namespace

BENCHMARK(BM_VmFib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaFib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VmSumSquares)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaSumSquares)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VmSlots)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaSlots)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VmStrings)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaStrings)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VmSortNumbers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaSortNumbers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VmSortStrings)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaSortStrings)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VmSortByFunction)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaSortByFunction)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VmJoin)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaJoin)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

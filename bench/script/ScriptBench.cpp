// Scripts run to completion in the headless player, and the same algorithms in the
// embedded Lua 5.4: a recursive Fibonacci (fib 27; also with the flags a compiler sets
// and, for Lua, as a global function), method calls through a prototype, closure
// variables, a summed array of numbers with its length read at each step, a frame-script
// loop over timeline variables, a nested clip's loop over a variable of _root, a
// million property reads and writes on one object, a
// 100,000-element array of concatenated strings, sorts and split/join (below), and date
// getters on 100,000 times.
//
//   bench_script [--benchmark_filter=...]
//
// Each script traces its result and the benchmark checks it, so a script that stops
// early (an abort, a missing action) fails instead of timing nothing.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "asm-lib/ActionAssembler.h"
#include "asm-lib/MovieWriter.h"
#include "player/HeadlessMoviePlayer.h"
#include "support/PinnedTimeZone.h"
#include "system/Clock.h"

namespace {

struct Workload {
    const char* name;
    const char* actions;  // assembler text; traces the result last
    const char* lua;      // returns the result
    const char* expected;
    bool nested = false;  // the actions are a frame script of a clip inside a clip
};

const Workload kFib = {
    "fib27",
    R"(DefineFunctionWithRegisters fib (r1=n) {
    PushValues r1 2
    Less
    IfTrue small
    PushValues r1 1
    Subtract
    PushValues 1 "fib"
    CallFunction
    PushValues r1 2
    Subtract
    PushValues 1 "fib"
    CallFunction
    Add
    Return
small:
    PushValues r1
    Return
}
PushValues 27 1 "fib"
CallFunction
Trace
End
)",
    R"(local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end
return fib(27))",
    "196418",
};

// The same fib as a compiler emits it when the function reads no "this", "arguments" or
// "super": the flags let the player skip those entries.
const std::string kFibSuppressedActions = [] {
    std::string text = kFib.actions;
    const std::string plain = "fib (r1=n) {";
    text.replace(text.find(plain), plain.size(), "fib (r1=n) flags SuppressThis|SuppressArguments|SuppressSuper {");
    return text;
}();
const Workload kFibSuppressed = {"fib27suppressed", kFibSuppressedActions.c_str(), kFib.lua, kFib.expected};

// Lua's global-function fib, beside the player's fib (which finds "fib" by name too).
const Workload kFibGlobal = {
    "fib27global", kFib.actions,
    R"(function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end
return fib(27))",
    "196418",
};

// 300,000 calls of a method found through the object's prototype.
const Workload kMethodCalls = {
    "methodCalls300k",
    R"(DefineFunctionWithRegisters P () flags SuppressThis|SuppressArguments|SuppressSuper {
}
DefineFunctionWithRegisters run () {
    PushValues "P"
    GetVariable
    PushValues "prototype"
    GetMember
    PushValues "add"
    DefineFunctionWithRegisters (r1=v) flags SuppressArguments|SuppressSuper {
        PushValues r1 1
        Add
        Return
    }
    SetMember
    PushValues 0 "P"
    NewObject
    StoreRegister r1
    Pop
    PushValues 0
    StoreRegister r2
    Pop
next:
    PushValues r2 300000
    Less
    LogicalNot
    IfTrue done
    PushValues r2 1 r1 "add"
    CallMethod
    StoreRegister r2
    Pop
    Jump next
done:
    PushValues r2
    Return
}
PushValues 0 "run"
CallFunction
Trace
End
)",
    R"(local P = {}
P.__index = P
function P.add(self, v) return v + 1 end
local o = setmetatable({}, P)
local i = 0
while i < 300000 do i = o:add(i) end
return i)",
    "300000",
};

// 300,000 calls of a closure that counts in a variable of the function that made it.
const Workload kClosures = {
    "closures300k",
    R"(DefineFunction makeCounter () {
    PushValues "n" 0
    DefineLocalValue
    DefineFunction () {
        PushValues "n" "n"
        GetVariable
        Increment
        SetVariable
        PushValues "n"
        GetVariable
        Return
    }
    Return
}
DefineFunctionWithRegisters run () {
    PushValues "c" 0 "makeCounter"
    CallFunction
    DefineLocalValue
    PushValues 0
    StoreRegister r2
    Pop
next:
    PushValues r2 300000
    Less
    LogicalNot
    IfTrue done
    PushValues 0 "c"
    CallFunction
    StoreRegister r2
    Pop
    Jump next
done:
    PushValues r2
    Return
}
PushValues 0 "run"
CallFunction
Trace
End
)",
    R"(local function makeCounter() local n = 0 return function() n = n + 1 return n end end
local c = makeCounter()
local i = 0
while i < 300000 do i = c() end
return i)",
    "300000",
};

// An array of 100,000 numbers summed with its length read at every step.
const Workload kNumberArray = {
    "numberArray100k",
    R"(DefineFunctionWithRegisters run () {
    PushValues 0
    MakeArray
    StoreRegister r1
    Pop
    PushValues 0
    StoreRegister r2
    Pop
fill:
    PushValues r2 100000
    Less
    LogicalNot
    IfTrue filled
    PushValues r1 r2 r2
    SetMember
    PushValues r2
    Increment
    StoreRegister r2
    Pop
    Jump fill
filled:
    PushValues 0
    StoreRegister r2
    Pop
    PushValues 0
    StoreRegister r3
    Pop
sum:
    PushValues r2 r1 "length"
    GetMember
    Less
    LogicalNot
    IfTrue done
    PushValues r3 r1 r2
    GetMember
    Add
    StoreRegister r3
    Pop
    PushValues r2
    Increment
    StoreRegister r2
    Pop
    Jump sum
done:
    PushValues r3
    Return
}
PushValues 0 "run"
CallFunction
Trace
End
)",
    R"(local a = {}
for i = 0, 99999 do a[i + 1] = i end
local s, i = 0, 0
while i < #a do s = s + a[i + 1] i = i + 1 end
return s)",
    "4999950000",
};

// A frame script, not a function: the object and the counter are timeline variables,
// looked up by name at every step (Lua: globals).
const Workload kTimelineLoop = {
    "timelineLoop1M",
    R"(PushValues "o" "x" 0 1
MakeObject
SetVariable
PushValues "i" 0
SetVariable
next:
PushValues "i"
GetVariable
PushValues 1000000
Less
LogicalNot
IfTrue done
PushValues "o"
GetVariable
PushValues "x" "o"
GetVariable
PushValues "x"
GetMember
Increment
SetMember
PushValues "i" "i"
GetVariable
Increment
SetVariable
Jump next
done:
PushValues "o"
GetVariable
PushValues "x"
GetMember
Trace
End
)",
    R"(o = {x = 0}
i = 0
while i < 1000000 do o.x = o.x + 1 i = i + 1 end
return o.x)",
    "1000000",
};

// A frame script of a clip inside a clip that reads a variable of _root at every step
// (Lua: a global table's field).
const Workload kRootVariables = {
    "rootVariables1M",
    R"(PushValues "_root"
GetVariable
PushValues "x" 1
SetMember
PushValues 0
StoreRegister r1
Pop
PushValues 0
StoreRegister r2
Pop
next:
PushValues r1 1000000
Less
LogicalNot
IfTrue done
PushValues r2 "_root"
GetVariable
PushValues "x"
GetMember
Add
StoreRegister r2
Pop
PushValues r1
Increment
StoreRegister r1
Pop
Jump next
done:
PushValues r2
Trace
End
)",
    R"(root = {x = 1}
local s = 0
for i = 1, 1000000 do s = s + root.x end
return s)",
    "1000000",
    true,
};

const Workload kProperties = {
    "properties1M",
    R"(DefineFunctionWithRegisters run () {
    PushValues "x" 0 1
    MakeObject
    StoreRegister r1
    Pop
    PushValues 0
    StoreRegister r2
    Pop
next:
    PushValues r2 1000000
    Less
    LogicalNot
    IfTrue done
    PushValues r1 "x" r1 "x"
    GetMember
    Increment
    SetMember
    PushValues r2
    Increment
    StoreRegister r2
    Pop
    Jump next
done:
    PushValues r1 "x"
    GetMember
    Return
}
PushValues 0 "run"
CallFunction
Trace
End
)",
    R"(local o = {x = 0}
for i = 1, 1000000 do o.x = o.x + 1 end
return o.x)",
    "1000000",
};

const Workload kStrings = {
    "strings100k",
    R"(DefineFunctionWithRegisters build () {
    PushValues 0
    MakeArray
    StoreRegister r1
    Pop
    PushValues 0
    StoreRegister r2
    Pop
more:
    PushValues r2 100000
    Less
    LogicalNot
    IfTrue built
    PushValues r1 r2 "item" r2
    Add
    SetMember
    PushValues r2
    Increment
    StoreRegister r2
    Pop
    Jump more
built:
    PushValues r1 99999
    GetMember
    Return
}
PushValues 0 "build"
CallFunction
Trace
End
)",
    R"(local a = {}
for i = 0, 99999 do a[i + 1] = "item" .. i end
return a[100000])",
    "item99999",
};

// Seven date getters on each of 100,000 times five hours apart, summed (the last one in
// 2027, within the embedded Lua's 32-bit time); Lua reads the same fields from one
// os.date table per time.
const Workload kDates = {
    "dates100k",
    R"(DefineFunctionWithRegisters run () {
    PushValues 0 1 "Date"
    NewObject
    StoreRegister r1
    Pop
    PushValues 0
    StoreRegister r2
    Pop
    PushValues 0
    StoreRegister r3
    Pop
next:
    PushValues r2 100000
    Less
    LogicalNot
    IfTrue done
    PushValues r2 18000000
    Multiply
    PushValues 1 r1 "setTime"
    CallMethod
    Pop
    PushValues r3 0 r1 "getFullYear"
    CallMethod
    Add
    PushValues 0 r1 "getMonth"
    CallMethod
    Add
    PushValues 0 r1 "getDate"
    CallMethod
    Add
    PushValues 0 r1 "getHours"
    CallMethod
    Add
    PushValues 0 r1 "getMinutes"
    CallMethod
    Add
    PushValues 0 r1 "getSeconds"
    CallMethod
    Add
    PushValues 0 r1 "getDay"
    CallMethod
    Add
    StoreRegister r3
    Pop
    PushValues r2
    Increment
    StoreRegister r2
    Pop
    Jump next
done:
    PushValues r3
    Return
}
PushValues 0 "run"
CallFunction
Trace
End
)",
    R"(local sum = 0
for i = 0, 99999 do
  local t = os.date("*t", i * 18000)
  sum = sum + t.year + (t.month - 1) + t.day + t.hour + t.min + t.sec + (t.wday - 1)
end
return sum)",
    "203376441",
};


// Array sort and String split/join: 100,000 pseudo-random numbers (the minimal standard
// generator, exact in doubles) or texts "s" + number, sorted built-in or through a
// compare function; and a text of about 1 MB split at spaces and joined again. The
// array is filled in the timed run on both sides.
std::string SortActions(const char* element, const char* sortCall) {
    return std::string(R"(DefineFunctionWithRegisters run () {
    DefineFunctionWithRegisters (r1=a, r2=b) {
        PushValues r1 r2
        Less
        IfTrue less
        PushValues r2 r1
        Less
        Return
    less:
        PushValues -1
        Return
    }
    StoreRegister r4
    Pop
    PushValues 0
    MakeArray
    StoreRegister r1
    Pop
    PushValues 0 1
    StoreRegister r3
    Pop
    StoreRegister r2
    Pop
more:
    PushValues r2 100000
    Less
    LogicalNot
    IfTrue built
    PushValues r3 16807
    Multiply
    PushValues 2147483647
    Modulo
    StoreRegister r3
    Pop
    PushValues r1 r2 )") +
           element + R"(
    SetMember
    PushValues r2
    Increment
    StoreRegister r2
    Pop
    Jump more
built:
    PushValues )" +
           sortCall + R"( r1 "sort"
    CallMethod
    Pop
    PushValues r1 0
    GetMember
    PushValues ","
    StringConcat
    PushValues r1 99999
    GetMember
    StringConcat
    Return
}
PushValues 0 "run"
CallFunction
Trace
End
)";
}

std::string SortLua(const char* element, const char* compare) {
    return std::string("local a, x = {}, 1\nfor i = 1, 100000 do x = x * 16807 % 2147483647; a[i] = ") + element +
           " end\ntable.sort(a" + compare + ")\nreturn tostring(a[1]) .. ',' .. tostring(a[100000])";
}

// The compare function of the scripts answers -1, 0 or 1 (a true 1 from the second Less);
// Lua's answers a < b.
const std::string kSortNumbersActions = SortActions("r3", "16 1");
const std::string kSortNumbersCompareActions = SortActions("r3", "r4 1");
const std::string kSortTextsActions = SortActions("\"s\" r3\n    StringConcat", "0");
const std::string kSortTextsCompareActions = SortActions("\"s\" r3\n    StringConcat", "r4 1");
const std::string kSortNumbersLua = SortLua("x", "");
const std::string kSortNumbersCompareLua = SortLua("x", ", function(p, q) return p < q end");
const std::string kSortTextsLua = SortLua("'s' .. x", "");
const std::string kSortTextsCompareLua = SortLua("'s' .. x", ", function(p, q) return p < q end");

const Workload kSortNumbers = {"sortNumbers100k", kSortNumbersActions.c_str(), kSortNumbersLua.c_str(),
                               "8383,2147483531"};
const Workload kSortNumbersCompare = {"sortNumbersCompare100k", kSortNumbersCompareActions.c_str(),
                                      kSortNumbersCompareLua.c_str(), "8383,2147483531"};
const Workload kSortTexts = {"sortTexts100k", kSortTextsActions.c_str(), kSortTextsLua.c_str(),
                             "s1000039701,s999971522"};
const Workload kSortTextsCompare = {"sortTextsCompare100k", kSortTextsCompareActions.c_str(),
                                    kSortTextsCompareLua.c_str(), "s1000039701,s999971522"};

// Input already in order, or in reverse: the pivot rule's worst case, which the sort
// finishes in one pass over each such run.
const std::string kSortOrderedActions = SortActions("r2", "16 1");
const std::string kSortReversedActions = SortActions("0 r2\n    Subtract", "16 1");
const std::string kSortOrderedLua = SortLua("i - 1", "");
const std::string kSortReversedLua = SortLua("1 - i", "");
const Workload kSortOrdered = {"sortOrderedNumbers100k", kSortOrderedActions.c_str(), kSortOrderedLua.c_str(),
                               "0,99999"};
const Workload kSortReversed = {"sortReversedNumbers100k", kSortReversedActions.c_str(), kSortReversedLua.c_str(),
                                "-99999,0"};

// "word0 word1 ... word99999" (988,889 units), split at spaces, joined with commas.
const Workload kSplitJoin = {
    "splitJoin1MB",
    R"(DefineFunctionWithRegisters run () {
    PushValues 0
    MakeArray
    StoreRegister r1
    Pop
    PushValues 0
    StoreRegister r2
    Pop
more:
    PushValues r2 100000
    Less
    LogicalNot
    IfTrue built
    PushValues r1 r2 "word" r2
    StringConcat
    SetMember
    PushValues r2
    Increment
    StoreRegister r2
    Pop
    Jump more
built:
    PushValues " " 1 r1 "join"
    CallMethod
    StoreRegister r3
    Pop
    PushValues "," 1 " " 1 r3 "split"
    CallMethod
    PushValues "join"
    CallMethod
    PushValues "length"
    GetMember
    Return
}
PushValues 0 "run"
CallFunction
Trace
End
)",
    R"(local words = {}
for i = 0, 99999 do words[i + 1] = "word" .. i end
local text = table.concat(words, " ")
local parts, n = {}, 0
for piece in string.gmatch(text, "[^ ]+") do n = n + 1; parts[n] = piece end
return #table.concat(parts, ","))",
    "988889",
};


// The movie of a workload, written once to a temporary file.
std::string MovieFile(const Workload& w) {
    MovieWriter movie(7);
    movie.SetFrameRect(0, 11000, 0, 8000).SetFrameRate(12);
    if (w.nested) {
        // Clip 2 runs the script; clip 1 holds it, placed on the main timeline.
        MovieWriter inner(7);
        inner.DoAction(ActionAssembler::AssembleOrDie(w.actions)).ShowFrame();
        MovieWriter outer(7);
        outer.PlaceObject(2, 1, Matrix{}).ShowFrame();
        movie.DefineSprite(2, inner).DefineSprite(1, outer).PlaceObject(1, 1, Matrix{}).ShowFrame().End();
    } else {
        movie.DoAction(ActionAssembler::AssembleOrDie(w.actions)).ShowFrame().End();
    }
    std::string path = std::string("/tmp/bench-script-") + w.name + "-" + std::to_string(getpid()) + ".qvx";
    if (!movie.WriteFile(path)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::abort();
    }
    return path;
}

void RunPlayer(benchmark::State& state, const Workload& w) {
    std::string path = MovieFile(w);
    TestPlayerClock clock(1000);
    PlayerClock* previous = PlayerClock::Install(&clock);
    for (auto _ : state) {
        HeadlessMoviePlayer player;
        player.Open(path.c_str(), true);
        // The first tick that comes due runs the first frame's actions.
        for (int tick = 0; tick < 1000 && player.traces.empty() && !player.IsAbortRequested(); ++tick)
            player.RunFor(clock, player.timerPeriod ? player.timerPeriod : 1);
        if (player.traces.empty() || player.traces.back() != w.expected) {
            state.SkipWithError((std::string("script gave ") +
                                 (player.traces.empty() ? "nothing" : player.traces.back()))
                                    .c_str());
            break;
        }
    }
    PlayerClock::Install(previous);
    std::remove(path.c_str());
}

void RunLua(benchmark::State& state, const Workload& w) {
    std::unique_ptr<lua_State, void (*)(lua_State*)> lua(luaL_newstate(), lua_close);
    luaL_openlibs(lua.get());
    for (auto _ : state) {
        if (luaL_loadstring(lua.get(), w.lua) != LUA_OK || lua_pcall(lua.get(), 0, 1, 0) != LUA_OK) {
            state.SkipWithError(lua_tostring(lua.get(), -1));
            break;
        }
        // Numbers as integers, strings as they are.
        lua_Integer n = 0;
        std::string result = lua_isinteger(lua.get(), -1) && (n = lua_tointeger(lua.get(), -1), true)
                                 ? std::to_string(n)
                                 : std::string(lua_tostring(lua.get(), -1));
        lua_pop(lua.get(), 1);
        if (result != w.expected) {
            state.SkipWithError(("Lua gave " + result).c_str());
            break;
        }
    }
}

void BM_PlayerFib(benchmark::State& s) { RunPlayer(s, kFib); }
void BM_LuaFib(benchmark::State& s) { RunLua(s, kFib); }
void BM_PlayerFibSuppressed(benchmark::State& s) { RunPlayer(s, kFibSuppressed); }
void BM_LuaFibGlobal(benchmark::State& s) { RunLua(s, kFibGlobal); }
void BM_PlayerMethodCalls(benchmark::State& s) { RunPlayer(s, kMethodCalls); }
void BM_LuaMethodCalls(benchmark::State& s) { RunLua(s, kMethodCalls); }
void BM_PlayerClosures(benchmark::State& s) { RunPlayer(s, kClosures); }
void BM_LuaClosures(benchmark::State& s) { RunLua(s, kClosures); }
void BM_PlayerNumberArray(benchmark::State& s) { RunPlayer(s, kNumberArray); }
void BM_LuaNumberArray(benchmark::State& s) { RunLua(s, kNumberArray); }
void BM_PlayerTimelineLoop(benchmark::State& s) { RunPlayer(s, kTimelineLoop); }
void BM_LuaTimelineLoop(benchmark::State& s) { RunLua(s, kTimelineLoop); }
void BM_PlayerRootVariables(benchmark::State& s) { RunPlayer(s, kRootVariables); }
void BM_LuaRootVariables(benchmark::State& s) { RunLua(s, kRootVariables); }
void BM_PlayerProperties(benchmark::State& s) { RunPlayer(s, kProperties); }
void BM_LuaProperties(benchmark::State& s) { RunLua(s, kProperties); }
void BM_PlayerStrings(benchmark::State& s) { RunPlayer(s, kStrings); }
void BM_LuaStrings(benchmark::State& s) { RunLua(s, kStrings); }
void BM_PlayerSortNumbers(benchmark::State& s) { RunPlayer(s, kSortNumbers); }
void BM_LuaSortNumbers(benchmark::State& s) { RunLua(s, kSortNumbers); }
void BM_PlayerSortNumbersCompare(benchmark::State& s) { RunPlayer(s, kSortNumbersCompare); }
void BM_LuaSortNumbersCompare(benchmark::State& s) { RunLua(s, kSortNumbersCompare); }
void BM_PlayerSortTexts(benchmark::State& s) { RunPlayer(s, kSortTexts); }
void BM_LuaSortTexts(benchmark::State& s) { RunLua(s, kSortTexts); }
void BM_PlayerSortTextsCompare(benchmark::State& s) { RunPlayer(s, kSortTextsCompare); }
void BM_LuaSortTextsCompare(benchmark::State& s) { RunLua(s, kSortTextsCompare); }
void BM_PlayerSortOrdered(benchmark::State& s) { RunPlayer(s, kSortOrdered); }
void BM_LuaSortOrdered(benchmark::State& s) { RunLua(s, kSortOrdered); }
void BM_PlayerSortReversed(benchmark::State& s) { RunPlayer(s, kSortReversed); }
void BM_LuaSortReversed(benchmark::State& s) { RunLua(s, kSortReversed); }
void BM_PlayerSplitJoin(benchmark::State& s) { RunPlayer(s, kSplitJoin); }
void BM_LuaSplitJoin(benchmark::State& s) { RunLua(s, kSplitJoin); }
// Both read their dates in the same zone, with daylight saving by one rule for every year.
void BM_PlayerDates(benchmark::State& s) {
    PinnedTimeZone zone(kCentralEuropeRule);
    RunPlayer(s, kDates);
}
void BM_LuaDates(benchmark::State& s) {
    PinnedTimeZone zone(kCentralEuropeRule);
    RunLua(s, kDates);
}

}  // namespace

BENCHMARK(BM_PlayerFib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaFib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayerFibSuppressed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaFibGlobal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayerMethodCalls)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaMethodCalls)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayerClosures)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaClosures)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayerNumberArray)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaNumberArray)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayerTimelineLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaTimelineLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayerRootVariables)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaRootVariables)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayerProperties)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaProperties)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayerStrings)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaStrings)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayerSortNumbers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaSortNumbers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayerSortNumbersCompare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaSortNumbersCompare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayerSortTexts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaSortTexts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayerSortTextsCompare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaSortTextsCompare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayerSortOrdered)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaSortOrdered)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayerSortReversed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaSortReversed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayerSplitJoin)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaSplitJoin)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayerDates)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaDates)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

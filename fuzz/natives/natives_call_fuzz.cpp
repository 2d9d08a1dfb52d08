// Calls the built-in natives with values the input chooses: the input is read as a
// program that writes the first frame's actions of a movie of version 5 to 10. Each call
// takes a native id from the table and a method index 0-40, makes the function with
// VLnative or VLconstructor, and calls it on a chosen this, as a function or as a
// constructor, with 0-6 arguments: numbers (NaN, infinities, -0, huge, any bits), texts
// (empty, long, multibyte, broken), null, undefined, booleans, arrays, plain objects,
// functions, the classes, clips and the results of earlier calls. A few frame ticks
// follow, so that timers the calls set fire.
//
// The script clock jumps 20 s at every reading and the slow-script question answers
// stop, so a runaway native callback ends the movie at once; loads are dropped.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "asm-lib/ActionAssembler.h"
#include "asm-lib/MovieWriter.h"
#include "builtins1/NativeTable.h"
#include "foundation/NumberText.h"
#include "movie/Movie.h"
#include "player/HeadlessMoviePlayer.h"
#include "player/LoadRequest.h"
#include "support/JumpingClock.h"
#include "system/Clock.h"

namespace {

constexpr size_t kMaxInputBytes = 4096;
constexpr int kMaxCalls = 24;
constexpr int kMaxMethodIndex = 40;
constexpr int kMaxArguments = 6;
constexpr int kMaxValueDepth = 2;
constexpr int kResultSlots = 4;
constexpr int kFirstVersion = 5;
constexpr int kVersions = 6;
constexpr int kFrameTicks = 4;
constexpr int kMaxDoublings = 14;  // a text of 8 units doubled: up to 128K units
constexpr uint32_t kMaxMovieBytes = 1u << 20;
constexpr const char* kMovieUrl = "file:///fuzz/natives.qvx";

class FuzzPlayer final : public HeadlessMoviePlayer {
public:
    FuzzPlayer() { stopSlowScript = true; }

    void Receive(const std::vector<uint8_t>& file) {
        Movie* main = levels.MainMovie();
        if (!main) return;
        main->SetUrl(kMovieUrl);
        main->SetMaxTotalLength(kMaxMovieBytes);
        DeliverToLevelZero(file.data(), int32_t(file.size()));
        if (!CheckAbort()) main->NotifyStreamClosed();
    }

    // Loads would read files: none is made.
    void HandleLoadRequest(LoadRequest& request) override { (void)request; }
};

// The input as a stream of choices; 0 once it is used up.
class Choices {
public:
    Choices(const uint8_t* data, size_t size) : data(data), size(size) {}
    bool Done() const { return at >= size; }
    uint32_t Byte() { return at < size ? data[at++] : 0; }
    uint32_t Below(uint32_t n) { return Byte() % n; }
    uint64_t Bits64() {
        uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits = bits << 8 | Byte();
        return bits;
    }

private:
    const uint8_t* data;
    size_t size;
    size_t at = 0;
};

const char* const kNumbers[] = {
    "0",    "1",    "-1",   "2",    "7",    "10",   "16",   "36",   "37",  "255", "0.5", "-2.5", "nan", "inf",
    "double(0xFFF0000000000000)",  // -Infinity
    "double(0x8000000000000000)",  // -0
    "double(0x7FEFFFFFFFFFFFFF)",  // the largest double
    "double(0x0000000000000001)",  // the smallest
    "double(0x41DFFFFFFFC00000)",  // 2^31 - 1
    "double(0xC1E0000000000000)",  // -2^31
    "double(0x41F0000000000000)",  // 2^32
    "double(0x444B1AE4D6E2EF50)",  // 1e21
    "1e-7", "123.456",
};

const char* const kTexts[] = {
    "",           "abc",       "ABC",        "0x1F",     "-0x1F",    "017",     " 12abc",
    "1e3",        "a,6b,7c",   "%41%2",      "a b/c",    "1,2,3",    "length",  "toString",
    "_listeners", "prototype", "__proto__",  "valueOf",  "x",        "NaN",     "Infinity",
    "true",       "_root",     "_level0",    "/",        "..",       "&<>\\\"'",
    "\\xC3\\xA9\\xE6\\x97\\xA5",  // multibyte
    "\\xFF\\xFE\\x80",              // no valid sequence
    "\\x01\\x7F",                   // control units
};

const char* const kGlobals[] = {
    "Object", "Function", "Array", "String", "Number", "Boolean", "Date", "Math",
    "_root",  "_global",  "this",  "VLnative", "VLconstructor", "setInterval",
};

// Action text for the script, one value at a time.
class ScriptWriter {
public:
    explicit ScriptWriter(Choices& in) : in(in) {}

    std::string Program() {
        for (int i = 0; i < kResultSlots; ++i)
            text += "Push \"v" + std::to_string(i) + "\" 0\nMakeObject\nSetVariable\n";
        for (int i = 0; i < kMaxCalls && !in.Done(); ++i) Call();
        return text;
    }

private:
    // Pushes one value.
    void Value(int depth) {
        switch (in.Below(depth < kMaxValueDepth ? 16 : 11)) {
            case 0: Push(kNumbers[in.Below(std::size(kNumbers))]); break;
            case 1: {
                char bits[40];
                std::snprintf(bits, sizeof bits, "double(0x%016llX)", static_cast<unsigned long long>(in.Bits64()));
                Push(bits);
                break;
            }
            case 2: Push(std::string("\"") + kTexts[in.Below(std::size(kTexts))] + "\""); break;
            case 3: LongText(); break;
            case 4: Push("null"); break;
            case 5: Push("undefined"); break;
            case 6: Push(in.Below(2) ? "true" : "false"); break;
            case 7: Push("\"v" + std::to_string(in.Below(kResultSlots)) + "\"\nGetVariable"); break;
            case 8: Push(std::string("\"") + kGlobals[in.Below(std::size(kGlobals))] + "\"\nGetVariable"); break;
            case 9:
                // A function that answers its first argument.
                text += "DefineFunction (a, b) {\nPush \"a\"\nGetVariable\nReturn\n}\n";
                break;
            case 10: Integer(int32_t(in.Byte()) - 64); break;
            case 11: Array(depth); break;
            case 12: Object(depth); break;
            case 13:
                // A length far past any element.
                Push("\"length\" double(0x41DFFFFFFFC00000) \"0\"");
                Value(depth + 1);
                Push("2\nMakeObject");
                break;
            case 14: NativeFunction(); break;
            default: Array(depth); break;
        }
    }

    // The actions of one value, written aside.
    std::string ValueText() {
        std::string written;
        written.swap(text);
        Value(0);
        written.swap(text);
        return written;
    }

    void Push(const std::string& items) { text += "Push " + items + "\n"; }
    void Integer(int32_t n) { Push(std::to_string(n)); }

    void LongText() {
        Push("\"ab\\xC3\\xA9cdef\"");
        for (uint32_t n = in.Below(kMaxDoublings + 1); n > 0; --n) text += "Duplicate\nAdd\n";
    }

    void Array(int depth) {
        uint32_t count = in.Below(5);
        for (uint32_t i = 0; i < count; ++i) Value(depth + 1);
        Integer(int32_t(count));
        text += "MakeArray\n";
    }

    void Object(int depth) {
        uint32_t count = in.Below(4);
        for (uint32_t i = 0; i < count; ++i) {
            Push(std::string("\"") + kTexts[in.Below(std::size(kTexts))] + "\"");
            Value(depth + 1);
        }
        Integer(int32_t(count));
        text += "MakeObject\n";
    }

    // VLnative or VLconstructor of an id in the table and an index.
    void NativeFunction() {
        uint32_t id = NativeIdTable[in.Below(kNativeIdCount)].id;
        uint32_t index = in.Below(kMaxMethodIndex + 1);
        Push(std::to_string(index) + " " + std::to_string(id) + " 2 \"" + (in.Below(2) ? "VLconstructor" : "VLnative") +
             "\"");
        text += "CallFunction\n";
    }

    // f = the native; t = this, which gets f as a member, as does Object.prototype so
    // that wrapped primitives find it; then the call, its result kept in a slot.
    void Call() {
        text += "Push \"f\"\n";
        NativeFunction();
        text += "SetVariable\nPush \"t\"\n";
        Value(0);
        text += "SetVariable\n"
                "Push \"t\"\nGetVariable\nPush \"f\" \"f\"\nGetVariable\nSetMember\n"
                "Push \"Object\"\nGetVariable\nPush \"prototype\"\nGetMember\n"
                "Push \"f\" \"f\"\nGetVariable\nSetMember\n";
        uint32_t slot = in.Below(kResultSlots);
        Push("\"v" + std::to_string(slot) + "\"");
        uint32_t argc = in.Below(kMaxArguments + 1);
        std::vector<std::string> arguments;
        for (uint32_t i = 0; i < argc; ++i) arguments.push_back(ValueText());
        // The last argument is pushed first.
        for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) text += *it;
        Integer(int32_t(argc));
        switch (in.Below(3)) {
            case 0: text += "Push \"t\"\nGetVariable\nPush \"f\"\nCallMethod\n"; break;
            case 1: text += "Push \"t\"\nGetVariable\nPush \"f\"\nNewMethod\n"; break;
            default: text += "Push \"f\"\nCallFunction\n"; break;
        }
        text += "SetVariable\n";
    }

    Choices& in;
    std::string text;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInputBytes || size == 0) return 0;
    Choices in(data, size);
    int version = kFirstVersion + int(in.Below(kVersions));
    std::string program = ScriptWriter(in).Program();
    MovieWriter w(version);
    w.SetFrameRect(0, 2000, 0, 2000).SetFrameRate(12);
    w.DoAction(ActionAssembler::AssembleOrDie(program));
    w.ShowFrame().ShowFrame().End();

    JumpingClock clock;
    PlayerClock* previous = PlayerClock::Install(&clock);
    *MoviePlayer::RandomGenerator() = RandomState();
    {
        FuzzPlayer player;
        player.Receive(w.Finish());
        player.RunActions();
        for (int i = 0; i < kFrameTicks; i++) player.timing.Tick(false);
    }
    PlayerClock::Install(previous);
    return 0;
}

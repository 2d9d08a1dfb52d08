/*
 * Checks how the player builds and uses its script global object: creation on first use, the
 * library that fills it, class links, registered classes, broadcasts and capabilities. Most tests
 * use a native fixture whose host supplies the running security context, the functions behind
 * script objects and the script object of each clip. The global object and the registered classes
 * both depend on the running context, so a test that switches host.running changes what later
 * lookups see. Other tests play small generated movies to check the order of events during
 * playback, or feed the library movie's bytes to the parser directly.
 */
#include <cmath>
#include <map>
#include <string>

#include "asm-lib/ActionAssembler.h"
#include "asm-lib/ActionDisassembler.h"
#include "asm-lib/MovieWriter.h"
#include "player/NativeFixture.h"
#include "builtins1/NativeTable.h"
#include "foundation/TextHelpers.h"
#include "movie/Definition.h"
#include "movie/PlacedObject.h"
#include "movie/TagReader.h"
#include "movie/Timeline.h"
#include "player/GlobalObject.h"
#include "player/PropertyEntry.h"
#include "player/ValueStack.h"
#include "support/PlayerFixtures.h"

namespace {

class GlobalObjectTest : public NativeTest {
protected:
    // Passing true builds the object if the running context has none yet; passing false only looks
    // for it and may give null.
    ActionObject* Global() { return player.globals.GetGlobalObject(true); }
    // Makes a distinct non-null address, for example 8 for n = 1. No SecurityContext exists there,
    // so the pointer can serve only as an identity and must never be dereferenced.
    SecurityContext* Context(uintptr_t n) { return reinterpret_cast<SecurityContext*>(n * 8); }
    std::string TextOf(ActionObject* o, const char* name) {
        ScriptValue v = Own(o, name);
        if (!v.IsString()) return "<not text>";
        char* text = v.GetString()->NewUtf8Copy();
        std::string s = text ? text : "";
        FreeText(text);
        return s;
    }
};

TEST_F(GlobalObjectTest, MadeOnFirstUseAndKept) {
    // This lookup must come before the first Global() call, which would build the object and leave
    // nothing to prove about creation on demand.
    EXPECT_EQ(player.globals.GetGlobalObject(false), nullptr);
    ActionObject* global = Global();
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(player.globals.GetGlobalObject(false), global);
    EXPECT_EQ(Global(), global);
    EXPECT_FALSE(player.globals.IsBuildingGlobalObject());
}

TEST_F(GlobalObjectTest, EnumerationListsNoneOfTheBuiltInNames) {
    ActionObject* global = Global();
    // Without this check an empty global object would also enumerate no names and the test would
    // prove nothing.
    ASSERT_GT(global->EntryCount(), 5u);
    ValueStack names(&player.collector, &player.outOfMemory);
    global->Enumerate(names);
    EXPECT_EQ(names.Count(), 0u);
    // What a script adds later is listed.
    global->SetNumberProperty("mine", 1, 0);
    // The same stack is used again without clearing; the count of 1 is right because the first
    // enumeration left it at 0.
    global->Enumerate(names);
    EXPECT_EQ(names.Count(), 1u);
}

TEST_F(GlobalObjectTest, ObjectAndFunctionAreLinkedClassesBesideTheNumbers) {
    ActionObject* global = Global();
    ActionObject* objectClass = OwnObject(global, "Object");
    ActionObject* functionClass = OwnObject(global, "Function");
    ASSERT_NE(objectClass, nullptr);
    ASSERT_NE(functionClass, nullptr);
    EXPECT_NE(objectClass, functionClass);
    // Object carries no version bits, while Function carries the one that hides it below version
    // 6.
    EXPECT_EQ(AttributesOf(global, "Object") & kAttrVersionBits, 0u);
    EXPECT_EQ(AttributesOf(global, "Function") & kAttrVersionBits, uint32_t(kAttrHiddenBelow6));
    ActionObject* objectPrototype = OwnObject(objectClass, "prototype");
    ActionObject* functionPrototype = OwnObject(functionClass, "prototype");
    ASSERT_NE(objectPrototype, nullptr);
    ASSERT_NE(functionPrototype, nullptr);
    // Both classes are functions, so both are constructed by Function and inherit from its
    // prototype. For Function this makes a loop: its constructor is itself.
    for (ActionObject* c : {objectClass, functionClass}) {
        EXPECT_EQ(OwnObject(c, "constructor"), functionClass);
        EXPECT_EQ(OwnObject(c, "__proto__"), functionPrototype);
        EXPECT_TRUE(c->IsFunction());
    }
    // The chain goes on from Function's prototype to Object's, so functions also inherit what
    // Object's prototype offers.
    EXPECT_EQ(OwnObject(functionPrototype, "__proto__"), objectPrototype);
    EXPECT_EQ(OwnObject(functionPrototype, "constructor"), functionClass);

    EXPECT_TRUE(std::isnan(Own(global, "NaN").GetNumber()));
    EXPECT_EQ(Own(global, "Infinity").GetNumber(), INFINITY);
    // Both entries share one native handler; the native data stored in the function object tells
    // it which job to do, as the check on VLconstructor shows.
    for (const char* entry : {"VLnative", "VLconstructor"}) {
        ActionObject* f = OwnObject(global, entry);
        ASSERT_NE(f, nullptr) << entry;
        EXPECT_EQ(f->GetNativeHandler(), NativeEntryHandler);
    }
    EXPECT_EQ(OwnObject(global, "VLconstructor")->GetNativeData(), kEntryConstructor);
    // The temporary self-reference is gone once the library has run.
    EXPECT_EQ(global->FindSlotByText("_global"), nullptr);
}

TEST_F(GlobalObjectTest, EachSecurityContextHasItsOwnGlobalObject) {
    host.running = Context(1);
    ActionObject* first = Global();
    first->SetNumberProperty("shared", 1, 0);
    // Switching the running context is enough to get another global object. Neither properties nor
    // the built-in classes are shared between the two.
    host.running = Context(2);
    ActionObject* second = Global();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->FindSlotByText("shared"), nullptr);
    EXPECT_NE(OwnObject(second, "Object"), OwnObject(first, "Object"));
    // Going back to the first context must find its old object, not build a new one.
    host.running = Context(1);
    EXPECT_EQ(Global(), first);
}

TEST_F(GlobalObjectTest, AttachNamedClassNeedsAClassWithAPrototype) {
    ActionObject* global = Global();
    ActionObject* withPrototype = Make();
    ActionObject* prototype = Make();
    withPrototype->SetPropertyByText("prototype", ObjectValue(prototype), 0);
    global->SetPropertyByText("Sample", ObjectValue(withPrototype), 0);
    global->SetPropertyByText("Bare", ObjectValue(Make()), 0);
    global->SetNumberProperty("Plain", 3, 0);

    // Covers the ways a name can fail to give a class: an object without a prototype, a plain
    // number and a name that is not there. Sample appears twice to try both values of hidden.
    struct Case {
        const char* className;
        bool hidden;
        bool linked;
    } cases[] = {
        {"Sample", false, true}, {"Sample", true, true}, {"Bare", false, false},
        {"Plain", false, false}, {"Missing", false, false},
    };
    for (const Case& c : cases) {
        ActionObject* object = Make();
        player.globals.AttachNamedClassByCString(object, c.className, c.hidden);
        if (!c.linked) {
            // Failure is all or nothing: an object whose class cannot be used gets neither link,
            // rather than a constructor without a __proto__.
            EXPECT_EQ(object->EntryCount(), 0u) << c.className;
            continue;
        }
        EXPECT_EQ(OwnObject(object, "constructor"), withPrototype);
        EXPECT_EQ(AttributesOf(object, "constructor") & 3u, 3u);
        EXPECT_EQ(OwnObject(object, "__proto__"), prototype);
        // The hidden flag decides whether the __proto__ link is kept from versions below 6; both
        // values must set the same two links.
        EXPECT_EQ(AttributesOf(object, "__proto__") & kAttrHiddenBelow6, c.hidden ? uint32_t(kAttrHiddenBelow6) : 0u);
    }
}

TEST_F(GlobalObjectTest, NewArrayHasTheCountAsLengthAndRoomBeyondIt) {
    for (int32_t count : {0, 1, 5, 40}) {
        ActionObject* array = player.globals.NewArray(count);
        ASSERT_NE(array, nullptr);
        EXPECT_EQ(array->GetKind(), ActionObject::kKindArray);
        EXPECT_EQ(array->GetLength(), count);
        // The capacity must exceed the length by at least 3, so a count of 5 needs room for 8
        // entries. This room does not show in the length.
        EXPECT_GE(array->EntryCapacity(), uint32_t(count) + 3);
    }
    // A negative count is treated as 0 and still gives an array.
    EXPECT_EQ(player.globals.NewArray(-4)->GetLength(), 0);
}

TEST_F(GlobalObjectTest, RegisteredClassesArePerContextAndReplaceable) {
    ScriptString* symbol = InternTable::StringOf(player.interns.InternText("Linked", 7));
    ActionObject* first = Make();
    ActionObject* second = Make();
    host.running = Context(1);
    EXPECT_EQ(player.globals.FindRegisteredClass(symbol), nullptr);
    player.globals.RegisterClass(symbol, first);
    EXPECT_EQ(player.globals.FindRegisteredClass(symbol), first);
    // A second registration under the same symbol replaces the first instead of being refused.
    player.globals.RegisterClass(symbol, second);
    EXPECT_EQ(player.globals.FindRegisteredClass(symbol), second);
    host.running = Context(2);
    EXPECT_EQ(player.globals.FindRegisteredClass(symbol), nullptr);
    host.running = Context(1);
    // Registering null removes the entry. The context must be switched back first, because the
    // registration belongs to the context that made it.
    player.globals.RegisterClass(symbol, nullptr);
    EXPECT_EQ(player.globals.FindRegisteredClass(symbol), nullptr);
}

TEST_F(GlobalObjectTest, CapabilitiesObjectGetsThePlayersAnswers) {
    ActionObject* caps = Make();
    player.globals.FillCapabilities(ObjectValue(caps));
    EXPECT_EQ(TextOf(caps, "playerType"), "StandAlone");
    EXPECT_EQ(TextOf(caps, "version"), "WIN 9,0,45,0");
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix
    // and leaves the rest of the string open.
    EXPECT_EQ(TextOf(caps, "serverString").rfind("A=t&SA=t", 0), 0u);
    EXPECT_TRUE(Own(caps, "hasAudio").GetBoolean());
    EXPECT_FALSE(Own(caps, "isDebugger").GetBoolean());
    EXPECT_TRUE(Own(caps, "hasTLS").IsBoolean());
    // Without a platform the machine's properties stay unset.
    EXPECT_EQ(caps->FindSlotByText("manufacturer"), nullptr);
    ActionObject* untouched = Make();
    ScriptValue number = Number(3);
    player.globals.FillCapabilities(number);
    EXPECT_EQ(untouched->EntryCount(), 0u);
}

// The method sits on the prototype and not on the broadcaster itself, so the call succeeds only if
// the lookup follows __proto__.
TEST_F(GlobalObjectTest, BroadcastCallsTheInheritedMethodWithTheEventNameFirst) {
    ActionObject* method = Make();
    ASSERT_TRUE(method->SetNativeHandler(NativeUnbuiltDispatcher));
    std::vector<std::string> seen;
    ActionObject* seenThis = nullptr;
    // The host runs this function when the method object is called. It turns each argument into
    // text, so that one comparison checks number, order and content: the event name first, then
    // the extra arguments.
    host.functions[method] = [&](ActionObject* self, const ScriptValue* args, int count, ScriptValue*) {
        seenThis = self;
        for (int i = 0; i < count; ++i) {
            if (!args[i].IsString()) {
                seen.push_back(args[i].IsNumber() ? std::to_string(int(args[i].GetNumber())) : "?");
                continue;
            }
            char* text = args[i].GetString()->NewUtf8Copy();
            seen.push_back(text ? text : "");
            FreeText(text);
        }
    };
    ActionObject* prototype = Make();
    prototype->SetPropertyByText("broadcastMessage", ObjectValue(method), 0);
    ActionObject* broadcaster = Make();
    broadcaster->SetProto(ObjectValue(prototype), 0);
    ScriptValue extra[2] = {Number(3), Text("wide")};
    EXPECT_TRUE(player.globals.BroadcastMessage(broadcaster, "onResize", extra, 2));
    // Although the method was found on the prototype, it must run with the broadcaster as its this
    // object.
    EXPECT_EQ(seenThis, broadcaster);
    EXPECT_EQ(seen, (std::vector<std::string>{"onResize", "3", "wide"}));

    ActionObject* silent = Make();
    // A property of the right name that is no function must make the broadcast return false, as
    // must a null broadcaster.
    silent->SetNumberProperty("broadcastMessage", 1, 0);
    EXPECT_FALSE(player.globals.BroadcastMessage(silent, "onResize", nullptr, 0));
    EXPECT_FALSE(player.globals.BroadcastMessage(nullptr, "onResize", nullptr, 0));
    // The count is still 1 from the successful broadcast, so neither failed attempt reached a
    // function.
    EXPECT_EQ(host.calls, 1);
}

TEST_F(GlobalObjectTest, PlacedClipsGetTheirClassAndItsConstructorOnce) {
    ActionObject* global = Global();
    // Classes as the library would make them: functions with a prototype.
    auto defineClass = [&](const char* name) {
        // Calls the handler behind VLconstructor directly, which yields a function object with a
        // prototype. InitClipScriptObject needs both: the function as constructor and its
        // prototype as __proto__.
        ScriptValue f = Call(NativeEntryHandler, kEntryConstructor, {Number(900), Number(0)});
        EXPECT_TRUE(f.IsObject());
        global->SetPropertyByText(name, f, 0);
        return f.GetObject();
    };
    ActionObject* button = defineClass("Button");
    ActionObject* movieClip = defineClass("MovieClip");
    ActionObject* registered = defineClass("Registered");
    defineClass("TextField");
    std::map<ActionObject*, int> constructed;
    ActionObject* constructedThis = nullptr;
    // Each lambda copies its own class pointer c, since the loop variable is gone by the time it
    // is called; the counters are shared by reference and reset for each row.
    for (ActionObject* c : {button, registered})
        host.functions[c] = [&, c](ActionObject* self, const ScriptValue*, int, ScriptValue*) {
            constructed[c]++;
            constructedThis = self;
        };
    Movie movie;
    player.globals.RegisterClass(InternTable::StringOf(player.interns.InternText("LinkedSymbol", 7)), registered);

    // A sprite whose export name has a registered class gets that class and a constructor call.
    // One with another export name falls back to MovieClip without a counted call, as does a
    // whole-movie clip. A button gets Button and its constructor, and a shape gets nothing.
    struct Case {
        const char* what;
        int32_t kind;
        const char* exportName;
        ActionObject* expectedClass;  // null: no class attached
        ActionObject* called;
    } cases[] = {
        {"button", kKindButton, nullptr, button, button},
        {"sprite with a registered symbol", kKindSprite, "LinkedSymbol", registered, registered},
        {"sprite of another symbol", kKindSprite, "Other", movieClip, nullptr},
        {"whole-movie clip", kKindMovieClip, nullptr, movieClip, nullptr},
        {"shape", 1, nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        constructed.clear();
        constructedThis = nullptr;
        Definition character(&movie, 1, c.kind, 0);
        if (c.exportName) character.exportName = ConcatToNewText(c.exportName, "");
        // True for the registered sprite alone: in the button row the called class is Button, and
        // in the other rows it is null.
        EXPECT_EQ(player.HasRegisteredClass(character), c.called == registered && c.called) << c.what;
        Timeline timeline(&movie);
        PlacedObject clip;
        clip.character = &character;
        clip.timeline = &timeline;
        ActionObject* object = Make();
        // The clip holds no pointer to its script object; the host finds it by timeline. The entry
        // must therefore exist before InitClipScriptObject runs.
        host.clipObjects[&timeline] = object;
        player.globals.InitClipScriptObject(&clip);
        if (c.expectedClass) {
            EXPECT_EQ(OwnObject(object, "constructor"), c.expectedClass) << c.what;
            EXPECT_EQ(OwnObject(object, "__proto__"), OwnObject(c.expectedClass, "prototype")) << c.what;
        } else {
            EXPECT_EQ(object->EntryCount(), 0u) << c.what;
        }
        if (c.called) {
            EXPECT_EQ(constructed[c.called], 1) << c.what;
            EXPECT_EQ(constructedThis, object) << c.what;
        } else {
            EXPECT_TRUE(constructed.empty()) << c.what;
        }
        // Undo the links before these locals go away. A leftover map entry would be keyed by the
        // address of a dead Timeline, which the next row's Timeline may reuse. The clip is
        // destroyed first, and with its pointers cleared it cannot reach the timeline or character
        // through them.
        host.clipObjects.erase(&timeline);
        clip.character = nullptr;
        clip.timeline = nullptr;
    }
}

TEST_F(GlobalObjectTest, TheLibraryBindsTheInstallersAndTheListenerHelpers) {
    ActionObject* global = Global();
    // The two installers share one dispatcher and differ only in the method number kept as native
    // data, so both values have to be compared.
    struct Case {
        const char* name;
        NativeDispatcher dispatcher;
        uint32_t method;
    } natives[] = {
        {"VLinstallNatives", NativeInstallerDispatcher, 0},
        {"VLinstallAccessors", NativeInstallerDispatcher, 1},
        {"VLsetAttributes", NativeAttributeDispatcher, 0},
    };
    for (const Case& c : natives) {
        ActionObject* f = OwnObject(global, c.name);
        ASSERT_NE(f, nullptr) << c.name;
        EXPECT_EQ(f->GetNativeHandler(), c.dispatcher) << c.name;
        EXPECT_EQ(f->GetNativeData(), c.method) << c.name;
        // The entries must be marked as not enumerable, or they would show up when a script lists
        // the global object.
        EXPECT_NE(AttributesOf(global, c.name) & kAttrDontEnum, 0u) << c.name;
    }
    ActionObject* broadcaster = OwnObject(global, "VLbroadcaster");
    ASSERT_NE(broadcaster, nullptr);
    for (const char* helper : {"initialize", "addListener", "removeListener", "broadcastMessage"}) {
        ActionObject* f = OwnObject(broadcaster, helper);
        ASSERT_NE(f, nullptr) << helper;
        EXPECT_TRUE(f->IsFunction()) << helper;
        EXPECT_NE(AttributesOf(broadcaster, helper) & kAttrDontEnum, 0u) << helper;
    }
    // Building the global object runs the library's code, and that must not have asked the player
    // to stop.
    EXPECT_FALSE(player.IsAbortRequested());
}


using LibraryScriptTest = PlayerTest;

// The script makes o a broadcaster, adds l as listener, broadcasts, removes l and broadcasts
// again. Arguments are pushed last first, then their count and the object, so 2 1 "onPing" 3 "o"
// becomes o.broadcastMessage("onPing", 1, 2), and the handler traces 1 + 2 = 3.
TEST_F(LibraryScriptTest, ListenersHearBroadcastsUntilRemoved) {
    const char* script = R"(PushValues "o" 0
MakeObject
SetVariable
PushValues "l" 0
MakeObject
SetVariable
PushValues "o"
GetVariable
PushValues 1 "_global"
GetVariable
PushValues "VLbroadcaster"
GetMember
PushValues "initialize"
CallMethod
Pop
PushValues "l"
GetVariable
PushValues 1 "o"
GetVariable
PushValues "addListener"
CallMethod
Pop
PushValues "l"
GetVariable
PushValues "onPing"
DefineFunction (a, b) {
    PushValues "a"
    GetVariable
    PushValues "b"
    GetVariable
    Add
    Trace
}
SetMember
PushValues 2 1 "onPing" 3 "o"
GetVariable
PushValues "broadcastMessage"
CallMethod
Pop
PushValues "l"
GetVariable
PushValues 1 "o"
GetVariable
PushValues "removeListener"
CallMethod
Trace
PushValues 5 4 "onPing" 3 "o"
GetVariable
PushValues "broadcastMessage"
CallMethod
Pop
End
)";
    MovieWriter w(7);
    w.SetFrameRect(0, 11000, 0, 8000).SetFrameRate(12);
    w.DoAction(ActionAssembler::AssembleOrDie(script)).ShowFrame().End();
    HeadlessMoviePlayer player;
    player.Open(WriteMovie(w).c_str(), true);
    player.RunFor(clock, 200);
    // The second line is the result of removeListener. If l still heard the second broadcast, a
    // third line with 4 + 5 = 9 would follow.
    EXPECT_EQ(player.traces, (std::vector<std::string>{"3", "true"}));
    EXPECT_FALSE(player.IsAbortRequested());
}

TEST_F(LibraryScriptTest, ARegisteredSymbolsConstructorRunsOnceBeforeTheClipsFirstFrame) {
    // Stores the constructor on _global so that the test can find it from outside by name and
    // register it for the symbol.
    const char* defineClass = R"(PushValues "_global"
GetVariable
PushValues "Ctor"
DefineFunction () {
    PushValues "constructed"
    Trace
}
SetMember
End
)";
    MovieWriter sprite(7);
    sprite.DoAction(ActionAssembler::AssembleOrDie("PushValues \"sprite frame\"\nTrace\nEnd\n")).ShowFrame();
    MovieWriter w(7);
    w.SetFrameRect(0, 11000, 0, 8000).SetFrameRate(12);
    // The export ties the name Sym to character 1. The later registration uses that name, while
    // the placement uses the number.
    w.DefineSprite(1, sprite).Export({{1, "Sym"}});
    // Empty frames give the test time to register the class before the clip comes.
    w.DoAction(ActionAssembler::AssembleOrDie(defineClass)).ShowFrame().ShowFrame().ShowFrame();
    PlaceRecord place;
    place.flags = 0x2 | 0x20;  // character and name
    place.id = 1;
    place.name = "clip";
    // Three frames have been closed before this, so the clip arrives in the fourth. Stop holds the
    // main movie there; looping back would run the frames again and could add more traces.
    w.Place(place).DoAction(ActionAssembler::AssembleOrDie("Stop\nEnd\n")).ShowFrame().End();
    // The player advances one timer period at a time, or by 1 while no period is set, so that it
    // can be halted soon after the global object appears. The limit of 100 steps ends the loop if
    // it never does.
    HeadlessMoviePlayer player;
    player.Open(WriteMovie(w).c_str(), true);
    // The first frame defines the class; it is registered before the second places the clip.
    for (int i = 0; i < 100 && !player.globals.GetGlobalObject(false); ++i)
        player.RunFor(clock, player.timerPeriod ? player.timerPeriod : 1);
    ActionObject* global = player.globals.GetGlobalObject(false);
    ASSERT_NE(global, nullptr);
    // The class must be registered before the clip is placed, so the test gives up if playback has
    // already gone too far.
    ASSERT_LT(player.levels.MainMovie()->GetCurrentFrame(), 2);
    PropertyEntry* ctor = global->FindSlotByText("Ctor");
    // The global object can exist before the frame's script has stored Ctor in it, so its presence
    // alone is not enough.
    ASSERT_NE(ctor, nullptr);
    ASSERT_TRUE(ctor->value.IsObject());
    player.globals.RegisterClass(InternTable::StringOf(player.interns.InternText("Sym", 7)), ctor->value.GetObject());
    // Drops earlier output, so the comparison covers just what the clip causes: its constructor
    // first, then its own first frame.
    player.traces.clear();
    player.RunFor(clock, 500);
    EXPECT_EQ(player.traces, (std::vector<std::string>{"constructed", "sprite frame"}));
}

// A platform that answers the machine's properties.
class PlatformPlayer : public HeadlessMoviePlayer {
public:
    // Returning true reports that the platform filled in the values. The fixture's player in the
    // earlier capabilities test has no such answer, and manufacturer stays unset there.
    bool FillPlatformCapabilities(PlatformCapabilities& out, int32_t) override {
        out.manufacturer = "Ormic Windows";
        out.screenResolutionX = 1920;
        out.screenResolutionY = 1080;
        out.os = "Linux 6";
        out.language = "en";
        out.hasIme = true;
        return true;
    }
};

TEST(CapabilitiesObject, ThePlatformAddsTheMachinesProperties) {
    PlatformPlayer player;
    // Declared after the player whose strings and interns it is given, so it is destroyed before
    // them.
    ContextTestHost host(player.strings, player.interns);
    ActionObject* caps = player.globals.NewScriptObject(0);
    ASSERT_NE(caps, nullptr);
    ScriptValue value;
    value.SetObjectPointer(caps);
    player.globals.FillCapabilities(value);
    auto text = [&](const char* name) {
        PropertyEntry* e = caps->FindSlotByText(name);
        if (!e || !e->value.IsString()) return std::string("<none>");
        char* t = e->value.GetString()->NewUtf8Copy();
        std::string s = t ? t : "";
        FreeText(t);
        return s;
    };
    // A missing property gives -1, which none of the expected numbers equals, so it cannot pass
    // unnoticed.
    auto number = [&](const char* name) {
        PropertyEntry* e = caps->FindSlotByText(name);
        return e ? e->value.GetNumber() : -1.0;
    };
    EXPECT_EQ(text("manufacturer"), "Ormic Windows");
    EXPECT_EQ(text("os"), "Linux 6");
    EXPECT_EQ(text("language"), "en");
    // The color, the DPI of 72 and the aspect ratio of 1 are not set by the override above; they
    // have to be supplied without it.
    EXPECT_EQ(text("screenColor"), "color");
    EXPECT_EQ(number("screenResolutionX"), 1920);
    EXPECT_EQ(number("screenResolutionY"), 1080);
    EXPECT_EQ(number("screenDPI"), 72);
    EXPECT_EQ(number("pixelAspectRatio"), 1);
    PropertyEntry* ime = caps->FindSlotByText("hasIME");
    ASSERT_NE(ime, nullptr);
    EXPECT_TRUE(ime->value.GetBoolean());
    // The player's own answers must still be there beside those of the platform.
    EXPECT_EQ(text("playerType"), "StandAlone");
}

TEST(LibraryMovie, IsACompressedMovieWhoseFirstFrameHoldsItsCode) {
    Movie movie;
    // The whole movie is delivered in one call, so the status, header and first tag can be checked
    // at once without waiting for more data.
    movie.ReceiveData(kLibraryMovie, int32_t(kLibraryMovieSize));
    ASSERT_EQ(movie.GetStatus(), Movie::kStatusOk);
    ASSERT_TRUE(movie.IsMovieHeaderParsed());
    EXPECT_TRUE(movie.IsCompressed());
    EXPECT_GE(movie.GetVersion(), 6);
    TagReader reader;
    reader.Init(movie.GetData(), movie.GetFirstTagPosition(), movie.GetLoaded());
    ASSERT_EQ(reader.ReadTagHeader(movie.GetLoaded()), 12);
    // After the header is read, position is at the tag's body and tagEnd is just past it, so their
    // difference is the length of the code to disassemble.
    std::string text =
        ActionDisassembler::Disassemble(movie.GetData() + reader.position, size_t(reader.tagEnd - reader.position));
    for (const char* name : {"\"VLnative\"", "\"VLinstallNatives\"", "\"broadcastMessage\"", "\"addListener\""})
        EXPECT_NE(text.find(name), std::string::npos) << name;
    // The disassembler writes this text for a code it has no name for, so its absence shows that
    // the library uses known actions only.
    EXPECT_EQ(text.find("Action 0x"), std::string::npos) << "an action the table does not know";
}

TEST_F(GlobalObjectTest, ACutShortLibraryTagStopsThePlayer) {
    struct Case {
        const char* what;
        std::vector<uint8_t> tail;
        bool aborts;
    } cases[] = {
        {"whole tags", {}, false},
        // A do-action header announcing 40 bytes with 2 left.
        {"cut short", {0x28, 0x03, 0x07, 0x00}, true},
    };
    for (const Case& c : cases) {
        // A new player for each row, so that an abort requested in one row cannot be mistaken for
        // the result of another.
        HeadlessMoviePlayer fresh;
        MovieWriter w(6);
        w.DoAction({0x07, 0x00});
        // The damaged tag follows a whole one, so the actions run has to get past a good tag
        // before it meets the bad length.
        if (!c.tail.empty()) w.Raw(c.tail);
        std::vector<uint8_t> bytes = w.Finish();
        Movie movie;
        movie.ReceiveData(bytes.data(), int32_t(bytes.size()));
        // The movie is accepted even when its last tag is cut short. The damage shows only when
        // the tags are walked, and that is where the abort has to come from.
        ASSERT_EQ(movie.GetStatus(), Movie::kStatusOk) << c.what;
        fresh.globals.RunLibraryMovieActions(&movie);
        EXPECT_EQ(fresh.IsAbortRequested(), c.aborts) << c.what;
    }
}

}  // namespace

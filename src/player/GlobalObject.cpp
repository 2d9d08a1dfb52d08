/*
 * Builds the script global object, one for each security context, and keeps beside it the table
 * that links export names to script classes. The first request with create set makes the object,
 * binds the native entry functions, runs the built-in library movie's actions against it and then
 * hides the result from enumeration. Class registration, listener broadcasts and the set-up of a
 * placed clip's script object all find their way through the running context's entry. The building
 * flag and the early recording of the new object let the build's own code ask for the global
 * object without starting a second build.
 */
#include "player/GlobalObject.h"

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "foundation/FileVersion.h"
#include "foundation/NumberText.h"
#include "movie/ClipActions.h"
#include "movie/Definition.h"
#include "movie/PlacedObject.h"
#include "movie/TagReader.h"
#include "movie/TagTable.h"
#include "movie/Timeline.h"
#include "player/ActionObject.h"
#include "player/MoviePlayer.h"
#include "player/ScriptGlobals.h"
#include "player/NameTable.h"
#include "player/NativeClasses.h"
#include "player/PlayerServices.h"
#include "player/PlayerUtility.h"
#include "player/PropertyEntry.h"
#include "player/HostCallBridge.h"
#include "player/ScriptObjectHost.h"

namespace {

constexpr uint32_t kRegisteredClassesSize = 8;

// Global objects and registered classes are kept for each domain.
SecurityContext* RunningContext(const MoviePlayer& player) { return player.GlobalScopeContext(); }

// The entry functions and the two classes the library movie builds the others on.
void BindNatives(ScriptGlobals& globals, MoviePlayer& player, ActionObject* global, const NativeClasses& natives) {
    // These come first so that library code, which runs after the binding, can call both. They
    // share one handler, and the data value tells it which of the two was called.
    globals.DefineNativeEntry(global, "VLnative", natives.entryHandler, kEntryNative);
    globals.DefineNativeEntry(global, "VLconstructor", natives.entryHandler, kEntryConstructor);

    // "Object" first: the prototype of "Function" is linked to it.
    ScriptValue objectClass, functionClass;
    natives.makeFunction(&player, kNativeObject, kObjectConstructorIndex, true, &objectClass);
    global->SetPropertyByText("Object", objectClass, 0);
    natives.makeFunction(&player, kNativeObject, kObjectConstructorIndex, true, &functionClass);
    global->SetPropertyByText("Function", functionClass, kAttrHiddenBelow6);
    // The class is looked up by name on the global object, so this works only once "Function" has
    // been set there and the object has its entry in the state. Both classes end with "Function"
    // as constructor and its prototype as their own, "Function" itself included.
    globals.AttachNamedClassByCString(objectClass.GetObject(), "Function", true);
    globals.AttachNamedClassByCString(functionClass.GetObject(), "Function", true);
}

}  // namespace

// ---- the per-context records ----

void DeleteGlobalObjectState(GlobalObjectState* state) { delete state; }

// The root starts as an empty range, since there are no entries yet; Rooted() gives it its real
// extent after an entry is added.
GlobalObjectState::GlobalObjectState(GarbageCollector* collector)
    : collector(collector), entriesRoot(collector, nullptr, 0) {}

GlobalObjectState::~GlobalObjectState() {
    delete hostCalls;
    // The collector must stop scanning the entries before their references are dropped and the
    // vector's memory goes away.
    entriesRoot.Clear();
    for (Entry& e : entries) {
        if (e.classes) {
            for (uint32_t i = 0; i < e.classes->Capacity(); ++i) {
                const PropertyTable::Slot& slot = e.classes->SlotAt(i);
                // Keys up to kDeletedKey mark slots without a live entry. The other slots each
                // hold a count on their class, taken by InsertCounted in RegisterClass.
                if (slot.key > PropertyTable::kDeletedKey && slot.value)
                    CountedObject::DropReference(reinterpret_cast<CountedObject*>(uintptr_t(slot.value)));
            }
        }
        // Gives back the count that Add took.
        CountedObject::DropReference(e.global);
    }
}

// Contexts are compared by pointer alone. The returned entry lies inside the vector, so it must
// not be kept across an Add, which may move it.
GlobalObjectState::Entry* GlobalObjectState::FindEntry(SecurityContext* context) {
    for (Entry& e : entries)
        if (e.context == context) return &e;
    return nullptr;
}

ActionObject* GlobalObjectState::Find(SecurityContext* context) const {
    for (const Entry& e : entries)
        if (e.context == context) return e.global;
    return nullptr;
}

// The collector is told a raw address and a byte length. push_back can move the vector's storage
// and does lengthen it, so this must follow each added entry, or the newest global object would go
// unscanned. Filling in an entry's class table later needs no new call, because the slot already
// lies in the range.
void GlobalObjectState::Rooted() { entriesRoot.Set(entries.data(), entries.size() * sizeof(Entry)); }

// Takes a count on the global object and refuses a null object or a context that already has one,
// so a context never gets two. A false result leaves the count untouched.
bool GlobalObjectState::Add(SecurityContext* context, ActionObject* global) {
    if (!global || FindEntry(context)) return false;
    global->IncrementCount();
    entries.push_back(Entry{context, global, nullptr});
    Rooted();
    return true;
}

// The table is made on the first registration, not with the global object. Null means that the
// context has no entry, that no table exists and none was asked for, or that it could not be made.
PropertyTable* GlobalObjectState::Classes(SecurityContext* context, bool create) {
    Entry* e = FindEntry(context);
    if (!e) return nullptr;
    if (!e->classes && create) e->classes = PropertyTable::New(collector, kRegisteredClassesSize);
    return e->classes;
}

// A copy, so that a caller can run script code while walking it even if that code adds an entry.
std::vector<SecurityContext*> GlobalObjectState::Contexts() const {
    std::vector<SecurityContext*> contexts;
    for (const Entry& e : entries) contexts.push_back(e.context);
    return contexts;
}

// ---- the global object ----

ActionObject* ScriptGlobals::GetGlobalObject(bool create) {
    if (!globalState) {
        if (!create) return nullptr;
        globalState.reset(new (std::nothrow) GlobalObjectState(&player.collector));
        if (!globalState) return nullptr;
    }
    ActionObject* global = globalState->Find(RunningContext(player));
    if (!global && create && !globalState->building) {
        BuildGlobalObject();
        global = globalState->Find(RunningContext(player));
    }
    return global;
}

bool ScriptGlobals::IsBuildingGlobalObject() const { return globalState && globalState->building; }

// A null object gives null, so callers need not test for it.
PropertyEntry* ScriptGlobals::DefineNativeEntry(ActionObject* object, const char* name, NativeDispatcher handler,
                                              uint32_t data) {
    return object ? object->AddNativeMethodByText(name, handler, data, 0) : nullptr;
}

void ScriptGlobals::BuildGlobalObject() {
    if (!globalState) {
        globalState.reset(new (std::nothrow) GlobalObjectState(&player.collector));
        if (!globalState) return;
    }
    SecurityContext* context = RunningContext(player);
    if (globalState->Find(context) || globalState->building) return;
    // Set before anything that can come back to GetGlobalObject(true), as AttachNamedClass does
    // for the natives bound below. Without it such a call could start the build again.
    globalState->building = true;

    // The library runs as a movie of its own on the reserved level.
    MovieServices services;
    services.player = &player;
    // The build goes on without the library if this allocation fails: the global object then has
    // only the natives and the numeric constants.
    Movie* library = new (std::nothrow) Movie(services);
    if (library) {
        library->SetLevelDepth(MoviePlayer::kGlobalLevel);
        library->SetSecurityContext(context);
        library->AttachToScene(&player.scene);
        // Behind level 0, which stays the main movie.
        if (!player.levels.movies.empty()) player.levels.movies.push_back(library);
    }

    ActionObject* global = NewScriptObject(0);
    // Recording the object before filling it roots it for the collector and lets code run during
    // the build find it. The context was checked above, so Add fails here only for a null object,
    // which is why the other branch reports exhausted memory.
    if (global && globalState->Add(context, global)) {
        ScriptValue self;
        self.SetObjectPointer(global);
        // Present while the library's actions run and taken off again once they have run.
        global->SetPropertyByText("_global", self, 0);
        if (const NativeClasses* natives = NativeClasses::Registered()) BindNatives(*this, player, global, *natives);
        global->SetNumberProperty("NaN", MakeNaN(), 0);
        global->SetNumberProperty("Infinity", MakeInfinity(), 0);

        if (library) {
            library->ReceiveData(kLibraryMovie, int32_t(kLibraryMovieSize));
            if (library->GetStatus() == Movie::kStatusOk && library->IsMovieHeaderParsed()) {
                RunLibraryMovieActions(library);
                if (PropertyEntry* e = global->FindSlotByText("_global")) global->DeleteProperty(e->Name());
            }
        }
        // What the global object holds now is hidden from enumeration.
        PropertyIterator it(global, false);
        while (PropertyEntry* e = it.NextEntry()) global->SetAttributes(e, e->Attributes() | kAttrDontEnum);
    } else {
        player.outOfMemory.Raise();
    }

    if (library) {
        // The pointer must leave the level list before the movie is deleted. If the list was empty
        // and the movie was never added, this removes nothing.
        player.levels.movies.erase(std::remove(player.levels.movies.begin(), player.levels.movies.end(), library),
                                   player.levels.movies.end());
        delete library;
    }
    globalState->building = false;
}

// Works in two passes: the tags up to the first frame's end are gathered into a list, then each
// action block runs in a frame of its own. The entries point into the movie's data, so the movie
// must outlive this call.
void ScriptGlobals::RunLibraryMovieActions(Movie* movie) {
    if (!movie || !movie->GetData()) return;
    ActionFifo list;
    TagReader reader;
    reader.Init(movie->GetData(), movie->GetFirstTagPosition(), movie->GetLoaded());
    for (;;) {
        int code = reader.ReadTagHeader(movie->GetLoaded());
        // The whole movie is in: a tag that has not arrived is one cut short.
        bool cutShort = code == kTagNotArrived && movie->GetLoaded() - reader.tagStart >= TagHeader::kShortSize;
        if (code == kTagNotArrived && !cutShort) break;
        // Returning here runs none of the blocks gathered so far. It also comes before the timing
        // flag and the system code count are changed, so there is nothing to restore.
        if (code < 0) {
            player.SetAbortFlag();
            return;
        }
        if (code == kTagCodeEnd || code == kTagCodeShowFrame) break;
        if (code == kTagCodeDoAction) {
            int32_t start = reader.position;
            list.Add(movie->GetData() + start, start, movie, ActionFifoEntry::kNoEvent, nullptr,
                     movie->GetSecurityContext(), reader.tagEnd - start);
        }
        // Moves on by the tag's recorded end, which skips the body of action tags and of tags of
        // no interest alike.
        reader.position = reader.tagEnd;
        reader.tagEnd = TagReader::kNoTagEnd;
    }

    // Each tag's code runs as constructor-kind code of its own frame, whose scope is the
    // global object (twice) and then the frame's local object.
    ActionObject* global = GetGlobalObject(false);
    // The global object can be asked for before timing starts or while it runs, so the old value
    // is kept and put back at the end. The system code count is likewise raised and lowered as a
    // pair around the whole loop.
    bool wasTimingActive = player.timing.timingActive;
    player.timing.timingActive = true;
    player.engine.systemCode++;
    while (ActionFifoEntry* entry = list.TakeFirst()) {
        // After an abort no further frame is made, but the loop keeps taking entries so that each
        // one is deleted. An abort in the second of five blocks therefore leaves the last three
        // unrun and freed.
        std::unique_ptr<ScriptFrame> frame(player.abortRequest ? nullptr
                                                               : new (std::nothrow) ScriptFrame(&player, &player.collector));
        std::unique_ptr<ActionFifo> actions(frame ? new (std::nothrow) ActionFifo : nullptr);
        // The frame gets a list of its own with just this block, at the same code address, offset
        // and length, so the gathered entry can be deleted straight away.
        if (!actions || !actions->Add(entry->code, entry->offset, movie, ActionFifoEntry::kNoEvent, nullptr,
                                      entry->context, entry->length)) {
            if (frame && !actions) player.outOfMemory.Raise();
            actions.reset();
            frame.reset();
            delete entry;
            continue;
        }
        delete entry;
        frame->actions = actions.release();
        frame->scriptVersion = uint8_t(movie->GetVersion());
        frame->callKind = ScriptFrame::kCallConstructor;
        frame->boundTarget = movie;
        ActionObject* local = NewScriptObject(0);
        frame->SetLocalObject(local);
        ScopeNode* chain = ScopeNode::Push(&player.collector, nullptr, global);
        chain = ScopeNode::Push(&player.collector, chain, global);
        frame->SetScopeChain(ScopeNode::Push(&player.collector, chain, local));
        // Whatever a block leaves on the action stack is cut off after it, so the next block
        // starts at the same depth. With 4 values before the run and 6 after it, 2 are dropped.
        uint32_t depth = player.actionStack.Count();
        // The player's frame stack takes the frame over here; the plain pointer is kept only to
        // compare it with the top frame afterwards.
        ScriptFrame* pushed = frame.release();
        player.PushScriptFrame(pushed);
        player.RunActions(1);
        // A run that did not start leaves its frame.
        if (player.TopScriptFrame() == pushed) player.PopScriptFrame();
        player.TruncateStack(depth);
    }
    player.engine.systemCode--;
    player.timing.timingActive = wasTimingActive;
}

// ---- classes ----

void ScriptGlobals::AttachNamedClass(ActionObject* object, ScriptString* name, bool hidden) {
    if (!object || !name) return;
    ActionObject* global = GetGlobalObject(true);
    if (!global) return;
    PropertyEntry* entry = global->FindSlotCurrentCase(name);
    if (!entry || !entry->value.IsObject()) return;
    ActionObject* classObject = entry->value.GetObject();
    PropertyEntry* prototype = classObject->FindSlotByText("prototype");
    if (!prototype) return;
    // Copied before the object is written to, because the object may be the class itself, as when
    // "Function" is attached to "Function". Setting "constructor" then changes the very object
    // this entry belongs to.
    ScriptValue prototypeValue = prototype->value;
    ScriptValue classValue;
    classValue.SetObjectPointer(classObject);
    object->SetPropertyByText("constructor", classValue, kAttrDontEnum | kAttrDontDelete);
    object->SetProto(prototypeValue, hidden ? uint32_t(kAttrHiddenBelow6) : 0u);
}

void ScriptGlobals::AttachNamedClassByCString(ActionObject* object, const char* name, bool hidden) {
    if (!object || !name) return;
    AttachNamedClass(object, InternTable::StringOf(player.interns.InternText(name, player.GetScriptVersion())), hidden);
}

// A negative count is taken as 0. The object is asked for with three more than the count, so 5
// elements ask for 8. Returns null if the object cannot be made.
ActionObject* ScriptGlobals::NewArray(int32_t count) {
    if (count < 0) count = 0;
    ActionObject* array = NewScriptObject(uint32_t(count) + 3);
    if (!array) return nullptr;
    array->SetKind(ActionObject::kKindArray);
    AttachNamedClassByCString(array, "Array", false);
    array->SetLength(count);
    return array;
}

void ScriptGlobals::RegisterClass(ScriptString* symbol, ActionObject* classObject) {
    if (!symbol || !GetGlobalObject(true)) return;
    // A null class means unregister, and then no table is created just to remove a name from it.
    PropertyTable* classes = globalState->Classes(RunningContext(player), classObject != nullptr);
    if (!classes) return;
    ScriptString* name = InternTable::StringOf(player.interns.InternString(symbol));
    bool caseSensitive = HasCaseSensitiveNames(player.GetScriptVersion());
    // Removing first makes a second registration under the same name replace the first, and gives
    // back the count on the old class. Whether names differing only in case are the same follows
    // the running script's version.
    classes->RemoveAndRelease(name, caseSensitive);
    if (classObject) classes->InsertCounted(name, classObject, caseSensitive);
}

// Never builds the global object: a context without one has no registered classes. The pointer
// comes without a count of its own, so a caller that runs script code must not rely on the
// registration staying.
ActionObject* ScriptGlobals::FindRegisteredClass(ScriptString* symbol) {
    if (!symbol || !globalState) return nullptr;
    PropertyTable* classes = globalState->Classes(RunningContext(player), false);
    uint32_t value = 0;
    ScriptString* name = InternTable::StringOf(player.interns.InternString(symbol));
    if (!classes || !classes->Lookup(name, &value, HasCaseSensitiveNames(player.GetScriptVersion()))) return nullptr;
    return reinterpret_cast<ActionObject*>(uintptr_t(value));
}

// ---- the system capabilities object ----

void ScriptGlobals::RebuildCapabilitiesText() {
    PlayerCapabilities capabilities;
    player.FillAdminCapabilities(capabilities);
    std::string machine;
    const Movie* main = player.levels.MainMovie();
    // The text depends on the main movie's file version; with no main movie the newest known
    // version stands in.
    player.FormatPlatformCapabilities(machine, main ? main->GetFileVersion() : kNewestFileVersion);
    capabilities.BuildServerText(machine.empty() ? nullptr : machine.c_str(), capabilitiesText);
}

void ScriptGlobals::FillCapabilities(const ScriptValue& value) {
    ActionObject* object = value.IsObject() ? value.GetObject() : nullptr;
    if (!object) return;
    PlayerCapabilities capabilities;
    player.FillAdminCapabilities(capabilities);
    // Must precede the "serverString" property, which is read from the text rebuilt here.
    RebuildCapabilitiesText();
    object->SetStringPropertyByText("serverString", capabilitiesText.c_str(), 0);
    object->SetStringPropertyByText("version", capabilities.versionText, 0);
    const struct {
        const char* name;
        uint8_t flag;
    } first[] = {
        {"hasAudio", capabilities.audio},
        {"hasStreamingAudio", capabilities.streamingAudio},
        {"hasStreamingVideo", capabilities.streamingVideo},
        {"hasEmbeddedVideo", capabilities.embeddedVideo},
        {"hasMP3", capabilities.mp3},
        {"hasAudioEncoder", capabilities.audioEncoder},
        {"hasVideoEncoder", capabilities.videoEncoder},
        {"hasAccessibility", capabilities.accessibility},
        {"hasPrinting", capabilities.printing},
        {"hasScreenPlayback", capabilities.screenPlayback},
        {"hasScreenBroadcast", capabilities.screenBroadcast},
        {"isDebugger", capabilities.debugger},
    };
    for (const auto& f : first) object->SetBooleanProperty(f.name, f.flag != 0, 0);
    object->SetStringPropertyByText("playerType", capabilities.playerType, 0);
    object->SetBooleanProperty("avHardwareDisable", capabilities.avHardwareDisabled != 0, 0);
    object->SetBooleanProperty("localFileReadDisable", capabilities.localFileReadDisabled != 0, 0);
    object->SetBooleanProperty("windowlessDisable", capabilities.windowlessDisabled != 0, 0);
    object->SetBooleanProperty("hasTLS", capabilities.tlsAvailable != 0, 0);

    // The machine's own properties come from the platform, when there is one.
    PlatformCapabilities platform;
    // When the platform supplies nothing, the properties below are not set at all, so scripts find
    // them missing and not zero or empty.
    if (!player.FillPlatformCapabilities(platform, player.GetScriptVersion())) return;
    object->SetStringPropertyByText("manufacturer", platform.manufacturer.c_str(), 0);
    object->SetNumberProperty("screenResolutionX", platform.screenResolutionX, 0);
    object->SetNumberProperty("screenResolutionY", platform.screenResolutionY, 0);
    object->SetNumberProperty("screenDPI", platform.screenDpi, 0);
    object->SetStringPropertyByText("screenColor", platform.screenColor.c_str(), 0);
    object->SetNumberProperty("pixelAspectRatio", platform.pixelAspectRatio, 0);
    object->SetStringPropertyByText("os", platform.os.c_str(), 0);
    object->SetStringPropertyByText("language", platform.language.c_str(), 0);
    object->SetBooleanProperty("hasIME", platform.hasIme, 0);
}

// ---- listener broadcasts ----

bool ScriptGlobals::BroadcastMessage(ActionObject* object, const char* eventName, const ScriptValue* args,
                                   int32_t count, bool* handled) {
    if (handled) *handled = false;
    ScriptObjectHost* host = ScriptObjectHost::OfCollector(&player.collector);
    if (!object || !eventName || !host || count < 0) return false;
    ActionObject* method = nullptr;
    uint32_t walked = 0;
    // A slot that holds something other than a function does not end the search, so a method
    // further up the prototype chain is still found. The step limit ends the walk on a chain that
    // loops back on itself.
    for (ActionObject* o = object; o && !method && walked < ActionObject::kMaxChain; o = o->GetPrototype(), ++walked) {
        PropertyEntry* e = o->FindSlotByText("broadcastMessage");
        if (e && e->value.IsObject() && e->value.GetObject()->IsFunction()) method = e->value.GetObject();
    }
    if (!method) return false;
    // The event name goes first and the caller's arguments move up by one: a count of 2 makes 3
    // values, with args[0] at index 1.
    std::vector<ScriptValue> arguments(size_t(count) + 1);
    arguments[0].SetString(player.strings, eventName, player.GetScriptVersion());
    for (int32_t i = 0; i < count; ++i) {
        // The listeners get no object the running code may not reach.
        if (args[i].IsObject() && !host->CheckObjectAccess(args[i].GetObject(), 1))
            arguments[size_t(i) + 1].SetNull();
        else
            arguments[size_t(i) + 1] = args[i];
    }
    // The event name is a new string nothing else holds: the call may collect.
    RootRange held(&player.collector, arguments.data(), arguments.size() * sizeof(ScriptValue));
    ScriptValue result;
    bool ran = host->CallFunction(method, object, arguments.data(), count + 1, &result);
    if (handled) *handled = ran && player.script.ToBoolean(result);
    return ran;
}

bool ScriptGlobals::BroadcastToClass(const char* path, const char* eventName, const ScriptValue* args,
                                     int32_t count) {
    // With a context running, only that context's global object is addressed. Without one, as for
    // events that come from outside any script, each context that has a global object gets the
    // event in turn.
    if (!globalState || player.RunningSecurityContext())
        return BroadcastToClassOf(GetGlobalObject(false), path, eventName, args, count);
    bool handled = false;
    std::vector<ActionObject*> reached;
    for (SecurityContext* context : globalState->Contexts()) {
        // GetGlobalObject picks by the running context, so the context has to be entered before
        // the lookup. The list of objects already reached keeps one from getting the event twice.
        SecurityScopeGuard scope(player.sandbox, context);
        ActionObject* global = GetGlobalObject(false);
        if (!global || std::find(reached.begin(), reached.end(), global) != reached.end()) continue;
        reached.push_back(global);
        if (BroadcastToClassOf(global, path, eventName, args, count)) handled = true;
        // The script code just run may have brought down the state; the copied context list would
        // then outlive what it refers to.
        if (!globalState) break;
    }
    return handled;
}

bool ScriptGlobals::BroadcastToClassOf(ActionObject* object, const char* path, const char* eventName,
                                       const ScriptValue* args, int32_t count) {
    if (!object || !path) return false;
    // A dotted path is followed member by member.
    std::string text(path);
    for (size_t start = 0; object;) {
        // For "A.B" the first pass takes "A" with the dot at 1 and restarts at 2; the second finds
        // no dot, takes "B" and ends. A member that is missing or no object sets object to null,
        // and the result is then false.
        size_t end = text.find('.', start);
        std::string segment = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        ScriptValue member;
        object = player.script.GetMemberByText(object, segment.c_str(), &member) && member.IsObject()
                     ? member.GetObject()
                     : nullptr;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    bool handled = false;
    if (object) BroadcastMessage(object, eventName, args, count, &handled);
    return handled;
}

// ---- the classes of placed clips ----

namespace {

// The export name is interned by the version of the movie that owns the definition, and by the
// running script's version only when there is no owner. A definition without an export name cannot
// have a registered class.
ActionObject* RegisteredClassOf(MoviePlayer& player, const Definition& character) {
    if (!character.exportName || !character.exportName[0]) return nullptr;
    int version = character.owner ? character.owner->GetVersion() : player.GetScriptVersion();
    return player.globals.FindRegisteredClass(
        InternTable::StringOf(player.interns.InternText(character.exportName, version)));
}

// The object becomes an instance of the class: its constructor and its prototype.
void LinkToClass(ActionObject* object, ActionObject* classObject) {
    // Unlike AttachNamedClass, this takes the class directly and still sets the constructor when
    // the class has no prototype; the object then keeps the prototype it had.
    PropertyEntry* prototype = classObject->FindSlotByText("prototype");
    ScriptValue classValue;
    classValue.SetObjectPointer(classObject);
    object->SetPropertyByText("constructor", classValue, kAttrDontEnum | kAttrDontDelete);
    if (prototype) object->SetProto(prototype->value, 0);
}

bool IsClipKind(int32_t kind) { return kind == kKindSprite || kind == kKindMovieClip; }

}  // namespace

bool ScriptGlobals::HasRegisteredClass(const Definition& character) const {
    return RegisteredClassOf(player, character) != nullptr;
}

void ScriptGlobals::InitClipScriptObject(PlacedObject* clip) {
    ScriptObjectHost* host = ScriptObjectHost::OfCollector(&player.collector);
    if (!clip || !clip->character || !clip->timeline || !host) return;
    Timeline* timeline = clip->timeline;
    ActionObject* object = host->ClipObjectOf(timeline);
    if (!object) return;
    int32_t kind = clip->character->kind;
    const char* fixedName = kind == kKindButton     ? "Button"
                            : kind == kKindEditText ? "TextField"
                            : kind == kKindVideo    ? "Video"
                                                    : nullptr;
    ActionObject* classObject = nullptr;
    // For these kinds the class comes from the global object by its fixed name, and an export name
    // plays no part. The constructor is called below only if that member is a function.
    if (fixedName) {
        ActionObject* global = GetGlobalObject(true);
        PropertyEntry* e = global ? global->FindSlotByText(fixedName) : nullptr;
        if (e && e->value.IsObject() && e->value.GetObject()->IsFunction()) classObject = e->value.GetObject();
        AttachNamedClassByCString(object, fixedName, false);
    } else if (IsClipKind(kind)) {
        // Only a registered class gives a clip a constructor to run. The plain "MovieClip" case
        // links the prototype and leaves classObject null, so nothing is called for it.
        classObject = RegisteredClassOf(player, *clip->character);
        if (classObject)
            LinkToClass(object, classObject);
        else
            AttachNamedClassByCString(object, "MovieClip", false);
    }
    // The construct event is queued before the constructor runs: it still runs after it,
    // and a clip that the constructor removes takes its queued entries with it.
    if (IsClipKind(kind)) timeline->clipActions.Dispatch(kClipEventConstruct);
    if (classObject) {
        // The constructor is script code and may remove the clip, so a count keeps its object
        // alive until the call has returned. The clip and its timeline are not touched after this
        // point for the same reason.
        object->IncrementCount();
        host->CallFunction(classObject, object, nullptr, 0, nullptr);
        object->DecrementCount();
    }
}

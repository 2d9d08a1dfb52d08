#pragma once
// What script objects ask of the player whose collector holds them: the running
// script's version (case and prototype rules), security checks, calls of script
// functions (watches and setters), event-handler names, target paths of clips and
// their resolution. The MoviePlayer derives from it; tests use small fakes.
//
// A host registers itself for its collector, so that objects (and their destructors,
// which run from the collector) find it from their own address. Objects on a
// collector without a host follow the inert defaults: no checks, no callbacks.

#include <cstdint>

#include "foundation/FileVersion.h"
#include "foundation/GarbageCollector.h"
#include "player/InternTable.h"
#include "player/OutOfMemory.h"
#include "player/ScriptValue.h"

class ActionObject;
class SecurityContext;
class Timeline;

class ScriptObjectHost {
public:
    ScriptObjectHost(ScriptStringHost& strings, InternTable& interns);
    virtual ~ScriptObjectHost();
    ScriptObjectHost(const ScriptObjectHost&) = delete;
    ScriptObjectHost& operator=(const ScriptObjectHost&) = delete;

    // The host of a collector, or null.
    static ScriptObjectHost* OfCollector(const GarbageCollector* collector);
    // The host of the collector that holds a collected address, or null.
    static ScriptObjectHost* OfObject(const void* object);

    GarbageCollector* Collector() const { return strings.Collector(); }
    ScriptStringHost& Strings() const { return strings; }
    InternTable& Interns() const { return interns; }
    ScriptHeap Heap() const { return ScriptHeap{strings.Collector(), strings.OutOfMemory()}; }
    void ReportOutOfMemory() { strings.ReportOutOfMemory(); }

    // The names the object model compares against, interned once and held as roots.
    struct Names {
        uint32_t proto, resolve, length;
    };
    const Names& CommonNames() const { return names; }
    ScriptString* Name(uint32_t interned) const { return InternTable::StringOf(interned); }

    // MoviePlayer::GetScriptVersion: the file version of the running rules movie.
    virtual int GetScriptVersion() const { return strings.ScriptVersion(); }
    bool CaseSensitive() const { return HasCaseSensitiveNames(GetScriptVersion()); }
    // Stops every script (a runaway prototype chain).
    virtual void SetAbortFlag() { abortFlag = true; }
    bool AbortFlag() const { return abortFlag; }
    void ClearAbortFlag() { abortFlag = false; }

    // Security: the running context, the secondary one, and the decisions.
    virtual SecurityContext* RunningContext() const { return nullptr; }
    virtual SecurityContext* SecondaryContext() const { return nullptr; }
    // Whether both contexts have the same canonical context (the same domain).
    virtual bool SameCanonicalContext(SecurityContext* a, SecurityContext* b) const { return a == b; }
    // The file version of the movie a context belongs to; 0 when unknown.
    virtual int ContextFileVersion(SecurityContext* context) const {
        (void)context;
        return 0;
    }
    // MoviePlayer::CheckObjectAccess (kind 1 lookups, 0 the defining-clip walk).
    virtual bool CheckObjectAccess(ActionObject* object, int kind) {
        (void)object;
        (void)kind;
        return true;
    }
    // Runs the finaliser of a dying object inside its own security context.
    virtual void EnterContext(SecurityContext* context) { (void)context; }
    virtual void LeaveContext() {}

    // Calls a function object with this and arguments; false when it could not run.
    virtual bool CallFunction(ActionObject* function, ActionObject* thisObject, const ScriptValue* args,
                              int argCount, ScriptValue* result) {
        (void)function;
        (void)thisObject;
        (void)args;
        (void)argCount;
        (void)result;
        return false;
    }

    // The event number of a handler name ("on..."), or -1.
    virtual int EventIndexOf(ScriptString* name) const {
        (void)name;
        return -1;
    }
    // Some object now holds event handlers.
    virtual void NoteHandlersPresent() { handlersPresent = true; }
    // An object lost an event handler.
    virtual void NoteHandlerRemoved() {}
    bool HandlersPresent() const { return handlersPresent; }

    // A variable of a clip's object changed or was deleted (bound text fields, the
    // table of changed variables).
    virtual void ClipVariableChanged(ActionObject* clipObject, ScriptString* name) {
        (void)clipObject;
        (void)name;
    }
    virtual void ClipVariableDeleted(ActionObject* clipObject, ScriptString* name) {
        (void)clipObject;
        (void)name;
    }

    // ScriptRuntime::GetTargetPath: the clip's dotted path as a new[] text the caller
    // deletes, or null.
    virtual char* NewTargetPath(Timeline* timeline) {
        (void)timeline;
        return nullptr;
    }
    // Writes a clip property ("_x", "_alpha", ...) of the clip whose object this is;
    // false when the name is not one (the caller stores it as a variable).
    virtual bool WriteClipProperty(ActionObject* clipObject, ScriptString* name, const ScriptValue& value) {
        (void)clipObject;
        (void)name;
        (void)value;
        return false;
    }
    // The script object of a clip's timeline, or null.
    virtual ActionObject* ClipObjectOf(Timeline* timeline) {
        (void)timeline;
        return nullptr;
    }
    // ScriptRuntime::ResolveTargetPath from level 0's root clip in reference mode: the
    // script object at that path, or null (also when there is no level 0).
    virtual ActionObject* ResolveTargetPath(const char* path) {
        (void)path;
        return nullptr;
    }

private:
    ScriptStringHost& strings;
    InternTable& interns;
    Names names{};
    RootRange namesRoot;
    ScriptObjectHost* next = nullptr;
    bool abortFlag = false;
    bool handlersPresent = false;
};

#pragma once
// The global object of the player's domains, the built-in library movie whose actions
// finish it, the classes registered for symbols, and the object utilities the built-in
// classes share (GlobalObject.cpp, PlayerUtility.cpp).

#include <cstdint>
#include <memory>
#include <string>

class ActionObject;
struct Definition;
class GlobalObjectState;
class Movie;
class MoviePlayer;
class PlacedObject;
class ScriptString;
class Timeline;
class HostCallBridge;
struct Matrix;
struct NativeCall;
struct Point;
struct PropertyEntry;
struct Rect;
struct ScriptValue;
using NativeDispatcher = void (*)(NativeCall& call);
void DeleteGlobalObjectState(GlobalObjectState* state);

class ScriptGlobals {
public:
    explicit ScriptGlobals(MoviePlayer& owner) : player(owner) {}
    ScriptGlobals(const ScriptGlobals&) = delete;
    ScriptGlobals& operator=(const ScriptGlobals&) = delete;

    ActionObject* GetGlobalObject(bool create);
    void BuildGlobalObject();
    bool IsBuildingGlobalObject() const;
    PropertyEntry* DefineNativeEntry(ActionObject* object, const char* name, NativeDispatcher handler, uint32_t data);
    void RunLibraryMovieActions(Movie* movie);
    void AttachNamedClass(ActionObject* object, ScriptString* name, bool hidden);
    void AttachNamedClassByCString(ActionObject* object, const char* name, bool hidden);
    ActionObject* NewArray(int32_t count);
    void RegisterClass(ScriptString* symbol, ActionObject* classObject);
    ActionObject* FindRegisteredClass(ScriptString* symbol);
    // The class of a clip's script object when it is placed: the fixed classes of buttons,
    // text fields and videos, a class registered for a sprite's symbol, else "MovieClip".
    void InitClipScriptObject(PlacedObject* clip);
    bool HasRegisteredClass(const Definition& character) const;
    // The capabilities' query text for the server, made again from the platform's part.
    void RebuildCapabilitiesText();
    const std::string& CapabilitiesText() const { return capabilitiesText; }
    void FillCapabilities(const ScriptValue& object);
    // Calls the object's "broadcastMessage" (own or inherited) with the event name first;
    // true when it ran. `handled` receives the truth of its result.
    bool BroadcastMessage(ActionObject* object, const char* eventName, const ScriptValue* args, int32_t count,
                          bool* handled = nullptr);
    // The broadcast to the class a path names in the global object ("Mouse", "Key", or
    // dotted); true when a listener handled it. From outside script it goes to the class
    // of every domain's global object, in that domain's scope.
    bool BroadcastToClass(const char* path, const char* eventName, const ScriptValue* args, int32_t count);
    bool RectFromObject(const ScriptValue& value, Rect* out);
    bool MatrixFromObject(const ScriptValue& value, Matrix* out);
    bool PointFromObject(const ScriptValue& value, Point* out);
    bool ColorTransformFromObject(const ScriptValue& value, double out[8]);
    ActionObject* NewScriptObject(uint32_t capacity);
    ScriptValue* NewUndefinedArray(uint32_t count);
    ScriptValue* NewValueArray(uint32_t count);
    // The host-call bridge, made on first use (null when memory runs out); a reset
    // deletes it with its callbacks.
    HostCallBridge* GetHostCallBridge();
    void DeleteHostCallBridge();
    // True when the running code, else the main movie, follows the version-8 rules.
    bool UsesFloatMatrices() const;
    // A variable's value as a new text (FreeText), or null when there is no such variable:
    // by path from the base clip, or by name among the base clip's members.
    char* GetVariableText(const char* path, Timeline* base);
    char* GetVariableTextByName(Timeline* base, const char* name);

private:
    friend class MoviePlayer;
    bool BroadcastToClassOf(ActionObject* global, const char* path, const char* eventName, const ScriptValue* args,
                            int32_t count);
    MoviePlayer& player;
    std::string capabilitiesText;
    std::unique_ptr<GlobalObjectState, void (*)(GlobalObjectState*)> globalState{nullptr, &DeleteGlobalObjectState};
};

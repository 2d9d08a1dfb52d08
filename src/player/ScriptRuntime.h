#pragma once
// What scripts reach through the player: target paths, variables and members, clip
// properties by number, calls, and the conversions and comparisons of values.

#include <cstdint>

#include "player/ValueConversion.h"

class ActionObject;
class MoviePlayer;
class PlacedObject;
struct ScopeList;
class ScriptString;
class StringBuffer;
class Timeline;
struct ScriptFrame;
class ScriptStringRef;
struct ScriptValue;
struct SuperSource;
struct NativeCall;

class ScriptRuntime {
public:
    explicit ScriptRuntime(MoviePlayer& owner);
    ScriptRuntime(const ScriptRuntime&) = delete;
    ScriptRuntime& operator=(const ScriptRuntime&) = delete;

    // Levels and target paths (TargetPath.cpp).
    void GetContextRoot(Timeline** rootClip, PlacedObject** rootContainer, Timeline* context, bool useMain);
    ActionObject* ResolveTargetPath(ActionObject* start, const char* path, uint32_t flags, Timeline* context);
    Timeline* ResolveTargetClip(Timeline* base, const char* path, Timeline* context);
    Timeline* ResolveTargetChecked(Timeline* base, const char* path, bool flag, Timeline* context);
    // The base the text's target part names (the whole text is the name without one);
    // *name points into the text.
    Timeline* SplitVariablePath(const char* text, Timeline* base, const char** name);
    bool GetTargetPath(StringBuffer& out, Timeline* clip, char separator, bool fresh);
    // FreeText; null when the text has no target part or memory runs out.
    char* GetVariableFullPath(const char* text, Timeline* base);
    Timeline* ResolveFrameTarget(const char* text, Timeline* base, int32_t* frame);
    void SetLockRootOverride(bool on) { lockRootOverride = on; }
    // Variables and members (ScriptVariables.cpp).
    // rules: the running rules when the caller has them already.
    void BuildScopeList(Timeline* base, ScopeList& out, const ScriptRules* rules = nullptr);
    bool GetMember(ActionObject* object, ScriptString* name, ScriptValue* out, uint32_t flags, ActionObject** owner);
    bool GetMemberExact(ActionObject* object, ScriptString* name, ScriptValue* out, uint32_t flags,
                        ActionObject** owner);
    bool GetMemberByText(ActionObject* object, const char* text, ScriptValue* out);
    bool GetVariable(Timeline* base, const char* name, ScriptValue* out, ScriptValue* thisOut, ActionObject** owner);
    void SetVariable(Timeline* base, const char* name, const ScriptValue& value);
    // The same by a name string: one without '/', ':' or '.' is looked up as it is.
    bool GetVariable(Timeline* base, ScriptString* name, ScriptValue* out, ScriptValue* thisOut, ActionObject** owner);
    void SetVariable(Timeline* base, ScriptString* name, const ScriptValue& value);
    void SetVariableText(Timeline* clip, const char* name, const char* text);
    bool DeleteVariable(Timeline* base, const char* name);
    // Clip properties by number (ClipProperties.cpp).
    void GetClipProperty(Timeline* clip, int32_t index, ScriptValue* out);
    void SetClipProperty(Timeline* clip, int32_t index, const ScriptValue& value);
    void SetNumericClipProperty(PlacedObject* object, int32_t index, double number);
    int32_t PropertyIndexOf(ScriptString* name);
    // Whether a variable name holds '/', ':' or '.', and so names a path.
    static bool HasPathCharacters(ScriptString* name);
    bool FocusRectEnabled() const { return focusRectEnabled; }
    bool IsTabStop(PlacedObject* object, int32_t* tabIndex);
    // Calls (ScriptCalls.cpp). True when a script frame was pushed that the caller runs;
    // a native's result (or undefined after a failure) is on the action stack already.
    // inPlace: a call action's call, whose function body is no nesting level.
    bool CallFunction(const ScriptValue& thisValue, Timeline* clip, const ScriptValue& name, int32_t argCount,
                      bool constructor, ActionObject* function, ActionObject* owner, bool flag, bool inPlace = false);
    bool CallNamedMethod(ActionObject* object, const char* name, int32_t argCount);
    // CallFunction, then the pushed frame run at once: 0 when none was pushed.
    int32_t CallFunctionAndFlush(const ScriptValue& thisValue, Timeline* clip, const ScriptValue& name,
                                 int32_t argCount, bool constructor, ActionObject* function, ActionObject* owner,
                                 bool flag);
    // Calls with arguments in source order; the result (undefined when none) into out.
    bool CallAndGetResult(ActionObject* function, const ScriptValue& thisValue, const ScriptValue* args,
                          int32_t argCount, ScriptValue* out);
    bool BuildArgumentsObject(ScriptFrame* frame, ScriptValue* out);
    ScriptString* TypeName(const ScriptValue& value);
    // Value conversions (ValueConversion.cpp). Texts are FreeText, null only when memory
    // runs out.
    ScriptString* Intern(const char* text);
    char* ValueToCString(const ScriptValue& value);
    void AppendValueAsText(StringBuffer& buffer, const ScriptValue& value);
    void ValueToScriptString(ScriptStringRef* out, const ScriptValue& value);
    bool ToPrimitive(const ScriptValue& value, ScriptValue* out, int hint);
    double ToNumber(const ScriptValue& value);
    double ToNumberFull(const ScriptValue& value, bool strict);
    int32_t ToInt32(const ScriptValue& value);
    bool ToBoolean(const ScriptValue& value);
    ActionObject* ToObject(const ScriptValue& value);
    ScriptString* ToInternedName(const ScriptValue& value);
    ScriptString* InternInteger(int32_t n);
    ScriptString* InternNumber(double d);
    bool Equals(const ScriptValue& a, const ScriptValue& b);
    bool StrictEquals(const ScriptValue& a, const ScriptValue& b);
    // 1 less, 0 not less, kCompareUndefined when either side is NaN.
    int LessThan(const ScriptValue& a, const ScriptValue& b);
    bool IsInstanceOf(const ScriptValue& object, const ScriptValue& classValue);

    // A clip's object gets its class (buttons theirs, other clips MovieClip) when it has
    // no prototype yet, so that reads and stores both meet the class's accessors.
    void AttachClipClass(ActionObject* object, Timeline* clip);

private:
    friend class MoviePlayer;
    // The steps of ResolveTargetPath: a segment among clips (kMember: it names a member
    // of the clip's object), and a segment that names a member of the current object.
    struct PathWalk;
    enum class PathStep { kNext, kMember, kFail };
    PathStep StepAmongClips(PathWalk& walk, const char* segment, bool first, bool levelNames);
    bool StepToMember(PathWalk& walk, const char* segment);
    // rules: the running rules when the caller has them already.
    bool LookupMember(ActionObject* object, ScriptString* name, ScriptValue* out, uint32_t flags, ActionObject** owner,
                      bool caseSensitive, const ScriptRules* rules = nullptr);
    bool ReadOwnMember(ActionObject* object, ActionObject* asked, ScriptString* name, ScriptValue* out,
                       bool caseSensitive, const ScriptRules& rules);
    bool ReadClipMember(Timeline* clip, ScriptString* name, ScriptValue* out, bool caseSensitive,
                        const ScriptRules& rules, bool* found);
    bool HasInheritedSetter(ActionObject* object, ScriptString* name, bool caseSensitive);
    bool LookupVariable(Timeline* base, ScriptString* member, const char* target, ScriptValue* out,
                        ScriptValue* thisOut, ActionObject** owner);
    void StoreVariable(Timeline* base, ScriptString* member, const char* target, const ScriptValue& value);
    ScriptString* InternedForm(ScriptString* name);
    bool IsDeadClipObject(ActionObject* object);
    bool CallAndGetMethodResult(ActionObject* object, const char* name, ScriptValue* out);
    bool SameKindEquals(const ScriptValue& a, const ScriptValue& b);
    bool ImplementsInterface(ActionObject* prototype, ActionObject* target, int32_t depth);
    // The steps of CallFunction: the count arguments dropped and undefined pushed for a
    // call that cannot run, the new object of a constructor call, and a native run at once.
    void FailCall(int32_t count);
    bool ConstructThis(ActionObject* function, ScriptValue* thisValue, SuperSource* super);
    void CallNative(void (*dispatcher)(NativeCall&), ActionObject* function, const ScriptValue& thisValue,
                    Timeline* clip, int32_t count, bool constructor);

    MoviePlayer& player;
    IntegerNameCache integerNames;
    bool lockRootOverride = false;
    bool focusRectEnabled = true;
};

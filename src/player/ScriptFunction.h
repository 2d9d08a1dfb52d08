#pragma once
// Script functions: objects made by the two function-definition actions. A function
// owns a copy of its code (parameter count through the end of the body, and a 0 byte
// after it), so no function ever reads a movie's data after the movie let it go.

#include <cstdint>

#include "player/ActionCodes.h"
#include "player/ActionObject.h"
#include "player/SuperValue.h"

class ConstantPool;
class Movie;
class MoviePlayer;
class ScopeNode;
class ScriptString;
struct ScriptFrame;
class Timeline;

// The layout of a function's code, read from its copy.
struct FunctionCode {
    uint16_t parameterCount = 0;
    uint8_t registerCount = 0;
    uint16_t flags = 0;
    const uint8_t* parameters = nullptr;  // the first parameter's bytes
    const uint8_t* body = nullptr;
    uint16_t bodyLength = 0;
    bool headerOk = false;  // every header field was inside the bytes
    bool ok = false;        // and so is the body
};

class ScriptFunction final : public ActionObject {
public:
    // Register-function flags.
    using enum ActionFunctionFlag;

    // A function over a copy of length bytes of code; null when memory runs out.
    static ScriptFunction* New(GarbageCollector* collector, const uint8_t* code, uint32_t length);
    ~ScriptFunction() override;

    // The object when it is a script function, else null.
    static ScriptFunction* AsScriptFunction(ActionObject* object);
    bool IsFunction() const override { return true; }

    const uint8_t* Code() const { return code; }
    uint32_t CodeLength() const { return codeLength; }
    ConstantPool* Pool() const { return pool; }
    void SetPool(ConstantPool* p) { pool = p; }
    ScopeNode* ScopeChain() const { return scope; }
    // Read once per register flag: calls need it every time.
    const FunctionCode& Layout();
    void SetScopeChain(ScopeNode* chain);

    uint8_t registerFlag = 0;
    uint8_t needsLocalObject = 1;
    uint8_t superUse = 0;  // CallMakesSuper's answer once known: 1 no, 2 yes
    Movie* movie = nullptr;
    // Compared by address and serial only: the clip may go before the function.
    Timeline* definingClip = nullptr;
    uint64_t definingSerial = 0;
    int32_t version = 0;

private:
    ScriptFunction() = default;
    uint8_t* code = nullptr;  // general heap, codeLength + 1 bytes
    uint32_t codeLength = 0;
    ConstantPool* pool = nullptr;
    ScopeNode* scope = nullptr;  // counted
    FunctionCode layout;
    uint8_t layoutFlag = 0xFF;  // the register flag the layout was read for
};

// The value a call's local "arguments" holds until it is first read: a special word no
// script value has. Only local objects hold it, and no script can reach a local object
// as a value, so it never leaves ReadLazyArguments.
constexpr uint32_t kLazyArgumentsWord = 0x1A;

// Builds the arguments object of the frame whose local object holds the lazy entry,
// stores it there and gives it; undefined (stored too) when that frame has gone.
void ReadLazyArguments(MoviePlayer& player, ActionObject* local, ScriptString* name, ScriptValue* out);
// At a frame's end: a local object that outlives the frame (a function defined in it
// holds its scope) gets its arguments object now, while the values are still there.
void KeepLazyArguments(MoviePlayer& player, ScriptFrame* frame);

// What the lazy locals ("arguments", "super") share: the running frame whose local object
// this is (null once it has ended), and whether something beyond the frame (a function
// defined in it) holds the frame's local object.
ScriptFrame* FrameOfLocal(MoviePlayer& player, ActionObject* local);
bool LocalOutlivesFrame(ScriptFrame* frame);
// Whether the frame's local object outlives it and its entry under the name still holds
// the marker of a lazy local.
bool LazyLocalWaits(ScriptFrame* frame, ScriptString* name, uint32_t marker);

// A script function's call: the frame is built from the function's code, arguments are
// popped from the action stack (count of them, argument 0 first) and the body runs to
// its end. The result is left on top of the action stack (for a constructor call, the
// constructed object). False when the function could not be run (the result is then
// undefined, the arguments consumed). super gives the call's super value, when it has one.
// inPlace: the call comes from a call action, whose body the run does not count as nesting.
bool CallScriptFunction(MoviePlayer& player, ScriptFunction* function, const ScriptValue& thisValue,
                        Timeline* callingClip, int32_t count, bool construct, const SuperSource& super = {},
                        bool inPlace = false);

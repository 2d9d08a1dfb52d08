#include "player/ScriptFunction.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <typeinfo>

#include "player/ActionTable.h"
#include "player/MoviePlayer.h"
#include "player/PropertyEntry.h"
#include "player/RegisterFrame.h"

ScriptFunction* ScriptFunction::New(GarbageCollector* collector, const uint8_t* code, uint32_t length) {
    if (!collector || length > 0xFFFFu * 2 + 0x10000u) return nullptr;
    auto* copy = static_cast<uint8_t*>(std::malloc(length + 1));
    if (!copy) return nullptr;
    std::memcpy(copy, code, length);
    copy[length] = 0;
    ScriptFunction* function = new (collector) ScriptFunction;
    if (function && !function->Init(kMinCapacity)) {
        delete function;
        function = nullptr;
    }
    if (!function) {
        std::free(copy);
        return nullptr;
    }
    function->code = copy;
    function->codeLength = length;
    return function;
}

ScriptFunction::~ScriptFunction() {
    std::free(code);
    code = nullptr;
    pool = nullptr;
    CountedSlot::Release(&scope);
}

ScriptFunction* ScriptFunction::AsScriptFunction(ActionObject* object) {
    if (!object || !object->IsFunction() || object->GetNativeHandler()) return nullptr;
    // No class derives from this one: the exact type is enough, and cheaper to ask.
    return typeid(*object) == typeid(ScriptFunction) ? static_cast<ScriptFunction*>(object) : nullptr;
}

void ScriptFunction::SetScopeChain(ScopeNode* chain) { AssignScopeChain(&scope, chain); }

namespace {

FunctionCode ReadFunctionCode(const uint8_t* code, uint32_t length, bool withRegisters) {
    FunctionCode f;
    OperandReader in(code, code + length);
    f.parameterCount = in.U16();
    if (withRegisters) {
        f.registerCount = in.U8();
        f.flags = in.U16();
    }
    f.parameters = in.Position();
    for (uint32_t i = 0; i < f.parameterCount && !in.HasError(); ++i) {
        if (withRegisters) in.U8();
        in.Text();
    }
    f.bodyLength = in.U16();
    f.body = in.Position();
    f.headerOk = !in.HasError();
    f.ok = f.headerOk && uint32_t(code + length - f.body) >= f.bodyLength;
    return f;
}

}  // namespace

const FunctionCode& ScriptFunction::Layout() {
    if (layoutFlag != registerFlag) {
        layout = ReadFunctionCode(code, codeLength, registerFlag != 0);
        layoutFlag = registerFlag;
    }
    return layout;
}

namespace {

// Whether frames of a register function need a local object.
bool NeedsLocalObject(const FunctionCode& f) {
    using F = ScriptFunction;
    auto neither = [&](uint16_t preload, uint16_t suppress) { return !(f.flags & (preload | suppress)); };
    if (neither(F::kPreloadThis, F::kSuppressThis) || neither(F::kPreloadArguments, F::kSuppressArguments) ||
        neither(F::kPreloadSuper, F::kSuppressSuper))
        return true;
    OperandReader params(f.parameters, f.body);
    for (uint32_t i = 0; i < f.parameterCount; ++i) {
        if (params.U8() == 0) return true;
        params.Text();
    }
    const uint8_t* p = f.body;
    const uint8_t* end = f.body + f.bodyLength;
    while (p < end && *p) {
        uint8_t code = *p;
        if (code == kActionDefineLocalValue || code == kActionDeclareLocal || code == kActionDefineFunction ||
            code == kActionDefineFunctionWithRegisters)
            return true;
        if (code < kFirstActionWithLength) {
            p++;
            continue;
        }
        if (end - p < 3) break;
        p += 3 + (p[1] | p[2] << 8);
    }
    return false;
}

// The value of a global class's member ("Object"'s "prototype"), or undefined.
ScriptValue GlobalClassMember(MoviePlayer& player, const char* className, const char* member) {
    ActionObject* global = ActionRunner::GlobalObject(player);
    if (!global) return ScriptValue();
    ScriptString* name = InternTable::StringOf(player.interns.InternText(className, 6));
    ActionObject* cls = ActionRunner::GetMember(player, global, name).ResolveObject();
    if (!cls) return ScriptValue();
    return ActionRunner::GetMember(player, cls, InternTable::StringOf(player.interns.InternText(member, 6)));
}

// Links a new function with its prototype object and classes.
void LinkFunction(MoviePlayer& player, ScriptFunction* function, ActionObject* prototype) {
    ScriptValue functionClass = GlobalClassMember(player, "Function", "prototype");
    if (!functionClass.IsUndefined())
        function->SetProto(functionClass, kAttrDontEnum | kAttrDontDelete | kAttrHiddenBelow6);
    ScriptValue objectPrototype = GlobalClassMember(player, "Object", "prototype");
    if (!objectPrototype.IsUndefined()) prototype->SetProto(objectPrototype, kAttrDontEnum | kAttrDontDelete);
    ActionRunner::StoreObject(player, prototype, "constructor", function, kAttrDontEnum | kAttrDontDelete);
    ActionRunner::StoreObject(player, function, "prototype", prototype, kAttrDontEnum | kAttrDontDelete);
}

}  // namespace

void ActionRunner::DefineFunction(MoviePlayer& player, ActionRun& run, bool withRegisters) {
    OperandReader in = run.Operand();
    const char* name = in.Text();
    const uint8_t* codeStart = in.Position();
    if (in.HasError()) {
        run.stop = true;
        return;
    }
    // The code runs from the parameter count to the end of the body, which follows the
    // action; a body that passes the entry's end stops the entry.
    FunctionCode layout = ReadFunctionCode(codeStart, uint32_t(run.operandEnd - codeStart), withRegisters);
    uint32_t headerLength = uint32_t(run.operandEnd - codeStart);
    if (!layout.headerOk || layout.body != run.operandEnd ||
        layout.bodyLength > uint32_t(run.codeEnd - run.operandEnd)) {
        run.stop = true;
        return;
    }
    run.next = run.operandEnd + layout.bodyLength;
    ScriptFunction* function =
        ScriptFunction::New(&player.collector, codeStart, headerLength + layout.bodyLength);
    ActionObject* prototype = NewPlainObject(player);
    if (!function || !prototype) {
        player.outOfMemory.Raise();
        return;
    }
    ScriptFrame* frame = run.frame;
    function->SetPool(frame->Pool());
    function->SetScopeChain(frame->ScopeChain());
    function->registerFlag = withRegisters;
    function->movie = player.engine.codeMovie;
    function->definingClip = EntryTarget(run);
    function->definingSerial = function->definingClip ? function->definingClip->serial : 0;
    function->version = frame->scriptVersion;
    if (withRegisters) {
        function->needsLocalObject = NeedsLocalObject(function->Layout());
        if (function->needsLocalObject && player.actionCaches.enabled)
            function->needsLocalObject = !RunsWithoutLocalObject(function->Layout(), function->Pool(),
                                                                 ScopeNode::Length(function->ScopeChain()));
    }
    LinkFunction(player, function, prototype);
    ScriptValue value;
    value.SetObjectPointer(function);
    if (!*name) {
        player.PushValue(value);
        return;
    }
    ScriptString* interned = InternTable::StringOf(player.interns.InternText(name, frame->scriptVersion));
    if (frame->scriptVersion > 5 && IsFunctionFrame(player, frame) && frame->localScope &&
        player.engine.systemCode == 0) {
        if (ActionObject* local = frame->LocalObject()) local->SetProperty(interned, value, kAttrDontDelete);
        return;
    }
    SetVariable(player, run, interned, value);
}

namespace {

void StoreArguments(MoviePlayer& player, ActionObject* local, ScriptString* name, ScriptFrame* frame,
                    ScriptValue* out) {
    out->SetUndefined();
    if (frame) player.script.BuildArgumentsObject(frame, out);
    // The local is new and prototype-free: no inherited setter can take the store.
    local->SetProperty(name, *out, kAttrDontEnum | kAttrDontDelete | kStoreNoInheritedSetter);
}

}  // namespace

ScriptFrame* FrameOfLocal(MoviePlayer& player, ActionObject* local) {
    for (ScriptFrame* f = player.TopScriptFrame(); f; f = f->previous)
        if (f->LocalObject() == local) return f;
    return nullptr;
}

bool LazyLocalWaits(ScriptFrame* frame, ScriptString* name, uint32_t marker) {
    ActionObject* local = frame->LocalObject();
    if (!local || !LocalOutlivesFrame(frame)) return false;
    PropertyEntry* entry = local->FindSlot(name, true);
    return entry && entry->value.word == marker;
}

bool LocalOutlivesFrame(ScriptFrame* frame) {
    ActionObject* local = frame->LocalObject();
    // Held only by the frame and its scope node, the local object goes with the frame.
    if (local->References() > 2) return true;
    for (ScopeNode* node = frame->ScopeChain(); node; node = node->Next())
        if (node->Object() == local) return node->References() > 1;
    return false;
}

void ReadLazyArguments(MoviePlayer& player, ActionObject* local, ScriptString* name, ScriptValue* out) {
    StoreArguments(player, local, name, FrameOfLocal(player, local), out);
}

void KeepLazyArguments(MoviePlayer& player, ScriptFrame* frame) {
    if (!frame->lazyArguments) return;
    ScriptString* name = InternTable::StringOf(player.knownNames.Value(KnownNames::kNameArguments));
    if (!LazyLocalWaits(frame, name, kLazyArgumentsWord)) return;
    ScriptValue made;
    StoreArguments(player, frame->LocalObject(), name, frame, &made);
}

namespace {

// The clip a call runs in: before version 6 the calling clip, or the display object the
// call is on, else the clip that defined the function; from version 6 the defining clip
// while it lives, else the calling clip.
Timeline* CallTarget(MoviePlayer& player, ScriptFunction* function, const ScriptValue& thisValue,
                     Timeline* callingClip, int version) {
    auto definingClip = [&]() {
        Timeline* clip = function->definingClip;
        return ActionRunner::IsLiveTimeline(player, clip, function->definingSerial) ? clip : nullptr;
    };
    Timeline* target = nullptr;
    if (version < 6) {
        target = callingClip;
        if (Timeline* self = thisValue.GetDisplayObject()) target = self;
        if (!target) target = definingClip();
    } else {
        Timeline* defining = definingClip();
        target = defining ? defining : callingClip;
    }
    return target;
}

// Arguments: the first popped is argument 0; surplus values are dropped. False when
// memory ran out for them.
bool PopArguments(MoviePlayer& player, ScriptFrame* frame, int32_t count) {
    int32_t available = int32_t(player.actionStack.Count());
    int32_t used = count < 0 ? 0 : (count > available ? available : count);
    // Popped straight into the frame's rooted copy.
    ScriptValue* values = used ? frame->MakeArguments(used) : nullptr;
    if (used && !values) return false;
    for (int32_t i = 0; i < used; ++i) values[i] = ActionRunner::Pop(player);
    return true;
}

// The local object (when the function needs one) and the scope chain: before version 6
// the global object and the target clip's object, from version 6 the chain the function
// was defined in; the local object innermost. Answers the local object.
ActionObject* SetUpScope(MoviePlayer& player, ScriptFrame* frame, ScriptFunction* function, Timeline* target,
                         int version) {
    ActionObject* local = nullptr;
    if (frame->needsLocalObject) {
        local = ActionRunner::NewPlainObject(player);
        frame->SetLocalObject(local);
    }
    ScopeNode* chain;
    if (version < 6) {
        chain = ScopeNode::Push(&player.collector, nullptr, ActionRunner::GlobalObject(player));
        chain = ScopeNode::Push(&player.collector, chain, ActionRunner::ClipObjectOf(player, target));
    } else {
        chain = function->ScopeChain();
    }
    chain = ScopeNode::Push(&player.collector, chain, local);
    frame->SetScopeChain(chain);
    frame->boundTarget = target;
    return local;
}

// What a call sees before its body runs: "this", "arguments" and "super" as locals or in
// their registers, the parameters, and the preloaded _root, _parent and _global.
void BindCallValues(MoviePlayer& player, ScriptFrame* frame, ScriptFunction* function, ActionObject* local,
                    const ScriptValue& thisValue, const SuperSource& super, Timeline* target, int version) {
    using F = ScriptFunction;
    const FunctionCode& layout = function->Layout();
    const bool registers = function->registerFlag != 0;
    uint16_t flags = layout.flags;
    uint32_t nextRegister = 1;
    auto preload = [&](uint16_t bit, const ScriptValue& v) {
        if (!(flags & bit)) return;
        if (nextRegister < frame->registerCount) frame->registers[nextRegister] = v;
        nextRegister++;
    };
    // "this" and "arguments" go into the new local object before anything else can: no
    // entry, setter or watch to look for.
    auto local3 = [&](KnownNames::KnownName name, const ScriptValue& v) {
        if (local)
            local->AddNewProperty(InternTable::StringOf(player.knownNames.Value(name)), v,
                                  kAttrDontEnum | kAttrDontDelete);
    };
    if (!(flags & (F::kPreloadThis | F::kSuppressThis))) local3(KnownNames::kNameThis, thisValue);
    // A preloaded arguments object is made now; the local one when first read.
    ScriptValue argumentsValue;
    if (!(flags & F::kSuppressArguments) && (flags & F::kPreloadArguments))
        player.script.BuildArgumentsObject(frame, &argumentsValue);
    if (!(flags & (F::kPreloadArguments | F::kSuppressArguments)) && local) {
        local3(KnownNames::kNameArguments, ScriptValue::FromWord(kLazyArgumentsWord));
        frame->lazyArguments = 1;
    }

    // Parameters: a register when it has one below the register count, else a local.
    OperandReader params(layout.parameters, layout.body);
    for (uint32_t i = 0; i < layout.parameterCount; ++i) {
        uint8_t reg = registers ? params.U8() : 0;
        const char* name = params.Text();
        ScriptValue v = int32_t(i) < frame->argumentCount ? frame->arguments[i] : ScriptValue();
        if (reg && reg < frame->registerCount)
            frame->registers[reg] = v;
        else if (local)
            local->SetProperty(InternTable::StringOf(player.interns.InternText(name, version)), v, 0);
    }

    preload(F::kPreloadThis, thisValue);
    preload(F::kPreloadArguments, argumentsValue);
    // super: made now for its register; the local one when first read.
    ScriptValue superValue;
    if (super.base && version >= 6 && !(flags & F::kSuppressSuper)) {
        if (flags & F::kPreloadSuper) {
            MakeSuperValue(player, super, &superValue);
        } else if (local) {
            frame->SetSuperSource(super.base, super.level);
            // After the parameters, one of which may have the name.
            local->SetProperty(InternTable::StringOf(player.knownNames.Value(KnownNames::kNameSuper)),
                               ScriptValue::FromWord(kLazySuperWord),
                               kAttrDontEnum | kAttrDontDelete | kStoreNoInheritedSetter);
        }
    }
    preload(F::kPreloadSuper, superValue);
    ScriptValue root, parent, global;
    if (flags & F::kPreloadRoot) root = ActionRunner::RootClipValue(player, target);
    if (flags & F::kPreloadParent) parent = ActionRunner::ParentClipValue(player, target);
    if (flags & F::kPreloadGlobal) global.SetObjectPointer(ActionRunner::GlobalObject(player));
    preload(F::kPreloadRoot, root);
    preload(F::kPreloadParent, parent);
    preload(F::kPreloadGlobal, global);
}

// Pushes the frame and runs it; a constructor's object is under it on the stack. False
// when the run did not start.
bool RunCallFrame(MoviePlayer& player, ScriptFrame* frame, const ScriptValue& thisValue, bool construct,
                  bool inPlace) {
    if (construct) player.PushValue(thisValue);
    player.PushScriptFrame(frame);
    player.engine.inPlaceRuns += inPlace;
    player.RunActions(1);
    player.engine.inPlaceRuns -= inPlace;
    if (player.TopScriptFrame() == frame) {
        // The run did not start (scripts stopped): the frame goes unrun.
        player.PopScriptFrame();
        if (!construct) player.PushValue(ScriptValue());
        return false;
    }
    if (player.engine.exceptionState == ScriptEngineState::kThrowPending && !construct)
        player.PushValue(ScriptValue());
    return true;
}

}  // namespace

bool CallScriptFunction(MoviePlayer& player, ScriptFunction* function, const ScriptValue& thisValue,
                        Timeline* callingClip, int32_t count, bool construct, const SuperSource& super,
                        bool inPlace) {
    auto fail = [&]() {
        ActionRunner::DropArguments(player, count);
        player.PushValue(ScriptValue());
        return false;
    };
    if (!function) return fail();
    if (player.scene.frameCount >= ActionRunner::RecursionLimit(player) ||
        player.LimitedNesting() >= ScriptEngineState::kMaxRunNesting) {
        player.SetAbortFlag();
        return fail();
    }
    const FunctionCode& layout = function->Layout();
    if (!layout.ok) return fail();
    int version = function->version ? function->version : player.GetScriptVersion();
    Timeline* target = CallTarget(player, function, thisValue, callingClip, version);

    std::unique_ptr<ScriptFrame> frame(ActionRunner::NewCallFrame(player));
    if (!frame) return fail();
    ActionFifo* list = frame->actions;
    frame->codeOutsideMovies = 1;
    frame->scriptVersion = uint8_t(version);
    frame->callKind = construct ? ScriptFrame::kCallConstructor : ScriptFrame::kCallFunction;
    frame->needsLocalObject = function->needsLocalObject;
    frame->SetFunction(function);
    frame->SetConstantPool(function->Pool());
    if (!PopArguments(player, frame.get(), count)) {
        frame.reset();
        player.outOfMemory.Raise();
        return fail();
    }
    if (layout.registerCount && !frame->MakeRegisterFile(layout.registerCount)) {
        frame.reset();
        player.outOfMemory.Raise();
        player.PushValue(ScriptValue());
        return false;
    }
    ActionObject* local = SetUpScope(player, frame.get(), function, target, version);
    BindCallValues(player, frame.get(), function, local, thisValue, super, target, version);

    if (!list->Add(layout.body, 0, target, ActionFifoEntry::kNoEvent, nullptr, nullptr, layout.bodyLength)) {
        frame.reset();
        player.PushValue(ScriptValue());
        return false;
    }
    return RunCallFrame(player, frame.release(), thisValue, construct, inPlace);
}

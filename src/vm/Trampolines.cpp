// First-call entries: each resolves what the method needs, stores the entry later calls
// take in the descriptor and the calling environment, and goes on through it.
#include "vm/Trampolines.h"

#include "vm/ArgumentBlock.h"
#include "vm/DispatchTable.h"
#include "vm/Interpreter.h"
#include "vm/ScopeChain.h"
#include "vm/ScriptPool.h"
#include "vm/Verifier.h"
#include "vm/VmRuntime.h"

namespace qvx {

namespace {

VmRuntime* RuntimeOf(const MethodContext* env) { return env->method->pool->runtime; }

constexpr uint64_t kScopeEntryWords = sizeof(ScopeEntry) / sizeof(VmValue);

// The interpreter's frame for the body (locals, scope entries, operand stack), summed in
// 64 bits from the header's sizes.
uint64_t FrameBytes(const MethodDescriptor* m) {
    uint64_t scopes = m->maxScopeDepth > m->initScopeDepth ? m->maxScopeDepth - m->initScopeDepth : 0;
    return (uint64_t(m->localCount) + scopes * kScopeEntryWords + m->maxStack) * sizeof(VmValue);
}

// A value word in the machine representation of the method's return type (not number).
uint32_t ReturnWord(MethodContext* env, VmValue result) {
    VmRuntime* rt = RuntimeOf(env);
    TypeLayout* type = env->method->returnType;
    MachineKind kind = ArgumentBlock::KindOf(rt, type);
    // Untyped, root and void results leave as they are (undefined stays undefined).
    if (kind == MachineKind::kWord) return result;
    return ArgumentBlock::ToWord(rt, kind, type, result);
}

// The native function on the block turned back into value words.
VmValue CallNative(MethodContext* env, int argc, uint32_t* block) {
    VmRuntime* rt = RuntimeOf(env);
    MethodDescriptor* m = env->method;
    const NativeMethodRecord* native = m->native;
    if (!native || !native->function) rt->ThrowError(ErrorClass::Verification, kErrNoBody);
    VmValue* argv = ArgumentBlock::ToValues(rt, m, argc, block);
    return native->function(rt, native->cookie, argc + 1, argv);
}

VmValue RunInterpreter(MethodContext* env, int argc, uint32_t* block) {
    VmRuntime* rt = RuntimeOf(env);
    return Interpreter::Run(rt, env, argc, ArgumentBlock::ToValues(rt, env->method, argc, block));
}

EntryPoint Install(MethodContext* env, EntryPoint entry) {
    env->method->entry = entry;
    env->entry = entry;
    return entry;
}

}  // namespace

extern "C" {

static uint32_t NativeThunkWord(MethodContext* env, int argc, uint32_t* block) {
    return ReturnWord(env, CallNative(env, argc, block));
}

static double NativeThunkNumber(MethodContext* env, int argc, uint32_t* block) {
    return RuntimeOf(env)->ToNumber(CallNative(env, argc, block));
}

static uint32_t InterpreterEntryWord(MethodContext* env, int argc, uint32_t* block) {
    return ReturnWord(env, RunInterpreter(env, argc, block));
}

static double InterpreterEntryNumber(MethodContext* env, int argc, uint32_t* block) {
    return RuntimeOf(env)->ToNumber(RunInterpreter(env, argc, block));
}

}  // extern "C"

namespace {

EntryPoint ResolveNative(MethodContext* env, bool number) {
    env->method->pool->ResolveSignature(env->method);
    return Install(env, number ? StoredEntry(NativeThunkNumber) : StoredEntry(NativeThunkWord));
}

// Verifies the method once; a failure throws and leaves the trampoline, so the next call
// verifies (and fails) again. Another environment may have verified it already.
EntryPoint VerifyOnce(MethodContext* env, bool number) {
    MethodDescriptor* m = env->method;
    if (m->entry && !Trampolines::IsTrampoline(m->entry)) return Install(env, m->entry);
    VmRuntime* rt = RuntimeOf(env);
    m->pool->ResolveSignature(m);
    if (!(m->flags & kMethodHasBody)) rt->ThrowError(ErrorClass::Verification, kErrNoBody);
    // A frame the stack cannot hold fails before the verifier makes states of its size.
    rt->CheckStackRoom(FrameBytes(m));
    Verifier::Verify(rt, m);
    return Install(env, number ? StoredEntry(InterpreterEntryNumber) : StoredEntry(InterpreterEntryWord));
}

}  // namespace

extern "C" {

static uint32_t NativeTrampolineWord(MethodContext* env, int argc, uint32_t* block) {
    return WordEntry(ResolveNative(env, false))(env, argc, block);
}

static double NativeTrampolineNumber(MethodContext* env, int argc, uint32_t* block) {
    return NumberEntry(ResolveNative(env, true))(env, argc, block);
}

static uint32_t VerifyTrampolineWord(MethodContext* env, int argc, uint32_t* block) {
    return WordEntry(VerifyOnce(env, false))(env, argc, block);
}

static double VerifyTrampolineNumber(MethodContext* env, int argc, uint32_t* block) {
    return NumberEntry(VerifyOnce(env, true))(env, argc, block);
}

}  // extern "C"

EntryPoint Trampolines::InitialEntry(const VmRuntime* runtime, const MethodDescriptor* method) {
    bool number = ArgumentBlock::IsNumber(runtime, method->returnType);
    if (method->flags & kMethodIsNative)
        return number ? StoredEntry(NativeTrampolineNumber) : StoredEntry(NativeTrampolineWord);
    return number ? StoredEntry(VerifyTrampolineNumber) : StoredEntry(VerifyTrampolineWord);
}

bool Trampolines::IsTrampoline(EntryPoint entry) {
    return entry == StoredEntry(NativeTrampolineWord) || entry == StoredEntry(NativeTrampolineNumber) ||
           entry == StoredEntry(VerifyTrampolineWord) || entry == StoredEntry(VerifyTrampolineNumber);
}

}  // namespace qvx

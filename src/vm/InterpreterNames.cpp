// The scope stack and the instructions that search it, and the default XML namespace.
#include <cstdint>

#include "vm/InterpreterFrame.h"
#include "vm/ScriptPool.h"
#include "vm/VmRuntime.h"

namespace qvx {
namespace interp {

namespace {

void PushScope(InterpreterFrame& f, uint32_t flags) {
    VmValue v = f.Pop();
    if (IsNullValue(v)) f.runtime->ThrowError(ErrorClass::Type, kErrNullAccess);
    if (v == kVmUndefined) f.runtime->ThrowError(ErrorClass::Type, kErrUndefinedAccess);
    if (flags & kScopeIsWith) f.withIndex = static_cast<int32_t>(f.scopeDepth);
    f.scopes[f.scopeDepth++] = ScopeEntry{v, flags};
}

void PopScope(InterpreterFrame& f) {
    --f.scopeDepth;
    while (f.withIndex >= 0 && (f.withIndex >= static_cast<int32_t>(f.scopeDepth) ||
                                !(f.scopes[f.withIndex].flags & kScopeIsWith)))
        --f.withIndex;
}

void SetXmlNamespace(InterpreterFrame& f, VmString* uri) {
    if (!uri) f.runtime->ThrowOutOfMemory();
    VmNamespace* ns = f.runtime->InternNamespace(kNsPublic, uri, kVmUndefined);
    if (!ns) f.runtime->ThrowOutOfMemory();
    f.runtime->defaultXmlNamespace = TagPointer(ns, kTagNamespace);
}

}  // namespace

// The first entry of the outer chain, else the first local scope.
VmValue GlobalObjectOf(InterpreterFrame& f) {
    return f.outer && f.outer->count ? f.outer->entries[0].value : f.scopes[0].value;
}

void PopName(InterpreterFrame& f, uint32_t index, NameRef* out) {
    f.pool->DecodeName(index, out);
    if (out->flags & kNameRuntimeName) {
        NameRef late;
        f.runtime->NameFromValue(f.Pop(), &late);
        out->name = late.name;
        out->flags |= late.flags & kNameAttribute;
    }
    if (out->flags & kNameRuntimeNamespace) {
        VmValue ns = f.Pop();
        if (!IsNamespaceValue(ns)) f.runtime->ThrowError(ErrorClass::Type, kErrNotANamespace);
        out->ns = PointerOf<VmNamespace>(ns);
    }
    out->flags &= ~(kNameRuntimeName | kNameRuntimeNamespace);
}

void ExecScope(InterpreterFrame& f, uint8_t op) {
    switch (op) {
        case 0x06: SetXmlNamespace(f, f.pool->String(ReadU30(f.ip))); return;
        case 0x07: SetXmlNamespace(f, f.runtime->ToString(f.Pop())); return;
        case 0x1C: PushScope(f, kScopeIsWith); return;
        case 0x1D: PopScope(f); return;
        case 0x30: PushScope(f, 0); return;
        case 0x64: f.Push(GlobalObjectOf(f)); return;
        case 0x65: f.Push(f.scopes[*f.ip++].value); return;
        default: return;
    }
}

}  // namespace interp
}  // namespace qvx

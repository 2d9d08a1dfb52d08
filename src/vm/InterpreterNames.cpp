// The scope stack and the instructions that search it, and the default XML namespace.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "vm/GlobalScope.h"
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

// Whether a script of the domain (or of a parent domain) defines the name; a name that
// two define counts, so that its lookup reports the ambiguity.
bool DomainDefines(const GlobalScope* toplevel, const NameRef& name) {
    bool ambiguous = false;
    return toplevel->DefiningScript(name, &ambiguous) || ambiguous;
}

[[noreturn]] void ThrowUndefinedName(VmRuntime* rt, const NameRef& name) {
    char text[128] = "*";
    if (char* utf8 = name.name ? name.name->ToUtf8() : nullptr) {
        std::strncpy(text, utf8, sizeof text - 1);
        text[sizeof text - 1] = '\0';
        std::free(utf8);
    }
    rt->ThrowError(ErrorClass::Reference, kErrUndefinedName, text);
}

// 0x5D, 0x5E, 0x60: the innermost scope that has the name, the local scope stack from its
// top, then the chain the method closes over, then the scripts of the domain. With none,
// the strict forms fail (1065) and the other gives the global object.
VmValue FindScope(InterpreterFrame& f, const NameRef& name, bool strict) {
    VmRuntime* rt = f.runtime;
    for (uint32_t i = f.scopeDepth; i-- > 0;) {
        VmValue found = rt->FindScopeObject(f.scopes[i].value, name);
        if (!IsNullValue(found)) return found;
    }
    for (uint32_t i = f.outer ? f.outer->count : 0; i-- > 0;) {
        VmValue found = rt->FindScopeObject(f.outer->entries[i].value, name);
        if (!IsNullValue(found)) return found;
    }
    DomainScope* domain = f.outer ? f.outer->domainScope : nullptr;
    if (domain && (strict || DomainDefines(domain->Toplevel(), name))) return domain->FindDefinition(name);
    if (strict) ThrowUndefinedName(rt, name);
    return GlobalObjectOf(f);
}

// 0x5F: the global object of the script that defines the name.
VmValue FindDefiningScript(InterpreterFrame& f, const NameRef& name) {
    DomainScope* domain = f.outer ? f.outer->domainScope : nullptr;
    if (!domain) ThrowUndefinedName(f.runtime, name);
    return domain->FindDefinition(name);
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
        case 0x5D: case 0x5E: case 0x5F: case 0x60: {
            NameRef name;
            PopName(f, ReadU30(f.ip), &name);
            if (op == 0x5F) {
                f.Push(FindDefiningScript(f, name));
            } else if (op == 0x60) {
                f.Push(f.runtime->GetPropertyOf(FindScope(f, name, true), name));
            } else {
                f.Push(FindScope(f, name, op == 0x5D));
            }
            return;
        }
        default: return;
    }
}

}  // namespace interp
}  // namespace qvx

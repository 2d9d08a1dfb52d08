// The verifier's view of scopes: the records of the scopes types close over, and the types
// that scope lookups and property reads are proved to give.
#include "vm/GlobalScope.h"
#include "vm/MethodDescriptor.h"
#include "vm/ScopeRecord.h"
#include "vm/TypeLayout.h"
#include "vm/Verifier.h"
#include "vm/VmRuntime.h"

namespace qvx {

// A pushed scope must fit the entry its type's initializer is recorded to push there.
void Verifier::CheckRecordedScope(const FrameSlot& pushed) {
    uint32_t at = outerCount + static_cast<uint32_t>(current->scopeDepth);
    if (!outer || at >= outer->fullCount) return;
    TypeLayout* wanted = outer->entries[at].type;
    if (!wanted || (pushed.type && pushed.type->IsSubtypeOf(wanted))) return;
    char found[64], want[64];
    Fail(kErrOperandType, TypeText(pushed.type, found, sizeof found), TypeText(wanted, want, sizeof want));
}

// Records this method's scopes and the live scope entries (then `last`, the new class) for a
// function type, or for both sides of a class when `last` is its static type.
void Verifier::RecordScopes(TypeLayout* type, TypeLayout* last) {
    TypeLayout* instance = last ? last->instanceLayout : nullptr;
    if (type->scopeRecord && (!instance || instance->scopeRecord)) return;
    uint32_t depth = static_cast<uint32_t>(current->scopeDepth);
    ScopeRecord* record = ScopeRecord::New(runtime, outer, depth + (last ? 1 : 0), 0);
    for (uint32_t i = 0; i < depth; ++i) {
        VmHeap::Store(record->entries[outerCount + i].type, Scope(i).type);
        record->entries[outerCount + i].with = Scope(i).withScope;
    }
    if (last) VmHeap::Store(record->entries[outerCount + depth].type, last);
    ScopeRecord::Record(type, record);
    if (instance) ScopeRecord::Record(instance, record);
}

// The global scope: outer scope 0, else local scope entry 0.
TypeLayout* Verifier::GlobalScopeType() { return outerCount ? outer->entries[0].type : Scope(0).type; }

// The binding of a name without runtime parts on a proved type, when there is exactly one.
uint32_t Verifier::StaticBinding(TypeLayout* type, const NameRef& name, const TypeLayout** where) {
    if (!type || !name.name || RuntimeParts(name)) return kBindNone;
    runtime->ResolveLayout(type);
    if (!(name.flags & kNameNamespaceSet))
        return runtime->FindBindingIn(type, name.name, name.ns ? name.ns : runtime->PublicNamespace(), where);
    uint32_t found = kBindNone;
    for (uint32_t i = 0; name.set && i < name.set->count; ++i) {
        uint32_t binding = runtime->FindBindingIn(type, name.name, name.set->items[i], where);
        if (!binding) continue;
        if (found && found != binding) return kBindNone;  // ambiguous: the run decides (1008)
        found = binding;
    }
    return found;
}

namespace {

// A scope that does not bind a name cannot hold it either: a sealed type without base,
// whose objects (activation scopes) are made without a prototype.
bool AnswersByBindingsOnly(const TypeLayout* type) { return type && !type->base && !(type->flags & kTypeDynamic); }

}  // namespace

// The scopes innermost first, in the order the machine searches them: the local entries,
// then the outer scopes down to the global scope. The first whose type binds the name gives
// the result. The search stops unresolved at a with scope, and at a scope that might hold
// the name as a dynamic property or through its prototype, since the machine would find
// that scope instead. Past every scope, the script that defines the name.
TypeLayout* Verifier::ResolveScopeName(const NameRef& name) {
    if (RuntimeParts(name)) return nullptr;
    for (uint32_t i = outerCount + static_cast<uint32_t>(current->scopeDepth); i-- > 0;) {
        bool local = i >= outerCount;
        TypeLayout* type = local ? Scope(i - outerCount).type : outer->entries[i].type;
        if (local ? Scope(i - outerCount).withScope : outer->entries[i].with) return nullptr;
        if (StaticBinding(type, name)) return type;
        if (!AnswersByBindingsOnly(type)) return nullptr;
    }
    return DefiningScriptType(name);
}

TypeLayout* Verifier::DefiningScriptType(const NameRef& name) {
    for (VmDomain* d = pool->domain; d; d = d->parent) {
        if (!d->toplevel) continue;
        bool ambiguous;
        DomainScope* script = d->toplevel->DefiningScript(name, &ambiguous);
        return script ? script->pool->scripts[script->script] : nullptr;
    }
    return nullptr;
}

// A slot's declared type, a getter's return type, else any.
TypeLayout* Verifier::BindingType(TypeLayout* type, const NameRef& name) {
    uint32_t binding = StaticBinding(type, name);
    switch (BindingTagOf(binding)) {
        case kBindVariable:
        case kBindConstant:
            return type->slotTypes ? type->slotTypes[BindingIndex(binding)] : nullptr;
        case kBindAccessor: {
            uint32_t getter = AccessorPairOf(binding)->getter;
            if (!getter || BindingIndex(getter) >= type->methodCount) return nullptr;
            MethodDescriptor* method = type->methods[BindingIndex(getter)];
            method->pool->ResolveSignature(method);
            return method->returnType;
        }
        default:
            return nullptr;
    }
}

// The static type of the class a class trait of the type holds under the name, or null.
TypeLayout* Verifier::ClassHeldBy(TypeLayout* type, const NameRef& name) {
    const TypeLayout* where = nullptr;
    uint32_t binding = StaticBinding(type, name, &where);
    if (BindingTagOf(binding) != kBindConstant || !where || !where->pool) return nullptr;
    for (uint32_t d = 0; d < where->slotDeclarationCount; ++d) {
        const SlotDeclaration& decl = where->slotDeclarations[d];
        if (decl.isClass && decl.slot == BindingIndex(binding) && decl.classIndex < where->pool->classesRead)
            return where->pool->classes[decl.classIndex];
    }
    return nullptr;
}

}  // namespace qvx

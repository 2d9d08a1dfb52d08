#include "vm/GlobalScope.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "vm/BuiltinLibrary.h"
#include "vm/DispatchTable.h"
#include "vm/ScopeChain.h"
#include "vm/ScopeRecord.h"
#include "vm/ScriptPool.h"
#include "vm/VmClass.h"
#include "vm/VmRuntime.h"

namespace qvx {

namespace {

constexpr uint32_t kInitialDefinitions = 8;
constexpr size_t kNameTextSize = 128;

// The name as error text, cut to the buffer.
void NameText(VmString* name, char (&out)[kNameTextSize]) {
    std::strcpy(out, "*");
    if (!name) return;
    if (char* text = name->ToUtf8()) {
        std::strncpy(out, text, kNameTextSize - 1);
        out[kNameTextSize - 1] = '\0';
        std::free(text);
    }
}

DomainScope* ScopeOfBinding(uint32_t binding) {
    return reinterpret_cast<DomainScope*>(static_cast<uintptr_t>(binding));
}

}  // namespace

VmValue DomainScope::FindDefinition(const NameRef& name) { return toplevel->FindDefinition(name); }

GlobalScope* GlobalScope::Of(VmRuntime* runtime, VmDomain* domain) {
    if (domain->toplevel) return domain->toplevel;
    GlobalScope* parent = domain->parent ? Of(runtime, domain->parent) : nullptr;
    void* memory = runtime->Heap().Allocate(sizeof(GlobalScope), kVmBlockScanned);
    if (!memory) runtime->ThrowOutOfMemory();
    auto* scope = new (memory) GlobalScope();
    scope->runtime = runtime;
    scope->domain = domain;
    scope->parent = parent;
    if (!scope->definitions.Init(runtime->Heap(), kInitialDefinitions)) runtime->ThrowOutOfMemory();
    VmHeap::Store(domain->toplevel, scope);
    // The library's toplevel knows its scripts from the start: every file's names reach
    // them, and each runs on its first reference.
    BuiltinLibrary* library = runtime->Builtins();
    if (library && library->domain == domain)
        for (uint32_t s = 0; s < library->pool->scriptCount; ++s) scope->AddScript(library->pool, s);
    return scope;
}

DomainScope* GlobalScope::Lookup(const VmString* name, const VmNamespace* ns) const {
    for (const GlobalScope* g = this; g; g = g->parent)
        if (uint32_t binding = g->definitions.Find(name, ns)) return ScopeOfBinding(binding);
    return nullptr;
}

DomainScope* GlobalScope::DefiningScript(const NameRef& name, bool* ambiguous) const {
    *ambiguous = false;
    if (!name.name) return nullptr;
    if (!(name.flags & kNameNamespaceSet)) return Lookup(name.name, name.ns ? name.ns : runtime->PublicNamespace());
    DomainScope* found = nullptr;
    for (uint32_t i = 0; name.set && i < name.set->count; ++i) {
        DomainScope* here = Lookup(name.name, name.set->items[i]);
        if (!here) continue;
        if (found && found != here) {
            *ambiguous = true;
            return nullptr;
        }
        found = here;
    }
    return found;
}

VmValue GlobalScope::FindDefinition(const NameRef& name) {
    bool ambiguous;
    DomainScope* found = DefiningScript(name, &ambiguous);
    if (!found) {
        char text[kNameTextSize];
        NameText(name.name, text);
        runtime->ThrowError(ErrorClass::Reference, ambiguous ? kErrAmbiguousName : kErrUndefinedName, text);
    }
    if (!found->globalObject) found->toplevel->InitializeScript(found);
    return TagPointer(found->globalObject, kTagObject);
}

VmValue GlobalScope::GetCoreClass(int number) {
    VmClass* cls = runtime->CoreClass(number);
    return cls ? TagPointer(cls, kTagObject) : kVmNullObject;
}

DomainScope* GlobalScope::AddScript(ScriptPool* pool, uint32_t script) {
    // A script entered already (the library's, entered when its toplevel was made) keeps
    // its one scope, so that its names and its run meet the same global object.
    for (DomainScope* known = scripts; known; known = known->next)
        if (known->pool == pool && known->script == script) return known;
    VmHeap& heap = runtime->Heap();
    auto* scope = static_cast<DomainScope*>(heap.Allocate(sizeof(DomainScope), kVmBlockScanned));
    if (!scope) runtime->ThrowOutOfMemory();
    // Fresh memory: plain stores until the next allocation.
    scope->toplevel = this;
    scope->domain = domain;
    scope->pool = pool;
    scope->script = script;
    scope->next = scripts;
    VmHeap::Store(scripts, scope);
    const BindingTable& names = pool->scripts[script]->bindings;
    const BindingEntry* entries = names.Entries();
    uint32_t word = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(scope));
    for (uint32_t i = 0; i < names.Capacity(); ++i) {
        const BindingEntry& e = entries[i];
        if (!e.name || definitions.Find(e.name, e.ns)) continue;
        if (!definitions.Set(heap, e.name, e.ns, word)) runtime->ThrowOutOfMemory();
    }
    return scope;
}

VmValue GlobalScope::InitializeScript(DomainScope* scope) {
    if (scope->globalObject) return kVmUndefined;
    TypeLayout* type = scope->pool->scripts[scope->script];
    runtime->ResolveLayout(type);
    // The script's methods close over no scope; its initializer pushes the global object.
    ScopeRecord* record = ScopeRecord::New(runtime, nullptr, 0, 1);
    VmHeap::Store(record->entries[0].type, type);
    ScopeRecord::Record(type, record);
    VmHeap::Store(scope->chain, ScopeChain::New(runtime, scope, nullptr, nullptr, 0));
    VmObject* global = runtime->NewGlobalObject(type);
    // Scripts derive from the root type: its class's instances share their environments.
    VmClass* objectClass = type->base ? runtime->CoreClassObject(kCoreObject) : nullptr;
    DispatchTable* base = objectClass && objectClass->InstanceType() == type->base ? objectClass->InstanceTable() : nullptr;
    DispatchTable* table = DispatchTable::New(runtime, type, base, scope->chain, scope->pool->domain);
    if (!table) runtime->ThrowOutOfMemory();
    VmHeap::Store(global->dispatch, table);
    VmHeap::Store(scope->table, table);
    // Set before the initializer runs: a reference back to this script while it runs
    // finds the global object instead of starting the script again.
    VmHeap::Store(scope->globalObject, global);
    MethodContext* initializer = DispatchTable::NewContext(runtime, type->initializer, table);
    VmValue receiver = TagPointer(global, kTagObject);
    return CallContext(runtime, initializer, 0, &receiver);
}

}  // namespace qvx

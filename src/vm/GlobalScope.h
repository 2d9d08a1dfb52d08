#pragma once
#include <cstdint>

#include "vm/TypeLayout.h"
#include "vm/VmNamespace.h"
#include "vm/VmValue.h"

namespace qvx {

class DispatchTable;
class GlobalScope;
class ScriptPool;
class VmDomain;
class VmObject;
class VmRuntime;
struct ScopeChain;

// The scope record of one script of a loaded file: what the scope chains of its code end
// in. Lookups that pass the last entry of a chain continue at its toplevel.
class DomainScope {
public:
    // The script's global object; null until the script is first initialized.
    VmObject* GlobalObject() const { return globalObject; }
    GlobalScope* Toplevel() const { return toplevel; }
    // The global object that defines a name (see GlobalScope::FindDefinition).
    VmValue FindDefinition(const NameRef& name);

    GlobalScope* toplevel;
    VmDomain* domain;
    ScriptPool* pool;
    uint32_t script;
    VmObject* globalObject;
    DispatchTable* table;  // the global object's, made with it
    ScopeChain* chain;     // the empty chain the script's methods close over
    DomainScope* next;     // the toplevel's list of its scripts
};

// The toplevel of a code domain: which script defines each global name, with scripts
// initialized on first reference rather than in file order.
class GlobalScope {
public:
    // The domain's toplevel, made on first use; its parent is the parent domain's.
    static GlobalScope* Of(VmRuntime* runtime, VmDomain* domain);

    // The global object that defines a name, its script initialized first: 1065 when no
    // script defines it, 1008 when a namespace set finds two scripts.
    VmValue FindDefinition(const NameRef& name);
    // The script that defines a name, without running it: null when none does or a
    // namespace set finds two (then *ambiguous is set).
    DomainScope* DefiningScript(const NameRef& name, bool* ambiguous) const;
    // The class object of a built-in library class by its number (the runtime's class
    // table); null past the table and before the library made it.
    VmValue GetCoreClass(int number);

    // Enters the global names a script of the pool defines (a name already defined keeps
    // its first script) and returns the script's record.
    DomainScope* AddScript(ScriptPool* pool, uint32_t script);
    // Makes the script's global object and runs its initializer, the first time only;
    // the initializer's result, undefined when it had run before.
    VmValue InitializeScript(DomainScope* scope);

    VmRuntime* runtime;
    VmDomain* domain;
    GlobalScope* parent;
    BindingTable definitions;  // binding word = the defining DomainScope
    DomainScope* scripts;      // every script entered, newest first

private:
    DomainScope* Lookup(const VmString* name, const VmNamespace* ns) const;
};

}  // namespace qvx

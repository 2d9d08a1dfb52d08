// Running a loaded file: its scripts enter the domain's toplevel, the last one runs.
#include "vm/GlobalScope.h"
#include "vm/ScriptPool.h"
#include "vm/VmRuntime.h"

namespace qvx {

VmValue VmRuntime::RunPool(ScriptPool* pool, VmDomain* domain) {
    if (pool->scriptCount == 0) ThrowError(ErrorClass::Verification, kErrNoScripts);
    GlobalScope* toplevel = GlobalScope::Of(this, domain ? domain : pool->domain);
    DomainScope* entry = nullptr;
    for (uint32_t s = 0; s < pool->scriptCount; ++s) entry = toplevel->AddScript(pool, s);
    return toplevel->InitializeScript(entry);
}

}  // namespace qvx

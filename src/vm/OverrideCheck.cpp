/*
 * Checks that methods a type declares over inherited ones keep the same signature. Method tables
 * of type and base are compared index by index, and the first mismatch throws a verification
 * error.
 */
#include "vm/OverrideCheck.h"

#include "vm/MethodDescriptor.h"
#include "vm/ScriptPool.h"
#include "vm/TypeLayout.h"
#include "vm/VmRuntime.h"

namespace qvx {

namespace {

void Resolve(MethodDescriptor* method) {
    // Signatures are resolved through the method's pool; a method without one is compared as it
    // stands.
    if (method->pool) method->pool->ResolveSignature(method);
}

bool SameSignature(const MethodDescriptor* mine, const MethodDescriptor* theirs) {
    // Types must be equal, not merely compatible. Comparing the counts first keeps the loop's
    // index valid for both parameter lists.
    if (mine->returnType != theirs->returnType || mine->paramCount != theirs->paramCount ||
        mine->optionalCount != theirs->optionalCount)
        return false;
    for (uint32_t i = 0; i < mine->paramCount; ++i)
        if (mine->paramTypes[i] != theirs->paramTypes[i]) return false;
    return true;
}

}  // namespace

void CheckOverrides(VmRuntime* rt, TypeLayout* type) {
    const TypeLayout* base = type->base;
    if (!base || !base->methods || !type->methods || type->IsInterface()) return;
    // Only indices present in both tables are compared: with 5 base and 8 own methods, 0 to 4.
    uint32_t inherited = base->methodCount < type->methodCount ? base->methodCount : type->methodCount;
    for (uint32_t d = 0; d < inherited; ++d) {
        MethodDescriptor* mine = type->methods[d];
        MethodDescriptor* theirs = base->methods[d];
        // Skips empty entries, methods inherited unchanged and those another type owns.
        if (!mine || !theirs || mine == theirs || mine->owner != type) continue;
        Resolve(mine);
        Resolve(theirs);
        if (!SameSignature(mine, theirs)) rt->ThrowError(ErrorClass::Verification, kErrIllegalOverride);
    }
}

}  // namespace qvx

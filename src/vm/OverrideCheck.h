#pragma once

namespace qvx {

class TypeLayout;
class VmRuntime;

// An overriding method keeps the signature of the one it overrides: the same return
// type, parameter and optional counts and parameter types, else 1053. Runs when the
// type's bindings are resolved, its base's already being so.
void CheckOverrides(VmRuntime* runtime, TypeLayout* type);

}  // namespace qvx

#pragma once
// Scope lists and member-lookup flags of the first engine's variables. The lookups
// themselves are MoviePlayer operations (ScriptVariables.cpp).

#include <cstdint>

class ActionObject;
struct ScriptRules;

// The objects a variable name is looked up in, innermost first, ending with null.
struct ScopeList {
    static constexpr int32_t kMaxEntries = 16;
    ActionObject* entries[kMaxEntries + 1] = {};
    int32_t count = 0;

    void Append(ActionObject* object) {
        if (count < kMaxEntries) entries[count++] = object;
        entries[count] = nullptr;
    }
};

// Flags of ScriptRuntime::GetMember.
enum MemberLookupFlag : uint32_t {
    kMemberAllowResolve = 0x1,  // a missing name asks "__resolve"
};

// Prototype steps a lookup takes before it gives up and stops the scripts.
constexpr int32_t kMaxPrototypeSteps = 256;
// Getter nesting beyond which the slot's value is read instead.
constexpr int32_t kMaxGetterDepth = 64;

// Whether the running code sees a property with these attributes.
bool VisibleByVersion(uint32_t attributes, const ScriptRules& rules);

#pragma once
// The rules that the conversions, lookups and paths of the first engine follow.

#include <cstdint>

#include "foundation/FileVersion.h"

// What the running code decides: the file version of the code that runs (0 when no code
// runs), whether it follows the pre-5 rules, and the version of the scope movie, whose
// case rule names follow.
struct ScriptRules {
    int32_t codeVersion = 0;
    bool oldRules = false;
    int32_t scopeVersion = 0;

    bool CodeRuns() const { return codeVersion != 0; }
    // The version whose rules new texts and the built-in classes follow: the running
    // code's, or the scope movie's while no code runs.
    int32_t RunningVersion() const { return CodeRuns() ? codeVersion : scopeVersion; }
    bool OldRules() const { return oldRules; }
    // Names compare exactly from version 7 of the scope movie on.
    bool CaseSensitive() const { return HasCaseSensitiveNames(scopeVersion); }
    // The version flags of the running frame; all of them hold while no code runs.
    bool AtLeast(int32_t version) const { return !CodeRuns() || codeVersion >= version; }
};

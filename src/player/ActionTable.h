#pragma once
// What the interpreter's Action*.cpp files share: the action codes and the interpreter's
// working parts (ActionRunner.h). Only the interpreter uses these.

#include "player/ActionCodes.h"
#include "player/ActionRunner.h"
#include "player/MoviePlayer.h"

// Inline: most actions pop their operands.
inline ScriptValue ActionRunner::Pop(MoviePlayer& player) {
    ScriptValue v;
    player.PopValue(&v);
    return v;
}

inline ScriptString* ActionRunner::InternedOf(MoviePlayer& player, const ActionRun& run, const ScriptValue& v) {
    (void)run;
    // A string that is the intern table's entry is its own interned form.
    if (v.Tag() == ScriptValue::kTagString && v.word > ScriptValue::kTagMask) {
        ScriptString* s = v.GetString();
        if (s->IsSoleEntry() && !s->IsEmpty() && s->Length() <= ScriptEngineState::kLongStringUnits) return s;
    }
    return player.script.ToInternedName(v);
}

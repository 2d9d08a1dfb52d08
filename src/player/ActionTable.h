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

inline ActionObject* ActionRunner::ObjectOf(MoviePlayer& player, const ScriptValue& v) {
    if (v.Tag() == ScriptValue::kTagObject && v.word > ScriptValue::kTagMask) return v.GetObject();
    return player.script.ToObject(v);
}

// Asked after every comparison, store and call: inline.
inline int ActionRunner::PeekCode(const ActionRun& run, const uint8_t* p) {
    if (p < run.codeStart || p >= run.codeEnd) return -1;
    if (*p >= kFirstActionWithLength && (run.codeEnd - p < 3 || run.codeEnd - (p + 3) < (p[1] | p[2] << 8))) return -1;
    return *p;
}

inline const uint8_t* ActionRunner::After(const ActionRun& run, const uint8_t* p) {
    (void)run;
    return *p < kFirstActionWithLength ? p + 1 : p + 3 + (p[1] | p[2] << 8);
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

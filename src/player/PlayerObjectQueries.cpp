// What the movie model asks of a display object's script object: the flags a button
// reads ("enabled", "trackAsMenu") and the hit area a clip names. The model keeps no
// script values, so the player answers for it.

#include "movie/PlacedObject.h"
#include "movie/Timeline.h"
#include "player/MoviePlayer.h"

namespace {

// The object's own script object, without making one: an object no script has
// touched has only the defaults.
ActionObject* ExistingScriptObject(MoviePlayer& player, const PlacedObject& object) {
    Timeline* clip = object.OwnTimeline();
    return clip ? player.ObjectHost().ExistingClipObject(clip) : nullptr;
}

}  // namespace

bool MoviePlayer::GetFlagProperty(const PlacedObject& object, const char* name, bool defaultValue) const {
    MoviePlayer& self = const_cast<MoviePlayer&>(*this);
    ActionObject* scriptObject = ExistingScriptObject(self, object);
    ScriptValue v;
    if (!scriptObject || !self.script.GetMemberByText(scriptObject, name, &v) || v.IsUndefined()) return defaultValue;
    return self.script.ToBoolean(v);
}

PlacedObject* MoviePlayer::GetHitArea(Timeline& clip) const {
    MoviePlayer& self = const_cast<MoviePlayer&>(*this);
    ActionObject* scriptObject = self.ObjectHost().ExistingClipObject(&clip);
    ScriptValue v;
    if (!scriptObject || !self.script.GetMemberByText(scriptObject, "hitArea", &v)) return nullptr;
    Timeline* area = self.ClipOfValue(v);
    return area ? area->GetOwnObject() : nullptr;
}

// What a field tells its movie: "onChanged" after a key changed its text (with the bound
// variable written and its "_changed" handler run first), "onScroller" when a scroll or
// a scroll limit moved by any path, and the focus memory that carries a focused field's
// selection across a frame move to the field of the same variable that replaces it.
#include <algorithm>

#include "foundation/StringBuffer.h"
#include "foundation/TextHelpers.h"
#include "movie/Movie.h"
#include "movie/PlacedObject.h"
#include "player/ActionRunner.h"
#include "player/MoviePlayer.h"
#include "player/PlayerText.h"
#include "text/PlacedTextField.h"

namespace {

// Enter no longer counts as a change for "onChanged" in fields of this version.
constexpr int kFirstVersionWithoutEnterChange = 9;
constexpr const char* kChangedSuffix = "_changed";
constexpr const char* kFieldEventNames[] = {"onChanged", "onScroller"};

// The variable's "_changed" handler in the clip that holds the variable: a frame of that
// name runs its actions, else a function of that name is called (its result dropped).
void CallChangedHandler(MoviePlayer& player, Timeline* base, const std::string& variable) {
    const std::string name = variable + kChangedSuffix;
    int32_t frame = -1;
    Timeline* clip = player.script.ResolveFrameTarget(name.c_str(), base, &frame);
    if (clip && frame >= 0) {
        if (ActionRunner::PushFrameCall(player, clip, frame)) player.RunActions(1);
        return;
    }
    ScriptValue function, self, result;
    if (!player.script.GetVariable(base, name.c_str(), &function, &self, nullptr) || !function.IsObject() ||
        !function.GetObject()->IsFunction())
        return;
    player.script.CallAndGetResult(function.GetObject(), self, nullptr, 0, &result);
}

}  // namespace

void PlayerText::RunFieldEvent(Timeline* timeline, int32_t event) {
    if (!player || !timeline || (event != kChangedEvent && event != kScrollerEvent)) return;
    PlacedTextField* field = FieldOfObject(timeline->GetOwnObject());
    if (field && event == kScrollerEvent) field->engine.scrollNotifyPending = false;
    ActionObject* object = player->GetClipObject(timeline);
    if (!object) return;
    ScriptValue self;
    self.SetClip(player->ObjectHost(), timeline);
    player->globals.BroadcastMessage(object, kFieldEventNames[event - kChangedEvent], &self, 1);
}

void PlayerText::NotifyScrollChange(PlacedTextField& field) {
    PlacedObject* object = field.object;
    Timeline* own = object ? object->OwnTimeline() : nullptr;
    Movie* movie = own ? own->GetMovie() : nullptr;
    // The second engine's fields hear of their scrolls from it; this player has none.
    if (!player || !movie || player->RunsSecondEngineCode(*movie)) return;
    if (!field.engine.TakeScrollChange() || field.engine.scrollNotifyPending) return;
    field.engine.scrollNotifyPending = player->scene.frameQueue.Add(nullptr, 0, own, kScrollerEvent, nullptr, nullptr,
                                                                    ActionFifoEntry::kUnlimited);
}

void PlayerText::TextChangedByKey(PlacedTextField& field, bool enter) {
    Timeline* own = field.object ? field.object->OwnTimeline() : nullptr;
    Timeline* base = BindingBase(field);
    const std::string variable = field.engine.variableName;
    const bool queueChanged = own && !(enter && field.engine.GetFileVersion() >= kFirstVersionWithoutEnterChange);
    if (base) WriteBoundVariable(field);
    if (queueChanged)
        player->scene.frameQueue.Add(nullptr, 0, own, kChangedEvent, nullptr, nullptr, ActionFifoEntry::kUnlimited);
    // The handler may remove the field: nothing of it is used after this.
    if (base) CallChangedHandler(*player, base, variable);
}

// ---- the focus memory ------------------------------------------------------------------

std::string PlayerText::VariablePath(const PlacedTextField& field) const {
    Timeline* base = BindingBase(field);
    if (!base) return std::string();
    const char* name = nullptr;
    Timeline* target = player->script.SplitVariablePath(field.engine.variableName.c_str(), base, &name);
    StringBuffer path;
    if (!target || !name || !player->script.GetTargetPath(path, target, '.', false) || !path.Text())
        return std::string();
    return std::string(path.Text()) + "." + name;
}

void PlayerText::RememberFocusedField(const Movie& movie) {
    PlacedTextField* field = FocusedField();
    const Definition* character = field && field->object ? field->object->character : nullptr;
    if (!character || character->owner != &movie) return;
    const std::string path = VariablePath(*field);
    if (path.empty()) return;
    const TextFieldEngine& engine = field->engine;
    focusMemory = FocusMemory{true,          path,           &movie, engine.selectionAnchor, engine.selectionCaret,
                              engine.hscroll, engine.scroll, engine.dragging};
}

void PlayerText::TakeFocusMemory(PlacedTextField& field) {
    const Definition* character = field.object ? field.object->character : nullptr;
    if (!focusMemory.filled || !character || character->owner != focusMemory.movie) return;
    if (!TextEquals(VariablePath(field).c_str(), focusMemory.variablePath.c_str(), false)) return;
    const FocusMemory memory = focusMemory;
    focusMemory = FocusMemory();
    TextFieldEngine& engine = field.engine;
    engine.SetSelection(memory.anchor, memory.caret, true, true);
    engine.dragging = memory.dragging;
    engine.hscroll = std::max(memory.hscroll, 0);
    engine.scroll = std::clamp(memory.scroll, 0, engine.GetMaxScroll());
    player->focus.SetTextFocus(field.object);
    field.object->Invalidate(PlacedObject::kChanged);
}

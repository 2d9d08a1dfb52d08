/*
 * Gives out text fields as opaque pointers, each a PlacedTextField whose engine keeps the
 * selection, flags and layout. Fields made while a player is set join a list, which destruction
 * takes them out of again. A null field is accepted throughout and gives a neutral result: 0,
 * false, an empty string or no action.
 */
#include "player/PlayerText.h"

#include <algorithm>

#include "movie/Definition.h"
#include "movie/PlacedObject.h"
#include "player/MoviePlayer.h"
#include "text/PlacedTextField.h"
#include "text/TextFieldDrawStage.h"


PlayerText& PlayerText::Shared() {
    static PlayerText shared;
    return shared;
}

// The cast is unchecked: the pointer must be one that CreateTextField returned.
TextFieldEngine* PlayerText::EngineOf(void* field) {
    return field ? &static_cast<PlacedTextField*>(field)->engine : nullptr;
}

void* PlayerText::CreateTextField(PlacedObject& object) {
    PlacedTextField* field = object.character ? PlacedTextField::Create(*object.character) : nullptr;
    if (!field) return nullptr;
    field->object = &object;
    // Without a player the field still works, but has no edit host and is not listed.
    if (player) {
        field->engine.SetEditHost(&editHost);
        fields.push_back(field);
    }
    return field;
}

uint32_t PlayerText::FieldFlags(void* field) {
    TextFieldEngine* engine = EngineOf(field);
    if (!engine) return 0;
    return engine->HasFlag(TextFieldEngine::kNotSelectable) ? 0 : kHandlesMouse;
}

// On false the outputs are left unwritten.
bool PlayerText::GetSelection(void* field, int32_t* anchor, int32_t* caret) {
    TextFieldEngine* engine = EngineOf(field);
    if (!engine) return false;
    *anchor = engine->selectionAnchor;
    *caret = engine->selectionCaret;
    return true;
}

void PlayerText::SetSelection(void* field, int32_t anchor, int32_t caret) {
    TextFieldEngine* engine = EngineOf(field);
    if (!engine) return;
    engine->SetSelection(anchor, caret, false, true, true);
    if (PlacedObject* object = static_cast<PlacedTextField*>(field)->object) object->Invalidate(PlacedObject::kChanged);
}

// The text belongs to the engine, so it must not be kept past a change of the name or the field's
// destruction.
const char* PlayerText::VariableName(void* field) {
    TextFieldEngine* engine = EngineOf(field);
    return engine ? engine->variableName.c_str() : "";
}

void PlayerText::Relayout(void* field, uint32_t bits, int32_t* result) {
    TextFieldEngine* engine = EngineOf(field);
    bool changed = false;
    if (engine) {
        changed = engine->UpdateLayout();
        // A forced relayout is needed only when UpdateLayout found nothing to do; it then counts
        // as a change, so the result is 1.
        if (!changed && (bits & PlacedObject::kTextRelayout)) {
            engine->ClearFontCaches();
            engine->RelayoutAll();
            changed = true;
        }
        // ApplyAutoSize stands left of the || so that it runs even when changed is already true.
        if (engine->AutoSizeMode() != TextFieldEngine::kAutoSizeNone) changed = engine->ApplyAutoSize() || changed;
        NotifyScrollChange(*static_cast<PlacedTextField*>(field));
    }
    if (result) *result = changed ? 1 : 0;
}

void PlayerText::BuildFieldEdges(void* field, const FieldDrawing& drawing, ShapeTarget* target) {
    if (!field) return;
    TextDrawState state;
    PlacedTextField& placed = *static_cast<PlacedTextField*>(field);
    // The object is tested first, so a drawing without one never matches an absent focus.
    state.focused = player && drawing.object && player->focus.TextFocus() == drawing.object;
    // The caret shows in a focused field that takes the mouse (it does not blink yet).
    state.caretOn = state.focused && !placed.engine.HasFlag(TextFieldEngine::kNotSelectable);
    BuildTextFieldEdges(placed, drawing, state, target);
}

void PlayerText::DestroyTextField(void* field) {
    if (!field) return;
    auto* placed = static_cast<PlacedTextField*>(field);
    // Both references go before the delete, or they would dangle; for an unlisted field the erase
    // removes nothing.
    if (pressedField == placed) pressedField = nullptr;
    fields.erase(std::remove(fields.begin(), fields.end(), placed), fields.end());
    delete placed;
}

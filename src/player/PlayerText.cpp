#include "player/PlayerText.h"

#include <algorithm>

#include "movie/Definition.h"
#include "movie/PlacedObject.h"
#include "text/PlacedTextField.h"


PlayerText& PlayerText::Shared() {
    static PlayerText shared;
    return shared;
}

TextFieldEngine* PlayerText::EngineOf(void* field) {
    return field ? &static_cast<PlacedTextField*>(field)->engine : nullptr;
}

void* PlayerText::CreateTextField(PlacedObject& object) {
    return object.character ? PlacedTextField::Create(*object.character) : nullptr;
}

uint32_t PlayerText::FieldFlags(void* field) {
    TextFieldEngine* engine = EngineOf(field);
    if (!engine) return 0;
    return engine->HasFlag(TextFieldEngine::kNotSelectable) ? 0 : kHandlesMouse;
}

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
    engine->selectionAnchor = std::clamp(anchor, 0, engine->TextLength());
    engine->selectionCaret = std::clamp(caret, 0, engine->TextLength());
}

const char* PlayerText::VariableName(void* field) {
    TextFieldEngine* engine = EngineOf(field);
    return engine ? engine->variableName.c_str() : "";
}

void PlayerText::DestroyTextField(void* field) { delete static_cast<PlacedTextField*>(field); }

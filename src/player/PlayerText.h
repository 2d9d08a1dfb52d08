#pragma once
// The player's side of the movie's text hooks: every placed edit text gets a text
// field laid out in the fonts of this computer.

#include "movie/MovieTextHooks.h"

class MoviePlayer;
class TextFieldEngine;

class PlayerText : public MovieTextHooks {
public:
    // The player's own instance answers its focus; one without a player has none.
    explicit PlayerText(MoviePlayer* player = nullptr) : player(player) {}

    // The hook's flag that the field takes mouse presses itself (it is selectable).
    static constexpr uint32_t kHandlesMouse = 0x400;

    void* CreateTextField(PlacedObject& object) override;
    uint32_t FieldFlags(void* field) override;
    bool GetSelection(void* field, int32_t* anchor, int32_t* caret) override;
    void SetSelection(void* field, int32_t anchor, int32_t caret) override;
    const char* VariableName(void* field) override;
    void Relayout(void* field, uint32_t bits, int32_t* result) override;
    void BuildFieldEdges(void* field, const FieldDrawing& drawing, ShapeTarget* target) override;
    void DestroyTextField(void* field) override;

    // An instance without a player, for fields drawn without one.
    static PlayerText& Shared();

    // The engine of a field this object made (null for null).
    static TextFieldEngine* EngineOf(void* field);

private:
    MoviePlayer* player;
};

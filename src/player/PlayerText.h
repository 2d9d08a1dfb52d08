#pragma once
// The player's side of the movie's text hooks: every placed edit text gets a text
// field laid out in the fonts of this computer.

#include <string>
#include <vector>

#include "movie/MovieTextHooks.h"

class MoviePlayer;
class TextFieldEngine;
class Timeline;
struct PlacedTextField;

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

    // Variable binding (PlayerTextBinding.cpp): after placement the field shows its
    // variable, or gives the variable its initial text when the variable has none.
    void SyncFromVariable(void* field) override;
    // The tick's refresh: a field whose text changed since it last agreed with its
    // variable writes the variable; otherwise a variable that changed gives the field
    // its text, and the field is redrawn.
    void RefreshChangedTextFields();
    // The fields this player made that are bound to a variable.
    size_t BoundFieldCount() const;

    // An instance without a player, for fields drawn without one.
    static PlayerText& Shared();

    // The engine of a field this object made (null for null).
    static TextFieldEngine* EngineOf(void* field);

private:
    // The clip whose variables the field's name is resolved in; null without a player
    // or for the second engine's movies.
    Timeline* BindingBase(const PlacedTextField& field) const;
    // The variable's value as text; false when it has none.
    bool ReadVariable(const PlacedTextField& field, std::string* out) const;
    void ShowText(PlacedTextField& field, const std::string& text);

    MoviePlayer* player;
    std::vector<PlacedTextField*> fields;
    bool refreshing = false;
};

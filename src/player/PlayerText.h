#pragma once
// The player's side of the movie's text hooks: every placed edit text gets a text
// field laid out in the fonts of this computer.

#include <string>
#include <vector>

#include "foundation/Point.h"
#include "movie/MovieTextHooks.h"
#include "player/PlayerTextEdit.h"

class Movie;
class MoviePlayer;
class TextFieldEngine;
class Timeline;
struct KeyEvent;
struct PlacedTextField;

class PlayerText : public MovieTextHooks {
public:
    // The player's own instance answers its focus; one without a player has none.
    explicit PlayerText(MoviePlayer* player = nullptr) : player(player), editHost(player) {}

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

    // ---- Editing (PlayerTextEdit.cpp) ----
    // The focused field takes a key; true when it consumed it. A changed text goes to
    // the bound variable at once.
    bool DispatchFocusedKey(const KeyEvent& key);
    uint32_t FocusedEditMenuFlags() const;
    // Whether a right click at the window point asks for the editing menu: the focused
    // field lies under it.
    bool IsTextContextAt(int32_t x, int32_t y) const;
    // The focus moves off a field (its selection is hidden) or onto one (it selects
    // its text).
    void FieldLostFocus(PlacedObject* object);
    void FieldGainedFocus(PlacedObject* object);
    // A press on an edit text at a stage point (raster units): it takes the focus and
    // the press; false when the object is no field of this player that took it.
    bool PressField(PlacedObject* object, Point stage, bool shift);
    // A move or release goes to the focused field while it selects (a release also
    // when it lies on a link); false when the field did not take it.
    bool DragInFocusedField(Point stage, bool release);
    bool FocusedFieldSelecting() const;
    // The nearest field at or above the object scrolls by -delta lines.
    bool WheelOver(PlacedObject* under, int32_t delta);
    // The tick: a drag outside the focused field scrolls it.
    void AutoScrollFocusedField();
    void FollowFieldLink(TextFieldEngine& engine, const std::string& url, const std::string& target);
    // The field this player made for the object, or null.
    PlacedTextField* FieldOfObject(const PlacedObject* object) const;
    PlacedTextField* FocusedField() const;
    // A field of this player that is not read-only.
    bool IsInputField(const PlacedObject* object) const;
    // The fields bound to the variable the name gives (a path and a name) show its
    // value now; the count of fields that changed.
    int32_t RefreshBoundFields(const char* name, Timeline* base);

    // ---- Field events (PlayerTextEvents.cpp) ----
    // The clip-event kinds of a field's own timeline: its text changed, its scroll did.
    static constexpr int32_t kChangedEvent = 19;
    static constexpr int32_t kScrollerEvent = 20;
    // A queued field event runs: "onChanged" or "onScroller" goes to the listeners of
    // the field's object with the object as argument.
    void RunFieldEvent(Timeline* timeline, int32_t event);
    // After the field was laid out for an invalidation: a changed scroll or limit
    // queues one scroll event until it ran.
    void NotifyScrollChange(PlacedTextField& field);
    // A key changed the focused field's text: its variable takes the text, the
    // variable's "_changed" frame or function runs, and "onChanged" is queued.
    void TextChangedByKey(PlacedTextField& field, bool enter);
    // The focus memory: filled when a timeline of the movie goes to another frame while
    // one of its fields has the focus, taken by the field of the same variable path that
    // the move places, and dropped when the frame is over.
    void RememberFocusedField(const Movie& movie);
    void ForgetFocusMemory() { focusMemory = FocusMemory(); }
    struct FocusMemory {
        bool filled = false;
        std::string variablePath;
        const Movie* movie = nullptr;  // compared, never followed
        int32_t anchor = 0, caret = 0, hscroll = 0, scroll = 0;
        bool dragging = false;
    };
    const FocusMemory& GetFocusMemory() const { return focusMemory; }

private:
    // The bound variable's path from the stage ("_level0.clip.name"); empty without one.
    std::string VariablePath(const PlacedTextField& field) const;
    // A field of the movie with the remembered variable path takes the memory.
    void TakeFocusMemory(PlacedTextField& field);
    FocusMemory focusMemory;

    Point LayoutPoint(const PlacedTextField& field, Point stage) const;
    Point DevicePoint(Point stage) const;
    // The field's text goes to its variable now.
    void WriteBoundVariable(PlacedTextField& field);

    // The clip whose variables the field's name is resolved in; null without a player
    // or for the second engine's movies.
    Timeline* BindingBase(const PlacedTextField& field) const;
    // The variable's value as text; false when it has none.
    bool ReadVariable(const PlacedTextField& field, std::string* out) const;
    void ShowText(PlacedTextField& field, const std::string& text);
    // What the field gives its variable: the HTML of an HTML field, else its plain text.
    static std::string VariableText(const PlacedTextField& field);

    MoviePlayer* player;
    PlayerEditHost editHost;
    std::vector<PlacedTextField*> fields;
    // The field the mouse went down on, until the release.
    PlacedTextField* pressedField = nullptr;
    bool refreshing = false;
};

// The player's side of editing: keys reach the focused field, the mouse presses, drags
// and releases in it, the wheel scrolls it, the tick auto-scrolls a drag, and links
// become load requests.
#include "player/PlayerTextEdit.h"

#include <algorithm>

#include "foundation/TextHelpers.h"
#include "movie/Definition.h"
#include "movie/Movie.h"
#include "movie/PlacedObject.h"
#include "platform/ClipboardFormats.h"
#include "player/KeyEvent.h"
#include "player/MoviePlayer.h"
#include "player/PlayerText.h"
#include "system/Clock.h"
#include "system/CodePage.h"
#include "text/PlacedTextField.h"

// ---- the host --------------------------------------------------------------------------

bool PlayerEditHost::ClipboardHasText() {
    // All three clipboard methods make the same choice: the player's system clipboard when there
    // is one, else what the base host does by itself. A change to this test belongs in the other
    // two as well, or a copy and the paste after it could use different places.
    ClipboardBackend* board = player ? player->SystemClipboard() : nullptr;
    return board ? ClipboardFormats(*board).HasText() : TextEditHost::ClipboardHasText();
}

std::string PlayerEditHost::ClipboardText(int fileVersion) {
    ClipboardBackend* board = player ? player->SystemClipboard() : nullptr;
    if (!board) return TextEditHost::ClipboardText(fileVersion);
    ClipboardFormats formats(*board);
    return formats.GetPlainText(fileVersion);
}

void PlayerEditHost::SetClipboardText(const std::string& text, int fileVersion) {
    ClipboardBackend* board = player ? player->SystemClipboard() : nullptr;
    if (!board) {
        TextEditHost::SetClipboardText(text, fileVersion);
        return;
    }
    ClipboardFormats(*board).SetPlainText(text, fileVersion);
}

// Lead bytes are judged by the code page of the computer, whatever field or movie the text belongs
// to.
bool PlayerEditHost::IsLeadByte(uint8_t byte) const { return CodePageIsLeadByte(SystemAnsiCodePage(), byte); }

uint32_t PlayerEditHost::Now() const { return PlayerClock::Current().Milliseconds(); }

uint32_t PlayerEditHost::DoubleClickTime() const {
    return player ? player->DoubleClickTime() : TextEditHost::DoubleClickTime();
}

void PlayerEditHost::FollowLink(TextFieldEngine& field, const std::string& url, const std::string& target) {
    if (player) player->text.FollowFieldLink(field, url, target);
}

// ---- fields and their objects ------------------------------------------------------------

PlacedTextField* PlayerText::FieldOfObject(const PlacedObject* object) const {
    // The kind is checked before the extra data is read as a text field. The pointer found there
    // is only compared with this object's own list, so a field that another PlayerText made gives
    // null and is not followed.
    if (!object || object->Kind() != kKindEditText) return nullptr;
    auto* field = static_cast<PlacedTextField*>(object->Extra().textField);
    return std::find(fields.begin(), fields.end(), field) != fields.end() ? field : nullptr;
}

// Looked up on each call instead of being kept, because the focus lives in player->focus and can
// move whenever script runs.
PlacedTextField* PlayerText::FocusedField() const {
    return player ? FieldOfObject(player->focus.TextFocus()) : nullptr;
}

bool PlayerText::IsInputField(const PlacedObject* object) const {
    const PlacedTextField* field = FieldOfObject(object);
    return field && !field->engine.HasFlag(TextFieldEngine::kReadOnly);
}

Point PlayerText::LayoutPoint(const PlacedTextField& field, Point stage) const {
    const PlacedObject& object = *field.object;
    // The own matrix followed by the ancestors' leads from the field to the stage, and the inverse
    // leads back. With a combined matrix that only moves by (200, 100), the stage point (250, 130)
    // becomes (50, 30), which the engine then scales to its device units. field.object must not be
    // null here.
    Matrix own = object.matrix, ancestors = object.GetAncestorMatrix(nullptr, false), m, inverse;
    Matrix::Concat(own, ancestors, &m);
    // When the matrix has no inverse, as with a field scaled to zero, the point keeps this start
    // value far to the upper left.
    Point local{INT32_MIN / 2, INT32_MIN / 2};
    if (Matrix::Invert(m, &inverse, false)) inverse.TransformPoint(stage, &local);
    const TextFieldEngine& engine = field.engine;
    return Point{engine.ScaleToDevice(local.x, false), engine.ScaleToDevice(local.y, true)};
}

Point PlayerText::DevicePoint(Point stage) const {
    // Integer division cuts toward zero: with a view scale of 4, (1003, -7) becomes (250, -1).
    // Without a player, or with a scale of zero or less, the divisor is 1 and the point stays as
    // it is.
    const int32_t s = player && player->scene.viewScale > 0 ? player->scene.viewScale : 1;
    return Point{stage.x / s, stage.y / s};
}

// ---- keys ------------------------------------------------------------------------------

bool PlayerText::DispatchFocusedKey(const KeyEvent& key) {
    PlacedTextField* field = FocusedField();
    if (!field) return false;
    TextKey textKey;
    textKey.code = key.code;
    textKey.special = key.isSpecial != 0;
    textKey.shift = key.shift != 0;
    textKey.control = key.control != 0;
    // The text is compared around the call because a consumed key need not change it, and only a
    // real change may write the variable and queue an event.
    const std::string before = field->engine.TextUtf8();
    const bool consumed = field->engine.HandleKey(textKey);
    // This has to come before TextChangedByKey, whose "_changed" handler may remove the field;
    // after that call only locals and the player are used.
    field->object->Invalidate(PlacedObject::kChanged);
    if (field->engine.TextUtf8() != before) {
        TextChangedByKey(*field, textKey.special && textKey.code == TextKeyCode::kEnter);
        // What the change queued runs with the key.
        player->RunActions();
    }
    return consumed;
}

uint32_t PlayerText::FocusedEditMenuFlags() const {
    PlacedTextField* field = FocusedField();
    return field ? field->engine.GetEditMenuFlags() : 0;
}

bool PlayerText::IsTextContextAt(int32_t x, int32_t y) const {
    PlacedTextField* field = FocusedField();
    if (!field) return false;
    // The object hit may lie inside the field's object, so its parents are tried as well.
    for (PlacedObject* o = player->input.ObjectUnder(player->input.ToStagePoint(x, y)); o; o = o->parent)
        if (o == field->object) return true;
    return false;
}

// ---- focus -------------------------------------------------------------------------------

void PlayerText::FieldLostFocus(PlacedObject* object) {
    if (PlacedTextField* field = FieldOfObject(object)) {
        // A drag flag left on would make the field follow the mouse and auto-scroll again as soon
        // as it got the focus back.
        field->engine.dragging = false;
        field->engine.OnFocusLost();
        object->Invalidate(PlacedObject::kChanged);
    }
}

void PlayerText::FieldGainedFocus(PlacedObject* object) {
    // The first engine's fields take the whole text; the remembered selection is the
    // second engine's.
    if (PlacedTextField* field = FieldOfObject(object)) {
        // The selection runs from 0 to the text length: "hello" gives 0 to 5, and an empty text
        // gives just a caret at 0.
        field->engine.SetSelection(0, field->engine.TextLength(), false, true);
        object->Invalidate(PlacedObject::kChanged);
    }
}

// ---- the mouse -----------------------------------------------------------------------------

bool PlayerText::PressField(PlacedObject* object, Point stage, bool shift) {
    PlacedTextField* field = FieldOfObject(object);
    if (!player || !field) return false;
    PlacedTextField* focused = FocusedField();
    // While a selection drag is running, a further press counts as taken but leaves the focus, the
    // selection and pressedField alone.
    if (focused && focused->engine.dragging) return true;
    // A field that cannot be selected keeps no focus, but its links take the press.
    pressedField = field;
    if (field->engine.IsSelectable() && player->focus.TextFocus() != object)
        player->focus.SetFocus(object, PlayerFocus::kReasonMouse, false);
    // The focus is read again because SetFocus need not have given it to this field. A selectable
    // field without it must not get the press, since later moves go to the focused field.
    if (FocusedField() != field && field->engine.IsSelectable()) return false;
    field->engine.HandleMouse(DevicePoint(stage), LayoutPoint(*field, stage), TextFieldEngine::kMousePress, shift);
    object->Invalidate(PlacedObject::kChanged);
    return true;
}

bool PlayerText::DragInFocusedField(Point stage, bool release) {
    PlacedTextField* field = FocusedField();
    PlacedTextField* pressed = pressedField;
    // Cleared ahead of every return, so a release that no field takes cannot leave the old field
    // behind for the next click.
    if (release) pressedField = nullptr;
    // A field that cannot be selected never took the focus in PressField, so its release is sent
    // to it here instead of to the focused field.
    if (release && pressed && pressed != field && !pressed->engine.IsSelectable()) field = pressed;
    if (!field) return false;
    std::string url;
    const Point layout = LayoutPoint(*field, stage);
    // Without a running drag, only a release on a link goes on; a plain move, or a release on
    // other text, is left to the caller.
    if (!field->engine.dragging && !(release && field->engine.HitTestText(layout, &url, nullptr))) return false;
    field->engine.HandleMouse(DevicePoint(stage), layout,
                              release ? TextFieldEngine::kMouseRelease : TextFieldEngine::kMouseMove);
    field->object->Invalidate(PlacedObject::kChanged);
    return true;
}

bool PlayerText::FocusedFieldSelecting() const {
    PlacedTextField* field = FocusedField();
    return field && field->engine.dragging;
}

bool PlayerText::WheelOver(PlacedObject* under, int32_t delta) {
    for (PlacedObject* o = under; o; o = o->parent) {
        PlacedTextField* field = FieldOfObject(o);
        if (!field) continue;
        // The nearest field decides alone: with its wheel switched off the search ends here, and a
        // field further up does not scroll in its place.
        if (!field->engine.mouseWheelEnabled) return false;
        field->engine.ScrollBy(-delta);
        o->Invalidate(PlacedObject::kChanged);
        return true;
    }
    return false;
}

void PlayerText::AutoScrollFocusedField() {
    PlacedTextField* field = FocusedField();
    if (!field || !field->engine.dragging) return;
    // Both positions are kept for comparison, so a tick in which the drag scrolls nothing causes
    // no redraw.
    const int32_t scroll = field->engine.scroll, hscroll = field->engine.hscroll;
    field->engine.AutoScrollDrag();
    if (field->engine.scroll != scroll || field->engine.hscroll != hscroll)
        field->object->Invalidate(PlacedObject::kChanged);
}

void PlayerText::FollowFieldLink(TextFieldEngine& engine, const std::string& url, const std::string& target) {
    // The edit host passes only the engine, so the field is found by the engine's address. An
    // engine that is not in this object's list, or a field without an object, makes no request.
    auto found = std::find_if(fields.begin(), fields.end(), [&](PlacedTextField* f) { return &f->engine == &engine; });
    if (!player || found == fields.end() || !(*found)->object) return;
    // No field has a second-engine script object, so an "event:" link too is a load
    // request with its whole URL; it goes where every URL request goes, in the context
    // of the field's movie, so the sandbox judges it there.
    const Definition* character = (*found)->object->character;
    Movie* movie = character ? character->owner : nullptr;
    player->input.QueueLinkRequest(url.c_str(), target.c_str(), false, movie ? movie->GetSecurityContext() : nullptr);
}

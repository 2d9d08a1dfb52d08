/*
 * Connects the script's Selection calls to the player's focus and to the text hooks of the movie
 * that owns a field. Index and selection calls start from the text focus and need a field with
 * text data. Reading the focus turns the focused object into a dotted path from its level; setting
 * it goes the other way, resolving a path to an object and then asking FocusableObject what may
 * really take the focus. Both directions depend on a version, but not the same one: reading uses
 * the field's own movie, setting the running code's.
 */
#include "builtins1/SelectionNatives.h"

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/StringBuffer.h"
#include "foundation/TextHelpers.h"
#include "movie/Definition.h"
#include "movie/Movie.h"
#include "movie/MovieTextHooks.h"
#include "movie/PlacedObject.h"
#include "movie/Timeline.h"
#include "player/MoviePlayer.h"
#include "player/NativeCall.h"
#include "player/TargetPath.h"

namespace {

enum SelectionMethod : int32_t {
    kGetBeginIndex = 0,
    kGetEndIndex = 1,
    kGetCaretIndex = 2,
    kGetFocus = 3,
    kSetFocus = 4,
    kSetSelection = 5,
};

constexpr int32_t kNoIndex = -1;
// Both limits are 6 but are compared with different versions, this one with VersionOf the field
// and the next with RunningVersion, so they are not interchangeable.
constexpr int32_t kFirstVersionWithNamedFields = 6;
constexpr int32_t kFirstVersionWithSpriteFocus = 6;

MovieTextHooks* TextOf(const PlacedObject& object) {
    const Movie* movie = object.character ? object.character->owner : nullptr;
    return movie ? &movie->Text() : nullptr;
}

// An object without a character or owner counts as version 0, which puts it below the limit for
// named fields.
int32_t VersionOf(const PlacedObject& object) {
    const Movie* movie = object.character ? object.character->owner : nullptr;
    return movie ? movie->GetVersion() : 0;
}

// The focused field's selection ends, anchor first; false without a field that has one.
bool FocusedSelection(MoviePlayer& player, int32_t* anchor, int32_t* caret) {
    PlacedObject* field = player.focus.TextFocus();
    MovieTextHooks* text = field ? TextOf(*field) : nullptr;
    // A non-null text implies a non-null field, so the order of these tests protects the uses of
    // field.
    return text && field->Extra().textField && text->GetSelection(field->Extra().textField, anchor, caret);
}

void SetIndexResult(NativeCall& call) {
    int32_t anchor = kNoIndex, caret = kNoIndex;
    // Both ends are reset on failure, so a value written before GetSelection returned false cannot
    // show in the answer.
    if (!FocusedSelection(*call.player, &anchor, &caret)) anchor = caret = kNoIndex;
    // The anchor may lie after the caret: with anchor 7 and caret 3 the begin is 3, the end 7 and
    // the caret 3.
    const int32_t index = call.methodIndex == kGetBeginIndex ? std::min(anchor, caret)
                          : call.methodIndex == kGetEndIndex ? std::max(anchor, caret)
                                                             : caret;
    call.SetResultNumber(index);
}

// The nearest clip at or above the object.
Timeline* EnclosingClip(PlacedObject* object) {
    for (PlacedObject* o = object; o; o = o->parent)
        if (Timeline* clip = o->OwnTimeline()) return clip;
    return nullptr;
}

// "_levelN" and the names down to the clip, dotted; false for a clip off the stage.
bool AppendClipPath(MoviePlayer& player, StringBuffer& path, Timeline* clip) {
    const PlacedObject* own = clip ? clip->GetOwnObject() : nullptr;
    std::vector<const PlacedObject*> chain;
    const PlacedObject* o = own;
    // The loop stops at the object directly below the scene root without adding it to the chain,
    // because the level name stands for it. For clip b inside a on level 0 the chain is b, a, and
    // the reversed walk below gives "_level0.a.b".
    for (; o && o->parent && o->parent != &player.scene.root; o = o->parent) chain.push_back(o);
    // A null clip or a parent chain that never meets the scene root is caught here, before
    // anything is appended to the path.
    if (!o || o->parent != &player.scene.root || !o->timeline || !o->timeline->GetMovie()) return false;
    AppendLevelName(path, o->timeline->GetMovie()->GetLevelDepth());
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        path.Append(".");
        path.Append((*it)->name.c_str());
    }
    return true;
}

void SetFocusPathResult(NativeCall& call) {
    MoviePlayer& player = *call.player;
    // A focused text field wins over the script focus. With neither the answer is null, whereas a
    // focused object whose clip path cannot be built leaves the result untouched.
    PlacedObject* object = player.focus.TextFocus() ? player.focus.TextFocus() : player.focus.ScriptFocus();
    if (!object) {
        call.result.SetNull();
        return;
    }
    StringBuffer path;
    if (object->Kind() == kKindEditText) {
        if (!AppendClipPath(player, path, EnclosingClip(object->parent))) return;
        path.Append(".");
        // From version 6 on a named field is given by its instance name; an unnamed field, or one
        // in an older movie, is given by the variable it shows.
        if (object->hasName && VersionOf(*object) >= kFirstVersionWithNamedFields) {
            path.Append(object->name.c_str());
        } else if (MovieTextHooks* text = TextOf(*object); text && object->Extra().textField) {
            path.Append(text->VariableName(object->Extra().textField));
        }
    } else if (!AppendClipPath(player, path, EnclosingClip(object))) {
        return;
    }
    call.SetResultText(path.Text());
}

// The search goes depth first: a field nested in the first child is found before a field that is
// the second child itself.
PlacedObject* FirstTextFieldIn(PlacedObject* object) {
    for (PlacedObject* child = object->firstChild; child; child = child->nextSibling) {
        if (child->Kind() == kKindEditText) return child;
        if (PlacedObject* inside = FirstTextFieldIn(child)) return inside;
    }
    return nullptr;
}

// The text field among the clip's children that shows the variable.
PlacedObject* FieldOfVariable(PlacedObject& clip, const char* name, bool caseSensitive) {
    // Only direct children are looked at, as the path's target part has already chosen the clip.
    for (PlacedObject* child = clip.firstChild; child; child = child->nextSibling) {
        MovieTextHooks* text = child->Kind() == kKindEditText ? TextOf(*child) : nullptr;
        if (text && child->Extra().textField && TextEquals(text->VariableName(child->Extra().textField), name, caseSensitive))
            return child;
    }
    return nullptr;
}

// The object a target path names: a clip, else a named child (a button or a text field)
// of the clip the path's target part names, else a text field there showing the variable
// the last part names.
PlacedObject* ResolveFocusTarget(NativeCall& call, const char* path) {
    MoviePlayer& player = *call.player;
    // The order decides which match wins. For "a.b" a clip at that path comes first, then a child
    // of a named b, then a field in a showing the variable b.
    if (Timeline* clip = player.script.ResolveTargetClip(call.callingClip, path, call.callingClip))
        return clip->GetOwnObject();
    const char* name = nullptr;
    Timeline* base = player.script.SplitVariablePath(path, call.callingClip, &name);
    PlacedObject* parent = base ? base->GetOwnObject() : nullptr;
    if (!parent || !name || !*name) return nullptr;
    const bool caseSensitive = player.CurrentScriptRules().CaseSensitive();
    // The callback accepts any child, so the name and the case rule alone decide the match.
    if (PlacedObject* named = parent->FindNamedChild(name, caseSensitive, [](PlacedObject*, void*) { return true; }, nullptr))
        return named;
    return FieldOfVariable(*parent, name, caseSensitive);
}

// What may take the focus: by the movie's version, a text field inside a clip stands for
// it (5 and before), or a sprite must act as a button or have focus enabled (6 on).
PlacedObject* FocusableObject(MoviePlayer& player, PlacedObject* object, int32_t version) {
    const int32_t kind = object->Kind();
    // Before version 6 a clip can only pass the focus to a text field within it, and gives null
    // when it holds none.
    if (version < kFirstVersionWithSpriteFocus) return kind == kKindEditText ? object : FirstTextFieldIn(object);
    if (kind == kKindEditText || kind == kKindButton) return object;
    if (!object->OwnTimeline()) return nullptr;
    // focusEnabled is read only if the clip does not already handle mouse events.
    return object->HandlesMouseEvents() || player.GetFlagProperty(*object, "focusEnabled", false) ? object : nullptr;
}

void SetFocus(NativeCall& call) {
    MoviePlayer& player = *call.player;
    // Without an argument the result stays untouched; null or undefined clears the focus and
    // answers true; a path that leads to nothing focusable answers false and leaves the focus
    // where it was.
    if (!call.HasArg(0)) return;
    if (call.argv[0].IsNullOrUndefined()) {
        player.focus.SetFocus(nullptr, PlayerFocus::kReasonRestored, true);
        call.result.SetBoolean(true);
        return;
    }
    call.result.SetBoolean(false);
    char* path = call.NewArgText(0);
    if (!path) return;
    PlacedObject* target = ResolveFocusTarget(call, path);
    // The path can be freed here because the target is a placed object and no longer needs the
    // text.
    FreeText(path);
    PlacedObject* object = target ? FocusableObject(player, target, call.RunningVersion()) : nullptr;
    if (!object) return;
    player.focus.SetFocus(object, PlayerFocus::kReasonRestored, true);
    // The window takes every focus change the player makes.
    call.result.SetBoolean(true);
}

void SetSelection(NativeCall& call) {
    PlacedObject* field = call.player->focus.TextFocus();
    MovieTextHooks* text = field ? TextOf(*field) : nullptr;
    // Exactly two arguments are required; with one or three the selection stays as it is. A null
    // field gives a null text, so field is not used after a failed lookup.
    if (call.argc != 2 || !text || !field->Extra().textField) return;
    text->SetSelection(field->Extra().textField, call.ArgInt(0, 0), call.ArgInt(1, 0));
}

}  // namespace

void SelectionDispatcher(NativeCall& call) {
    switch (call.methodIndex) {
        case kGetBeginIndex:
        case kGetEndIndex:
        case kGetCaretIndex: SetIndexResult(call); break;
        case kGetFocus: SetFocusPathResult(call); break;
        case kSetFocus: SetFocus(call); break;
        case kSetSelection: SetSelection(call); break;
        default: break;
    }
}

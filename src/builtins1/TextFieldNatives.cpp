/*
 * Gives scripts their text fields: it creates and removes them, reads and writes their properties,
 * and runs their methods. Native calls enter through TextFieldDispatcher, whose method index
 * selects creation, construction or work on an existing field. For the latter, FieldOfThis turns
 * `this` into a ScriptField, and the call goes on to GetProperty, SetProperty, CallMethod or
 * CallSettings. These change the field's engine or render settings and mark the placed object for
 * redrawing. Construct has to run on an object before the others accept it, because it sets the
 * kind that FieldOfThis tests. Results go into the NativeCall, and a refused call leaves its
 * result untouched.
 */
#include "builtins1/TextFieldNatives.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "builtins1/ArrayNatives.h"
#include "builtins1/DisplayPropertyNatives.h"
#include "builtins1/GeometryObjects.h"
#include "builtins1/TextFieldText.h"
#include "builtins1/TextFormatNatives.h"
#include "foundation/TextHelpers.h"
#include "movie/Definition.h"
#include "movie/Movie.h"
#include "movie/PlacedObject.h"
#include "movie/SceneRoot.h"
#include "movie/Timeline.h"
#include "platform/DeviceFont.h"
#include "player/MoviePlayer.h"
#include "player/NativeCall.h"
#include "player/PlayerText.h"
#include "player/ScriptGlobals.h"
#include "player/ScriptString.h"
#include "player/ScriptUnits.h"
#include "text/PlacedTextField.h"
#include "text/TextFieldUnits.h"
#include "text/TextFormatRecord.h"

namespace {

using Engine = TextFieldEngine;

// The edit-text definition that every field made by script shares, one per movie.
constexpr uint16_t kIdScriptTextField = 0xFFF9;
// Name, depth, x, y, width and height; a call with fewer creates nothing.
constexpr int32_t kCreateArgs = 6;
// Movies from this version on keep the fields' definition themselves.
constexpr int32_t kOwnDefinitionVersion = 7;
// Movies from this version on get the new field back.
constexpr int32_t kFieldResultVersion = 8;
// Horizontal scrolls are in pixels for code from this version; before it, in the field's units.
constexpr int32_t kPixelHScrollVersion = 9;
// Fields of this file version clamp thickness and sharpness.
constexpr int32_t kClampedSettingsVersion = 9;
// The limits hold on both sides of zero, so thickness runs from -200 to 200 and sharpness from
// -400 to 400.
constexpr float kMaxThickness = 200;
constexpr float kMaxSharpness = 400;
// The range (-1, -1) names the format of new text.
constexpr int32_t kNewTextRange = -1;

// Each name ends in a NUL, and the literal's own terminator adds the empty name that closes the
// list. The order has to match the getter indices, which start at kTextFieldScroll and rise by
// two, because a setter sits one above its getter.
constexpr const char* kAccessorNames =
    "scroll\0maxscroll\0borderColor\0backgroundColor\0textColor\0tabIndex\0autoSize\0text\0type\0htmlText\0"
    "variable\0hscroll\0maxhscroll\0maxChars\0embedFonts\0html\0border\0background\0wordWrap\0password\0"
    "multiline\0selectable\0length\0bottomScroll\0textWidth\0textHeight\0restrict\0condenseWhite\0"
    "mouseWheelEnabled\0styleSheet\0";
// The position in the list is the mode number. Reading indexes the table with the mode and writing
// stores the position found, so "center" is 2 both ways. The two lists below work alike;
// reordering one changes what stored numbers mean.
constexpr const char* kAutoSizeNames[] = {"none", "left", "center", "right"};
constexpr const char* kGridFitNames[] = {"none", "pixel", "subpixel"};
constexpr const char* kAntiAliasNames[] = {"normal", "advanced"};
// The field keeps the style sheet object it was given under this hidden member.
constexpr const char* kStyleSheetSlot = "$styleSheet";

// ---- creating fields ----

Definition* ScriptTextFieldDefinition(Movie& movie) {
    // Looking it up first keeps the definition shared: the first field made in a movie creates it
    // and later ones find it by its id.
    if (Definition* d = movie.FindDefinition(kIdScriptTextField)) return d;
    Definition* d = movie.CreateDefinition(kIdScriptTextField);
    if (!d) return nullptr;
    d->kind = kKindEditText;
    d->tagCode = kTagCodeNone;
    // The field comes from a script and not from a tag, so there are no tag bytes to point at.
    d->data = nullptr;
    d->dataLength = 0;
    return d;
}

// The arguments are whole pixels; huge ones stop at the ends of the twips range.
int32_t PixelArgTwips(NativeCall& call, int32_t i) {
    // The product is formed in 64 bits so that it can't overflow before the clamp. At 20 twips to
    // the pixel, 100 gives 2000, while 200000000 would give 4000000000 and stops at 2147483647.
    return int32_t(std::clamp<int64_t>(int64_t(call.ArgInt(i, 0)) * kTwipsPerPixel, INT32_MIN, INT32_MAX));
}

}  // namespace

// Returns null unless the object has a character with an owning movie and carries a text field, so
// callers can pass any object, null included, and test just the result.
PlacedTextField* PlacedFieldOf(PlacedObject* object) {
    const Movie* movie = object && object->character ? object->character->owner : nullptr;
    if (!movie || !object->Extra().textField) return nullptr;
    // Only the player's text engine makes these fields; other hooks keep fields of their own.
    const MovieTextHooks* hooks = &movie->Text();
    // The static_cast below can't check the type of the field by itself. The kind of hooks the
    // movie uses is the evidence that the cast is right, so this test must stay ahead of it.
    if (!dynamic_cast<const PlayerText*>(hooks)) return nullptr;
    return static_cast<PlacedTextField*>(object->Extra().textField);
}

namespace {

// `this` is the clip that will hold the field. The name and depth are settled before anything is
// placed, so a bad argument leaves the display list as it was.
void CreateTextField(NativeCall& call) {
    Timeline* clip = call.player->ClipOfValue(call.thisValue);
    if (!clip || !clip->GetOwnObject() || !clip->GetMovie() || call.argc < kCreateArgs) return;
    ScriptString* name = call.player->script.ToInternedName(call.argv[0]);
    char* nameText = name ? name->NewTextCopy() : nullptr;
    if (!nameText) return;
    std::string fieldName = nameText;
    // The copy from the script string belongs to this function. Moving it into a std::string first
    // lets it be freed here, ahead of the early returns below.
    FreeText(nameText);
    // The reserved depths are the player's own: no script field takes one.
    int64_t depth = DisplayDepthOf(call.ArgInt(1, 0));
    // The depth stays in 64 bits until this test has passed; the narrowing to int32_t comes after
    // it.
    if (!IsScriptDisplayDepth(depth, true)) return;
    PlacedObject* field = PlaceScriptTextField(*call.player, clip, fieldName, int32_t(depth));
    if (!field) return;
    // The bounds start at the field's own origin, and the position goes into the matrix instead.
    // With x 10, y 20, width 100 and height 50, the bounds are 0 to 2000 by 0 to 1000 twips, and
    // the matrix moves them by 200 and 400.
    const Rect bounds = Rect::Of(0, PixelArgTwips(call, 4), 0, PixelArgTwips(call, 5));
    field->bounds = bounds;
    field->matrix.tx = PixelArgTwips(call, 2);
    field->matrix.ty = PixelArgTwips(call, 3);
    if (PlacedTextField* placed = PlacedFieldOf(field)) {
        // New fields start as type "dynamic", which is how the type getter reports this flag. A
        // script makes one editable by setting type to "input".
        placed->engine.SetFlags(placed->engine.Flags() | Engine::kReadOnly);
        placed->engine.SetBounds(bounds);
        // The layout depends on the bounds, so it is redone once they are set.
        placed->engine.UpdateLayout();
    }
    field->Invalidate(PlacedObject::kChanged);
    Timeline* fieldTimeline = field->OwnTimeline();
    // The version tested is that of the clip's movie file, not of the running code. In older
    // movies the field is still created, but the call returns nothing.
    if (clip->GetMovie()->GetFileVersion() >= kFieldResultVersion && fieldTimeline)
        call.result.SetClip(call.player->ObjectHost(), fieldTimeline);
}

// A new array of the names of this computer's fonts; empty when the administrator
// hides them.
void DeviceFontList(NativeCall& call) {
    MoviePlayer& player = *call.player;
    ActionObject* array = player.globals.NewArray(0);
    if (!array) return;
    const std::vector<std::string> fonts = EnumerateDeviceFonts(player.IsDeviceFontEnumerationDisabled());
    const int32_t version = call.RunningVersion();
    for (size_t i = 0; i < fonts.size(); ++i) {
        ScriptStringRef name = ScriptStringRef::FromText(player.strings, fonts[i].c_str(), version);
        // If a name can't be made into a string, the loop ends and the script gets the names
        // stored so far.
        if (!name.Get()) break;
        ScriptValue value;
        value.SetStringObject(name.Get());
        StoreElement(&player, array, int32_t(i), value);
    }
    call.result.SetObjectPointer(array);
}

// ---- the field of `this` ----

struct ScriptField {
    // Three views of one field: its script object, its place in the display tree and its text.
    // FieldOfThis fills them together, so none is null once it has returned true. They are plain
    // pointers and last no longer than the field does.
    ActionObject* self;
    PlacedObject* object;
    PlacedTextField* placed;
    Engine& engine() const { return placed->engine; }
};

// Goes from the script object to its timeline, from there to the placed object, and then to the
// text field. A failure at any step returns false and leaves *out as it was.
bool FieldOfThis(NativeCall& call, ScriptField* out) {
    // A field's object arrives as a clip reference.
    ActionObject* self = call.thisValue.ResolveObject();
    // Construct sets this kind, so another object that borrows these methods is turned away here.
    if (!self || self->GetKind() != ActionObject::kKindTextField) return false;
    Timeline* timeline = call.player->ClipOf(self);
    PlacedObject* object = timeline ? timeline->GetOwnObject() : nullptr;
    PlacedTextField* placed = PlacedFieldOf(object);
    if (!placed) return false;
    *out = {self, object, placed};
    return true;
}

void Redraw(const ScriptField& f) { f.object->Invalidate(PlacedObject::kChanged); }

// Turns a plain object into a text field object: installs the property accessors on the object
// itself, sets its kind and gives it a listener list.
void Construct(NativeCall& call) {
    ActionObject* self = call.thisValue.ResolveObject();
    if (!self) return;
    ActionObject::DefineNativeAccessor(*call.player, self, kAccessorNames, TextFieldDispatcher, kTextFieldScroll);
    self->SetKind(ActionObject::kKindTextField);
    ActionObject* listeners = call.player->globals.NewArray(0);
    if (!listeners) return;
    // The field is the first entry in its own listener list, so whatever is broadcast to the list
    // reaches the field's own handlers too.
    StoreElement(call.player, listeners, 0, call.thisValue);
    ScriptValue value;
    value.SetObjectPointer(listeners);
    // The attributes keep the list out of for..in loops and protect it from delete.
    self->SetPropertyByText("_listeners", value, kAttrDontEnum | kAttrDontDelete);
}

// Reads argv[0] without looking at argc, so the caller must know there is an argument. SetProperty
// checks this once on behalf of the setters it calls.
bool ArgTruth(const NativeCall& call) { return call.player->script.ToBoolean(call.argv[0]); }

// The first argument as a colour: the low 24 bits, opaque.
uint32_t ArgColor(const NativeCall& call) { return FormatColorOfRgb(uint32_t(call.ArgInt(0, 0))); }

// A text of the field's version.
void SetFieldText(NativeCall& call, const Engine& engine, const std::string& text) {
    call.result.SetString(call.player->strings, text.c_str(), engine.GetFileVersion());
}

// Values wrap to 32 bits unsigned, so a negative one comes out large: -1 is reported as
// 4294967295.
void SetUnsigned(NativeCall& call, int64_t value) { call.SetResultNumber(double(uint32_t(value))); }

// The index of a name ignoring ASCII case, or -1.
template <size_t N>
int32_t IndexOfName(const char* const (&names)[N], const char* text, bool ignoreCase) {
    // A null text matches nothing and gives -1, so callers can pass on a failed conversion
    // untested.
    for (size_t i = 0; text && i < N; ++i)
        if (ignoreCase ? strcasecmp(text, names[i]) == 0 : std::strcmp(text, names[i]) == 0) return int32_t(i);
    return -1;
}

// ---- the flag properties ----

struct FlagProperty {
    // The getter's index; SetProperty is handed this same index when the setter was called.
    int32_t index;
    uint32_t bit;
    bool inverted;  // the property is true while the bit is clear
};
constexpr FlagProperty kFlagProperties[] = {
    {kTextFieldEmbedFonts, Engine::kEmbeddedFonts, false}, {kTextFieldHtml, Engine::kHtml, false},
    {kTextFieldBorder, Engine::kBorder, false},            {kTextFieldBackground, Engine::kDrawBackground, false},
    {kTextFieldWordWrap, Engine::kWordWrap, false},        {kTextFieldPassword, Engine::kPassword, false},
    {kTextFieldMultiline, Engine::kMultiline, false},      {kTextFieldSelectable, Engine::kNotSelectable, true},
};

// Null means that the index is no flag property, and the caller goes on to its switch.
const FlagProperty* FlagPropertyOf(int32_t getter) {
    for (const FlagProperty& p : kFlagProperties)
        if (p.index == getter) return &p;
    return nullptr;
}

void SetFlagProperty(NativeCall& call, const ScriptField& f, const FlagProperty& p) {
    Engine& engine = f.engine();
    // The inequality flips the value for inverted entries. For selectable = false, the argument is
    // false and inverted is true, so `on` is true and the not-selectable bit is set.
    const bool on = ArgTruth(call) != p.inverted;
    const uint32_t old = engine.Flags();
    engine.SetFlags(on ? old | p.bit : old & ~p.bit);
    // Changing the font source is costly, so it happens just when the bit really changed. The new
    // flags are already stored at this point, which UseFontsOfFlags relies on; the caches are
    // emptied before the text is laid out again.
    if (p.bit == Engine::kEmbeddedFonts && old != engine.Flags()) {
        f.placed->UseFontsOfFlags();
        engine.ClearFontCaches();
        engine.RelayoutAll();
    }
    if (p.bit == Engine::kWordWrap) engine.UpdateLayout();
    Redraw(f);
}

// ---- the properties ----

void GetAutoSize(NativeCall& call, const Engine& engine) {
    call.SetResultText(kAutoSizeNames[std::clamp(engine.AutoSizeMode(), 0, 3)]);
}

void SetAutoSize(NativeCall& call, const ScriptField& f) {
    int32_t mode = Engine::kAutoSizeNone;
    // A boolean is a short form: true means "left" and false means "none". Anything else is read
    // as a name, and an unknown one falls from -1 to 0, which is "none".
    if (call.argv[0].IsBoolean()) {
        mode = ArgTruth(call) ? Engine::kAutoSizeLeft : Engine::kAutoSizeNone;
    } else {
        char* text = call.NewArgText(0);
        mode = std::max(IndexOfName(kAutoSizeNames, text, true), 0);
        FreeText(text);
    }
    f.engine().SetAutoSize(mode);
    Redraw(f);
}

void SetType(NativeCall& call, const ScriptField& f) {
    char* text = call.NewArgText(0);
    const bool dynamic = text && strcasecmp(text, "dynamic") == 0;
    const bool input = text && strcasecmp(text, "input") == 0;
    FreeText(text);
    // A text that is neither of the two names leaves the type unchanged.
    if (!dynamic && !input) return;
    Engine& engine = f.engine();
    engine.SetFlags(dynamic ? engine.Flags() | Engine::kReadOnly : engine.Flags() & ~Engine::kReadOnly);
    Redraw(f);
}

void SetVariable(NativeCall& call, const ScriptField& f) {
    std::string name;
    // Null or undefined leaves the name empty, which unbinds the field; the getter then reports
    // null. If the conversion to text fails, the old binding stays.
    if (!call.argv[0].IsNullOrUndefined()) {
        char* text = call.NewArgText(0);
        if (!text) return;
        name = text;
        FreeText(text);
    }
    f.engine().variableName = name;
    // The sync needs the new name in place, so it comes after the assignment.
    call.player->text.SyncFromVariable(f.placed);
    Redraw(f);
}

void SetText(NativeCall& call, const ScriptField& f, bool html) {
    char* text = call.NewArgText(0);
    if (!text) return;
    std::string value = text;
    FreeText(text);
    if (html) ImportFieldText(*call.player, *f.placed, value, true);
    else SetFieldPlainText(*call.player, *f.placed, value);
    Redraw(f);
}

void SetRestrict(NativeCall& call, const ScriptField& f) {
    Engine& engine = f.engine();
    // Null or undefined removes the restriction, and the getter reports null from then on.
    if (call.argv[0].IsNullOrUndefined()) {
        engine.ClearRestrict();
        return;
    }
    char* text = call.NewArgText(0);
    if (!text) return;
    engine.SetRestrict(text);
    FreeText(text);
}

void GetStyleSheet(NativeCall& call, const ScriptField& f) {
    // The pointer in the placed field decides whether there is a sheet, and the hidden member
    // supplies the script value for it. Without both, the result is left alone.
    PropertyEntry* entry = f.placed->styleSheet ? f.self->FindSlotByText(kStyleSheetSlot) : nullptr;
    if (entry && entry->value.IsObject()) call.result.CopyConstruct(entry->value);
}

void SetStyleSheet(NativeCall& call, const ScriptField& f) {
    ScriptValue none;
    const bool given = call.argv[0].IsObject();
    // Clearing a field that has no sheet is a no-op and doesn't even create the hidden member.
    if (!given && !f.placed->styleSheet) return;
    f.self->SetPropertyByText(kStyleSheetSlot, given ? call.argv[0] : none, kAttrDontEnum | kAttrDontDelete);
    // This is a bare pointer, used for identity and null tests. The hidden member written just
    // above is what holds on to the object, so the two must change together, along with the
    // engine's own flag below.
    f.placed->styleSheet = given ? call.argv[0].GetObject() : nullptr;
    f.engine().hasStyleSheet = given;
    if (given) ReapplyFieldStyleSheet(*call.player, *f.placed);
    else f.placed->styledSource.clear();
    Redraw(f);
}

bool HasStyleSheet(const ScriptField& f) { return f.placed->styleSheet != nullptr; }

// Code from version 9 reads horizontal scrolls in pixels after the field is laid out.
bool PixelHScroll(NativeCall& call, const ScriptField& f) {
    if (call.RunningVersion() < kPixelHScrollVersion) return false;
    f.engine().UpdateLayout();
    call.player->text.SyncFromVariable(f.placed);
    return true;
}

void GetProperty(NativeCall& call, const ScriptField& f, int32_t index) {
    Engine& engine = f.engine();
    // Flag properties come first because they share one table; the switch handles the rest. The
    // inequality undoes the inversion that SetFlagProperty applies.
    if (const FlagProperty* p = FlagPropertyOf(index)) {
        call.result.SetBoolean(engine.HasFlag(p->bit) != p->inverted);
        return;
    }
    switch (index) {
        // The engine counts lines from 0 and scripts count from 1, so a field at its top reads as
        // 1. Adding in 64 bits avoids an overflow at the largest int32_t.
        case kTextFieldScroll: SetUnsigned(call, int64_t(engine.scroll) + 1); break;
        case kTextFieldMaxScroll: SetUnsigned(call, int64_t(FieldMaxScroll(engine)) + 1); break;
        case kTextFieldBorderColor: SetUnsigned(call, RgbOfFormatColor(engine.borderColor)); break;
        case kTextFieldBackgroundColor: SetUnsigned(call, RgbOfFormatColor(engine.backgroundColor)); break;
        case kTextFieldTextColor: SetUnsigned(call, RgbOfFormatColor(engine.currentFormat.color)); break;
        case kTextFieldTabIndex: GetTabIndexValue(call, *f.object); break;
        case kTextFieldAutoSize: GetAutoSize(call, engine); break;
        case kTextFieldText: SetFieldText(call, engine, FieldPlainText(engine)); break;
        case kTextFieldType: call.SetResultText(engine.HasFlag(Engine::kReadOnly) ? "dynamic" : "input"); break;
        case kTextFieldHtmlText: SetFieldText(call, engine, FieldHtmlSource(*f.placed)); break;
        case kTextFieldVariable:
            if (engine.variableName.empty()) call.result.SetNull();
            else SetFieldText(call, engine, engine.variableName);
            break;
        case kTextFieldHScroll:
            SetUnsigned(call, PixelHScroll(call, f) ? LayoutToPixels(engine, engine.hscroll) : engine.hscroll);
            break;
        case kTextFieldMaxHScroll: {
            // Kept in a variable so that the layout is updated before the maximum is worked out
            // from it.
            const bool pixels = PixelHScroll(call, f);
            const int32_t max = FieldMaxHScroll(engine);
            SetUnsigned(call, pixels ? LayoutToPixels(engine, max) : max);
            break;
        }
        case kTextFieldMaxChars:
            // Zero stands for no limit, and scripts see that as null.
            if (engine.maxChars == 0) call.result.SetNull();
            else SetUnsigned(call, engine.maxChars);
            break;
        case kTextFieldLength: SetUnsigned(call, engine.TextLength()); break;
        case kTextFieldBottomScroll: SetUnsigned(call, int64_t(engine.scroll) + FieldVisibleLines(engine)); break;
        case kTextFieldTextWidth:
        case kTextFieldTextHeight:
            // The text size comes from the layout, so a pending layout has to be done before it is
            // read.
            engine.UpdateLayout();
            call.player->text.SyncFromVariable(f.placed);
            SetUnsigned(call, LayoutToPixels(engine, index == kTextFieldTextWidth ? engine.GetTextWidth()
                                                                                   : engine.GetTextHeight()));
            break;
        case kTextFieldRestrict:
            if (!engine.HasRestrict()) call.result.SetNull();
            else SetFieldText(call, engine, engine.GetRestrict());
            break;
        case kTextFieldCondenseWhite: call.result.SetBoolean(engine.condenseWhite); break;
        case kTextFieldMouseWheelEnabled: call.result.SetBoolean(f.engine().mouseWheelEnabled); break;
        case kTextFieldStyleSheet: GetStyleSheet(call, f); break;
        default: break;
    }
}

void SetHScroll(NativeCall& call, const ScriptField& f) {
    Engine& engine = f.engine();
    // Records in the field's flags that a script has set the horizontal scroll.
    engine.SetFlags(engine.Flags() | Engine::kScriptHScroll);
    const int32_t value = call.ArgInt(0, 0);
    SetFieldHScroll(engine, PixelHScroll(call, f) ? PixelsToLayout(engine, value) : value);
    Redraw(f);
}

void SetProperty(NativeCall& call, const ScriptField& f, int32_t index) {
    // This one check covers the setters below, which read argv[0] directly.
    if (call.argc < 1) return;
    Engine& engine = f.engine();
    if (const FlagProperty* p = FlagPropertyOf(index)) {
        SetFlagProperty(call, f, *p);
        return;
    }
    switch (index) {
        case kTextFieldScroll:
            SetFieldScroll(engine, call.ArgInt(0, 0) - 1);
            Redraw(f);
            break;
        case kTextFieldBorderColor:
            engine.borderColor = ArgColor(call);
            Redraw(f);
            break;
        case kTextFieldBackgroundColor:
            engine.backgroundColor = ArgColor(call);
            Redraw(f);
            break;
        case kTextFieldTextColor:
            engine.SetTextColor(ArgColor(call));
            Redraw(f);
            break;
        case kTextFieldTabIndex: SetTabIndexValue(call, *f.object); break;
        case kTextFieldAutoSize: SetAutoSize(call, f); break;
        case kTextFieldText: SetText(call, f, false); break;
        case kTextFieldType: SetType(call, f); break;
        case kTextFieldHtmlText: SetText(call, f, true); break;
        case kTextFieldVariable: SetVariable(call, f); break;
        case kTextFieldHScroll: SetHScroll(call, f); break;
        case kTextFieldMaxChars:
            // Null or undefined is stored as 0, the value for no limit, so what the getter returns
            // can be assigned back.
            engine.maxChars = call.argv[0].IsNullOrUndefined() ? 0 : call.ArgInt(0, 0);
            Redraw(f);
            break;
        case kTextFieldRestrict: SetRestrict(call, f); break;
        case kTextFieldCondenseWhite: engine.condenseWhite = ArgTruth(call); break;
        case kTextFieldMouseWheelEnabled: f.engine().mouseWheelEnabled = ArgTruth(call); break;
        case kTextFieldStyleSheet: SetStyleSheet(call, f); break;
        // Setters of read-only properties such as length, maxscroll and textWidth end here, so
        // assigning to them has no effect and raises no error.
        default: break;
    }
}

// ---- the methods ----

// The range of getTextFormat: none the whole text, one argument i..i + 1, two begin..end.
void GetTextFormat(NativeCall& call, const ScriptField& f) {
    const Engine& engine = f.engine();
    int32_t begin = 0, end = engine.TextLength();
    if (call.argc == 1) {
        // For example, the single argument 3 asks for the range 3 to 4, which is one character.
        begin = call.ArgInt(0, 0);
        end = begin + 1;
    } else if (call.argc >= 2) {
        begin = call.ArgInt(0, 0);
        end = call.ArgInt(1, 0);
    }
    NewTextFormatValue(call, GetRangeTextFormat(engine, begin, end), &call.result);
}

// setTextFormat([begin[, end],] format); with oneArgumentIsNew a single format sets
// the format of new text.
void SetTextFormat(NativeCall& call, const ScriptField& f, bool oneArgumentIsNew) {
    // A style sheet governs the formatting of its field, so formats set by script are refused
    // while one is attached.
    if (call.argc < 1 || HasStyleSheet(f)) return;
    // The format is the last of up to three arguments: index 0 for one, 1 for two and 2 for three
    // or more. Arguments after the third are ignored.
    const int32_t formatArg = std::min(call.argc, int32_t(3)) - 1;
    ActionObject* format = call.argv[formatArg].IsObject() ? call.argv[formatArg].GetObject() : nullptr;
    const TextFormatRecord* record = TextFormatRecordOf(format);
    if (!record) return;
    Engine& engine = f.engine();
    int32_t begin = 0, end = engine.TextLength();
    if (call.argc == 1 && oneArgumentIsNew) {
        begin = end = kNewTextRange;
    } else if (call.argc == 2) {
        begin = call.ArgInt(0, 0);
        end = begin + 1;
    } else if (call.argc >= 3) {
        begin = call.ArgInt(0, 0);
        end = call.ArgInt(1, 0);
    }
    // Tests the range and not the method, so setTextFormat(-1, -1, format) also sets the format of
    // new text. A single index of -1 becomes -1 to 0 and takes the other branch.
    if (begin == kNewTextRange && end == kNewTextRange) SetNewTextFormat(*record, engine);
    else ApplyTextFormatToRange(*record, engine, begin, end);
    Redraw(f);
}

void RemoveTextField(NativeCall& call, const ScriptField& f) {
    if (!IsRemovableDepth(f.object->depth, call.RunningVersion()) || !f.object->parent) return;
    // This removes the object that f points to, so f must not be used afterwards.
    call.player->scene.RemoveAtDepth(f.object->parent, f.object->depth);
}

// Serves both replaceSel, which takes the range from the selection, and replaceText, which takes
// it from its first two arguments. Fields with a style sheet refuse both.
void ReplaceText(NativeCall& call, const ScriptField& f, bool wholeSelection) {
    if (HasStyleSheet(f)) return;
    Engine& engine = f.engine();
    // The anchor is where the selection began and may lie after the caret. An anchor of 7 and a
    // caret of 3 give the range 3 to 7.
    int32_t begin = std::min(engine.selectionAnchor, engine.selectionCaret);
    int32_t end = std::max(engine.selectionAnchor, engine.selectionCaret);
    int32_t textArg = 0;
    if (!wholeSelection) {
        if (call.argc < 3) return;
        begin = call.ArgInt(0, 0);
        end = call.ArgInt(1, 0);
        // Negative or reversed ranges are dropped here. An empty range, such as 4 to 4, passes,
        // and an end beyond the text is handed on as it is.
        if (begin < 0 || end < 0 || begin > end) return;
        textArg = 2;
    } else if (call.argc < 1) {
        return;
    }
    char* text = call.NewArgText(textArg);
    if (!text) return;
    ReplaceFieldRange(*f.placed, begin, end, text, wholeSelection);
    FreeText(text);
    Redraw(f);
}

void CallMethod(NativeCall& call, const ScriptField& f) {
    switch (call.methodIndex) {
        case kTextFieldReplaceSel: ReplaceText(call, f, true); break;
        case kTextFieldGetTextFormat: GetTextFormat(call, f); break;
        case kTextFieldSetTextFormat: SetTextFormat(call, f, false); break;
        case kTextFieldRemove: RemoveTextField(call, f); break;
        case kTextFieldGetNewTextFormat: NewTextFormatValue(call, GetNewTextFormat(f.engine()), &call.result); break;
        case kTextFieldSetNewTextFormat: SetTextFormat(call, f, true); break;
        // Converts the stored depth back to the numbering scripts use, as CreateTextField
        // converted it the other way.
        case kTextFieldGetDepth: call.SetResultNumber(ScriptDepthOf(f.object->depth)); break;
        case kTextFieldReplaceText: ReplaceText(call, f, false); break;
        default: break;
    }
}

// ---- anti-aliasing settings and filters ----

// A name of the list, compared exactly, stored when it differs; the field lays its text
// out again for a new grid fitting.
template <size_t N>
void SetSettingByName(NativeCall& call, const ScriptField& f, const char* const (&names)[N], int32_t* slot,
                      int32_t current, bool relayout) {
    if (call.argc < 1) return;
    char* text = call.NewArgText(0);
    const int32_t value = IndexOfName(names, text, false);
    FreeText(text);
    // The comparison uses the value in force, which the caller gets from the settings' own method,
    // and not the raw slot. Unknown names are ignored; since case counts here, "Pixel" is one of
    // them.
    if (value < 0 || value == current) return;
    *slot = value;
    Redraw(f);
    if (relayout) f.engine().RelayoutAll();
}

void SetEdgeSetting(NativeCall& call, const ScriptField& f, float* slot, float limit) {
    if (call.argc < 1) return;
    double value = call.player->script.ToNumber(call.argv[0]);
    // The field's file version decides, not that of the running code. In a version 9 file, a
    // thickness of 500 is stored as 200 and -500 as -200; in older files the number is kept as
    // given.
    if (f.engine().GetFileVersion() >= kClampedSettingsVersion) value = std::clamp(value, double(-limit), double(limit));
    *slot = float(value);
    Redraw(f);
}

void CallSettings(NativeCall& call, const ScriptField& f) {
    TextRenderSettings& s = f.placed->renderSettings;
    const int version = f.engine().GetFileVersion();
    switch (call.methodIndex) {
        case kTextFieldGridFitType: call.SetResultText(kGridFitNames[std::clamp(s.GridFitType(), 0, 2)]); break;
        case kTextFieldSetGridFitType:
            SetSettingByName(call, f, kGridFitNames, &s.gridFitType, s.GridFitType(), true);
            break;
        case kTextFieldAntiAliasType:
            call.SetResultText(kAntiAliasNames[std::clamp(s.AntiAliasType(version), 0, 1)]);
            break;
        case kTextFieldSetAntiAliasType:
            SetSettingByName(call, f, kAntiAliasNames, &s.antiAliasType, s.AntiAliasType(version), false);
            break;
        case kTextFieldThickness: call.SetResultNumber(s.thickness); break;
        case kTextFieldSetThickness: SetEdgeSetting(call, f, &s.thickness, kMaxThickness); break;
        case kTextFieldSharpness: call.SetResultNumber(s.sharpness); break;
        case kTextFieldSetSharpness: SetEdgeSetting(call, f, &s.sharpness, kMaxSharpness); break;
        // Filters belong to the placed object and not to its text settings, so these two cases
        // pass the object on.
        case kTextFieldFilters: GetFiltersValue(call, *f.object); break;
        case kTextFieldSetFilters: SetFilters(call, *f.object); break;
        default: break;
    }
}

// Children before the object itself.
void ReapplyInFields(MoviePlayer& player, PlacedObject* object, const void* sheet) {
    for (PlacedObject* child = object->firstChild; child; child = child->nextSibling)
        ReapplyInFields(player, child, sheet);
    PlacedTextField* placed = PlacedFieldOf(object);
    // Sheets are compared by identity, so a field that was given a different sheet with the same
    // rules is left alone.
    if (!placed || placed->styleSheet != sheet) return;
    ReapplyFieldStyleSheet(player, *placed);
    object->Invalidate(PlacedObject::kChanged);
}

}  // namespace

void ReapplyStyleSheetInFields(MoviePlayer& player, const ActionObject* sheet) {
    // A null sheet has to stop here: it would equal the empty pointer of fields without a sheet,
    // and the walk would restyle those.
    if (sheet) ReapplyInFields(player, &player.scene.root, sheet);
}

// Puts an empty field on the clip at the given depth. Position, size and flags are left to the
// caller. Returns null if the clip isn't placed, has no movie or no definition can be made.
PlacedObject* PlaceScriptTextField(MoviePlayer& player, Timeline* clip, const std::string& name, int32_t depth) {
    PlacedObject* parent = clip ? clip->GetOwnObject() : nullptr;
    Movie* clipMovie = clip ? clip->GetMovie() : nullptr;
    if (!parent || !clipMovie) return nullptr;
    Movie* main = player.levels.MainMovie();
    // Chooses the movie that holds the shared definition. A version 6 clip loaded into an ordinary
    // main movie uses the main movie's, whatever version that has, while a version 7 clip uses its
    // own.
    bool fromClipMovie =
        !main || clipMovie->GetFileVersion() >= kOwnDefinitionVersion || main->IsSecondEngineMovie();
    Definition* character = ScriptTextFieldDefinition(fromClipMovie ? *clipMovie : *main);
    if (!character) return nullptr;
    PlacementData data;
    data.flags = PlacementData::kCharacter | PlacementData::kMatrix | PlacementData::kName | PlacementData::kByScript;
    data.character = character;
    data.depth = depth;
    data.name = name;
    data.hasName = true;
    data.timeline = clip;
    data.version = clip->Version();
    data.matrix.SetIdentityForm(player.globals.UsesFloatMatrices());
    // A parent with a clip depth passes it on to the field; zero means that it has none, and the
    // flag stays off.
    if (uint16_t clipDepth = parent->Extra().clipDepth) {
        data.flags |= PlacementData::kClipDepth;
        data.clipDepth = clipDepth;
    }
    // Whatever already sits at this depth gives way to the field. The removal waits until the
    // definition is at hand, so the failures above don't cost the clip its old object.
    player.scene.RemoveAtDepth(parent, data.depth);
    return player.scene.PlaceObject(parent, data);
}

void TextFieldDispatcher(NativeCall& call) {
    const int32_t index = call.methodIndex;
    // This and the next two cases come before FieldOfThis because their `this` need not be a field
    // yet: it is a clip, goes unused, or is the object about to become one.
    if (index == kTextFieldCreateInClip) {
        CreateTextField(call);
        return;
    }
    if (index == kTextFieldFontList) {
        DeviceFontList(call);
        return;
    }
    if (index == kTextFieldConstruct) {
        Construct(call);
        return;
    }
    ScriptField f;
    if (!FieldOfThis(call, &f)) return;
    // A bound field first shows what its variable holds now.
    if (!f.engine().variableName.empty()) call.player->text.RefreshChangedTextFields();
    // The pointers are looked up again because the refresh may have changed the field or its
    // place; the old ones could then be stale.
    if (!FieldOfThis(call, &f)) return;
    // The extra 1 takes in the setter of the last property.
    if (index >= kTextFieldScroll && index <= kTextFieldStyleSheet + 1) {
        // Getters have odd indices and setters the even one after. If a getter were 5, its setter
        // would be 6, and taking 1 off lets both switches use the getter's name. Inserting a
        // single index among the properties would swap reads and writes.
        if (index % 2) GetProperty(call, f, index);
        else SetProperty(call, f, index - 1);
    } else if (index >= kTextFieldReplaceSel && index <= kTextFieldReplaceText) {
        CallMethod(call, f);
    } else if (index >= kTextFieldGridFitType && index <= kTextFieldSetFilters) {
        CallSettings(call, f);
    }
}

// The 22 clip properties by number: reads, writes and the numeric setters behind them,
// the quality names, and the tab-stop test.
#include "player/ClipProperties.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "foundation/FileVersion.h"
#include "foundation/NumberText.h"
#include "foundation/StringBuffer.h"
#include "foundation/TextHelpers.h"
#include "movie/Definition.h"
#include "movie/DisplayProperties.h"
#include "movie/Movie.h"
#include "movie/PlacedObject.h"
#include "movie/Timeline.h"
#include "movie/WeakTimeline.h"
#include "player/ActionObject.h"
#include "player/MoviePlayer.h"
#include "player/ScriptRuntime.h"

namespace {

// A name's position is its property number, from 0 for _x to 21 for _ymouse, so the order must
// agree with the kClipProp constants.
const char* const kPropertyNames[kClipPropertyCount] = {
    "_x",        "_y",           "_xscale", "_yscale",   "_currentframe", "_totalframes", "_alpha",   "_visible",
    "_width",    "_height",      "_rotation", "_target", "_framesloaded", "_name",        "_droptarget", "_url",
    "_highquality", "_focusrect", "_soundbuftime", "_quality", "_xmouse",  "_ymouse",
};

struct QualityEntry {
    const char* name;
    QualitySetting setting;
};
// BEST is the high level with the best flag set, not a fourth level; the AUTO names are the same
// three levels with the automatic flag.
const QualityEntry kQualities[] = {
    {"LOW", {0, false, false}},     {"MEDIUM", {1, false, false}},    {"HIGH", {2, false, false}},
    {"AUTOLOW", {0, true, false}},  {"AUTOMEDIUM", {1, true, false}}, {"AUTOHIGH", {2, true, false}},
    {"BEST", {2, false, true}},
};

// trunc(x), saturated to 32 bits (NaN gives 0).
int32_t TruncSaturated(double x) {
    if (!(x == x)) return 0;
    // Tested before the cast, because converting a double outside the int32 range is undefined in
    // C++.
    if (x >= 2147483647.0) return INT32_MAX;
    if (x <= -2147483648.0) return INT32_MIN;
    return int32_t(x);
}

int16_t ClampToInt16(int32_t v) { return int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

// A movie root counts only when it hangs directly from the scene's root, so a movie root inside
// another clip is not a level. own must not be null.
bool IsLevelRoot(const PlacedObject* own, const SceneRoot& scene) {
    return own->timeline && own->timeline->IsMovieRoot() && own->parent == &scene.root;
}

}  // namespace

const char* ClipPropertyName(int32_t index) {
    return index >= 0 && index < kClipPropertyCount ? kPropertyNames[index] : nullptr;
}

// The property names all start with an underscore, so other names are turned away without a
// search. -1 means no such property.
int32_t ClipPropertyIndexOf(const char* name, bool caseSensitive) {
    if (!name || name[0] != '_') return -1;
    for (int32_t i = 0; i < kClipPropertyCount; ++i)
        if (TextEquals(name, kPropertyNames[i], caseSensitive)) return i;
    return -1;
}

bool QualityByName(const char* name, QualitySetting* out) {
    if (!name) return false;
    for (const QualityEntry& q : kQualities) {
        if (TextEqualsNoCase(name, q.name)) {
            *out = q.setting;
            return true;
        }
    }
    return false;
}

const char* QualityName(int quality, bool best) {
    if (best && quality == PlayerView::kQualityHigh) return "BEST";
    switch (quality) {
        case PlayerView::kQualityLow:
            return "LOW";
        case PlayerView::kQualityMedium:
            return "MEDIUM";
        default:
            return "HIGH";
    }
}

// Narrows the name to ASCII in a fixed buffer, without a heap copy. A non-ASCII unit or a name of
// more than 23 units gives -1 at once, which loses nothing, as the longest property name has 13
// characters.
int32_t ScriptRuntime::PropertyIndexOf(ScriptString* name) {
    if (!name || name->IsEmpty()) return -1;
    const char16_t* units = name->GetUnits();
    if (!units || units[0] != u'_') return -1;
    char text[24];
    uint32_t n = 0;
    for (; units[n] && n + 1 < sizeof text; ++n) {
        if (units[n] > 127) return -1;
        text[n] = char(units[n]);
    }
    // The loop also stops when the buffer is full; a unit left over then means the name is too
    // long to match.
    if (units[n]) return -1;
    text[n] = 0;
    return ClipPropertyIndexOf(text, player.CurrentScriptRules().CaseSensitive());
}

void PlayerView::SetQualityByName(const char* text) {
    QualitySetting setting;
    if (!QualityByName(text, &setting)) return;
    quality = setting.quality;
    autoQuality = setting.autoQuality;
    bestQuality = setting.best;
    UpdateViewScale(2);
}

// The result starts as undefined and stays so for a null or dead clip, an unknown number, and
// properties that buttons and edit texts lack, such as _currentframe.
void ScriptRuntime::GetClipProperty(Timeline* clip, int32_t index, ScriptValue* out) {
    out->SetUndefined();
    PlacedObject* own = clip && player.objectHost.IsLiveTimeline(clip) ? clip->GetOwnObject() : nullptr;
    if (!own) return;
    ScriptRules rules = player.CurrentScriptRules();
    ScriptHeap heap = player.objectHost.Heap();
    int32_t kind = own->Kind();
    bool buttonOrText = kind == kKindButton || kind == kKindEditText;
    Movie* movie = clip->GetMovie();
    int32_t version = movie ? movie->GetVersion() : 0;
    bool floatMatrices = player.levels.MainMovie() && HasFloatMatrices(player.levels.MainMovie()->GetVersion());
    switch (index) {
        case kClipPropX:
        case kClipPropY:
        case kClipPropXScale:
        case kClipPropYScale:
        case kClipPropAlpha:
        case kClipPropWidth:
        case kClipPropHeight:
        case kClipPropRotation:
            NewNumberValue(out, ::GetDisplayProperty(own, index, rules.OldRules(), floatMatrices), heap);
            return;
        case kClipPropCurrentFrame:
            // Frames count from 0 inside and from 1 for scripts: the first frame reads as 1.
            if (!buttonOrText) out->SetInt32(clip->GetCurrentFrame() + 1, heap);
            return;
        case kClipPropTotalFrames:
            if (!buttonOrText) out->SetInt32(clip->GetFrameCount(), heap);
            return;
        case kClipPropVisible:
            out->SetBoolean((own->flags & PlacedObject::kVisible) != 0);
            return;
        case kClipPropTarget: {
            PlacedObject* parent = own->parent;
            int32_t parentVersion = parent && parent->timeline && parent->timeline->GetMovie()
                                        ? parent->timeline->GetMovie()->GetVersion()
                                        : 0;
            StringBuffer path;
            GetTargetPath(path, clip, '/', version >= 8 || parentVersion >= 8);
            out->SetString(player.strings, path.Text(), rules.scopeVersion);
            return;
        }
        case kClipPropFramesLoaded:
            if (buttonOrText) return;
            // A movie root reports what has loaded, capped at its frame count: 3 loaded of 10
            // gives 3. Other clips report their full count.
            if (clip->IsMovieRoot() && movie) {
                int32_t loaded = movie->GetFramesLoaded();
                out->SetInt32(loaded < clip->GetFrameCount() ? loaded : clip->GetFrameCount(), heap);
            } else {
                out->SetInt32(clip->GetFrameCount(), heap);
            }
            return;
        case kClipPropName:
            out->SetString(player.strings, own->hasName ? own->name.c_str() : "", rules.scopeVersion);
            return;
        case kClipPropDropTarget:
            if (!buttonOrText) out->SetString(player.strings, own->Extra().dropTargetPath.c_str(), rules.scopeVersion);
            return;
        case kClipPropUrl:
            out->SetString(player.strings, movie ? movie->GetUrl().c_str() : "", rules.scopeVersion);
            return;
        case kClipPropHighQuality:
            // 2 is best, 1 high and 0 any other level, so medium reads as 0 too. The best flag
            // counts only at the high level.
            out->SetInt32(player.view.quality == PlayerView::kQualityHigh ? (player.view.bestQuality ? 2 : 1) : 0,
                          heap);
            return;
        case kClipPropFocusRect:
            // From version 6 a clip has a setting of its own with three states: negative, for
            // unset, reads as null, and the others as a boolean. A level root reads the
            // player-wide switch instead, and older versions read that switch as the number 1 or
            // 0.
            if (version >= 6) {
                if (IsLevelRoot(own, player.scene)) {
                    out->SetBoolean(focusRectEnabled);
                } else {
                    int8_t setting = own->Extra().focusRect;
                    if (setting < 0)
                        out->SetNull();
                    else
                        out->SetBoolean(setting != 0);
                }
            } else {
                out->SetInt32(focusRectEnabled ? 1 : 0, heap);
            }
            return;
        case kClipPropSoundBufTime:
            out->SetInt32(player.soundBufferTime, heap);
            return;
        case kClipPropQuality:
            out->SetString(player.strings, QualityName(player.view.quality, player.view.bestQuality),
                           rules.scopeVersion);
            return;
        case kClipPropXMouse:
        case kClipPropYMouse: {
            // The last mouse position, window pixels to twips, then into the clip's space.
            Point p;
            const ViewTransform& view = player.view.GetViewTransform();
            // A scale of zero or less gives 0 instead of dividing by it. With the mouse at 110, an
            // offset of 10 and a scale of 0.5, p.x is 200 twips, which reads as 10 pixels in a
            // clip that is not transformed.
            p.x = view.scaleX > 0 ? int32_t((player.input.mouseX - view.offsetX) / view.scaleX) : 0;
            p.y = view.scaleY > 0 ? int32_t((player.input.mouseY - view.offsetY) / view.scaleY) : 0;
            ::GlobalToLocal(own, &player.scene.root, nullptr, &p);
            NewNumberValue(out, (index == kClipPropXMouse ? p.x : p.y) * 0.05, heap);
            return;
        }
        default:
            return;
    }
}

// Writes to _target, _droptarget and _url are dropped before the value is converted. Other numbers
// without a setter, such as _totalframes, take the default path: the value is converted, which may
// run script, and SetNumericClipProperty then ignores it.
void ScriptRuntime::SetClipProperty(Timeline* clip, int32_t index, const ScriptValue& value) {
    PlacedObject* own = clip && player.objectHost.IsLiveTimeline(clip) ? clip->GetOwnObject() : nullptr;
    if (!own) return;
    // Converting the value may run script that removes the clip: its object is taken
    // again afterwards.
    WeakTimeline held(clip);
    // Gives null once the clip is gone, so it has to be called after the conversion, not before.
    auto ownAfterConversion = [&held] { return held.Get() ? held.Get()->GetOwnObject() : nullptr; };
    switch (index) {
        case kClipPropTarget:
        case kClipPropDropTarget:
        case kClipPropUrl:
            return;
        case kClipPropName: {
            // Running frames bound to the clip bind it again (under its new name).
            for (ScriptFrame* frame = player.scene.topFrame; frame; frame = frame->previous)
                if (frame->boundTarget == clip) frame->boundTarget = nullptr;
            ScriptString* name = ToInternedName(value);
            if (!(own = ownAfterConversion())) return;
            char* text = name ? name->NewTextCopy() : nullptr;
            own->SetName(text ? text : "");
            FreeText(text);
            own->flags |= PlacedObject::kScriptChanged;
            return;
        }
        case kClipPropFocusRect:
            // From version 6, except on a level root, the setting belongs to the clip, and null or
            // undefined puts it back to unset (-1). Otherwise the write changes the player-wide
            // switch.
            if (own->GetFileVersion() >= 6 && !IsLevelRoot(own, player.scene)) {
                own->SetFocusRect(value.IsNullOrUndefined() ? int8_t(-1) : int8_t(ToBoolean(value) ? 1 : 0));
            } else {
                focusRectEnabled = ToNumber(value) != 0;
            }
            player.scene.InvalidateFocusRect(nullptr);
            return;
        case kClipPropQuality: {
            char* text = ValueToCString(value);
            player.view.SetQualityByName(text);
            FreeText(text);
            return;
        }
        default: {
            double number = ToNumber(value);
            // A value that converts to NaN leaves the property alone. The object is fetched after
            // ToNumber and may be null, which the setter accepts.
            if (!IsNaNDouble(number)) SetNumericClipProperty(ownAfterConversion(), index, number);
            return;
        }
    }
}

// Leaving the switch by break marks the object as changed and invalidates it at the end; leaving
// by return skips that, because nothing is to change or because the setting belongs to the player
// and not the object.
void ScriptRuntime::SetNumericClipProperty(PlacedObject* object, int32_t index, double number) {
    if (!object) return;
    bool oldRules = player.CurrentScriptRules().OldRules();
    bool floatForm = player.levels.MainMovie() && HasFloatMatrices(player.levels.MainMovie()->GetVersion());
    Matrix& m = object->matrix;
    switch (index) {
        case kClipPropX:
        case kClipPropY: {
            // 20 twips to a pixel, cut toward zero: 12.57 gives 251.4 and so 251.
            int32_t twips = TruncSaturated(number * 20);
            if (object->Kind() == kKindEditText) {
                // The field's own offset: its bounds' origin under the linear part.
                Rect bounds;
                ComputeContentBounds(object, &bounds);
                if (!bounds.IsEmpty()) {
                    Point offset;
                    m.TransformDelta(Point{bounds.xmin, bounds.ymin}, &offset);
                    // With bounds starting at -40 and no scaling, _x = 10 gives 200 + 40 = 240,
                    // which puts the left edge of the field's bounds at 200 twips.
                    twips -= index == kClipPropX ? offset.x : offset.y;
                }
            }
            int32_t& slot = index == kClipPropX ? m.tx : m.ty;
            if (slot == twips) return;
            slot = twips;
            break;
        }
        case kClipPropXScale:
        case kClipPropYScale:
            if (oldRules) {
                // Old rules rescale the matrix column to the new length, keeping its angle.
                double a = index == kClipPropXScale ? m.GetA() : m.GetC();
                double b = index == kClipPropXScale ? m.GetB() : m.GetD();
                // Lengths are compared in units of 1/65536: 50 percent is 32768. A column of (1,
                // 0) has length 65536, so it becomes (0.5, 0); a difference of 16 units or less
                // counts as no change.
                double length = TruncSaturated(number * 0.01 * 65536);
                double current = std::sqrt(a * a + b * b) * 65536;
                if (std::fabs(length - current) <= 16) return;
                double angle = std::atan2(b, a);
                double na = std::round(length * std::cos(angle)) / 65536;
                double nb = std::round(length * std::sin(angle)) / 65536;
                if (index == kClipPropXScale) {
                    m.SetA(na);
                    m.SetB(nb);
                } else {
                    m.SetC(na);
                    m.SetD(nb);
                }
                // The matrix was written directly, so the object's own scale and rotation have to
                // follow.
                object->SyncScaleRotation(floatForm);
            } else {
                object->SetScaleRotationProperty(index, number, floatForm);
            }
            break;
        case kClipPropAlpha: {
            ColorTransform cx = object->Extra().colorTransform;
            // 100 percent gives 256 and 50 gives 128. Values too large for 16 bits are held at the
            // limit, so 20000 gives 32767 and not a wrapped number.
            int16_t alpha = ClampToInt16(TruncSaturated(number * 2.56));
            if (cx.alphaMultiplier == alpha) return;
            cx.alphaMultiplier = alpha;
            cx.UpdateFlags();
            object->SetColorTransform(cx);
            break;
        }
        case kClipPropVisible: {
            bool visible = number != 0;
            if (visible == ((object->flags & PlacedObject::kVisible) != 0)) return;
            // The equal case has returned, so flipping the bit gives the wanted state.
            object->flags ^= PlacedObject::kVisible;
            if (!visible) player.focus.ObjectHidden(object);
            break;
        }
        case kClipPropWidth:
        case kClipPropHeight:
            if (number < 0) return;
            object->SetScaleRotationProperty(index, number, floatForm);
            break;
        case kClipPropRotation:
            if (oldRules) {
                double a = m.GetA(), b = m.GetB(), c = m.GetC(), d = m.GetD();
                double lengthX = std::sqrt(a * a + b * b);
                double lengthY = std::sqrt(c * c + d * d);
                // The angle between the two columns, kept through the turn so that a skewed clip
                // stays skewed. For the identity it is 90 degrees, and a rotation of 90 then gives
                // A 0, B 1, C -1 and D 0, up to rounding.
                double skew = std::atan2(d, c) - std::atan2(b, a);
                // Degrees are cut to steps of 1/65536 and held within about 32768 either way
                // before they become radians.
                double angle = TruncSaturated(number * 65536) / 65536.0 * (std::numbers::pi / 180);
                // Built on a copy, so the object's matrix is untouched when the change is within
                // the tolerance.
                Matrix rotated = m;
                rotated.SetA(lengthX * std::cos(angle));
                rotated.SetB(lengthX * std::sin(angle));
                rotated.SetC(lengthY * std::cos(angle + skew));
                rotated.SetD(lengthY * std::sin(angle + skew));
                double tolerance = m.IsFloat() ? 1.0 / 4096 : 16.0 / 65536;
                if (std::fabs(rotated.GetA() - a) <= tolerance && std::fabs(rotated.GetB() - b) <= tolerance &&
                    std::fabs(rotated.GetC() - c) <= tolerance && std::fabs(rotated.GetD() - d) <= tolerance)
                    return;
                m = rotated;
                object->SyncScaleRotation(floatForm);
            } else {
                object->SetScaleRotationProperty(index, number, floatForm);
            }
            break;
        case kClipPropHighQuality:
            // 0 gives low, 1 high, and 2 high with the best flag, the same numbers that the read
            // returns for those levels. The write also turns automatic quality off.
            player.view.quality = number == 0 ? PlayerView::kQualityLow : PlayerView::kQualityHigh;
            player.view.bestQuality = number > 1.5;
            player.view.autoQuality = false;
            player.view.UpdateViewScale(2);
            return;
        case kClipPropFocusRect:
            focusRectEnabled = number != 0;
            return;
        case kClipPropSoundBufTime:
            player.soundBufferTime = TruncSaturated(number);
            return;
        default:
            return;
    }
    object->flags |= PlacedObject::kScriptChanged;
    object->Invalidate(PlacedObject::kChanged);
    player.focus.RefreshFocusRect(object);
}

// The tab index is reported even when the object is not a stop; it stays -1 for the scene's root
// and for an object that is null or has no character. Buttons, objects that handle mouse events
// and input fields are stops unless tabEnabled turns them off, while other clips have to be asked
// in.
bool ScriptRuntime::IsTabStop(PlacedObject* object, int32_t* tabIndex) {
    *tabIndex = -1;
    if (!object || !object->character) return false;
    Timeline* clip = object->OwnTimeline();
    // Looks for a script object that already exists; without one, tabEnabled takes its default.
    ActionObject* scriptObject = clip ? player.objectHost.ExistingClipObject(clip) : nullptr;
    // "tabEnabled" as a boolean, or the default when it is not set.
    auto tabEnabled = [&](bool absent) {
        ScriptValue v;
        if (!scriptObject || !GetMemberByText(scriptObject, "tabEnabled", &v) || v.IsUndefined()) return absent;
        return ToBoolean(v);
    };
    int32_t kind = object->Kind();
    bool stop;
    if (kind == kKindButton || object->HandlesMouseEvents()) {
        stop = tabEnabled(true);
    } else if (kind == kKindEditText) {
        // Edit texts count only as input fields.
        stop = player.text.IsInputField(object) && tabEnabled(true);
    } else if (kind == kKindSprite || kind == kKindMovieClip) {
        bool indexed = object->Extra().tabIndex != -1;
        // Index 3 with tabEnabled unset gives a stop; index 3 with tabEnabled false does not,
        // because the second test vetoes it. Without an index, tabEnabled must be set to true.
        stop = (indexed || tabEnabled(false)) && tabEnabled(true);
    } else {
        stop = false;
    }
    if (object != &player.scene.root) *tabIndex = object->Extra().tabIndex;
    return stop;
}

/*
 * Measures a text in a given format and returns the sizes to the script as a new object. The
 * default style is set up first and the format record applied over it; the running version then
 * picks the way to measure. Newer code gets a temporary field in the calling clip, which is
 * removed again before the result is built, and older code gets a field that exists only in
 * memory. Both fill the same set of sizes, which starts at zero, so a measurement that could not
 * be made still yields an object.
 */
#include "builtins1/TextExtent.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <string>

#include "builtins1/TextFieldNatives.h"
#include "builtins1/TextFieldText.h"
#include "foundation/TextHelpers.h"
#include "movie/Definition.h"
#include "movie/Movie.h"
#include "movie/PlacedObject.h"
#include "movie/SceneRoot.h"
#include "movie/Timeline.h"
#include "player/ActionObject.h"
#include "player/MoviePlayer.h"
#include "player/NativeCall.h"
#include "player/ScriptGlobals.h"
#include "text/FontContext.h"
#include "text/FontLookup.h"
#include "text/PlacedTextField.h"
#include "text/TextFieldUnits.h"
#include "text/TextFormatRecord.h"

namespace {

// Code from this version measures in a placed field and gets the field sizes too.
constexpr int32_t kPlacedMeasureVersion = 7;
// Code from this version gets fractional pixels.
constexpr int32_t kFractionalVersion = 8;
// The depth the measuring field takes in the calling clip, for the call only.
constexpr int32_t kMeasureDepth = 0x104000;
// 100 pixels at 20 twips each; the height reported is that of the text, not of this box.
constexpr int32_t kMeasureHeightTwips = 2000;
// A field's box is this much larger than its text.
constexpr double kFieldGutter = 4;

// The measured text: pixels from a placed field, layout units from an unplaced one. Ascent and
// descent are filled in by the placed way only.
struct Extent {
    double width = 0, height = 0, ascent = 0, descent = 0;
};

// The main movie exports a font under the format's name, or has one of that name and
// style with outlines.
bool HasEmbeddedFont(MoviePlayer& player, const TextStyle& style, int version) {
    Movie* main = player.levels.MainMovie();
    const std::string& name = style.FontName(version);
    if (!main || name.empty()) return false;
    const Definition* exported = main->LookupExportName(name.c_str());
    // An export of another kind under this name does not settle the question; the search by name
    // and style follows.
    if (exported && exported->kind == kKindFont) return true;
    const Definition* font =
        FindFontByNameAndStyle(*main, name.c_str(), style.flags & (kFontFormatBold | kFontFormatItalic));
    // A font that is only named, without glyphs, does not count as embedded.
    return font && font->font.glyphs && font->font.glyphCount > 0;
}

// Measures in a field placed at the reserved depth of the calling clip.
bool MeasurePlaced(NativeCall& call, const TextFormatRecord& record, const TextStyle& style, const std::string& text,
                   int32_t width, Extent* out) {
    Timeline* clip = call.callingClip;
    // The field needs a clip with an object of its own to be placed in; otherwise nothing is
    // measured and the sizes stay 0.
    if (!clip || !clip->GetOwnObject()) return false;
    PlacedObject* object = PlaceScriptTextField(*call.player, clip, "tempMetrics", kMeasureDepth);
    PlacedTextField* placed = PlacedFieldOf(object);
    if (placed) {
        TextFieldEngine& engine = placed->engine;
        uint32_t flags = engine.Flags();
        if (HasEmbeddedFont(*call.player, style, engine.GetFileVersion())) flags |= TextFieldEngine::kEmbeddedFonts;
        // A width of 0 means no wrapping, so lines break only where the text itself breaks them.
        if (width != 0) flags |= TextFieldEngine::kWordWrap;
        engine.SetFlags(flags);
        // Pixels become twips: a width of 100 gives a box of 2000, and a width of 0 gives one
        // pixel, or 20, which does not matter as wrapping is then off.
        engine.SetBounds(Rect::Of(0, (width ? width : 1) * 20, 0, kMeasureHeightTwips));
        // Follows SetFlags because the choice of fonts depends on the embedded-fonts flag set
        // there.
        placed->UseFontsOfFlags();
        SetNewTextFormat(record, engine);
        ImportFieldText(*call.player, *placed, text, false);
        // Covers the whole imported text, so the range runs to the length the engine has after the
        // import.
        ApplyTextFormatToRange(record, engine, 0, engine.TextLength());
        const int32_t w = engine.GetTextWidth(), h = engine.GetTextHeight();
        int32_t ascent = 0, descent = 0;
        if (FontContext* context = engine.GetFontContext())
            context->GetMetrics(engine.currentFormat, engine.GetFileVersion(), &ascent, &descent);
        // Version 7 gets whole pixels and later versions fractions, from the same layout values.
        const bool fractional = call.RunningVersion() >= kFractionalVersion;
        auto pixels = [&](int32_t v) {
            return fractional ? LayoutToFractionalPixels(engine, v) : double(LayoutToPixels(engine, v));
        };
        *out = {pixels(w), pixels(h), pixels(ascent), pixels(descent)};
    }
    // Must stay after the last use of the engine, which belongs to the object removed here. It
    // also runs when no field came of the placing, so the reserved depth is free for the next
    // call.
    call.player->scene.RemoveAtDepth(clip->GetOwnObject(), kMeasureDepth);
    return placed != nullptr;
}

// Older code measures in a field that is never placed, in its layout units as they are.
bool MeasureUnplaced(NativeCall& call, const TextStyle& style, const std::string& text, Extent* out) {
    // Code without a clip, or whose clip has no movie, measures against the main movie; with
    // neither there is no measurement.
    Movie* movie = call.callingClip ? call.callingClip->GetMovie() : nullptr;
    if (!movie) movie = call.player->levels.MainMovie();
    if (!movie) return false;
    // Owned by this function alone, so unlike the placed field it needs no removal from a clip.
    std::unique_ptr<PlacedTextField> field(new (std::nothrow) PlacedTextField(movie, Rect(), nullptr, 0));
    if (!field) return false;
    field->engine.currentFormat = style;
    ImportFieldText(*call.player, *field, text, false);
    out->width = field->engine.GetTextWidth();
    out->height = field->engine.GetTextHeight();
    return true;
}

}  // namespace

void GetTextExtent(NativeCall& call, const TextFormatRecord& record) {
    // No text to measure leaves the result untouched; an empty string goes on and gives an object
    // of zeros.
    if (call.argc < 1 || call.argv[0].IsNullOrUndefined()) return;
    // A negative width is taken as 0, the same as no width.
    const int32_t width = std::max(call.ArgInt(1, 0), 0);
    const int32_t version = call.RunningVersion();
    char* text = call.NewArgText(0);
    if (!text) return;
    const std::string value = text;
    FreeText(text);
    Extent e;
    if (!value.empty()) {
        TextStyle style;
        style.Init(TextFieldEngine::kDefaultFontName, TextFieldEngine::kDefaultFontSize, 0, TextStyle::kDefaultColor,
                   version);
        record.ApplyToCharFormat(style, version);
        if (version >= kPlacedMeasureVersion) MeasurePlaced(call, record, style, value, width, &e);
        else MeasureUnplaced(call, style, value, &e);
    }
    if (version < kFractionalVersion) {
        e.width = std::trunc(e.width);
        e.height = std::trunc(e.height);
        e.ascent = std::trunc(e.ascent);
        e.descent = std::trunc(e.descent);
    }
    ActionObject* result = call.player->globals.NewScriptObject(0);
    if (!result) return;
    result->SetNumberProperty("width", e.width, 0);
    result->SetNumberProperty("height", e.height, 0);
    if (version >= kPlacedMeasureVersion) {
        // A text 50 wide and 12 high gives a field of 54 by 16 without a width, and of 100 by 16
        // when the width is 100. A text that measures 0 gets a field size of 0, without the
        // gutter.
        const double fieldWidth = e.width == 0 ? 0 : width != 0 ? width : e.width + kFieldGutter;
        result->SetNumberProperty("textFieldWidth", fieldWidth, 0);
        result->SetNumberProperty("textFieldHeight", e.height == 0 ? 0 : e.height + kFieldGutter, 0);
        result->SetNumberProperty("ascent", e.ascent, 0);
        result->SetNumberProperty("descent", e.descent, 0);
    }
    call.result.SetObjectPointer(result);
}

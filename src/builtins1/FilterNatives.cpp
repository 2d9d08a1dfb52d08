/*
 * Runs the constructors, property accessors and cloning of the script filter classes from one set
 * of tables. A dispatcher passes its class's table to Dispatch, which either builds a filter
 * through Construct or turns the method index into a property and calls Get or Set. Construct
 * feeds its arguments through Set as well, so both routes convert and clamp alike, and Attach then
 * makes the script object the filter's owner. The object's kind records which filter type its data
 * word points to, and the unchecked casts below depend on that kind agreeing with the table in
 * use.
 */
#include "builtins1/FilterNatives.h"

#include <cmath>
#include <new>
#include <vector>

#include "builtins1/BitmapDataNatives.h"
#include "builtins1/GeometryObjects.h"
#include "foundation/Point.h"
#include "foundation/TextHelpers.h"
#include "player/ActionObject.h"
#include "player/MoviePlayer.h"
#include "player/NativeCall.h"
#include "player/ScriptGlobals.h"
#include "player/ScriptRuntime.h"
#include "render/BitmapData.h"
#include "render/FilterKinds.h"
#include "render/FilterParameters.h"

// The casts between filter or bitmap pointers and the 32-bit data word rely on this. With 8-byte
// pointers the build stops here instead of losing the upper half of an address.
static_assert(sizeof(FilterEffect*) <= sizeof(uint32_t), "the native data word holds a pointer");

namespace {

using namespace filterparams;

// The properties, by what they change.
enum Property : int32_t {
    kDistance, kAngle, kColor, kAlpha, kQuality, kInner, kKnockout, kBlurX, kBlurY, kStrength, kHideObject,
    kHighlightColor, kHighlightAlpha, kShadowColor, kShadowAlpha, kType, kColors, kAlphas, kRatios,
    kMatrixX, kMatrixY, kMatrix, kDivisor, kBias, kPreserveAlpha, kClamp, kMapBitmap, kMapPoint,
    // No class table lists kNone, and Get and Set do nothing for it.
    kComponentX, kComponentY, kScaleX, kScaleY, kMode, kNone,
};

// Each class's properties in the order of their accessor indexes (1, 3, 5, ...), and its
// constructor's arguments in order.
struct FilterClass {
    FilterKind kind;
    // Slot n serves getter index 2n + 1 and setter index 2n + 2, so the order is part of the
    // script interface. In the blur table kQuality is slot 2, read by method 5 and written by
    // method 6.
    std::vector<Property> properties;
    // Kept apart from the properties because the two orders can differ: the drop shadow's kQuality
    // is property slot 4 but constructor argument 7.
    std::vector<Property> arguments;
};

const FilterClass kDropShadow{FilterKind::kDropShadow,
                              {kDistance, kAngle, kColor, kAlpha, kQuality, kInner, kKnockout, kBlurX, kBlurY,
                               kStrength, kHideObject},
                              {kDistance, kAngle, kColor, kAlpha, kBlurX, kBlurY, kStrength, kQuality, kInner,
                               kKnockout, kHideObject}};
const FilterClass kBlur{FilterKind::kBlur, {kBlurX, kBlurY, kQuality}, {kBlurX, kBlurY, kQuality}};
const FilterClass kGlow{FilterKind::kGlow,
                        {kColor, kAlpha, kQuality, kInner, kKnockout, kBlurX, kBlurY, kStrength},
                        {kColor, kAlpha, kBlurX, kBlurY, kStrength, kQuality, kInner, kKnockout}};
const FilterClass kBevel{FilterKind::kBevel,
                         {kDistance, kAngle, kHighlightColor, kHighlightAlpha, kShadowColor, kShadowAlpha, kQuality,
                          kStrength, kKnockout, kBlurX, kBlurY, kType},
                         {kDistance, kAngle, kHighlightColor, kHighlightAlpha, kShadowColor, kShadowAlpha, kBlurX,
                          kBlurY, kStrength, kQuality, kType, kKnockout}};
// Both gradient classes use these two lists. The accessors depend on that, because a bevel
// object's properties are looked up through the glow table.
const std::vector<Property> kGradientProperties = {kDistance, kAngle, kColors,   kAlphas,    kRatios, kBlurX,
                                                   kBlurY,    kQuality, kStrength, kKnockout, kType};
// kAlphas has to stay directly behind kColors: Construct looks at the argument before the alphas
// to decide whether missing alphas need a default.
const std::vector<Property> kGradientArguments = {kDistance, kAngle,   kColors,  kAlphas, kRatios,  kBlurX,
                                                  kBlurY,    kStrength, kQuality, kType,   kKnockout};
const FilterClass kGradientGlow{FilterKind::kGradientGlow, kGradientProperties, kGradientArguments};
const FilterClass kGradientBevel{FilterKind::kGradientBevel, kGradientProperties, kGradientArguments};
// The argument order matters here. The two sizes are applied before kMatrix, whose setter uses the
// current columns and rows, and kColor comes before kAlpha so that a given alpha replaces the
// opaque one Construct puts in.
const FilterClass kConvolution{FilterKind::kConvolution,
                               {kMatrixX, kMatrixY, kMatrix, kDivisor, kBias, kPreserveAlpha, kClamp, kColor, kAlpha},
                               {kMatrixX, kMatrixY, kMatrix, kDivisor, kBias, kPreserveAlpha, kClamp, kColor, kAlpha}};
const FilterClass kColorMatrix{FilterKind::kColorMatrix, {kMatrix}, {kMatrix}};
const FilterClass kDisplacementMap{FilterKind::kDisplacementMap,
                                   {kMapBitmap, kMapPoint, kComponentX, kComponentY, kScaleX, kScaleY, kMode, kColor,
                                    kAlpha},
                                   {kMapBitmap, kMapPoint, kComponentX, kComponentY, kScaleX, kScaleY, kMode, kColor,
                                    kAlpha}};

constexpr const char* kBitmapDataClassName = "kibra.display.BitmapData";

// Object kinds run parallel to the FilterKind values, starting at kKindFirstFilter. A new filter
// kind must keep that sequence and stay within kKindLastFilter, or ScriptFilterOf and the clone
// method will not recognise its objects.
uint8_t KindOf(FilterKind kind) { return uint8_t(ActionObject::kKindFirstFilter + static_cast<int32_t>(kind)); }

// The finalizer Attach installs, which ends the object's ownership of its filter. A data word of 0
// becomes a null pointer, and deleting that does nothing.
void DeleteFilter(ActionObject*, uint32_t data) { delete reinterpret_cast<FilterEffect*>(uintptr_t(data)); }

// Asks for one exact kind, not just any filter, because the caller goes on to cast the result to
// that kind's own record. Null covers a missing object, another kind and an empty data word.
FilterEffect* FilterOfObject(ActionObject* object, FilterKind kind) {
    if (!object || object->GetKind() != KindOf(kind) || !object->GetNativeData()) return nullptr;
    return reinterpret_cast<FilterEffect*>(uintptr_t(object->GetNativeData()));
}

ScriptHeap Heap(NativeCall& call) { return ScriptHeap{&call.player->collector, &call.player->outOfMemory}; }

// Gives the object the filter (it takes it over); false leaves the filter to the caller.
bool Attach(NativeCall& call, ActionObject* object, FilterEffect* filter) {
    // Both steps can fail, and either failure is reported as out of memory. The false result tells
    // the caller that it still has to delete the filter.
    if (!object->SetNativeData(uint32_t(uintptr_t(filter))) || !object->SetNativeFinalizer(DeleteFilter)) {
        call.player->outOfMemory.Raise();
        return false;
    }
    // The kind comes from the filter itself, so it matches the record behind the data word. It is
    // what FilterOfObject and ScriptFilterOf test, hence it is set once the data and the finalizer
    // are in place.
    object->SetKind(KindOf(filter->FilterType()));
    return true;
}

// The numbers of an array value (elements past its length are 0); false when it is no object.
bool ReadNumbers(NativeCall& call, const ScriptValue& value, std::vector<double>* out, int32_t count = -1) {
    ActionObject* array = value.IsObject() ? value.GetObject() : nullptr;
    if (!array) return false;
    const int32_t length = array->GetLength();
    // A count of 0 or more fixes the size of the output, while the default -1 takes the array's
    // length. With count 5 and an array of 3, the output has 5 numbers and the last two are 0;
    // with an array of 8, the last three elements are ignored.
    const int32_t n = count >= 0 ? count : length;
    out->assign(size_t(n > 0 ? n : 0), 0.0);
    for (int32_t i = 0; i < n && i < length; i++) {
        ScriptValue element;
        // An element that cannot be fetched keeps the 0 from the assign above, so later elements
        // do not move up.
        if (array->GetElement(i, &element)) (*out)[size_t(i)] = call.player->script.ToNumber(element);
    }
    return true;
}

// Returns the numbers as a new script array. The result is set after the array is filled, and
// stays as it was when no array could be made.
void ResultNumbers(NativeCall& call, const std::vector<double>& numbers) {
    ActionObject* array = call.player->globals.NewArray(0);
    if (!array) return;
    for (double d : numbers) {
        ScriptValue v;
        NewNumberValue(&v, d, Heap(call));
        array->PushElement(v);
    }
    call.result.SetObjectPointer(array);
}

int32_t Int32Of(NativeCall& call, const ScriptValue& v) { return call.player->script.ToInt32(v); }
double NumberOf(NativeCall& call, const ScriptValue& v) { return call.player->script.ToNumber(v); }

// A value that is no array has a different effect for each property: colours and ratios stay as
// they are, while alphas are still applied, with a null pointer and count 0. Construct relies on
// that last case for its default alphas.
void SetGradientArray(NativeCall& call, ShadowFilter* f, Property p, const ScriptValue* v) {
    std::vector<double> numbers;
    const bool given = v && ReadNumbers(call, *v, &numbers);
    if (p == kColors) {
        if (!given) return;
        std::vector<uint32_t> rgb;
        ActionObject* array = v->GetObject();
        // The numbers vector supplies just the element count here. The elements are read again
        // through ToInt32, because converting an out-of-range or NaN double straight to an integer
        // is undefined in C++. Colours past kMaxStops are dropped, and an element that cannot be
        // fetched becomes 0.
        for (int32_t i = 0; i < int32_t(numbers.size()) && i < GradientRecord::kMaxStops; i++) {
            ScriptValue element;
            rgb.push_back(array->GetElement(i, &element) ? uint32_t(Int32Of(call, element)) : 0u);
        }
        SetGradientColors(f, rgb.data(), int32_t(rgb.size()));
    } else if (p == kAlphas) {
        SetGradientAlphas(f, given ? numbers.data() : nullptr, given ? int32_t(numbers.size()) : 0);
    } else if (given) {
        // Ratios are read again as integers for the same reason as the colours. Unlike them they
        // are not cut to kMaxStops here, so the setter receives the array's full count.
        std::vector<int32_t> ratios;
        ActionObject* array = v->GetObject();
        for (int32_t i = 0; i < int32_t(numbers.size()); i++) {
            ScriptValue element;
            ratios.push_back(array->GetElement(i, &element) ? Int32Of(call, element) : 0);
        }
        SetGradientRatios(f, ratios.data(), int32_t(ratios.size()));
    }
}

void GetGradientArray(NativeCall& call, const ShadowFilter* f, Property p) {
    std::vector<double> out;
    const GradientRecord& g = f->gradient;
    // The stop count g.count sets the length of all three arrays, so colours, alphas and ratios
    // read from one filter line up index by index.
    for (int32_t i = 0; i < g.count; i++) {
        const uint32_t c = g.colours[i];
        // A gradient stop keeps red in its low byte, whereas script colours have red on top, so
        // the outer bytes swap. A stop of 0xFF3366CC gives 0xCC0000, 0x6600 and 0x33, together
        // 0xCC6633.
        if (p == kColors) out.push_back(double((c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF)));
        else if (p == kAlphas) out.push_back((c >> 24) / 255.0);
        else out.push_back(g.ratios[i]);
    }
    ResultNumbers(call, out);
}

// The colour word and alpha byte a property names, for the kinds that have them.
uint32_t* ColorWord(FilterEffect* filter, Property p) {
    // Get and Set dereference the result without a test. That holds because the blur and colour
    // matrix tables, the two kinds with a null result, list no colour or alpha property.
    switch (filter->FilterType()) {
    case FilterKind::kConvolution: return &static_cast<ConvolutionFilter*>(filter)->defaultColor;
    case FilterKind::kDisplacementMap: return &static_cast<DisplacementMapFilter*>(filter)->color;
    case FilterKind::kBlur:
    case FilterKind::kColorMatrix: return nullptr;
    default: {
        ShadowFilterBase& s = static_cast<ShadowFilter*>(filter)->params;
        // The highlight properties share the first colour word with plain kColor and kAlpha, and
        // the shadow properties use the second. A colour and its alpha therefore land in the same
        // word.
        return (p == kShadowColor || p == kShadowAlpha) ? &s.secondColor : &s.color;
    }
    }
}

// The blur amounts and quality of the two kinds that have them.
double* BlurField(FilterEffect* f, Property p) {
    // Blur has a record of its own, and the other kinds whose tables list kBlurX and kBlurY are
    // all read as ShadowFilter. Giving these properties to a convolution, colour matrix or
    // displacement map filter would make the cast below wrong.
    if (f->FilterType() == FilterKind::kBlur) {
        auto* b = static_cast<BlurFilter*>(f);
        return p == kBlurX ? &b->blurX : &b->blurY;
    }
    ShadowFilterBase& s = static_cast<ShadowFilter*>(f)->params;
    return p == kBlurX ? &s.blurX : &s.blurY;
}
int32_t* QualityField(FilterEffect* f) {
    if (f->FilterType() == FilterKind::kBlur) return &static_cast<BlurFilter*>(f)->quality;
    return &static_cast<ShadowFilter*>(f)->params.quality;
}

// The kind's own record; each property is asked only of the kinds that have it.
ShadowFilter* AsShadow(FilterEffect* f) { return static_cast<ShadowFilter*>(f); }
ConvolutionFilter* AsConvolution(FilterEffect* f) { return static_cast<ConvolutionFilter*>(f); }
DisplacementMapFilter* AsMap(FilterEffect* f) { return static_cast<DisplacementMapFilter*>(f); }

// The filter keeps the map's pixels, not its script object: a new bitmap object made by
// the class shows them (one more reference). Undefined without a map.
void ResultMapBitmap(NativeCall& call, BitmapData* map) {
    if (!map) return;
    // The class constructor needs a size, so the object starts as a 1 by 1 bitmap whose pixels are
    // replaced below.
    ScriptValue side[2];
    NewNumberValue(&side[0], 1, Heap(call));
    NewNumberValue(&side[1], 1, Heap(call));
    ScriptValue made;
    NewGeometryObject(call, kBitmapDataClassName, side, 2, &made);
    ActionObject* object = made.IsObject() ? made.GetObject() : nullptr;
    BitmapData* placeholder = ScriptBitmapDataOf(made);
    if (!placeholder) return;
    // The new object's reference is taken before the pointer is stored, and given back if storing
    // fails. In that case the result is left unset.
    map->AddUser(nullptr);
    if (!object->SetNativeData(uint32_t(uintptr_t(map)))) {
        map->Release(nullptr);
        return;
    }
    // The placeholder is released after the data word has moved to the map, so the object does not
    // point at a bitmap it has given up.
    placeholder->Release(nullptr);
    call.result.SetObjectPointer(object);
}

// Expects a property from the table of the filter's own class, since the As helpers cast without
// checking. Dispatch ensures this by taking both from the same table; the gradient bevel read
// through the glow table is a ShadowFilter too.
void Get(NativeCall& call, FilterEffect* f, Property p) {
    switch (p) {
    case kDistance: call.SetResultNumber(AsShadow(f)->params.distance); break;
    // Angles are kept in radians and shown to scripts in degrees; Set does the opposite
    // conversion. A script's 45 is stored as about 0.785.
    case kAngle: call.SetResultNumber(AsShadow(f)->params.angle * kDegreesPerRadian); break;
    case kColor:
    case kHighlightColor:
    // The mask removes the alpha byte. These words are returned without swapping bytes, unlike the
    // gradient stops in GetGradientArray.
    case kShadowColor: call.SetResultNumber(double(*ColorWord(f, p) & 0xFFFFFF)); break;
    case kAlpha:
    case kHighlightAlpha:
    // Alpha is held as one byte, so a value read back is a multiple of 1/255 and may differ
    // slightly from the number a script assigned.
    case kShadowAlpha: call.SetResultNumber((*ColorWord(f, p) >> 24) / 255.0); break;
    case kQuality: call.SetResultNumber(*QualityField(f)); break;
    case kInner: call.result.SetBoolean(AsShadow(f)->params.inner); break;
    case kKnockout: call.result.SetBoolean(AsShadow(f)->params.knockout); break;
    // The record holds the opposite sense, whether the source is drawn, so both Get and Set negate
    // it.
    case kHideObject: call.result.SetBoolean(!AsShadow(f)->params.compositeSource); break;
    case kBlurX:
    case kBlurY: call.SetResultNumber(*BlurField(f, p)); break;
    case kStrength: call.SetResultNumber(StrengthValue(AsShadow(f)->params.strength)); break;
    case kType: call.SetResultText(BevelTypeName(AsShadow(f)->params)); break;
    case kColors:
    case kAlphas:
    case kRatios: GetGradientArray(call, AsShadow(f), p); break;
    case kMatrixX: call.SetResultNumber(AsConvolution(f)->columns); break;
    case kMatrixY: call.SetResultNumber(AsConvolution(f)->rows); break;
    case kMatrix: {
        std::vector<double> numbers;
        // kMatrix belongs to two classes with different records, so the filter's type decides
        // which one is cast to. The result is one flat array in either case.
        if (f->FilterType() == FilterKind::kColorMatrix) {
            for (float m : static_cast<ColorMatrixFilter*>(f)->matrix) numbers.push_back(m);
        } else {
            for (float c : AsConvolution(f)->coefficients) numbers.push_back(c);
        }
        ResultNumbers(call, numbers);
        break;
    }
    case kDivisor: call.SetResultNumber(AsConvolution(f)->divisor); break;
    case kBias: call.SetResultNumber(AsConvolution(f)->bias); break;
    case kPreserveAlpha: call.result.SetBoolean(AsConvolution(f)->preserveAlpha); break;
    case kClamp: call.result.SetBoolean(AsConvolution(f)->clamp); break;
    // The point is a new object built from the two stored coordinates. Changing its fields leaves
    // the filter alone until a script assigns the point back.
    case kMapPoint: NewPointObject(call, AsMap(f)->mapPointX, AsMap(f)->mapPointY, &call.result); break;
    case kComponentX: call.SetResultNumber(AsMap(f)->componentX); break;
    case kComponentY: call.SetResultNumber(AsMap(f)->componentY); break;
    case kScaleX: call.SetResultNumber(AsMap(f)->scaleX); break;
    case kScaleY: call.SetResultNumber(AsMap(f)->scaleY); break;
    case kMode: call.SetResultText(DisplacementModeName(AsMap(f)->mode)); break;
    case kMapBitmap: ResultMapBitmap(call, AsMap(f)->Map()); break;
    case kNone: break;
    }
}

// The text is freed as soon as apply returns, so apply must not keep the pointer. A failed
// conversion reaches it as an empty string. The callbacks passed in capture nothing, which is what
// lets them convert to a plain function pointer.
void SetText(NativeCall& call, const ScriptValue& v, void (*apply)(FilterEffect*, const char*), FilterEffect* f) {
    char* text = call.player->script.ValueToCString(v);
    apply(f, text ? text : "");
    FreeText(text);
}

// Writes one property, under the same condition as Get: it must come from the table of the
// filter's class. Construct also calls this before the filter belongs to any object, so nothing
// here may depend on the script object.
void Set(NativeCall& call, FilterEffect* f, Property p, const ScriptValue& v) {
    switch (p) {
    case kDistance: AsShadow(f)->params.distance = NumberOf(call, v); break;
    case kAngle: AsShadow(f)->params.angle = NumberOf(call, v) * kRadiansPerDegree; break;
    case kColor:
    case kHighlightColor:
    // The current word goes in along with the new colour because it also holds the alpha byte. The
    // alpha cases below do the same, so either half can be set on its own.
    case kShadowColor: *ColorWord(f, p) = WithRgb(*ColorWord(f, p), uint32_t(Int32Of(call, v))); break;
    case kAlpha:
    case kHighlightAlpha:
    case kShadowAlpha: *ColorWord(f, p) = WithAlpha(*ColorWord(f, p), AlphaByteOf(NumberOf(call, v))); break;
    case kQuality: *QualityField(f) = ClampQuality(Int32Of(call, v)); break;
    case kInner: AsShadow(f)->params.inner = call.player->script.ToBoolean(v); break;
    case kKnockout: AsShadow(f)->params.knockout = call.player->script.ToBoolean(v); break;
    case kHideObject: AsShadow(f)->params.compositeSource = !call.player->script.ToBoolean(v); break;
    case kBlurX:
    case kBlurY: *BlurField(f, p) = ClampBlur(NumberOf(call, v)); break;
    case kStrength: AsShadow(f)->params.strength = StrengthOf(NumberOf(call, v)); break;
    case kType:
        SetText(call, v, [](FilterEffect* e, const char* t) { SetBevelType(&static_cast<ShadowFilter*>(e)->params, t); },
                f);
        break;
    case kColors:
    case kAlphas:
    case kRatios: SetGradientArray(call, AsShadow(f), p, &v); break;
    // Columns and rows are separate properties but are resized together, so each setter passes the
    // other dimension's present value.
    case kMatrixX: AsConvolution(f)->SetMatrixSize(Int32Of(call, v), AsConvolution(f)->rows); break;
    case kMatrixY: AsConvolution(f)->SetMatrixSize(AsConvolution(f)->columns, Int32Of(call, v)); break;
    case kMatrix: {
        std::vector<double> numbers;
        if (f->FilterType() == FilterKind::kColorMatrix) {
            // A value that is no object leaves the old matrix in place. A short array is filled up
            // with zeros, so the loop below can read kCoefficients numbers whatever the array's
            // length.
            if (!ReadNumbers(call, v, &numbers, ColorMatrixFilter::kCoefficients)) break;
            auto* m = static_cast<ColorMatrixFilter*>(f);
            for (int32_t i = 0; i < ColorMatrixFilter::kCoefficients; i++) m->matrix[i] = float(numbers[size_t(i)]);
            // Runs after the loop so that it sees the complete new matrix.
            m->PrepareMatrix();
        } else if (ReadNumbers(call, v, &numbers)) {
            // The script's array may have any length, such as 4 numbers for a 3 by 3 matrix.
            // SetMatrixSize is therefore called again with the unchanged size once the list has
            // been replaced.
            AsConvolution(f)->coefficients.assign(numbers.begin(), numbers.end());
            AsConvolution(f)->SetMatrixSize(AsConvolution(f)->columns, AsConvolution(f)->rows);
        }
        break;
    }
    case kDivisor: AsConvolution(f)->divisor = float(NumberOf(call, v)); break;
    case kBias: AsConvolution(f)->bias = float(NumberOf(call, v)); break;
    case kPreserveAlpha: AsConvolution(f)->preserveAlpha = call.player->script.ToBoolean(v); break;
    case kClamp: AsConvolution(f)->clamp = call.player->script.ToBoolean(v); break;
    case kMapBitmap: AsMap(f)->SetMap(ScriptBitmapDataOf(v)); break;
    case kMapPoint: {
        // Both coordinates change together or, when the value does not convert to a point, not at
        // all.
        Point at;
        if (call.player->globals.PointFromObject(v, &at)) {
            AsMap(f)->mapPointX = at.x;
            AsMap(f)->mapPointY = at.y;
        }
        break;
    }
    case kComponentX: AsMap(f)->componentX = Int32Of(call, v); break;
    case kComponentY: AsMap(f)->componentY = Int32Of(call, v); break;
    case kScaleX: AsMap(f)->scaleX = ClampDisplacementScale(NumberOf(call, v)); break;
    case kScaleY: AsMap(f)->scaleY = ClampDisplacementScale(NumberOf(call, v)); break;
    case kMode:
        SetText(call, v, [](FilterEffect* e, const char* t) {
            static_cast<DisplacementMapFilter*>(e)->mode = DisplacementModeOf(t);
        }, f);
        break;
    case kNone: break;
    }
}

// Builds the filter completely before Attach ties it to the object. Every failure sets thisValue
// to undefined, and until Attach succeeds the filter still belongs to this method.
void Construct(NativeCall& call, const FilterClass& cls) {
    ActionObject* self = call.thisValue.IsObject() ? call.thisValue.GetObject() : nullptr;
    FilterEffect* filter = self ? NewScriptFilter(cls.kind) : nullptr;
    if (!filter) {
        call.thisValue.SetUndefined();
        return;
    }
    const ScriptValue undefined;
    // Arguments are applied in table order, and one that is missing leaves the value
    // NewScriptFilter started with. For a gradient filter called with three arguments, index 3 is
    // kAlphas and argument 2 holds the colours, so Set runs for the alphas with undefined.
    for (size_t i = 0; i < cls.arguments.size(); i++) {
        const Property p = cls.arguments[i];
        const bool given = call.HasArg(int32_t(i));
        // Missing gradient alphas are opaque: the setter runs without an array.
        if (!given && !(p == kAlphas && call.HasArg(int32_t(i) - 1))) continue;
        Set(call, filter, p, given ? call.argv[i] : undefined);
        // A colour given to the constructor is opaque until its alpha argument.
        if (p == kColor && (cls.kind == FilterKind::kConvolution || cls.kind == FilterKind::kDisplacementMap))
            *ColorWord(filter, p) |= 0xFF000000u;
    }
    // The divisor is the fourth argument, so fewer than four means none was passed, and the sum of
    // the coefficients takes its place. Four coefficients of 1 give a divisor of 4, which keeps
    // the overall brightness. This has to follow the argument loop, which may replace the
    // coefficients.
    if (cls.kind == FilterKind::kConvolution && call.argc < 4) {
        auto* c = static_cast<ConvolutionFilter*>(filter);
        float sum = 0;
        for (float v : c->coefficients) sum += v;
        c->divisor = sum;
    }
    if (!Attach(call, self, filter)) {
        delete filter;
        call.thisValue.SetUndefined();
    }
}

// Constructor indexes are dealt with first, since index 0 has no property slot and index 1000 is
// no accessor. After that, an object of the wrong kind or an index outside the table is ignored
// and the result is left untouched.
void Dispatch(NativeCall& call, const FilterClass& cls) {
    if (call.methodIndex == kFilterConstruct || (call.methodIndex == kGradientBevelConstruct &&
                                                 cls.kind == FilterKind::kGradientBevel)) {
        // Without the constructor flag, as when a script calls the class like a function, nothing
        // is built.
        if (call.constructorFlag) Construct(call, cls);
        return;
    }
    ActionObject* self = call.thisValue.IsObject() ? call.thisValue.GetObject() : nullptr;
    FilterEffect* filter = FilterOfObject(self, cls.kind);
    // The two gradient classes share their accessors.
    if (!filter && cls.kind == FilterKind::kGradientGlow) filter = FilterOfObject(self, FilterKind::kGradientBevel);
    if (!filter || call.methodIndex < 1) return;
    // Getter and setter share a slot: methods 5 and 6 give 4 / 2 and 5 / 2, both 2. The test above
    // keeps the index at 1 or more, so the subtraction cannot go negative before the cast to
    // size_t.
    const size_t slot = size_t((call.methodIndex - 1) / 2);
    if (slot >= cls.properties.size()) return;
    const bool setter = call.methodIndex % 2 == 0;
    if (!setter) {
        Get(call, filter, cls.properties[slot]);
    } else if (call.HasArg(0)) {
        // A setter called without an argument takes the branch below and writes undefined, except
        // on the colour matrix, which then keeps its matrix.
        Set(call, filter, cls.properties[slot], call.argv[0]);
    } else if (cls.kind != FilterKind::kColorMatrix) {
        Set(call, filter, cls.properties[slot], ScriptValue());
    }
}

}  // namespace

void DropShadowFilterDispatcher(NativeCall& call) { Dispatch(call, kDropShadow); }
void BlurFilterDispatcher(NativeCall& call) { Dispatch(call, kBlur); }
void GlowFilterDispatcher(NativeCall& call) { Dispatch(call, kGlow); }
void BevelFilterDispatcher(NativeCall& call) { Dispatch(call, kBevel); }
// The bevel table is chosen for its constructor index alone. Accessor calls of both classes arrive
// with the glow table, and Dispatch then tries the bevel kind when the object is no glow.
void GradientFilterDispatcher(NativeCall& call) {
    Dispatch(call, call.methodIndex == kGradientBevelConstruct ? kGradientBevel : kGradientGlow);
}
void ConvolutionFilterDispatcher(NativeCall& call) { Dispatch(call, kConvolution); }
void ColorMatrixFilterDispatcher(NativeCall& call) { Dispatch(call, kColorMatrix); }
void DisplacementMapFilterDispatcher(NativeCall& call) { Dispatch(call, kDisplacementMap); }

// One clone method covers all filter kinds, so the object is checked against the whole kind range.
// The new object receives its own copy of the filter, and the two can then be changed
// independently.
void FilterCloneDispatcher(NativeCall& call) {
    if (call.methodIndex != kFilterClone) return;
    ActionObject* self = call.thisValue.IsObject() ? call.thisValue.GetObject() : nullptr;
    if (!self || self->GetKind() < ActionObject::kKindFirstFilter || self->GetKind() > ActionObject::kKindLastFilter ||
        !self->GetNativeData())
        return;
    const FilterEffect* filter = reinterpret_cast<FilterEffect*>(uintptr_t(self->GetNativeData()));
    FilterEffect* copy = filter->Clone();
    // The object is created plain, without running a filter constructor, because the copy already
    // holds all the values. If Clone gave null, no object is made and the delete below does
    // nothing.
    ActionObject* object = copy ? call.player->globals.NewScriptObject(0) : nullptr;
    if (!object) {
        delete copy;
        return;
    }
    // Sharing the source's prototype gives the clone the same methods and accessors, including
    // those of a script subclass. Properties set directly on the source object are not copied.
    if (ActionObject* proto = self->GetPrototype()) {
        ScriptValue p;
        p.SetObjectPointer(proto);
        object->SetProto(p, 0);
    }
    // Attach also sets the object's kind from the copy. On failure the copy is still owned here,
    // and the result stays unset.
    if (!Attach(call, object, copy)) {
        delete copy;
        return;
    }
    call.result.SetObjectPointer(object);
}

// Accepts any filter kind, so callers must check FilterType before casting further. The object
// still owns the filter: a caller that wants to keep it has to clone it, and one that deletes it
// has to replace the data word, as FilterListToScriptArray does.
FilterEffect* ScriptFilterOf(const ScriptValue& value) {
    ActionObject* object = value.IsObject() ? value.GetObject() : nullptr;
    if (!object || object->GetKind() < ActionObject::kKindFirstFilter ||
        object->GetKind() > ActionObject::kKindLastFilter || !object->GetNativeData())
        return nullptr;
    return reinterpret_cast<FilterEffect*>(uintptr_t(object->GetNativeData()));
}

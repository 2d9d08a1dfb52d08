/*
 * Keeps a script colour transform as eight doubles in a heap block whose address sits in the
 * object's native data word. Construction allocates the block, or refills an existing one, and a
 * finaliser frees it. The other methods first fetch the block through the kind check, then read or
 * change it in place. Values stay full doubles until DisplayColorTransform narrows them for the
 * renderer.
 */
#include "builtins1/ColorTransformNatives.h"

#include <cstdlib>
#include <cstring>

#include "foundation/ColorTransform.h"
#include "foundation/NumberText.h"
#include "player/ActionObject.h"
#include "player/MoviePlayer.h"
#include "player/NativeCall.h"
#include "player/PlayerUtility.h"
#include "player/ScriptGlobals.h"

// Record addresses pass through a 32-bit word, so a build with wider pointers must stop here
// rather than cut them short.
static_assert(sizeof(ColorTransformRecord*) <= sizeof(uint32_t), "the native data word holds a pointer");

namespace {

constexpr uint8_t kKind = ActionObject::kKindColorTransform;
constexpr double kMultiplierUnit = 256.0;
constexpr int32_t kFullArguments = 8;
constexpr double kIdentity[kColorTransformFields] = {1, 0, 1, 0, 1, 0, 1, 0};

// The record field of each getter, from index 101 in steps of two.
constexpr int32_t kAccessorFields[] = {kAlphaMultiplier, kRedMultiplier, kGreenMultiplier, kBlueMultiplier,
                                       kAlphaOffset,     kRedOffset,     kGreenOffset,     kBlueOffset};

// Runs as the object's finaliser; it must match the malloc in MakeInstance.
void FreeRecord(ActionObject* object, uint32_t data) {
    (void)object;
    std::free(reinterpret_cast<ColorTransformRecord*>(uintptr_t(data)));
}

// The kind is tested before the word is read as a pointer, since other kinds keep different data
// there. The record still belongs to the object.
ColorTransformRecord* RecordOf(ActionObject* object) {
    if (!object || object->GetKind() != kKind || !object->GetNativeData()) return nullptr;
    return reinterpret_cast<ColorTransformRecord*>(uintptr_t(object->GetNativeData()));
}

// Drops the fraction towards zero, then keeps the low 16 bits: 76.8 becomes 76.
int16_t To16Bits(double value) { return int16_t(DoubleToInt32(TruncateToInteger(value))); }

// `this` becomes a colour transform with the values; another class's instance keeps
// its own data, and a colour transform made again frees its old record.
void MakeInstance(NativeCall& call, const double values[kColorTransformFields]) {
    ActionObject* self = call.thisValue.IsObject() ? call.thisValue.GetObject() : nullptr;
    if (!self || (self->GetKind() != ActionObject::kKindPlain && self->GetKind() != kKind)) return;
    if (ColorTransformRecord* old = RecordOf(self)) {
        // The existing block is overwritten in place, so its address and finaliser stay as they
        // are.
        std::memcpy(old->values, values, sizeof old->values);
        return;
    }
    auto* record = static_cast<ColorTransformRecord*>(std::malloc(sizeof(ColorTransformRecord)));
    if (!record) {
        call.player->outOfMemory.Raise();
        return;
    }
    std::memcpy(record->values, values, sizeof record->values);
    if (!self->SetNativeData(uint32_t(uintptr_t(record))) || !self->SetNativeFinalizer(FreeRecord)) {
        std::free(record);
        call.player->outOfMemory.Raise();
        return;
    }
    // Comes last, so a plain object that failed above is not taken for a colour transform by
    // RecordOf.
    self->SetKind(kKind);
}

void Construct(NativeCall& call) {
    double values[kColorTransformFields];
    std::memcpy(values, kIdentity, sizeof values);
    double copied[kColorTransformFields];
    if (call.argc >= kFullArguments) {
        // Arguments: the four multipliers, then the four offsets, red first.
        for (int32_t channel = 0; channel < 4; channel++) {
            // Interleaves the two groups of arguments. Channel 2, blue, takes argument 2 as its
            // multiplier into position 4 and argument 6 as its offset into position 5.
            values[2 * channel] = call.player->script.ToNumber(call.argv[channel]);
            values[2 * channel + 1] = call.player->script.ToNumber(call.argv[4 + channel]);
        }
    } else if (call.argc == 1 && call.player->globals.ColorTransformFromObject(call.argv[0], copied)) {
        std::memcpy(values, copied, sizeof values);
    }
    MakeInstance(call, values);
}

void Concat(NativeCall& call, double* self) {
    double other[kColorTransformFields];
    if (!call.HasArg(0) || !call.player->globals.ColorTransformFromObject(call.argv[0], other)) return;
    for (int32_t m = 0; m < kColorTransformFields; m += 2) {
        // The result applies the argument first and this transform second. The offset must be
        // computed before the multiplier is overwritten, because it needs the old one: with 0.5
        // and 10 here and 2 and 20 given, the offset becomes 20 * 0.5 + 10 = 20 and the multiplier
        // 1.
        self[m + 1] = other[m + 1] * self[m] + self[m + 1];
        self[m] = other[m] * self[m];
    }
}

// The three offsets packed as a colour; they are not masked, so one out of 0..255
// spills into its neighbour.
double PackedRgb(const double* v) {
    uint32_t r = uint32_t(DoubleToInt32(TruncateToInteger(v[kRedOffset])));
    uint32_t g = uint32_t(DoubleToInt32(TruncateToInteger(v[kGreenOffset])));
    uint32_t b = uint32_t(DoubleToInt32(TruncateToInteger(v[kBlueOffset])));
    return double(int32_t(r << 16 | g << 8 | b));
}

void SetRgb(NativeCall& call, double* v) {
    if (!call.HasArg(0)) return;
    uint32_t rgb = uint32_t(call.player->script.ToInt32(call.argv[0]));
    // The colour channels become flat values, so 0x336699 gives offsets 51, 102 and 153; alpha
    // keeps both its numbers.
    v[kRedMultiplier] = v[kGreenMultiplier] = v[kBlueMultiplier] = 0;
    v[kRedOffset] = double(rgb >> 16 & 0xFF);
    v[kGreenOffset] = double(rgb >> 8 & 0xFF);
    v[kBlueOffset] = double(rgb & 0xFF);
}

}  // namespace

// A multiplier of 1 becomes 256 and 1.5 becomes 384, while offsets are not scaled. UpdateFlags
// must come after all eight fields are set.
ColorTransform DisplayColorTransform(const double v[kColorTransformFields]) {
    ColorTransform cx;
    cx.redMultiplier = To16Bits(v[kRedMultiplier] * kMultiplierUnit);
    cx.greenMultiplier = To16Bits(v[kGreenMultiplier] * kMultiplierUnit);
    cx.blueMultiplier = To16Bits(v[kBlueMultiplier] * kMultiplierUnit);
    cx.alphaMultiplier = To16Bits(v[kAlphaMultiplier] * kMultiplierUnit);
    cx.redOffset = To16Bits(v[kRedOffset]);
    cx.greenOffset = To16Bits(v[kGreenOffset]);
    cx.blueOffset = To16Bits(v[kBlueOffset]);
    cx.alphaOffset = To16Bits(v[kAlphaOffset]);
    cx.UpdateFlags();
    return cx;
}

void ColorTransformDispatcher(NativeCall& call) {
    if (call.methodIndex == kColorTransformConstruct) {
        // Called as a plain function, the class does nothing.
        if (call.constructorFlag) Construct(call);
        return;
    }
    ColorTransformRecord* record = RecordOf(call.thisValue.IsObject() ? call.thisValue.GetObject() : nullptr);
    if (!record) return;
    double* v = record->values;
    int32_t index = call.methodIndex;
    if (index == kColorTransformConcat) {
        Concat(call, v);
    } else if (index == kColorTransformGetRgb) {
        call.SetResultNumber(PackedRgb(v));
    } else if (index == kColorTransformSetRgb) {
        SetRgb(call, v);
    } else if (index >= kColorTransformGetAlphaMultiplier && index <= kColorTransformGetBlueOffset + 1) {
        // Getters sit at even distances from 101 and their setters one above. Index 112 is 11
        // away: 11 / 2 picks entry 5, the red offset, and the remainder 1 makes it a setter. A
        // setter without an argument keeps the old value.
        int32_t field = kAccessorFields[(index - kColorTransformGetAlphaMultiplier) / 2];
        bool setter = (index - kColorTransformGetAlphaMultiplier) % 2 == 1;
        if (!setter) call.SetResultNumber(v[field]);
        else if (call.HasArg(0)) v[field] = call.player->script.ToNumber(call.argv[0]);
    }
}

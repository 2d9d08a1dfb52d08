#include "builtins1/NumberNatives.h"

#include "builtins1/ConversionNatives.h"
#include "builtins1/NativeDouble.h"
#include "foundation/NumberText.h"
#include "player/ActionObject.h"
#include "player/MoviePlayer.h"
#include "player/NativeCall.h"

namespace {

constexpr uint8_t kKind = ActionObject::kKindNumber;

// Makes `this` a Number holding the value. An object that is already another class's
// instance keeps its own data: changing it would lose what its finaliser frees.
void MakeInstance(NativeCall& call, double value) {
    ActionObject* self = call.thisValue.IsObject() ? call.thisValue.GetObject() : nullptr;
    if (!self) return;
    if (double* stored = NativeDoubleOf(self, kKind)) {
        *stored = value;
        return;
    }
    if (self->GetKind() != ActionObject::kKindPlain) return;
    if (!AttachNativeDouble(self, kKind, value)) call.player->outOfMemory.Raise();
}

// The radix a text is asked in, or 10 for the decimal text.
int32_t AskedRadix(const NativeCall& call) {
    if (!call.HasArg(0)) return kDecimalRadix;
    double radix = TruncateToInteger(call.player->script.ToNumber(call.argv[0]));
    return radix >= kMinRadix && radix <= kMaxRadix ? int32_t(radix) : kDecimalRadix;
}

}  // namespace

void NumberDispatcher(NativeCall& call) {
    if (call.methodIndex == kNumberConstruct) {
        double value = call.HasArg(0) ? call.player->script.ToNumber(call.argv[0]) : 0.0;
        if (call.constructorFlag)
            MakeInstance(call, value);
        else
            call.SetResultNumber(value);
        return;
    }
    double* stored = call.thisValue.IsObject() ? NativeDoubleOf(call.thisValue.GetObject(), kKind) : nullptr;
    if (!stored) return;
    switch (call.methodIndex) {
        case kNumberToString:
            SetRadixTextResult(call, *stored, AskedRadix(call));
            break;
        case kNumberValueOf:
            call.SetResultNumber(*stored);
            break;
        default:
            break;
    }
}

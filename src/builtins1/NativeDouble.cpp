/*
 * Keeps a heap double behind a script object by storing its address in the object's native data
 * word, together with a kind that the lookup compares before it reads the word as a pointer.
 */
#include "builtins1/NativeDouble.h"

#include <cstdlib>

#include "player/ActionObject.h"

// The address passes through a uint32_t both ways, so a build with wider pointers has to stop here
// or it would lose the upper half.
static_assert(sizeof(double*) <= sizeof(uint32_t), "the native data word holds a pointer");

namespace {

void FreeNativeDouble(ActionObject* object, uint32_t data) {
    (void)object;
    // Pairs with the malloc in AttachNativeDouble.
    std::free(reinterpret_cast<double*>(uintptr_t(data)));
}

}  // namespace

bool AttachNativeDouble(ActionObject* object, uint8_t kind, double value) {
    if (!object) return false;
    double* stored = static_cast<double*>(std::malloc(sizeof(double)));
    if (!stored) return false;
    *stored = value;
    if (!object->SetNativeData(uint32_t(uintptr_t(stored))) || !object->SetNativeFinalizer(FreeNativeDouble)) {
        std::free(stored);
        return false;
    }
    object->SetKind(kind);
    return true;
}

double* NativeDoubleOf(ActionObject* object, uint8_t kind) {
    if (!object || object->GetKind() != kind || object->GetNativeData() == 0) return nullptr;
    return reinterpret_cast<double*>(uintptr_t(object->GetNativeData()));
}

/*
 * Makes and frees the handles for both directions of the speech codec through one shared pair of
 * helpers, which differ only in the kind stamped on the handle and checked again on destruction.
 */
#include "sound/SpeechCodec.h"

#include <new>

namespace {

uint16_t Create(SpeechHandle** out, uint8_t kind) {
    if (!out) return kSpeechNoRecord;
    *out = nullptr;
    SpeechHandle* handle = new (std::nothrow) SpeechHandle;
    if (!handle) return kSpeechNoMemory;
    // The braces zero the state, so the first block overlaps with silence and the noise counter
    // starts at 0.
    SpeechState* state = new (std::nothrow) SpeechState{};
    if (!state) {
        delete handle;
        return kSpeechNoMemory;
    }
    handle->magic = kSpeechMagic;
    handle->kind = kind;
    handle->state = state;
    *out = handle;
    return kSpeechOk;
}

uint16_t Destroy(SpeechHandle** handle, uint8_t kind) {
    if (!handle || !*handle) return kSpeechNoRecord;
    SpeechHandle* h = *handle;
    if (h->magic != kSpeechMagic) return kSpeechBadHandle;
    // A handle of the other kind is refused before anything changes, so it stays usable.
    if (h->kind != kind) return kSpeechNotEncoder;
    h->magic = 0;
    h->kind = 0;
    delete h->state;
    delete h;
    *handle = nullptr;
    return kSpeechOk;
}

}  // namespace

uint16_t SpeechEncoderCreate(SpeechHandle** handle) { return Create(handle, kSpeechKindEncoder); }
uint16_t SpeechDecoderCreate(SpeechHandle** handle) { return Create(handle, kSpeechKindDecoder); }
uint16_t SpeechEncoderDestroy(SpeechHandle** handle) { return Destroy(handle, kSpeechKindEncoder); }
uint16_t SpeechDecoderDestroy(SpeechHandle** handle) { return Destroy(handle, kSpeechKindDecoder); }

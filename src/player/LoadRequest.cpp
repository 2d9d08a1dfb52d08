/*
 * Manages what a queued URL request owns. The text setters and SetPostData free the old value
 * before making their copy, so a failed allocation leaves the field null and the old value lost.
 * Destruction frees the texts, the body and the listener record, drops the counted target, and
 * leaves the clip and the security context to their owners.
 */
#include "player/LoadRequest.h"

#include <cstring>
#include <new>

#include "foundation/TextHelpers.h"

ClipLoadRecord::ClipLoadRecord(GarbageCollector* collector, CountedObject* object)
    : root(collector, &loader, sizeof loader) {
    CountedSlot::Assign(&loader, object);
}

ClipLoadRecord::~ClipLoadRecord() {
    CountedSlot::Release(&loader);
    root.Clear();
}

LoadRequest::LoadRequest(GarbageCollector* collector) : root(collector, &fields, sizeof fields) {}

LoadRequest::~LoadRequest() {
    FreeText(fields.url);
    FreeText(fields.target);
    FreeText(fields.headers);
    delete[] fields.postData;
    delete fields.loader;
    fields.url = fields.target = fields.headers = nullptr;
    fields.postData = nullptr;
    fields.loader = nullptr;
    fields.targetClip = nullptr;
    fields.context = nullptr;
    CountedSlot::Release(&fields.targetObject);
    root.Clear();
}

namespace {

// The old text is freed first, so the new text must not point into the field being replaced.
bool Replace(char*& field, const char* text) {
    FreeText(field);
    field = nullptr;
    if (!text) return true;
    field = DuplicateText(text);
    return field != nullptr;
}

}  // namespace

bool LoadRequest::SetUrl(const char* text) { return Replace(fields.url, text); }
bool LoadRequest::SetTarget(const char* text) { return Replace(fields.target, text); }
bool LoadRequest::SetHeaders(const char* text) { return Replace(fields.headers, text); }

bool LoadRequest::SetPostData(const uint8_t* data, int32_t length) {
    delete[] fields.postData;
    fields.postData = nullptr;
    fields.postLength = 0;
    if (!data || length < 0) return true;
    // Length 0: the body is a text with its NUL.
    size_t bytes = length ? size_t(length) : std::strlen(reinterpret_cast<const char*>(data)) + 1;
    fields.postData = new (std::nothrow) uint8_t[bytes];
    if (!fields.postData) return false;
    std::memcpy(fields.postData, data, bytes);
    // Stays 0 for a text body although the copy includes the NUL: "a=1" copies 4 bytes and records
    // 0, so a reader must measure it.
    fields.postLength = length;
    return true;
}

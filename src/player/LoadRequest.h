#pragma once
// One queued URL request: the URL, its window, level or clip target, the posted body and
// headers, and the objects that receive the result. The record is a root range of the
// player's collector, so the values it holds stay alive while it waits in the queue.

#include <cstdint>
#include <string>

#include "foundation/CountedObject.h"
#include "foundation/GarbageCollector.h"

class SecurityContext;
class TargetRef;

class ClipLoadRecord;
class SoundLoadRecord;

// The record of a clip loader that hears "onLoadError"; owned by the request.
class LoadListener {
public:
    virtual ~LoadListener() = default;
    virtual const ClipLoadRecord* AsClipLoad() const { return nullptr; }
    virtual const SoundLoadRecord* AsSoundLoad() const { return nullptr; }
};

// A clip loader's request: the loader object whose listeners hear the load, and the
// target as the script gave it (a path, or a level number).
class ClipLoadRecord : public LoadListener {
public:
    ClipLoadRecord(GarbageCollector* collector, CountedObject* loader);
    ~ClipLoadRecord() override;
    ClipLoadRecord(const ClipLoadRecord&) = delete;
    ClipLoadRecord& operator=(const ClipLoadRecord&) = delete;
    const ClipLoadRecord* AsClipLoad() const override { return this; }

    CountedObject* Loader() const { return loader; }
    std::string targetPath;  // empty for a level number
    int32_t level = 0;

private:
    CountedObject* loader = nullptr;  // counted
    RootRange root;
};

class LoadRequest {
public:
    // Request flags.
    static constexpr uint32_t kMethodGet = 0x01;
    static constexpr uint32_t kMethodPost = 0x02;
    static constexpr uint32_t kNeverBrowserWindow = 0x20;
    static constexpr uint32_t kTargetIsClipPath = 0x40;
    static constexpr uint32_t kDataLoad = 0x80;
    static constexpr uint32_t kImportSource = 0x100;
    static constexpr uint32_t kRemoteCall = 0x200;
    static constexpr uint32_t kLoaderClassMask = 0x800 | 0x1000 | 0x2000 | 0x4000;
    // Headers of this many characters or more are refused.
    static constexpr uint32_t kMaxHeaderChars = 8192;

    explicit LoadRequest(GarbageCollector* collector);
    ~LoadRequest();
    LoadRequest(const LoadRequest&) = delete;
    LoadRequest& operator=(const LoadRequest&) = delete;

    // Copies of the texts (general heap); false when memory ran out (the field stays null).
    bool SetUrl(const char* text);
    bool SetTarget(const char* text);
    bool SetHeaders(const char* text);
    // A copy of the body; length 0 takes a NUL-terminated text.
    bool SetPostData(const uint8_t* data, int32_t length);
    // The request keeps a counted reference.
    void SetTargetObject(CountedObject* object) { CountedSlot::Assign(&fields.targetObject, object); }

    const char* Url() const { return fields.url; }
    const char* Target() const { return fields.target; }
    const char* Headers() const { return fields.headers; }
    const uint8_t* PostData() const { return fields.postData; }
    int32_t PostLength() const { return fields.postLength; }
    CountedObject* TargetObject() const { return fields.targetObject; }

    // Everything a request holds: the collector scans these words.
    struct Fields {
        LoadRequest* next;
        char* url;
        char* target;
        uint8_t* postData;
        int32_t postLength;
        char* headers;
        uint32_t flags;
        CountedObject* targetObject;
        TargetRef* targetClip;     // not owned
        LoadListener* loader;      // owned
        SecurityContext* context;  // not owned
        const char* extraText;     // not owned
    };
    Fields fields = {};

private:
    RootRange root;
};

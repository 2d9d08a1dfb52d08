#pragma once
// The first-engine script loader of the load that fills a movie: it follows the
// download's progress. The movie owns it and deletes it when it is replaced.

#include <cstdint>

class ScriptLoader {
public:
    virtual ~ScriptLoader() = default;
    // The download-progress listener: the length the transport announced.
    virtual void SetBytesTotal(int32_t length) { (void)length; }
    // "_bytesLoaded" of the loader's script object, for content kept as raw bytes.
    virtual void SetBytesLoaded(int32_t loaded) { (void)loaded; }
};

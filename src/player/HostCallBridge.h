#pragma once
// The bridge between scripts and a program that hosts the player: the script functions
// registered under names the host may call, newest first, and the escapes for the XML
// form in which values travel. The standalone player has no host: its host hook answers
// nothing, but the registry and the escapes work in full.

#include <cstdint>
#include <string>

#include "foundation/GarbageCollector.h"
#include "movie/WeakTimeline.h"
#include "player/ScriptValue.h"

class ActionObject;
class MoviePlayer;
class SecurityContext;
class Timeline;

// One registered name. A root of the collector over its function, which it counts.
class HostCallback : public RootRange {
public:
    // Null when memory runs out.
    static HostCallback* New(MoviePlayer& player, const char* name, SecurityContext* context,
                             ActionObject* function, Timeline* clip);
    ~HostCallback() override;

    MoviePlayer& player;
    std::string name;
    SecurityContext* context;
    ScriptValue function;
    HostCallback* next = nullptr;
    WeakTimeline clip;  // the calling clip at registration

private:
    HostCallback(MoviePlayer& player, const char* name, SecurityContext* context, Timeline* clip);
};

class HostCallBridge {
public:
    explicit HostCallBridge(MoviePlayer& owner) : player(owner) {}
    ~HostCallBridge() { ClearCallbacks(); }
    HostCallBridge(const HostCallBridge&) = delete;
    HostCallBridge& operator=(const HostCallBridge&) = delete;

    // Takes the callback. A name already registered is taken over when the new
    // callback's context may access the old one's; otherwise the new one is deleted and
    // the answer is false. The host is told of every registration.
    bool Register(HostCallback* callback);
    // By name, exactly as registered; null when none.
    HostCallback* Find(const char* name) const;
    HostCallback* First() const { return callbacks; }
    // What the host asks: the named function called with the request, its result as text
    // into *answer. False when no callback has that name.
    bool Invoke(const char* name, const ScriptValue& request, std::string* answer);
    void ClearCallbacks();

    // The script asked once whether host calls are possible.
    bool availabilityAnnounced = false;

    // The escapes of the host protocol.
    static std::string EscapeXml(const char* text);
    static std::string UnescapeXml(const char* text);
    // For a double-quoted script string: quote, line feed and carriage return.
    static std::string QuoteScriptString(const char* text);

private:
    MoviePlayer& player;
    HostCallback* callbacks = nullptr;
};

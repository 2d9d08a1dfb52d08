/*
 * Keeps named script functions in a singly linked list that owns its nodes, and converts text for
 * the host protocol. New builds a callback, Register links or deletes it, and Invoke finds it by
 * name, calls its function and turns the result into text. Each callback both roots and counts its
 * function, so the function lives as long as its registration.
 */
#include "player/HostCallBridge.h"

#include <cstring>
#include <new>

#include "foundation/TextHelpers.h"
#include "player/ActionObject.h"
#include "player/MoviePlayer.h"

// The base is built before the member function exists, so the root range starts empty and is set
// in the body.
HostCallback::HostCallback(MoviePlayer& owner, const char* text, SecurityContext* made, Timeline* calling)
    : RootRange(&owner.collector, nullptr, 0), player(owner), name(text), context(made), clip(calling) {
    Set(&function, sizeof function);
}

HostCallback* HostCallback::New(MoviePlayer& player, const char* name, SecurityContext* context,
                                ActionObject* function, Timeline* clip) {
    // A missing name or function also gives null, but without raising the out-of-memory flag.
    if (!name || !function) return nullptr;
    auto* callback = new (std::nothrow) HostCallback(player, name, context, clip);
    if (!callback) {
        player.outOfMemory.Raise();
        return nullptr;
    }
    callback->function.AssignObjectPointer(function);
    return callback;
}

HostCallback::~HostCallback() {
    Clear();
    function.Release();
}

HostCallback* HostCallBridge::Find(const char* name) const {
    for (HostCallback* c = callbacks; c; c = c->next)
        if (c->name == name) return c;
    return nullptr;
}

bool HostCallBridge::Register(HostCallback* callback) {
    if (!callback) return false;
    // Link points at the pointer that leads to the current node, so a replacement needs no special
    // case for the head. With B, A in the list, a new A takes the old one's place, while C goes to
    // the front: C, B, A.
    HostCallback** link = &callbacks;
    while (*link && (*link)->name != callback->name) link = &(*link)->next;
    if (HostCallback* old = *link) {
        if (!player.ContextCanAccess(callback->context, old->context)) {
            delete callback;
            return false;
        }
        callback->next = old->next;
        *link = callback;
        // Deleted only once the list leads to the new callback.
        delete old;
    } else {
        callback->next = callbacks;
        callbacks = callback;
    }
    player.CallHostHook(nullptr, nullptr);
    return true;
}

bool HostCallBridge::Invoke(const char* name, const ScriptValue& request, std::string* answer) {
    HostCallback* callback = name ? Find(name) : nullptr;
    if (!callback || !callback->function.IsObject()) return false;
    ScriptValue result;
    RootRange resultRoot(&player.collector, &result, sizeof result);
    // The call may replace the callback: the function is held for it.
    ScriptValue function;
    function.Assign(callback->function);
    player.script.CallAndGetResult(function.GetObject(), ScriptValue(), &request, 1, &result);
    // From the call on, callback is not read again: script that registers the same name deletes
    // it.
    function.Release();
    char* text = player.script.ValueToCString(result);
    if (answer) *answer = text ? text : "";
    FreeText(text);
    return true;
}

void HostCallBridge::ClearCallbacks() {
    while (HostCallback* c = callbacks) {
        // The head moves on before the delete, so the list never leads to a freed node.
        callbacks = c->next;
        delete c;
    }
}

std::string HostCallBridge::EscapeXml(const char* text) {
    std::string out;
    for (const char* p = text ? text : ""; *p; ++p) {
        switch (*p) {
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += *p;
        }
    }
    return out;
}

std::string HostCallBridge::UnescapeXml(const char* text) {
    static constexpr struct {
        const char* entity;
        char character;
    } kEntities[] = {{"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&lt;", '<'}, {"&gt;", '>'}};
    std::string out;
    // One pass, and replaced text is not scanned again: "&amp;lt;" becomes "&lt;", not "<". An
    // ampersand that starts none of the five entities is copied as it is.
    for (const char* p = text ? text : ""; *p;) {
        bool matched = false;
        if (*p == '&') {
            for (const auto& e : kEntities) {
                size_t n = std::strlen(e.entity);
                if (std::strncmp(p, e.entity, n) == 0) {
                    out += e.character;
                    p += n;
                    matched = true;
                    break;
                }
            }
        }
        if (!matched) out += *p++;
    }
    return out;
}

std::string HostCallBridge::QuoteScriptString(const char* text) {
    std::string out;
    for (const char* p = text ? text : ""; *p; ++p) {
        switch (*p) {
            case '"': out += "\\\""; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default: out += *p;
        }
    }
    return out;
}

/*
 * Links the live hosts in a list, newest first, so that one can be found from its collector or
 * from an object's address.
 */
#include "player/ScriptObjectHost.h"

namespace {
// Main thread only, like everything that touches script objects.
ScriptObjectHost* firstHost = nullptr;
}  // namespace

ScriptObjectHost::ScriptObjectHost(ScriptStringHost& strings, InternTable& interns)
    : strings(strings), interns(interns), namesRoot(strings.Collector(), &names, sizeof names) {
    // namesRoot already covers these fields, so a collection during a later interning still finds
    // the earlier names.
    names.proto = interns.InternText("__proto__", 7);
    names.resolve = interns.InternText("__resolve", 7);
    names.length = interns.InternText("length", 7);
    next = firstHost;
    firstHost = this;
}

ScriptObjectHost::~ScriptObjectHost() {
    // link addresses the pointer that leads to each host, so removing the head needs no special
    // case.
    for (ScriptObjectHost** link = &firstHost; *link; link = &(*link)->next) {
        if (*link == this) {
            *link = next;
            break;
        }
    }
}

ScriptObjectHost* ScriptObjectHost::OfCollector(const GarbageCollector* collector) {
    if (!collector) return nullptr;
    for (ScriptObjectHost* host = firstHost; host; host = host->next)
        if (host->Collector() == collector) return host;
    return nullptr;
}

ScriptObjectHost* ScriptObjectHost::OfObject(const void* object) {
    return OfCollector(GarbageCollector::FromAddress(object));
}

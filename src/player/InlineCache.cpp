#include "player/InlineCache.h"

#include "foundation/Assert.h"
#include "player/ActionObject.h"
#include "player/MoviePlayer.h"
#include "player/ScopeNode.h"
#include "player/ScriptFunction.h"
#include "player/ScriptRuntime.h"
#include "player/ScriptVariables.h"
#include "player/SuperValue.h"

namespace {

// What a lookup may not answer from a cache: the lazy locals made on first read.
bool IsLazyWord(uint32_t word) { return word == kLazyArgumentsWord || word == kLazySuperWord; }

// A super value's object stands for another one; lookups start elsewhere then.
bool IsSuperValue(const ActionObject* object) { return object->Value().IsObject(); }

bool IsClip(const ActionObject* object) { return object->IsClipObject() || object->GetTimeline(); }

constexpr uint32_t kRulesKept = 1u << 24;
constexpr int32_t kLargestVersion = 0xFF;

}  // namespace

static_assert(sizeof(InlineCaches) <= 64 * 1024, "the sites stay small whatever the movie holds");

void InlineCaches::Clear() {
    for (Site& site : sites) site = Site{};
}

uint32_t InlineCaches::SiteOf(const uint8_t* at) {
    auto a = uint32_t(reinterpret_cast<uintptr_t>(at));
    return (a ^ (a >> 10) ^ (a >> 20)) & (kSites - 1);
}

InlineCaches::Site* InlineCaches::SiteAt(const uint8_t* at) { return &sites[SiteOf(at)]; }

uint32_t InlineCaches::RulesKey(MoviePlayer& player) {
    ScriptRules rules = player.CurrentScriptRules();
    int32_t hostVersion = player.ObjectHost().GetScriptVersion();
    if (rules.OldRules() || !rules.CodeRuns()) return 0;
    // Reads compare names by the rules, stores by the host's version: kept only where
    // both agree.
    if (rules.CaseSensitive() != HasCaseSensitiveNames(hostVersion)) return 0;
    for (int32_t v : {rules.codeVersion, rules.scopeVersion, hostVersion})
        if (v < 0 || v > kLargestVersion) return 0;
    return kRulesKept | uint32_t(rules.codeVersion) | uint32_t(rules.scopeVersion) << 8 | uint32_t(hostVersion) << 16;
}

bool InlineCaches::Accessible(MoviePlayer& player, ActionObject* object, SiteKind kind) {
    PlayerScriptHost& host = player.ObjectHost();
    if (kind == SiteKind::kVariableStore) return ActionObject::CanAccess(&host, object, 1);
    // An object's own context needs no question; a read without a running context asks
    // none either, a store asks it.
    SecurityContext* running = host.RunningContext();
    if (object->GetSecurityContext() == running || (!running && kind != SiteKind::kMemberStore)) return true;
    return ActionObject::CanAccess(&host, object, 1);
}

PropertyEntry* InlineCaches::PlainEntry(MoviePlayer& player, bool store, ActionObject* object, ScriptString* name) {
    ScriptRules kept = player.CurrentScriptRules();
    PropertyEntry* entry = object->FindOwn(name, kept.CaseSensitive());
    // Only the very name: a name in other letters could be freed while the site waits.
    if (!entry || entry->Name() != name || IsLazyWord(entry->value.word)) return nullptr;
    if (store) return entry->IsBoxed() || object->GetKind() == ActionObject::kKindArray ? nullptr : entry;
    uint32_t attributes = entry->Attributes();
    if ((attributes & kAttrHasAccessor) || !VisibleByVersion(attributes, kept)) return nullptr;
    return entry;
}

bool InlineCaches::Path::Add(ActionObject* object) {
    if (missCount == kMaxMisses) return false;
    misses[missCount++] = object->LayoutId();
    return true;
}

bool InlineCaches::PlainMiss(ActionObject* object, ScriptString* name, uint32_t rules, Path* path) {
    bool caseSensitive = HasCaseSensitiveNames(int32_t((rules >> 8) & 0xFF));
    if (IsClip(object) || object->FindOwn(name, caseSensitive) || object->FindAccessor(name, caseSensitive))
        return false;
    // The walk follows the counted prototype link: it must be the prototype a lookup sees.
    return object->GetPrototype() == object->PrototypeCache() && path->Add(object);
}

PropertyEntry* InlineCaches::Answer(MoviePlayer& player, const Site& site, ActionObject* holder, ScriptString* name) {
    if (!holder || holder->LayoutId() != site.layout || !Accessible(player, holder, site.kind)) return nullptr;
    PropertyEntry* entry = holder->EntryAt(site.slot);
    QVX_ASSERT(site.slot < holder->EntryCount() && entry->Name() == name);
    (void)name;
    return IsLazyWord(entry->value.word) ? nullptr : entry;
}

void InlineCaches::Fill(const uint8_t* at, SiteKind kind, ScriptString* name, uint32_t rules, const Path& path,
                        ActionObject* holder, PropertyEntry* entry, uint32_t depth) {
    Site& site = *SiteAt(at);
    site.at = at;
    site.kind = kind;
    site.name = name;
    site.rules = rules;
    site.layout = holder->LayoutId();
    site.slot = holder->SlotOf(entry);
    site.missCount = uint8_t(path.missCount);
    for (uint32_t i = 0; i < path.missCount; ++i) site.misses[i] = path.misses[i];
    site.depth = uint8_t(depth);
}

PropertyEntry* InlineCaches::FindMember(MoviePlayer& player, const uint8_t* at, SiteKind kind, ActionObject* object,
                                        ScriptString* name, ActionObject** holder) {
    QVX_ASSERT(kind == SiteKind::kMemberRead || kind == SiteKind::kMemberStore);
    if (!object || !name || name->IsEmpty()) return nullptr;
    uint32_t rules = RulesKey(player);
    if (!rules) return nullptr;
    const Site& site = *SiteAt(at);
    if (site.at == at && site.kind == kind && site.name == name && site.rules == rules) {
        ActionObject* o = object;
        uint32_t m = 0;
        // Every object passed is asked again: one the running code may not reach ends
        // the full lookup there.
        for (; m < site.missCount && o && o->LayoutId() == site.misses[m] && Accessible(player, o, kind); ++m)
            o = o->PrototypeCache();
        if (m == site.missCount) {
            if (PropertyEntry* entry = Answer(player, site, o, name)) {
                *holder = o;
                return entry;
            }
        }
    }
    // The full lookup's steps, for the plain case only.
    if (IsSuperValue(object) || IsClip(object)) return nullptr;
    bool store = kind == SiteKind::kMemberStore;
    ScriptString* protoName = player.ObjectHost().Name(player.ObjectHost().CommonNames().proto);
    if (!store && name_table::NamesMatch(name, protoName, HasCaseSensitiveNames(int32_t((rules >> 8) & 0xFF))))
        return nullptr;
    Path path;
    for (ActionObject* o = object; o; o = o->PrototypeCache()) {
        if (!Accessible(player, o, kind) || IsClip(o)) return nullptr;
        if (PropertyEntry* entry = PlainEntry(player, store, o, name)) {
            Fill(at, kind, name, rules, path, o, entry, 0);
            *holder = o;
            return entry;
        }
        // A store goes to the object itself.
        if (store || !PlainMiss(o, name, rules, &path)) return nullptr;
    }
    return nullptr;
}

bool InlineCaches::ScopePlaceKept(MoviePlayer& player, ScopeNode* holderNode, ActionObject* holder, uint32_t depth,
                                  Timeline* base) {
    // The list of scopes holds at most ScopeList::kMaxEntries; a tell target's timeline
    // takes the next-to-last place of a list of three or more.
    uint32_t count = depth + 1;
    for (ScopeNode* node = holderNode->Next(); node && count < uint32_t(ScopeList::kMaxEntries); node = node->Next())
        ++count;
    if (depth + 2 > count) return false;
    Timeline* clip = holder->IsClipObject() ? holder->GetTimeline() : nullptr;
    // A clip's object whose clip has gone stands for no scope.
    if (holder->IsClipObject() && !clip) return false;
    if (count >= 3 && depth + 2 == count) {
        if (!base) base = player.levels.MainMovie();
        return base && clip == base;
    }
    return true;
}

PropertyEntry* InlineCaches::FindVariable(MoviePlayer& player, const uint8_t* at, SiteKind kind, Timeline* base,
                                          ScriptString* name, ActionObject** holder) {
    QVX_ASSERT(kind == SiteKind::kVariableRead || kind == SiteKind::kVariableStore);
    const ScriptFrame* frame = player.scene.topFrame;
    ScopeNode* chain = frame ? frame->ScopeChain() : nullptr;
    // Names with path characters go their own way.
    if (!chain || !name || name->IsEmpty() || !name->LowercaseLink() || ScriptRuntime::HasPathCharacters(name))
        return nullptr;
    uint32_t rules = RulesKey(player);
    if (!rules) return nullptr;
    const Site& site = *SiteAt(at);
    if (site.at == at && site.kind == kind && site.name == name && site.rules == rules) {
        ScopeNode* node = chain;
        uint32_t depth = 0, m = 0;
        bool same = true;
        for (; node && depth < site.depth && same; node = node->Next(), ++depth) {
            same = !node->HasBlockRange();
            for (ActionObject* o = node->Object(); o && same; o = o->PrototypeCache())
                same = m < site.missCount && o->LayoutId() == site.misses[m++];
        }
        if (same && node && node->Object() && m == site.missCount && !node->HasBlockRange() &&
            ScopePlaceKept(player, node, node->Object(), depth, base)) {
            if (PropertyEntry* entry = Answer(player, site, node->Object(), name)) {
                *holder = node->Object();
                return entry;
            }
        }
    }
    // The full lookup's steps, for the plain case only.
    bool store = kind == SiteKind::kVariableStore;
    Path path;
    uint32_t depth = 0;
    for (ScopeNode* node = chain; node && depth < uint32_t(ScopeList::kMaxEntries); node = node->Next(), ++depth) {
        if (node->HasBlockRange()) return nullptr;
        ActionObject* scope = node->Object();
        if (!scope) continue;
        if (IsSuperValue(scope) || (scope->IsClipObject() && !scope->GetTimeline())) return nullptr;
        PropertyEntry* entry = Accessible(player, scope, kind) ? PlainEntry(player, store, scope, name) : nullptr;
        if (entry) {
            if (!ScopePlaceKept(player, node, scope, depth, base)) return nullptr;
            if (Timeline* clip = scope->GetTimeline()) {
                // A clip's scope takes clip property names, and gets its class first.
                if (player.script.PropertyIndexOf(name) >= 0 || !scope->GetPrototype()) return nullptr;
                if (player.GetClipObject(clip) != scope) return nullptr;
            }
            Fill(at, kind, name, rules, path, scope, entry, depth);
            *holder = scope;
            return entry;
        }
        for (ActionObject* o = scope; o; o = o->PrototypeCache())
            if (!PlainMiss(o, name, rules, &path)) return nullptr;
    }
    return nullptr;
}

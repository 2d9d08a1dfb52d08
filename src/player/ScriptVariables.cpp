// Variables and members of the first engine: the scope list of the running code, member
// reads (own properties by version, getters, clip members, clip properties, the
// prototype chain, "__resolve"), and variable reads, writes and deletions.
#include "player/ScriptVariables.h"

#include <cstring>

#include "foundation/TextHelpers.h"
#include "movie/Definition.h"
#include "movie/Movie.h"
#include "movie/PlacedObject.h"
#include "movie/Timeline.h"
#include "player/ActionObject.h"
#include "player/ClipProperties.h"
#include "player/MoviePlayer.h"
#include "player/ScriptRuntime.h"
#include "player/ScriptFunction.h"
#include "player/SuperValue.h"
#include "player/TargetPath.h"

// Each flag is tested alone, so flags combine and an entry with none of them is visible to every
// version. To ReadOwnMember a hidden entry is a missing one: the search goes on to the prototypes.
bool VisibleByVersion(uint32_t attributes, const ScriptRules& rules) {
    if ((attributes & kAttrHiddenBelow6) && !rules.AtLeast(6)) return false;
    if ((attributes & kAttrHiddenFrom6) && rules.AtLeast(6)) return false;
    if ((attributes & kAttrHiddenBelow7) && !rules.AtLeast(7)) return false;
    if ((attributes & kAttrHiddenBelow8) && !rules.AtLeast(8)) return false;
    return true;
}

namespace {

// The 8-bit text of an interned name (FreeText), or null for the empty name.
char* NameText(ScriptString* name) { return name ? name->NewTextCopy() : nullptr; }

// A clip member name as 8-bit text. Units 1..127 are their own bytes under either
// encoding, so a short name of them is copied to the caller's buffer and nothing is
// allocated; any other name takes the text copy in *heap (FreeText). Null: no name.
constexpr uint32_t kClipNameBuffer = 64;
const char* ClipNameText(ScriptString* name, char (&buffer)[kClipNameBuffer], char** heap) {
    *heap = nullptr;
    if (!name || name->IsEmpty()) return nullptr;
    // Strictly less than 64: a name of 63 units still leaves a byte for the closing zero.
    const char16_t* units = name->Length() < kClipNameBuffer ? name->GetUnits() : nullptr;
    if (units) {
        uint32_t i = 0;
        // A zero unit or one from 0x80 up stops the copy early; i then falls short of the length
        // and the name takes the heap copy instead.
        for (; i < name->Length() && units[i] && units[i] < 0x80; ++i) buffer[i] = char(units[i]);
        if (i == name->Length()) {
            buffer[i] = 0;
            return buffer;
        }
    }
    *heap = NameText(name);
    return *heap;
}

}  // namespace

// Fills the scopes in the order they are searched. Old rules know the base clip alone; code
// without a scope chain gets the base clip and then the global object; otherwise the frame's own
// chain is used. Entries can be null, for a clip that has gone, so callers must skip those.
void ScriptRuntime::BuildScopeList(Timeline* base, ScopeList& out, const ScriptRules* known) {
    out.count = 0;
    out.entries[0] = nullptr;
    if (!base) base = player.levels.MainMovie();
    ActionObject* baseObject = base ? player.GetClipObject(base) : nullptr;
    ScriptRules rules = known ? *known : player.CurrentScriptRules();
    ScriptFrame* frame = player.scene.topFrame;
    if (rules.OldRules()) {
        if (baseObject) out.Append(baseObject);
        return;
    }
    if (!frame || !frame->ScopeChain()) {
        if (baseObject) out.Append(baseObject);
        // Without security contexts the player's one global object stands for the
        // running context's.
        if (ActionObject* global = player.globals.GetGlobalObject(false)) out.Append(global);
        return;
    }
    for (ScopeNode* node = frame->ScopeChain(); node && out.count < ScopeList::kMaxEntries; node = node->Next())
        out.Append(IsDeadClipObject(node->Object()) ? nullptr : node->Object());
    // Code that targets another timeline sees that timeline in place of its own.
    bool globalLevel = base && base->IsMovieRoot() && base->GetMovie()->GetLevelDepth() == MoviePlayer::kGlobalLevel;
    // With three entries the index is 1, the place before the last, where the base clip also
    // stands in the short list above. A chain of fewer than three entries is left as it is.
    if (out.count >= 3 && baseObject && !globalLevel && out.entries[out.count - 2] != baseObject)
        out.entries[out.count - 2] = baseObject;
}

bool ScriptRuntime::IsDeadClipObject(ActionObject* object) {
    // A clip's object whose clip has gone answers no timeline any more.
    return object && object->IsClipObject() && !object->GetTimeline();
}

bool ScriptRuntime::GetMember(ActionObject* object, ScriptString* name, ScriptValue* out, uint32_t flags,
                              ActionObject** owner) {
    ScriptRules rules = player.CurrentScriptRules();
    return LookupMember(object, name, out, flags, owner, rules.CaseSensitive(), &rules);
}

bool ScriptRuntime::GetMemberExact(ActionObject* object, ScriptString* name, ScriptValue* out, uint32_t flags,
                                   ActionObject** owner) {
    return LookupMember(object, name, out, flags, owner, true);
}

bool ScriptRuntime::GetMemberByText(ActionObject* object, const char* text, ScriptValue* out) {
    return GetMember(object, Intern(text), out, 0, nullptr);
}

// object is where the property is looked for, asked is the object the script named. They differ
// for an inherited property, and a getter must run with asked as its this. The result is written
// to out without a release, so out must hold no reference.
bool ScriptRuntime::ReadOwnMember(ActionObject* object, ActionObject* asked, ScriptString* name, ScriptValue* out,
                                  bool caseSensitive, const ScriptRules& rules) {
    // The caller has asked whether the running context may access the object.
    PropertyEntry* entry = object->FindOwn(name, caseSensitive);
    if (!entry || !VisibleByVersion(entry->Attributes(), rules)) return false;
    // The two lazy words are markers and not values. They must be turned into the real value here,
    // before the plain copy below could hand a marker to the script.
    if (entry->value.word == kLazyArgumentsWord) {
        ReadLazyArguments(player, object, entry->Name(), out);
        return true;
    }
    if (entry->value.word == kLazySuperWord) {
        ReadLazySuper(player, object, entry->Name(), out);
        return true;
    }
    AccessorRecord* accessor =
        (entry->Attributes() & kAttrHasAccessor) ? object->FindAccessor(name, caseSensitive) : nullptr;
    bool depthRule = rules.AtLeast(7);
    // A getter that reads its own property would call itself without end. Before version 7 a busy
    // getter is not entered again; from 7 on it may nest until its depth reaches kMaxGetterDepth.
    // Past either limit the read gives the stored value.
    bool callable = accessor && accessor->getter.IsObject() && accessor->getter.GetObject()->IsFunction() &&
                    (depthRule ? accessor->depth < kMaxGetterDepth : !accessor->busy);
    if (!callable) {
        out->CopyConstruct(entry->value.Effective());
        return true;
    }
    ActionObject* getter = accessor->getter.GetObject();
    // The count from before the call is put back afterwards, rather than one being subtracted, so
    // the record ends as it began whatever the getter did to it.
    uint8_t saved = depthRule ? accessor->depth : accessor->busy;
    if (depthRule)
        accessor->depth++;
    else
        accessor->busy = 1;
    ScriptValue thisValue;
    thisValue.SetObject(asked);
    ScriptValue result;
    CallAndGetResult(getter, thisValue, nullptr, 0, &result);
    // The call may have removed the record: look it up again before restoring it.
    if (AccessorRecord* again = object->FindAccessor(name, caseSensitive)) {
        if (depthRule)
            again->depth = saved;
        else
            again->busy = saved;
    }
    out->CopyConstruct(result);
    return true;
}

// Tries the fixed names, then levels, clip properties and named children; the first match wins.
// The result and *found are the same answer, and on false the caller goes on to the prototypes.
bool ScriptRuntime::ReadClipMember(Timeline* clip, ScriptString* name, ScriptValue* out, bool caseSensitive,
                                   const ScriptRules& rules, bool* found) {
    *found = false;
    PlacedObject* own = clip->GetOwnObject();
    // Without children only names starting with '_' can be clip members.
    if (!own || !own->firstChild) {
        // This test spares the text copy for the common case of a plain name on a clip without
        // children. A first unit from 0x80 up is not decided here and takes the long way.
        const char16_t* units = name && !name->IsEmpty() ? name->GetUnits() : nullptr;
        if (units && units[0] && units[0] < 0x80 && units[0] != '_') return false;
    }
    char buffer[kClipNameBuffer];
    char* heap;
    const char* text = ClipNameText(name, buffer, &heap);
    if (!text) return false;
    if (text[0] == '_') {
        if (rules.AtLeast(6) && TextEquals(text, "_global", caseSensitive)) {
            out->SetObject(player.globals.GetGlobalObject(true));
            *found = true;
        } else if (TextEquals(text, "_parent", caseSensitive)) {
            Timeline* root;
            PlacedObject* container;
            GetContextRoot(&root, &container, nullptr, false);
            // The context's root has no parent to show, even when it is nested in another clip.
            // The name still counts as found, with undefined, so no child or prototype called
            // "_parent" can answer in its place.
            Timeline* parent = own && own->parent && clip != root ? own->parent->OwnTimeline() : nullptr;
            if (parent)
                out->SetObject(player.GetClipObject(parent));
            else
                out->SetUndefined();
            *found = true;
        } else if (TextEquals(text, "_root", caseSensitive)) {
            ActionObject* root = ResolveTargetPath(player.GetClipObject(clip), "/", 0, nullptr);
            if (root)
                out->SetObject(root);
            else
                out->SetUndefined();
            *found = true;
        }
    }
    if (!*found && text[0] == '_') {
        int32_t level = ParseLevelName(text, false, caseSensitive);
        if (level >= 0) {
            // A level that is refused or not loaded is not found, unlike a missing parent: the
            // name goes on to the properties, the children and the prototypes.
            Movie* movie = level < MoviePlayer::kFirstRefusedLevel ? player.FindLevel(level) : nullptr;
            ActionObject* levelObject = movie && movie->GetOwnObject() ? player.GetClipObject(movie) : nullptr;
            if (levelObject) {
                out->SetObject(levelObject);
                *found = true;
            }
        }
    }
    // Clip properties come before children: a child named "_x" is never found by "_x".
    if (!*found) {
        int32_t index = ClipPropertyIndexOf(text, caseSensitive);
        if (index >= 0) {
            GetClipProperty(clip, index, out);
            *found = true;
        }
    }
    if (!*found && own) {
        // The first named child clip that has a script object.
        struct Search {
            MoviePlayer* player;
            ActionObject* object;
        } search{&player, nullptr};
        // Children without a script object are passed over, so that a later child of the same name
        // can still answer. The object of the accepted child stays in the search record.
        auto hasObject = [](PlacedObject* child, void* context) {
            Search& s = *static_cast<Search*>(context);
            Timeline* childClip = child->OwnTimeline();
            s.object = childClip ? s.player->GetClipObject(childClip) : nullptr;
            return s.object != nullptr;
        };
        if (own->FindNamedChild(text, caseSensitive, hasObject, &search)) {
            out->SetObject(search.object);
            *found = true;
        }
    }
    // heap is null when the name fitted the buffer. The return on a null text above needs no such
    // call, because heap is null there as well.
    FreeText(heap);
    return *found;
}

// Walks from the object up its prototypes. At each step the object's own properties come first,
// then the members of its clip, then the prototype name itself; "__resolve" is called only after
// the whole chain has failed. Under old rules the walk ends at the first object, with its own
// properties alone.
bool ScriptRuntime::LookupMember(ActionObject* object, ScriptString* name, ScriptValue* out, uint32_t flags,
                                 ActionObject** owner, bool caseSensitive, const ScriptRules* known) {
    if (!object || !name) return false;
    ScriptRules rules = known ? *known : player.CurrentScriptRules();
    ActionObject* asked = object;
    // A super object stands for the object its value refers to, one prototype further.
    uint32_t steps = 0;
    ActionObject* inner = SuperChainBase(object, &steps);
    if (steps) {
        ActionObject* start = inner;
        // The loop runs steps + 1 times: with steps at 1 the search starts two prototypes above
        // the inner object. asked becomes the inner object, so getters see the real object as this
        // and not the super value.
        for (uint32_t i = 0; i <= steps && start; ++i) start = start->GetPrototype();
        if (!start) return false;
        object = start;
        asked = inner;
    }
    ActionObject* resolver = nullptr;
    ActionObject* o = object;
    ScriptString* protoName = player.objectHost.Name(player.objectHost.CommonNames().proto);
    ScriptString* resolveName = player.objectHost.Name(player.objectHost.CommonNames().resolve);
    for (int32_t step = 0; o; ++step) {
        // Scripts can link prototypes into a ring. The limit ends such a walk, and the abort flag
        // tells the running code that the answer is no plain miss.
        if (step >= kMaxPrototypeSteps) {
            player.SetAbortFlag();
            return false;
        }
        // No running context, or the object's own one, needs no question.
        SecurityContext* running = player.objectHost.RunningContext();
        bool access =
            !running || o->GetSecurityContext() == running || ActionObject::CanAccess(&player.objectHost, o, 1);
        if (access && ReadOwnMember(o, asked, name, out, caseSensitive, rules)) return true;
        if (owner && rules.AtLeast(7)) *owner = o;
        Timeline* clip = rules.OldRules() ? nullptr : player.ClipOf(o);
        if (clip) {
            bool found;
            if (ReadClipMember(clip, name, out, caseSensitive, rules, &found)) return true;
        }
        if (rules.OldRules()) return false;
        // A refused object ends the search here: its prototypes are not asked, nor is a
        // "__resolve" noted earlier. Its clip members were tried above, since they don't depend on
        // access.
        if (!access) {
            out->SetUndefined();
            return false;
        }
        // Only the nearest holder of "__resolve" is kept. It is noted and not called yet, because
        // a prototype further up may still have the member.
        if ((flags & kMemberAllowResolve) && !resolver && o->FindSlot(resolveName, caseSensitive)) resolver = o;
        ActionObject* next = o->GetPrototype();
        // A clip's object can still be without its class when it is first read. Attaching it here
        // lets the same lookup go on to the class's members.
        if (!next && clip) {
            AttachClipClass(o, clip);
            next = o->GetPrototype();
        }
        // The walk answers this name itself from version 6 on, and only after an own property of
        // that name has been looked for. An object without a prototype gives no match.
        if (next && rules.AtLeast(6) && name_table::NamesMatch(name, protoName, caseSensitive)) {
            out->SetObject(next);
            return true;
        }
        o = next;
    }
    if (resolver) {
        PropertyEntry* entry = resolver->FindSlot(resolveName, caseSensitive);
        if (entry && entry->value.IsObject() && entry->value.GetObject()->IsFunction()) {
            ScriptValue thisValue;
            thisValue.SetObject(asked);
            ScriptValue argument;
            argument.SetInternedStringObject(name);
            // The handler gets the missing name as its one argument. The member then counts as
            // found, even if the handler returns undefined.
            CallAndGetResult(entry->value.GetObject(), thisValue, &argument, 1, out);
            return true;
        }
    }
    return false;
}

bool ScriptRuntime::GetVariable(Timeline* base, const char* name, ScriptValue* out, ScriptValue* thisOut,
                                ActionObject** owner) {
    if (!name) return false;
    ScriptRules rules = player.CurrentScriptRules();
    // A name with slashes alone, such as "/menu/item", may mean a clip, so it is tried whole
    // first. If no clip answers, it is split below like any other name. On the clip route thisOut
    // is left untouched.
    if (!rules.OldRules() && std::strchr(name, '/') && !std::strchr(name, '.') && !std::strchr(name, ':')) {
        if (Timeline* clip = ResolveTargetChecked(base, name, false, nullptr)) {
            if (ActionObject* clipObject = player.GetClipObject(clip)) {
                out->SetObject(clipObject);
                if (owner) *owner = nullptr;
                return true;
            }
        }
    }
    const char* separator = FindVariableSeparator(name, rules);
    ScriptString* member = Intern(separator ? separator + 1 : name);
    // When the separator is the colon, "menu:score" gives the target "menu" and the member
    // "score". A separator in first place gives no target, so the scopes themselves are searched.
    // The copy belongs to this method and is freed after the lookup.
    char* target = separator && separator != name ? DuplicateTextN(name, size_t(separator - name)) : nullptr;
    bool found = LookupVariable(base, member, target, out, thisOut, owner);
    FreeText(target);
    return found;
}

bool ScriptRuntime::GetVariable(Timeline* base, ScriptString* name, ScriptValue* out, ScriptValue* thisOut,
                                ActionObject** owner) {
    if (!name) return false;
    // Most names are plain and go straight to the lookup without a text copy. Only a name with a
    // path character needs the text form, which can split it.
    if (HasPathCharacters(name)) {
        char* text = name->NewTextCopy();
        bool found = GetVariable(base, text ? text : "", out, thisOut, owner);
        FreeText(text);
        return found;
    }
    return LookupVariable(base, InternedForm(name), nullptr, out, thisOut, owner);
}

bool ScriptRuntime::LookupVariable(Timeline* base, ScriptString* member, const char* target, ScriptValue* out,
                                   ScriptValue* thisOut, ActionObject** owner) {
    ScriptRules rules = player.CurrentScriptRules();
    ScopeList scopes;
    BuildScopeList(base, scopes, &rules);
    // this is the scope that answered, or the last one asked.
    ActionObject* asked = nullptr;
    bool found = false;
    for (int32_t i = 0; i < scopes.count && !found; ++i) {
        ActionObject* scope = scopes.entries[i];
        if (!scope) continue;
        // The target is resolved afresh from each scope, so one path can lead to different
        // objects. A scope where it leads nowhere is skipped and doesn't become this.
        if (target) scope = ResolveTargetPath(scope, target, 0, nullptr);
        if (!scope) continue;
        asked = scope;
        // Flags of 0 keep "__resolve" out of variable reads: an unknown variable stays not found
        // and no handler is called.
        found = LookupMember(scope, member, out, 0, owner, rules.CaseSensitive(), &rules);
    }
    if (thisOut && asked) thisOut->SetObject(asked);
    return found;
}

bool ScriptRuntime::HasPathCharacters(ScriptString* name) {
    const char16_t* units = name->IsFlat() ? name->OwnUnits() : name->GetUnits();
    if (!units) return false;
    // The scan ends at the first zero unit, so a separator behind one is not seen.
    for (const char16_t* u = units; *u; ++u)
        if (*u == u'/' || *u == u':' || *u == u'.') return true;
    return false;
}

ScriptString* ScriptRuntime::InternedForm(ScriptString* name) {
    // Only interned strings link to their lowercase form.
    return name->LowercaseLink() ? name : InternTable::StringOf(player.interns.InternString(name));
}

void ScriptRuntime::AttachClipClass(ActionObject* object, Timeline* clip) {
    // An object that has a prototype keeps it, so callers may call this on every access without
    // undoing what a script has set.
    if (!object || !clip || object->GetPrototype()) return;
    // Buttons and text fields get their own class (its constructor marks the object).
    PlacedObject* shown = clip->GetOwnObject();
    if (shown && (shown->Kind() == kKindButton || shown->Kind() == kKindEditText))
        player.globals.InitClipScriptObject(shown);
    else
        player.globals.AttachNamedClassByCString(object, "MovieClip", false);
}

// Tells StoreVariable that a prototype wants to handle the write. The object itself is not asked
// here; the caller checks its slots first.
bool ScriptRuntime::HasInheritedSetter(ActionObject* object, ScriptString* name, bool caseSensitive) {
    int32_t steps = 0;
    for (ActionObject* p = object->GetPrototype(); p; p = p->GetPrototype()) {
        // One less than in LookupMember, whose first step is the object itself. Both therefore
        // reach the same last prototype before they abort.
        if (++steps > kMaxPrototypeSteps - 1) {
            player.SetAbortFlag();
            return false;
        }
        if (!(p->Flags() & ActionObject::kFlagAccessors)) continue;
        AccessorRecord* record = p->FindAccessor(name, caseSensitive);
        // An accessor without a setter doesn't end the search: a prototype further up may still
        // have one.
        if (record && !record->setter.IsUndefined()) return true;
    }
    return false;
}

// Splits the name just as GetVariable does, so a path that reads a variable also writes it. There
// is no whole-name clip case, since a clip cannot be assigned to.
void ScriptRuntime::SetVariable(Timeline* base, const char* name, const ScriptValue& value) {
    if (!name) return;
    const char* separator = FindVariableSeparator(name, player.CurrentScriptRules());
    ScriptString* member = Intern(separator ? separator + 1 : name);
    char* target = separator && separator != name ? DuplicateTextN(name, size_t(separator - name)) : nullptr;
    StoreVariable(base, member, target, value);
    FreeText(target);
}

void ScriptRuntime::SetVariable(Timeline* base, ScriptString* name, const ScriptValue& value) {
    if (!name) return;
    if (HasPathCharacters(name)) {
        char* text = name->NewTextCopy();
        SetVariable(base, text ? text : "", value);
        FreeText(text);
        return;
    }
    StoreVariable(base, InternedForm(name), nullptr, value);
}

// Picks one scope and stores there: the first that is a clip when the name is a clip property,
// that already has the member, or that inherits a setter for it. If none does, the variable is
// created near the end of the list.
void ScriptRuntime::StoreVariable(Timeline* base, ScriptString* member, const char* target, const ScriptValue& value) {
    ScriptRules rules = player.CurrentScriptRules();
    bool caseSensitive = rules.CaseSensitive();
    ScopeList scopes;
    BuildScopeList(base, scopes, &rules);
    for (int32_t i = 0; i < scopes.count; ++i) {
        ActionObject* scope = scopes.entries[i];
        if (!scope) continue;
        if (target) scope = ResolveTargetPath(scope, target, 0, nullptr);
        if (!scope || !ActionObject::CanAccess(&player.objectHost, scope, 1)) continue;
        if (Timeline* clip = player.ClipOf(scope)) {
            int32_t index = PropertyIndexOf(member);
            if (index >= 0) {
                SetClipProperty(clip, index, value);
                return;
            }
            // The class must be in place before the setter search below, or setters on the clip's
            // class would be missed.
            AttachClipClass(scope, clip);
        }
        // With four scopes, 2 and 3 are near the end. Scope 2 takes a new variable, and 3 is
        // reached only if 2 is null, unresolved or refused. In a list of base clip and global
        // object, index 0 already qualifies, so new variables land on the clip.
        bool nearEnd = i >= scopes.count - 2;
        if (nearEnd || scope->FindSlot(member, caseSensitive) || HasInheritedSetter(scope, member, caseSensitive)) {
            scope->SetProperty(member, value, 0);
            return;
        }
        // An overlong prototype walk answers false without having seen every setter. Going on
        // could store the value in the wrong scope, so nothing is stored.
        if (player.IsAbortRequested()) return;
    }
}

void ScriptRuntime::SetVariableText(Timeline* clip, const char* name, const char* text) {
    Movie* movie = clip ? clip->GetMovie() : nullptr;
    ScriptValue value;
    // The clip's movie decides the version of the text, and the running code only when there is no
    // movie. Null text is passed as empty, because SetString may ignore a null and leave the value
    // undefined.
    value.SetString(player.strings, text ? text : "",
                    movie ? movie->GetVersion() : player.CurrentScriptRules().scopeVersion);
    SetVariable(clip, name, value);
}

bool ScriptRuntime::DeleteVariable(Timeline* base, const char* name) {
    if (!name) return false;
    ScriptRules rules = player.CurrentScriptRules();
    ScopeList scopes;
    BuildScopeList(base, scopes, &rules);
    const char* separator = FindVariableSeparator(name, rules);
    ScriptString* member = Intern(separator ? separator + 1 : name);
    char* target = separator && separator != name ? DuplicateTextN(name, size_t(separator - name)) : nullptr;
    bool deleted = false;
    for (int32_t i = 0; i < scopes.count; ++i) {
        ActionObject* scope = scopes.entries[i];
        if (!scope) continue;
        if (target) scope = ResolveTargetPath(scope, target, 0, nullptr);
        if (scope && scope->FindSlot(member, rules.CaseSensitive())) {
            // The first scope that has the member settles the result, even when its deletion is
            // refused. Variables of the same name in later scopes stay.
            deleted = scope->DeleteProperty(member);
            break;
        }
    }
    FreeText(target);
    return deleted;
}

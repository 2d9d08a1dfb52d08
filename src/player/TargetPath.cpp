// Levels and target paths: the grammar of slash, dot and mixed paths, their resolution
// against the display tree and the levels, and the path text of a clip.
#include "player/TargetPath.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/NumberText.h"
#include "foundation/StringBuffer.h"
#include "foundation/TextHelpers.h"
#include "movie/Definition.h"
#include "movie/Movie.h"
#include "movie/PlacedObject.h"
#include "movie/Timeline.h"
#include "player/ActionObject.h"
#include "player/MoviePlayer.h"
#include "player/ScriptRuntime.h"

namespace {

// Answers the text after whichever prefix matches, or null for neither. The pointer lies inside
// text, so it is good only as long as text is.
const char* MatchLevelPrefix(const char* text, bool caseSensitive) {
    for (const char* prefix : {"_level", "_kibra"}) {
        const char* rest = caseSensitive ? MatchPrefix(text, prefix) : MatchPrefixNoCase(text, prefix);
        if (rest) return rest;
    }
    return nullptr;
}

bool IsDigitChar(char c) { return c >= '0' && c <= '9'; }

// Placed objects that a path segment may name.
bool IsPathKind(int32_t kind) {
    return kind == kKindSprite || kind == kKindButton || kind == kKindEditText || kind == kKindMovieClip;
}

bool IsLockRoot(const PlacedObject* object) { return (object->flags & PlacedObject::kPlaceFlagByte) != 0; }

// An object without a movie counts as version 0, which keeps it below every version test.
int32_t VersionOf(const PlacedObject* object) {
    Timeline* t = object ? object->timeline : nullptr;
    Movie* movie = t ? t->GetMovie() : nullptr;
    return movie ? movie->GetVersion() : 0;
}

}  // namespace

// Gives the number after a level prefix, 0 when no digits follow, and -1 for text that is no level
// name. "_level-1" gives -1 as well, so callers test for a result of 0 or more.
int32_t ParseLevelName(const char* text, bool allowTrailing, bool caseSensitive) {
    if (!text) return -1;
    const char* rest = MatchLevelPrefix(text, caseSensitive);
    if (!rest) return -1;
    // The strict form takes a minus, digits, one dot and a single closing slash: "_level5/" and
    // "_level5.2" both give 5, while "_level5x" and "_level5/a" give -1. With trailing text
    // allowed, all four give 5.
    if (!allowTrailing) {
        const char* p = rest;
        if (*p == '-') ++p;
        bool dot = false;
        for (; *p && *p != '/'; ++p) {
            if (*p == '.' && !dot) {
                dot = true;
                continue;
            }
            if (!IsDigitChar(*p)) return -1;
        }
        if (*p == '/' && p[1]) return -1;
    }
    bool negative = *rest == '-';
    const char* p = negative ? rest + 1 : rest;
    // Summed in 64 bits and no longer extended once past the 32-bit range, so a digit string of
    // any length cannot overflow; "_level99999999999" ends as 2147483647.
    int64_t level = 0;
    for (; IsDigitChar(*p); ++p)
        if (level <= 0x7FFFFFFF) level = level * 10 + (*p - '0');
    if (level > 0x7FFFFFFF) level = 0x7FFFFFFF;
    return int32_t(negative ? -level : level);
}

int32_t ParseLevelNameWide(const uint16_t* text, bool allowTrailing, bool caseSensitive) {
    if (!text) return -1;
    constexpr uint16_t kFirstBeyondAscii = 0x80;
    constexpr char kNoMatch = 0x7F;  // neither letter, digit nor separator
    std::string narrow;
    for (const uint16_t* p = text; *p; ++p) narrow.push_back(*p < kFirstBeyondAscii ? char(*p) : kNoMatch);
    return ParseLevelName(narrow.c_str(), allowTrailing, caseSensitive);
}

namespace {

// The names and the level of an absolute variable path while its segments are read.
struct AbsolutePath {
    std::vector<std::string> names;
    int32_t level = 0;
    bool global = false;

    // Applies one segment to the path read so far. The special words are tested before the segment
    // is taken as a plain name, so a clip called "_root" cannot be named under the newer rules.
    // With names a, b the segments ".." and "c" leave a, c; ".." with no names left changes
    // nothing, and names beyond kMaxPathDepth are dropped.
    void Apply(const std::string& segment, bool first, bool levelNames, const ScriptRules& rules) {
        const bool caseSensitive = rules.CaseSensitive();
        const bool newSyntax = !rules.OldRules();
        auto is = [&](const char* word) { return TextEquals(segment.c_str(), word, caseSensitive); };
        // The strict form is used here, so "_level0x" stays an ordinary name.
        const int32_t named = first && levelNames ? ParseLevelName(segment.c_str(), false, caseSensitive) : -1;
        if (named >= 0) {
            level = named;
            global = false;
            names.clear();
        } else if (newSyntax && is("_root")) {
            names.clear();
        } else if (rules.AtLeast(6) && is("_global")) {
            global = true;
            names.clear();
        } else if (segment == ".." || (newSyntax && is("_parent"))) {
            if (!names.empty()) names.pop_back();
        } else if (names.size() < size_t(kMaxPathDepth)) {
            names.push_back(segment);
        }
    }
};

}  // namespace

// Works on the text alone: apart from the names of the clip's own ancestors nothing is looked up,
// so the path may name clips that do not exist. For a clip b inside a on level 0, "c:x" becomes
// "_level0/a/b/c:x".
void AbsoluteVariablePath(Timeline* clip, const char* path, const ScriptRules& rules, StringBuffer& out) {
    AbsolutePath result;
    PlacedObject* own = clip ? clip->GetOwnObject() : nullptr;
    const PlacedObject* top = own && own->scene ? &own->scene->root : nullptr;
    // The climb runs from the inside out, so each name goes in at the front. It stops at the
    // object directly below the scene root, whose place in the path the level name takes.
    for (PlacedObject* o = own; o && o->parent && o->parent != top; o = o->parent)
        result.names.insert(result.names.begin(), o->name);
    if (result.names.size() > size_t(kMaxPathDepth)) result.names.resize(size_t(kMaxPathDepth));
    if (clip && clip->GetMovie()) result.level = clip->GetMovie()->GetLevelDepth();
    const char* p = path ? path : "";
    bool levelNames = true;
    bool dotsSeparate = !rules.OldRules();
    // A leading slash starts from the top of the clip's level: the names go, the level stays. From
    // then on dots are text and level names are plain names, so "/_level1:x" on level 0 gives
    // "_level0/_level1:x".
    if (*p == '/') {
        result.names.clear();
        levelNames = dotsSeparate = false;
        ++p;
    }
    std::string segment;
    bool first = true;
    auto cut = [&]() {
        if (segment.empty()) return;
        result.Apply(segment, first, levelNames, rules);
        first = false;
        segment.clear();
    };
    for (; *p; ++p) {
        if (*p == '/') {
            cut();
            dotsSeparate = false;
        } else if (*p == ':') {
            // A colon before a slash or at a segment's start only goes.
            if (p[1] != '/') cut();
        } else if (*p == '.' && dotsSeparate) {
            // Both dots of ".." must reach the segment as text. Switching separation off here lets
            // the second one through, so "../x" is read as ".." and then "x".
            if (p[1] == '.') {
                dotsSeparate = false;
                segment.push_back('.');
            } else {
                cut();
            }
        } else {
            segment.push_back(*p);
            // An overlong segment is cut at the limit and its remaining characters start the next
            // one.
            if (int32_t(segment.size()) == kMaxPathSegment) cut();
        }
    }
    cut();
    out.Assign("");
    AppendLevelName(out, result.global ? MoviePlayer::kGlobalLevel : result.level);
    // The last name is the variable and follows a colon, the ones before it are clips and follow
    // slashes. Without names the text is the level name alone.
    for (size_t i = 0; i < result.names.size(); i++) {
        out.AppendChar(i + 1 == result.names.size() ? ':' : '/');
        out.Append(result.names[i].c_str());
    }
}

void AppendLevelName(StringBuffer& buffer, int32_t level) {
    // kGlobalLevel is a marker and no real level, so it is sorted out before a number is written.
    if (level == MoviePlayer::kGlobalLevel) {
        buffer.Append("_global");
        return;
    }
    buffer.Append("_level");
    buffer.AppendInt(level, 10);
}

// The newer rules split at the last colon or dot. The old ones treat a dot as part of a name,
// except in front of the two text field properties: "a.b:c" splits at the colon, "field.scroll" at
// the dot, and "a.b" not at all.
const char* FindVariableSeparator(const char* text, const ScriptRules& rules) {
    if (!text) return nullptr;
    if (!rules.OldRules()) return FindLastOfEither(':', '.', text);
    if (const char* dot = FindLastChar(text, '.')) {
        for (const char* suffix : {".scroll", ".maxscroll"})
            if (TextEquals(dot, suffix, rules.CaseSensitive())) return dot;
    }
    return FindLastChar(text, ':');
}

void ScriptRuntime::GetContextRoot(Timeline** rootClip, PlacedObject** rootContainer, Timeline* context, bool useMain) {
    // The running code's context clip, else the movie whose rules it follows.
    if (!context && player.scene.topFrame) context = player.scene.topFrame->currentTarget.Get();
    if (!context && player.scene.topFrame) context = player.engine.rulesMovie;
    // A context that is no longer live is dropped before anything is read from it; the main movie
    // then takes its place if useMain allows it.
    if (context && !player.objectHost.IsLiveTimeline(context)) context = nullptr;
    Timeline* root = context ? static_cast<Timeline*>(context->GetMovie()) : nullptr;
    if (!root && useMain) root = player.levels.MainMovie();
    // The clip may come out null, but the container never does: without a usable root it is the
    // scene root.
    PlacedObject* own = root ? root->GetOwnObject() : nullptr;
    *rootClip = own ? root : nullptr;
    *rootContainer = own && own->parent ? own->parent : &player.scene.root;
}

// From the object up to the topmost clip below the container; a lock root of a version-7
// movie ends the climb unless the override is set.
static PlacedObject* ClimbToTop(PlacedObject* object, PlacedObject* container, bool lockOverride) {
    // Besides the container, an object whose parent is the root of the tree also ends the climb,
    // so the result is never that root when the start lay below it.
    while (object && object->parent && object->parent != container && object->parent->parent) {
        if (!lockOverride && IsLockRoot(object) && (VersionOf(object) >= 7 || VersionOf(object->parent) >= 7)) break;
        object = object->parent;
    }
    return object;
}

// The state of a path walk: the display object reached while the walk is among clips,
// else the object whose members the next segment names.
struct ScriptRuntime::PathWalk {
    PlacedObject* current = nullptr;
    ActionObject* object = nullptr;
    bool clipMode = false;
    // What "_root" leads to; when null, the top is found by climbing from current.
    Timeline* contextRoot = nullptr;
    // Ends that climb, and serves as current for a start clip that has no object of its own.
    PlacedObject* container = nullptr;
    bool oldRules = false;
    bool caseSensitive = false;
    bool globalAllowed = false;
};

// The next segment of a path into segment (at most kMaxPathSegment characters): '/' ends
// one and stops dots from separating, a ':' not before '/' ends one unless colons are
// text, a '.' ends one while dots separate ("..", the parent, stays text). Answers the
// position after it; *length 0 for an empty segment.
static const char* ReadPathSegment(const char* p, uint32_t flags, bool* dots, char* segment, int32_t* length) {
    int32_t n = 0;
    // Stopping at the limit leaves room for the closing zero. The unread rest of a long segment
    // comes back from the next call as a segment of its own.
    while (*p && n < kMaxPathSegment) {
        char c = *p;
        if (c == '/') {
            *dots = false;
            ++p;
            break;
        }
        // A colon with nothing before it is skipped, so "::a" reads as "a" and not as empty
        // segments.
        if (c == ':' && !(flags & kPathColonIsText) && p[1] != '/') {
            ++p;
            if (n) break;
            continue;
        }
        if (c == '.' && *dots) {
            if (p[1] != '.') {
                ++p;
                break;
            }
            *dots = false;  // ".." stays text: the parent segment
        }
        segment[n++] = c;
        ++p;
    }
    segment[n] = 0;
    *length = n;
    return p;
}

// Takes one segment while the walk is among clips. kNext means the segment is used up; kMember
// means no clip answers to it, and the caller must look the same segment up as a member of
// walk.object, which is set here to the current clip's object.
ScriptRuntime::PathStep ScriptRuntime::StepAmongClips(PathWalk& walk, const char* segment, bool first,
                                                      bool levelNames) {
    const bool caseSensitive = walk.caseSensitive;
    if (first && levelNames) {
        // Trailing text is allowed here, so "_level2x" leads to level 2. A level that is not
        // loaded fails the path and is not tried as a child's name.
        int32_t level = ::ParseLevelName(segment, true, caseSensitive);
        if (level >= 0) {
            // Levels beyond the last loadable one need a trusted context; none is.
            Movie* movie = level < MoviePlayer::kFirstRefusedLevel ? player.FindLevel(level) : nullptr;
            walk.current = movie ? movie->GetOwnObject() : nullptr;
            return walk.current ? PathStep::kNext : PathStep::kFail;
        }
    }
    if (!walk.oldRules && TextEquals(segment, "_root", caseSensitive)) {
        walk.current = walk.contextRoot ? walk.contextRoot->GetOwnObject()
                                        : ClimbToTop(walk.current, walk.container, lockRootOverride);
        return walk.current ? PathStep::kNext : PathStep::kFail;
    }
    if (std::strcmp(segment, "..") == 0 || (!walk.oldRules && TextEquals(segment, "_parent", caseSensitive))) {
        PlacedObject* parent = walk.current ? walk.current->parent : nullptr;
        // The walk can only stand on objects with a timeline, so a step up to a parent without one
        // fails the path.
        if (!parent || !parent->OwnTimeline()) return PathStep::kFail;
        walk.current = parent;
        return PathStep::kNext;
    }
    // From here the walk leaves the clips, and later segments are read as members of the global
    // object.
    if (walk.globalAllowed && TextEquals(segment, "_global", caseSensitive)) {
        walk.object = player.globals.GetGlobalObject(true);
        if (!walk.object) return PathStep::kFail;
        walk.clipMode = false;
        return PathStep::kNext;
    }
    // Children without a timeline of their own are passed over, which leaves their names to the
    // member lookup below. A child that does match wins over a script property of the same name.
    auto isPathClip = [](PlacedObject* child, void*) { return child->OwnTimeline() && IsPathKind(child->Kind()); };
    PlacedObject* match =
        walk.current ? walk.current->FindNamedChild(segment, caseSensitive, isPathClip, nullptr) : nullptr;
    if (match) {
        walk.current = match;
        return PathStep::kNext;
    }
    Timeline* currentClip = walk.current ? walk.current->OwnTimeline() : nullptr;
    walk.object = currentClip ? player.GetClipObject(currentClip) : nullptr;
    if (!walk.object) return PathStep::kFail;
    walk.clipMode = false;
    return PathStep::kMember;
}

// Reads the segment as a property and moves to its value. If the value stands for a clip, the walk
// returns to the display tree, so a property holding a clip can be followed by the names of that
// clip's children.
bool ScriptRuntime::StepToMember(PathWalk& walk, const char* segment) {
    ScriptValue value;
    ScriptString* name = Intern(segment);
    // Lookup flags of 0 leave out kMemberAllowResolve: a missing name ends the path without asking
    // "__resolve".
    bool found = walk.caseSensitive ? GetMemberExact(walk.object, name, &value, 0, nullptr)
                                    : GetMember(walk.object, name, &value, 0, nullptr);
    if (!found) return false;
    walk.object = ToObject(value);
    if (!walk.object) return false;
    if (Timeline* clip = player.ClipOf(walk.object)) {
        // The global object is kept in member mode even if it has a clip, since its members are
        // what the next segment names.
        if (walk.object != player.globals.GetGlobalObject(false) && clip->GetOwnObject()) {
            walk.clipMode = true;
            walk.current = clip->GetOwnObject();
        }
    }
    return true;
}

// Walks the path one segment at a time, among clips while it can and then through object members.
// Under version 6 rules "_root.menu.data.x" goes to the root and its child menu; if menu has no
// child clip data, data is read as a property of menu's object and x as a property of that value.
// An empty path gives null, not the start.
ActionObject* ScriptRuntime::ResolveTargetPath(ActionObject* start, const char* path, uint32_t flags,
                                               Timeline* context) {
    PathWalk walk;
    GetContextRoot(&walk.contextRoot, &walk.container, context, false);
    if (!path || !*path || !start) return nullptr;
    ScriptRules rules = player.CurrentScriptRules();
    walk.oldRules = rules.OldRules();
    walk.caseSensitive = rules.CaseSensitive();
    bool dots = !walk.oldRules;
    walk.globalAllowed = rules.AtLeast(6);

    Timeline* startClip = player.ClipOf(start);
    walk.clipMode = startClip != nullptr;
    walk.object = start;
    if (walk.clipMode) walk.current = startClip->GetOwnObject() ? startClip->GetOwnObject() : walk.container;

    const char* p = path;
    bool levelNames = true;
    // Only a clip has a top to climb to. "/" alone ends with that top clip, because no segments
    // are left to read.
    if (*p == '/' && walk.clipMode) {
        walk.current = ClimbToTop(walk.current, walk.container, lockRootOverride);
        ++p;
        levelNames = false;
        dots = false;
    }
    bool firstSegment = true;
    char segment[kMaxPathSegment + 1];
    while (*p) {
        int32_t n;
        p = ReadPathSegment(p, flags, &dots, segment, &n);
        // Empty segments are skipped before firstSegment is cleared, so a level name after a
        // leading colon still counts as first.
        if (!n) continue;
        bool first = firstSegment;
        firstSegment = false;
        if (walk.clipMode) {
            const PathStep step = StepAmongClips(walk, segment, first, levelNames);
            if (step == PathStep::kFail) return nullptr;
            if (step == PathStep::kNext) continue;
        }
        // A member of the current object.
        if (flags & kPathNoObjectMembers) return nullptr;
        if (!StepToMember(walk, segment)) return nullptr;
    }
    ActionObject* result = walk.object;
    if (walk.clipMode) {
        // A walk that ends among clips has kept only current up to date, so the object is fetched
        // from it now; walk.object may still be the start.
        Timeline* clip = walk.current ? walk.current->OwnTimeline() : nullptr;
        result = clip ? player.GetClipObject(clip) : nullptr;
    }
    if (result && !ActionObject::CanAccess(&player.objectHost, result, 0)) return nullptr;
    return result;
}

Timeline* ScriptRuntime::ResolveTargetClip(Timeline* base, const char* path, Timeline* context) {
    if (!base) {
        Timeline* root;
        PlacedObject* container;
        GetContextRoot(&root, &container, context, true);
        base = root ? root : player.levels.MainMovie();
    }
    ActionObject* start = base ? player.GetClipObject(base) : nullptr;
    if (!start) return nullptr;
    // Under the old rules a colon belongs to the clip's name, so "a:b/c" looks for c in a child
    // named "a:b".
    uint32_t flags = player.CurrentScriptRules().OldRules() ? uint32_t(kPathColonIsText) : 0u;
    return player.ClipOf(ResolveTargetPath(start, path, flags, context));
}

Timeline* ScriptRuntime::ResolveTargetChecked(Timeline* base, const char* path, bool flag, Timeline* context) {
    (void)flag;
    // Without security contexts every clip belongs to the running one.
    return ResolveTargetClip(base, path, context);
}

// Splits a variable's text into its clip and its name: "a/b:x" gives the clip at a/b and "x". Text
// without a separator, or with nothing before it, means the base clip. The name points into text
// and must not outlive it; null means the copy failed or the path led nowhere.
Timeline* ScriptRuntime::SplitVariablePath(const char* text, Timeline* base, const char** name) {
    const char* separator = FindVariableSeparator(text, player.CurrentScriptRules());
    if (!separator) {
        *name = text;
        return base ? base : player.levels.MainMovie();
    }
    *name = separator + 1;
    if (separator == text) return base ? base : player.levels.MainMovie();
    char* target = DuplicateTextN(text, size_t(separator - text));
    if (!target) return nullptr;
    Timeline* found = ResolveTargetChecked(base, target, true, nullptr);
    FreeText(target);
    return found;
}

// For a clip b inside a, directly below the running context's root, this gives "/a/b" with slashes
// and "_root.a.b" with dots. False comes with empty text, for a clip that is not live or has no
// object.
bool ScriptRuntime::GetTargetPath(StringBuffer& out, Timeline* clip, char separator, bool fresh) {
    out.Assign("");
    PlacedObject* own = clip && player.objectHost.IsLiveTimeline(clip) ? clip->GetOwnObject() : nullptr;
    if (!own) return false;
    // A level's own movie has no names to list: level 0 is "/" with slashes and "_level0" with
    // dots, level 2 is "_level2" with either.
    if (clip->IsMovieRoot() && own->parent == &player.scene.root) {
        int32_t level = clip->GetMovie()->GetLevelDepth();
        if (separator == '/' && level == 0)
            out.Append("/");
        else
            AppendLevelName(out, level);
        return true;
    }
    Timeline* contextRoot;
    PlacedObject* container;
    GetContextRoot(&contextRoot, &container, nullptr, true);
    PlacedObject* contextObject = contextRoot ? contextRoot->GetOwnObject() : nullptr;

    const PlacedObject* chain[kMaxPathDepth];
    int32_t count = 0;
    PlacedObject* o = own;
    // Collects the names from the inside out, which is why they are written in reverse below. The
    // object that stops the climb is not in the list; it decides how the path begins.
    while (o && count < kMaxPathDepth) {
        if (o == contextObject || !o->character || o->Kind() == kKindLoadedRoot) break;
        if (fresh && IsLockRoot(o) && o != own) break;
        chain[count++] = o;
        o = o->parent;
    }
    // Reached when the climb ended at the root of a level other than the context's root. With
    // slashes level 0 is left out, since a leading "/" already stands for it.
    if (o && o != contextObject && o->parent == &player.scene.root && o->timeline && o->timeline->IsMovieRoot()) {
        int32_t level = o->timeline->GetMovie()->GetLevelDepth();
        if (level != 0 || separator == '.') AppendLevelName(out, level);
    }
    if (count && !out.Length() && separator == '.') out.Append("_root");
    for (int32_t i = count - 1; i >= 0; --i) {
        out.AppendChar(separator);
        // An unnamed clip is written as "?" so that the path keeps its depth.
        if (chain[i]->hasName)
            out.Append(chain[i]->name.c_str());
        else
            out.AppendChar('?');
    }
    // Nothing was written because the clip is itself the point where the climb stops, such as the
    // context's root.
    if (!out.Length()) out.Append(separator == '.' ? "_root" : "/");
    return out.Length() != 0;
}

// The answer is a new copy that the caller has to release. Text whose clip cannot be found comes
// back unchanged.
char* ScriptRuntime::GetVariableFullPath(const char* text, Timeline* base) {
    if (!text) return nullptr;
    const char* name;
    Timeline* target = SplitVariablePath(text, base, &name);
    if (!target) return DuplicateText(text);
    StringBuffer path;
    GetTargetPath(path, target, '/', false);
    StringBuffer full;
    // A path that begins with a slash carries no level name, so one is put in front: "/a/b" and
    // "x" become "_level0/a/b:x".
    if (path.Text()[0] == '/') full.Append("_level0");
    full.Append(path.Text());
    full.AppendChar(':');
    full.Append(name);
    return DuplicateText(full.Text());
}

// Frames are counted from 1 in the text and from 0 in *frame: "5" gives 4 on the base clip, "a:3"
// gives 2 on clip a. Subtracting 1 from INT32_MIN would overflow, so that value is kept as it is.
Timeline* ScriptRuntime::ResolveFrameTarget(const char* text, Timeline* base, int32_t* frame) {
    *frame = -1;
    if (!text) return nullptr;
    double number;
    // Numbers are tried before the split, because the newer rules would otherwise cut "1.5" at its
    // dot and look for a clip named "1".
    if (ParseDouble(text, &number, true)) {
        *frame = int32_t(int64_t(DoubleToInt32(number)) - 1 < INT32_MIN ? INT32_MIN : DoubleToInt32(number) - 1);
        return base;
    }
    const char* name;
    Timeline* target = SplitVariablePath(text, base, &name);
    if (!target) return nullptr;
    int32_t n;
    if (ParseInteger(name, &n, 10, true))
        *frame = n == INT32_MIN ? INT32_MIN : n - 1;
    else
        *frame = target->FindFrameLabel(name, 0, player.CurrentScriptRules().CaseSensitive());
    return target;
}

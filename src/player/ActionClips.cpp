// Actions on timelines and clips that take their target from the stack or a path:
// frame navigation by value, SetTarget, clip properties, duplication and removal, and
// the URL requests.

#include <cstring>
#include <memory>
#include <strings.h>

#include "foundation/FileVersion.h"
#include "foundation/NumberText.h"
#include "foundation/StringBuffer.h"
#include "foundation/TextHelpers.h"
#include "player/ActionObject.h"
#include "player/PropertyEntry.h"
#include "player/ScriptUnits.h"
#include "player/TargetPath.h"
#include "player/ActionTable.h"
#include "player/LoadRequest.h"
#include "movie/TagReader.h"
#include "movie/TagTable.h"
#include "player/MoviePlayer.h"

namespace {

using R = ActionRunner;

// The clip a path text names from the target (the target itself for an empty text).
Timeline* ClipAt(MoviePlayer& player, const ActionRun& run, const std::string& path) {
    // The result is null when there is no target or the path resolves to nothing, so callers need
    // to test only the returned clip.
    Timeline* target = R::ActionTarget(run);
    if (path.empty()) return target;
    return target ? player.script.ResolveTargetClip(target, path.c_str(), nullptr) : nullptr;
}

bool StartsWithNoCase(const char* text, const char* prefix) {
    return text && strncasecmp(text, prefix, std::strlen(prefix)) == 0;
}

// The request for the URL and window texts; a print URL's target becomes the clip's
// slash path.
void QueueUrlRequest(MoviePlayer& player, const ActionRun& run, const char* url, const char* window, uint32_t flags,
                     const std::string& body = std::string()) {
    // The window text stays as given when a print URL's clip cannot be resolved or has no path.
    std::string target = window ? window : "";
    if (StartsWithNoCase(url, "Print:") || StartsWithNoCase(url, "PrintAsBitmap:")) {
        Timeline* clip = ClipAt(player, run, target);
        StringBuffer path;
        if (clip && player.script.GetTargetPath(path, clip, '/', false) && path.Text()) target = path.Text();
    }
    std::unique_ptr<LoadRequest> request(new (std::nothrow) LoadRequest(&player.collector));
    if (!request) {
        player.outOfMemory.Raise();
        return;
    }
    // Each setter can fail, and any failure drops the whole request, so a request with a missing
    // URL, target or body is never queued.
    if (!request->SetUrl(url ? url : "") || !request->SetTarget(target.c_str()) ||
        (!body.empty() && !request->SetPostData(reinterpret_cast<const uint8_t*>(body.data()), int32_t(body.size())))) {
        request.reset();
        player.outOfMemory.Raise();
        return;
    }
    request->fields.flags = flags;
    // The request is the running movie's: its sandbox decides what it may reach.
    request->fields.context = player.ScriptMovieContext();
    // Ownership passes to the loading queue here; until this point the unique_ptr frees the
    // request on every early return.
    player.loading.QueueLoadRequest(request.release());
}

// Many variables can name one long string: their encoded text stops at this many bytes.
constexpr size_t kMaxEncodedVariables = ScriptString::kMaxLength;

// The enumerable variables of the clip's object as name=value pairs joined by '&'. False
// (the out-of-memory flag raised) when the text would pass kMaxEncodedVariables.
bool EncodedVariables(MoviePlayer& player, const ActionRun& run, Timeline* clip, std::string* text) {
    StringBuffer out;
    ActionObject* object = clip ? player.GetClipObject(clip) : nullptr;
    // No clip or no object counts as success and leaves the text as it was, so the caller still
    // sends its request, without variables.
    if (!object) return true;
    PropertyIterator entries(object, false);
    bool first = true;
    while (PropertyEntry* entry = entries.NextEntry()) {
        ScriptString* name = entry->Name();
        // Object values are left out along with hidden entries, since only plain values are sent
        // as text.
        if (!name || (entry->Attributes() & kAttrDontEnum) || entry->value.Effective().IsObject()) continue;
        char* nameText = name->NewTextCopy();
        std::string value = R::TextOf(player, run, entry->value.Effective());
        // The escaped value is at least as long as the value; one value escapes to at most
        // three times its bytes.
        bool fits = out.Length() + value.size() <= kMaxEncodedVariables;
        if (fits) {
            // The separator goes in front of each pair after the first one written, so skipped
            // entries leave no stray '&': a=1 and b=2 give "a=1&b=2".
            if (!first) out.Append("&");
            first = false;
            out.AppendUrlEncoded(nameText ? nameText : "", run.frame->scriptVersion, true, false);
            out.Append("=");
            out.AppendUrlEncoded(value.c_str(), run.frame->scriptVersion, true, false);
            // Checked again after appending, because the first test counts neither the name nor
            // the bytes that escaping adds.
            fits = out.Length() <= kMaxEncodedVariables;
        }
        // The name is a copy owned by this loop, so it is freed before the overflow return as
        // well.
        FreeText(nameText);
        if (!fits) {
            player.outOfMemory.Raise();
            return false;
        }
    }
    if (out.Text()) *text = out.Text();
    return true;
}

// A "mailto" URL (after leading blanks and control characters, any case, with a colon).
bool IsMailUrl(const char* url) {
    while (*url && uint8_t(*url) <= ' ') ++url;
    // The colon may stand anywhere from the prefix on: " MailTo:x" passes, a bare "mailto" does
    // not.
    return StartsWithNoCase(url, "mailto") && std::strchr(url, ':');
}

// GetUrlByValue: the method in the low flags, a clip load or a variables load into a
// target resolved from the target timeline.
void UrlByValue(MoviePlayer& player, const ActionRun& run, std::string url, std::string window, uint8_t flags) {
    // The two load bits are masked off and the rest is taken as the method, which later goes into
    // the request flags unchanged.
    uint32_t method = flags & ~uint32_t(kUrlLoadClip | kUrlLoadVariables);
    Timeline* target = R::ActionTarget(run);
    if (flags & kUrlLoadClip) {
        // A window that names a level gives zero or more and is passed on as it is; a negative
        // result means the text has to be read as a clip path.
        int32_t level = ParseLevelName(window.c_str(), false, HasCaseSensitiveNames(run.frame->scriptVersion));
        Movie* movie = target ? target->GetMovie() : nullptr;
        // "/" means the level 0 movie when the target belongs to it or has no movie. In a movie on
        // a higher level it means the target itself.
        if (level < 0 && window == "/" && (!movie || movie->GetLevelDepth() <= 0)) {
            window = "_level0";
        } else if (level < 0) {
            Timeline* clip = window == "/" ? target : ClipAt(player, run, window);
            StringBuffer path;
            // A clip that cannot be found drops the request without an error. Otherwise the window
            // becomes the clip's full slash path, so the request no longer depends on the current
            // target when it is carried out.
            if (!clip || !player.script.GetTargetPath(path, clip, '/', false) || !path.Text()) return;
            window = path.Text();
        }
    }
    std::string body;
    if ((method == LoadRequest::kMethodGet || method == LoadRequest::kMethodPost) && !IsMailUrl(url.c_str())) {
        std::string variables;
        // The variables come from the current target, not from the clip being loaded into. On
        // failure the out-of-memory flag is already raised and nothing is queued.
        if (!EncodedVariables(player, run, target, &variables)) return;
        size_t host = url.find("://");
        if (method == LoadRequest::kMethodGet && host != std::string::npos &&
            url.find_first_of("/?#", host + 3) == std::string::npos)
            url += "/";
        if (method == LoadRequest::kMethodGet && !variables.empty()) {
            // A URL that already has a query is extended with '&' instead of a second '?'.
            url += url.find('?') == std::string::npos ? "?" : "&";
            url += variables;
        } else if (method == LoadRequest::kMethodPost) {
            body = variables;
        }
    }
    // The action's load bits are translated to the request's own flags. With POST and no variables
    // the body is empty and no post data is set, but the method still says POST.
    uint32_t requestFlags = method | (flags & kUrlLoadClip ? LoadRequest::kTargetIsClipPath : 0) |
                            (flags & kUrlLoadVariables ? LoadRequest::kDataLoad : 0);
    QueueUrlRequest(player, run, url.c_str(), window.c_str(), requestFlags, body);
}

}  // namespace

void ActionRunner::ExecuteClipAction(MoviePlayer& player, ActionRun& run, uint8_t code) {
    OperandReader in = run.Operand();
    switch (code) {
    case kActionSetTarget: {
        const char* path = in.Text();
        // An operand that ends too early stops the run, since the values read from it cannot be
        // relied on.
        if (in.HasError()) {
            run.stop = true;
            return;
        }
        SetTargetPath(player, run, path);
        return;
    }
    case kActionSetTargetByValue:
        SetTargetPath(player, run, TextOf(player, run, Pop(player)));
        return;
    case kActionGoToFrameByValue: {
        uint8_t flags = in.U8();
        // The bias is present in the operand only when bit 2 is set. With flags 3, a bias of 10
        // and a resolved frame of 4, the clip goes to frame 14 and plays.
        int32_t bias = (flags & 2) ? in.U16() : 0;
        std::string text = TextOf(player, run, Pop(player));
        if (in.HasError()) {
            run.stop = true;
            return;
        }
        int32_t frame = -1;
        Timeline* clip = player.script.ResolveFrameTarget(text.c_str(), ActionTarget(run), &frame);
        if (!clip || frame < 0) return;
        clip->GotoAndStop(frame + bias);
        // GotoAndStop leaves the clip stopped, so bit 1 has to start it again afterwards.
        if (flags & 1) clip->Play(true);
        return;
    }
    case kActionWaitForFrameByValue: {
        uint8_t skip = in.U8();
        std::string text = TextOf(player, run, Pop(player));
        int32_t frame = -1;
        Timeline* clip = player.script.ResolveFrameTarget(text.c_str(), ActionTarget(run), &frame);
        Movie* movie = clip ? clip->GetMovie() : nullptr;
        // An unresolved clip or frame leaves skipCount as it was.
        if (!in.HasError() && movie && frame >= 0 && movie->GetFramesLoaded() < frame) run.skipCount = skip;
        return;
    }
    case kActionGetClipProperty: {
        // Declarators are initialized from left to right, so the index, pushed last, is popped
        // first. Swapping them would swap the operands.
        ScriptValue index = Pop(player), path = Pop(player);
        double n = TruncateToInteger(NumberOf(player, index));
        Timeline* clip = ClipAt(player, run, TextOf(player, run, path));
        ScriptValue out;
        // The range test precedes the cast because converting a NaN or a too large number to
        // int32_t is undefined; NaN fails both comparisons. The result is pushed even when nothing
        // was read, so the action always leaves one value for the two it took.
        if (clip && n >= 0 && n < 0x7FFFFFFF) player.script.GetClipProperty(clip, int32_t(n), &out);
        player.PushValue(out);
        return;
    }
    case kActionSetClipProperty: {
        // All three operands are popped before any test, so the stack is right even when the clip
        // or index is refused.
        ScriptValue value = Pop(player), index = Pop(player), path = Pop(player);
        double n = TruncateToInteger(NumberOf(player, index));
        Timeline* clip = ClipAt(player, run, TextOf(player, run, path));
        if (clip && n >= 0 && n < 0x7FFFFFFF) player.script.SetClipProperty(clip, int32_t(n), value);
        return;
    }
    case kActionDuplicateClip: {
        ScriptValue depth = Pop(player), name = Pop(player), path = Pop(player);
        int32_t newDepth = Int32Of(player, depth);
        std::string newName = TextOf(player, run, name);
        Timeline* clip = ClipAt(player, run, TextOf(player, run, path));
        if (!clip || newDepth < 0) return;
        // The copy is made by the timeline that holds the clip. A clip without a placed object or
        // a parent, such as a root, has no such timeline and is not duplicated.
        PlacedObject* own = clip->GetOwnObject();
        Timeline* parent = own && own->parent ? own->parent->OwnTimeline() : nullptr;
        if (parent) parent->DuplicateClip(clip, newName.c_str(), newDepth, nullptr);
        return;
    }
    case kActionRemoveClip: {  // only clips that scripts placed
        Timeline* clip = ClipAt(player, run, TextOf(player, run, Pop(player)));
        PlacedObject* own = clip ? clip->GetOwnObject() : nullptr;
        if (own && IsRemovableDepth(own->depth, run.frame->scriptVersion)) player.levels.UnloadClip(own);
        return;
    }
    case kActionStartDrag: {
        std::string path = TextOf(player, run, Pop(player));
        bool lock = Int32Of(player, Pop(player)) != 0;
        // The four corners are on the stack only for a flag of exactly 1, while any nonzero value
        // turns on the lock. The clip is resolved after all pops, so an unknown path does not
        // leave operands behind.
        bool constrained = Int32Of(player, Pop(player)) == 1;
        int32_t corners[4] = {};
        // The corners come off the stack last pushed first.
        if (constrained)
            for (int i = 3; i >= 0; --i) corners[i] = Int32Of(player, Pop(player));
        player.drag.StartDrag(ClipAt(player, run, path), lock, constrained, corners[0], corners[1], corners[2],
                              corners[3]);
        return;
    }
    case kActionStopDrag:
        player.drag.StopDrag();
        return;
    case kActionToggleQuality: {
        // Automatic quality is turned off first, so that the choice made here is a fixed one. Any
        // quality other than high switches to high.
        player.view.SetAutoQuality(false);
        player.view.SetQuality(player.view.GetQuality() == PlayerView::kQualityHigh ? PlayerView::kQualityLow
                                                                           : PlayerView::kQualityHigh);
        return;
    }
    case kActionGetUrl: {
        const char* url = in.Text();
        const char* window = in.Text();
        if (in.HasError()) {
            run.stop = true;
            return;
        }
        QueueUrlRequest(player, run, url, window, 0);
        return;
    }
    case kActionGetUrlByValue: {
        uint8_t flags = in.U8();
        // The window was pushed after the URL and so comes off first.
        std::string window = TextOf(player, run, Pop(player));
        std::string url = TextOf(player, run, Pop(player));
        if (in.HasError()) {
            run.stop = true;
            return;
        }
        UrlByValue(player, run, url, window, flags);
        return;
    }
    }
}

void ActionRunner::CallFrame(MoviePlayer& player, ActionRun& run) {
    std::string text = TextOf(player, run, Pop(player));
    // Tested before any frame is built: a frame that calls itself would otherwise nest without
    // end. At the limit the abort flag is raised instead.
    if (player.scene.frameCount >= RecursionLimit(player)) {
        player.SetAbortFlag();
        return;
    }
    int32_t frame = -1;
    Timeline* clip = player.script.ResolveFrameTarget(text.c_str(), ActionTarget(run), &frame);
    // The result is ignored, since a missing clip or a frame without actions is simply no call.
    PushFrameCall(player, clip, frame);
}

bool ActionRunner::PushFrameCall(MoviePlayer& player, Timeline* clip, int32_t frame) {
    if (!clip || frame < 0) return false;
    // Held here until it is pushed, so each return before that frees the frame.
    std::unique_ptr<ScriptFrame> called(NewCallFrame(player));
    if (!called) return false;
    ActionFifo* list = called->actions;
    // The clip's tags from its start: frames are counted by their show-frame tags, and
    // the action tags of the requested frame are queued in order.
    TagReader reader = clip->reader;
    Movie* movie = clip->GetMovie();
    // A movie's root begins after the header, at the first tag; any other clip's tags begin at 0
    // of its own data.
    reader.position = clip->IsMovieRoot() && movie ? movie->GetFirstTagPosition() : 0;
    reader.tagEnd = TagReader::kNoTagEnd;
    reader.error = 0;
    int32_t available = clip->Available();
    // shown is the number of show-frame tags passed. For frame 2 the first two raise it to 2, the
    // action tags that follow are queued, and the third show-frame finds 2 == 2 and ends the scan.
    // If the data runs out earlier, the actions queued so far still count.
    for (int32_t shown = 0;;) {
        int code = reader.ReadTagHeader(available);
        if (code == kTagBad) {
            player.SetAbortFlag();
            break;
        }
        if (code == kTagNotArrived || code == kTagCodeEnd) break;
        if (code == kTagCodeShowFrame && shown++ == frame) break;
        if (code == kTagCodeDoAction && shown == frame)
            list->Add(reader.data + reader.position, clip->GetBaseOffset() + reader.position, clip,
                      ActionFifoEntry::kNoEvent, nullptr, nullptr, reader.tagEnd - reader.position);
        // Jumps over the tag's body whether or not it was used, then clears the end so the next
        // header is read without the old tag's limit.
        reader.position = reader.tagEnd;
        reader.tagEnd = TagReader::kNoTagEnd;
    }
    if (player.abortRequest || !list->head) return false;
    // The called actions run under the version of the clip they come from, not that of the caller.
    called->scriptVersion = uint8_t(clip->Version());
    player.PushScriptFrame(called.release());
    return true;
}

void ActionRunner::SetTargetPath(MoviePlayer& player, ActionRun& run, const std::string& path) {
    ScriptFrame* frame = run.frame;
    // An empty path ends the override, and the frame goes back to its own target.
    if (path.empty()) {
        frame->targetOverride = 0;
        frame->currentTarget.Set(nullptr);
        return;
    }
    // A path that names nothing leaves no target: timeline actions then do nothing.
    frame->targetOverride = 1;
    // Resolved from the entry target and not from an earlier override, so paths do not add up: "a"
    // followed by "b" looks for b from the entry target, not inside a.
    Timeline* from = EntryTarget(run);
    frame->currentTarget.Set(from ? player.script.ResolveTargetClip(from, path.c_str(), nullptr) : nullptr);
}

#pragma once
// What a movie asks of the player that holds it while its data arrives. The player
// answers from its levels and registries; the inert defaults stand for a movie that no
// player holds, so a lone movie (a tool, a test) loads without one.

#include <cstdint>

class ActionFifo;
class DecodedBitmapBudget;
struct Definition;
class Movie;
class PlacedObject;
class SecurityContext;
class Timeline;

class MoviePlayerHooks {
public:
    virtual ~MoviePlayerHooks() = default;

    // The one inert instance, for a movie that is given none.
    static MoviePlayerHooks inert;

    // The player's level-0 movie.
    virtual bool IsLevelZeroMovie(const Movie& movie) const {
        (void)movie;
        return false;
    }
    // The player's list of loaded movies, by the depth each lies at.
    virtual int32_t LoadedMovieCount() const { return 0; }
    virtual int32_t LoadedMovieDepth(int32_t index) const {
        (void)index;
        return 0;
    }
    // The first security context the player took; null until a movie gives one.
    virtual SecurityContext* GetFirstContext() const { return nullptr; }
    virtual void SetFirstContext(SecurityContext* context) { (void)context; }
    // Gives the movie's script object its security context.
    virtual void SetMovieContext(Movie& movie, SecurityContext* context) {
        (void)movie;
        (void)context;
    }
    // Cancels the request that fills the movie (a refused local load).
    virtual void CancelLoadRequest(Movie& movie) { (void)movie; }
    // An import between a movie with second-engine code and one without imports
    // nothing: the second engine reports its error 2125 where a second-engine parent
    // of the importer can receive it.
    virtual void ReportImportEngineMismatch(Movie& importer, Movie& source) {
        (void)importer;
        (void)source;
    }
    // MoviePlayer::SetAbortFlag: stops all script code and the frame's drawing.
    virtual void SetAbortFlag() {}
    // A display object that could not be made (memory, or the scene's cap): the
    // player's out-of-memory path.
    virtual void ReportOutOfMemory() {}
    // The budget that the decoded bitmaps of all the player's movies share; null leaves
    // each movie its own.
    virtual DecodedBitmapBudget* DecodedBitmaps() { return nullptr; }
    // MoviePlayer::GetScriptVersion: the file version of the running script's movie.
    virtual int GetScriptVersion() const { return 0; }
    // Clip event bits for the movie's clip actions (0x100 each time a frame arrives).
    virtual void SendClipEvent(Movie& movie, uint32_t eventBits) {
        (void)movie;
        (void)eventBits;
    }

    // The abort byte: set once the player aborts; the timelines then stop.
    virtual bool IsAborting() const { return false; }
    // The script-limits tag: recursion depth and timeout (ms, at most 60000).
    virtual void SetScriptLimits(int32_t maxRecursion, int32_t timeoutMs) {
        (void)maxRecursion;
        (void)timeoutMs;
    }
    // Whether the movie's security context is marked as running second-engine code.
    virtual bool RunsSecondEngineCode(const Movie& movie) const {
        (void)movie;
        return false;
    }
    // Hands one second-engine code (72, 82) or symbol (76) tag body to the engine.
    virtual void HandOverCodeTag(Timeline& timeline, int code, const uint8_t* body, int32_t length) {
        (void)timeline;
        (void)code;
        (void)body;
        (void)length;
    }
    // Whether a second-engine class of that name exists in the movie's domain.
    virtual bool HasSecondEngineClass(const Movie& movie, const char* name) {
        (void)movie;
        (void)name;
        return false;
    }
    // Whether a first-engine class is registered for the sprite character.
    virtual bool HasRegisteredClass(const Definition& character) const {
        (void)character;
        return false;
    }
    // Whether the clip's script object has a handler method for the clip event index.
    virtual bool HasHandlerMethod(Timeline& clip, int eventIndex) const {
        (void)clip;
        (void)eventIndex;
        return false;
    }
    // An object that goes away is no longer focused, pressed or remembered for focus.
    virtual void ForgetFocusObject(PlacedObject* object) { (void)object; }
    // A timeline of the movie goes to another frame: the focused text field's state is
    // remembered for a field of the same variable that the move places.
    virtual void KeepTextFocus(const Movie& movie) { (void)movie; }
    // An object goes away: a drag of it ends.
    virtual void ForgetDraggedObject(const PlacedObject& object) { (void)object; }
    // Whether the clip has the keyboard focus.
    virtual bool HasKeyFocus(Timeline& clip) const {
        (void)clip;
        return false;
    }
    // The display object the clip's "hitArea" property names (read in the clip's
    // security scope), or null.
    virtual PlacedObject* GetHitArea(Timeline& clip) const {
        (void)clip;
        return nullptr;
    }
    // The input restriction: mouse and key events are not sent to clips of a movie
    // whose security context lacks the trusted-domain flag.
    virtual bool RestrictsInputTo(const Movie* movie) const {
        (void)movie;
        return false;
    }
    // Pushes a script frame with the list and runs it at once; the list is dropped
    // afterwards.
    virtual void RunActionList(Timeline& timeline, ActionFifo& list) {
        (void)timeline;
        (void)list;
    }
    // Levels: the movie at a level number, or null.
    virtual Movie* FindLevel(int32_t level) const {
        (void)level;
        return nullptr;
    }
    // The level whose movie came from that URL, or -1.
    virtual int32_t FindLevelByUrl(const char* url) const {
        (void)url;
        return -1;
    }
    // Queues a load of the URL into a new level; its number, or -1 when refused.
    virtual int32_t QueueLevelLoad(const char* url) {
        (void)url;
        return -1;
    }
    // Whether the movie may navigate to the URL of an import tag (kind 2).
    virtual bool AllowsImportUrl(const Movie& movie, const char* url) {
        (void)movie;
        (void)url;
        return false;
    }
    // The security decision on an import between movies of version 6 and later:
    // 1 allowed, 0 refused, -1 pending (the player calls Movie::CompleteImportCheck).
    virtual int RequestImportPermission(Movie& importer, Movie& source) {
        (void)importer;
        (void)source;
        return 0;
    }
    // Cancels the timeline's entries in the action lists of the running script frames
    // (the scene root's own queues are cancelled by the scene root).
    virtual void CancelFrameActionsOf(const Timeline& timeline) { (void)timeline; }
    // A movie whose clip went while scripts may still read its buffer: true when the
    // player keeps it until they finished (then it deletes it), false to delete it now.
    virtual bool DeferMovieDelete(Movie& movie) {
        (void)movie;
        return false;
    }
    // A boolean script property of the object's script object ("enabled",
    // "trackAsMenu"): the default when the object has none or it reads undefined.
    virtual bool GetFlagProperty(const PlacedObject& object, const char* name, bool defaultValue) const {
        (void)object;
        (void)name;
        return defaultValue;
    }
};

inline MoviePlayerHooks MoviePlayerHooks::inert;

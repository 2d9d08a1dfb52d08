#pragma once
// What a movie asks of the player that holds it while its data arrives. The player
// answers from its levels and registries; the inert defaults stand for a movie that no
// player holds, so a lone movie (a tool, a test) loads without one.

#include <cstdint>

class Movie;
class SecurityContext;

class MoviePlayerHooks {
public:
    virtual ~MoviePlayerHooks() = default;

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
    // MoviePlayer::SetAbortFlag: stops all script code and the frame's drawing.
    virtual void SetAbortFlag() {}
    // MoviePlayer::GetScriptVersion: the file version of the running script's movie.
    virtual int GetScriptVersion() const { return 0; }
    // Clip event bits for the movie's clip actions (0x100 each time a frame arrives).
    virtual void SendClipEvent(Movie& movie, uint32_t eventBits) {
        (void)movie;
        (void)eventBits;
    }
};

#pragma once
// The level movies (level 0 first, new levels after it), the movies made for imports and
// loaders, and the movies whose deletion waits until the running scripts have finished.

#include <cstddef>
#include <cstdint>
#include <vector>

class Movie;
class MoviePlayer;
class MovieSoundHooks;
class MovieTextHooks;
class PlacedObject;

class PlayerLevels {
public:
    explicit PlayerLevels(MoviePlayer& owner) : player(owner) {}
    PlayerLevels(const PlayerLevels&) = delete;
    PlayerLevels& operator=(const PlayerLevels&) = delete;

    Movie* GetOrCreateLevel(int32_t level, bool keepContent, bool force);
    void RemoveLevel(int32_t level);
    void ClearLevels();
    // A level's root goes with its level; another clip is unloaded by its parent.
    void UnloadClip(PlacedObject* clip);
    int32_t LevelCount() const { return int32_t(movies.size()); }
    Movie* MainMovie() const { return movies.empty() ? nullptr : movies.front(); }
    Movie* LevelAt(int32_t index) const { return index >= 0 && index < LevelCount() ? movies[size_t(index)] : nullptr; }
    Movie* FindLevel(int32_t level) const;
    const std::vector<Movie*>& Movies() const { return movies; }
    // Level movies made for other uses.
    Movie* NewStreamMovie(const char* url);
    // What the movies hand their sounds to, those there already and those made later;
    // none until sound output exists (a recorder in the headless player).
    void SetSoundHooks(MovieSoundHooks* hooks);
    // What the movies' text fields are made by, the same way; none until the text engine
    // exists, so edit texts are placed without a field.
    void SetTextHooks(MovieTextHooks* hooks);
    // An import source's movie, freed with the levels.
    Movie* NewImportMovie();
    int32_t AuxiliaryMovieCount() const { return int32_t(auxiliaryMovies.size()); }
    // A sound object's private movie: in the scene, so that its frames play, yet on no
    // level; freed with the levels.
    Movie* NewSoundMovie() { return NewImportMovie(); }
    // A movie for a loader, which owns it: its URL set, and marked as the loader's.
    Movie* NewLoaderMovie(const char* url);
    // Replaces the clip by the root of a new movie for the URL, at the clip's depth and
    // with its matrix, name, visibility and colour; the new movie, or null when the clip
    // has no timeline parent (levels load through their own path) or memory runs out.
    Movie* LoadMovieIntoClip(PlacedObject* clip, const char* url);
    // While action code runs, a clip's movie that went leaves the scene and is deleted
    // with the deferred blocks.
    bool DeferMovieDelete(Movie& movie);
    size_t DeferredMovieCount() const { return deferredMovies.size(); }
    // "$version" on the level's script object.
    void SetVersionVariable(Movie* level);

private:
    friend class MoviePlayer;
    friend class PlayerLoading;
    friend class ScriptGlobals;
    Movie* NewLevelMovie(int32_t level);
    void DestroyLevel(Movie* movie);

    MoviePlayer& player;
    std::vector<Movie*> movies;  // level 0 first; new levels follow it
    std::vector<Movie*> auxiliaryMovies;
    std::vector<Movie*> deferredMovies;
    MovieSoundHooks* sound = nullptr;
    MovieTextHooks* text = nullptr;
};

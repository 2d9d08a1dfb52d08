// Levels, auxiliary and loader movies, movies loaded into clips, deferred deletions.

#include "player/PlayerLevels.h"

#include <algorithm>
#include <memory>
#include <new>

#include "movie/WeakTimeline.h"
#include "player/MoviePlayer.h"

Movie* PlayerLevels::NewLevelMovie(int32_t level) {
    Movie* movie = NewStreamMovie(nullptr);
    if (!movie) return nullptr;
    movie->SetLevelDepth(level);
    movie->AttachToScene(&player.scene);
    // Level 0 heads the list; every other level follows it in the order made.
    if (movies.empty())
        movies.push_back(movie);
    else
        movies.insert(movies.begin() + 1, movie);
    return movie;
}

void PlayerLevels::SetSoundHooks(MovieSoundHooks* hooks) {
    sound = hooks;
    for (Movie* m : movies) m->SetSoundHooks(hooks);
    for (Movie* m : auxiliaryMovies) m->SetSoundHooks(hooks);
}

void PlayerLevels::SetTextHooks(MovieTextHooks* hooks) {
    text = hooks;
    for (Movie* m : movies) m->SetTextHooks(hooks);
    for (Movie* m : auxiliaryMovies) m->SetTextHooks(hooks);
}

Movie* PlayerLevels::NewStreamMovie(const char* url) {
    MovieServices services;
    services.player = &player;
    services.security = &player.sandbox;
    services.sound = sound;
    services.text = text;
    Movie* movie = new (std::nothrow) Movie(services);
    if (movie && url) movie->SetUrl(url);
    return movie;
}

void PlayerLevels::DestroyLevel(Movie* movie) {
    movies.erase(std::remove(movies.begin(), movies.end(), movie), movies.end());
    // A level's own script may remove it: its clips go now, its code stays readable
    // until the scripts have finished.
    if (player.nesting > 0) movie->ReleaseContent();
    if (!DeferMovieDelete(*movie)) delete movie;
}

Movie* PlayerLevels::FindLevel(int32_t level) const {
    for (Movie* m : movies)
        if (m->GetLevelDepth() == level) return m;
    return nullptr;
}

Movie* PlayerLevels::GetOrCreateLevel(int32_t level, bool keepContent, bool force) {
    if (level >= MoviePlayer::kFirstRefusedLevel && !force) return nullptr;
    Movie* main = MainMovie();
    if (level == 0 && main && main->GetLoaded() > 0 && !keepContent && !player.resetting) player.Reset();
    Movie* movie = FindLevel(level);
    if (movie) {
        if ((movie->GetLoaded() > 0 || level != 0) && !keepContent) {
            movie->ClearContent();
            movie->AttachToScene(&player.scene);
        }
    } else {
        movie = NewLevelMovie(level);
    }
    SetVersionVariable(movie);
    // The level's script object belongs to the context that asked for it.
    if (player.currentContext)
        if (ActionObject* object = player.GetClipObject(movie)) object->SetSecurityContext(player.currentContext);
    return movie;
}

void PlayerLevels::SetVersionVariable(Movie* level) {
    ActionObject* object = level ? player.GetClipObject(level) : nullptr;
    if (object) object->SetStringPropertyByText("$version", MoviePlayer::kVersionText, 0);
}

void PlayerLevels::RemoveLevel(int32_t level) {
    if (level == 0) {
        player.Reset();
        return;
    }
    if (Movie* found = FindLevel(level)) DestroyLevel(found);
}

void PlayerLevels::UnloadClip(PlacedObject* clip) {
    if (!clip) return;
    if (clip->parent == &player.scene.root) {
        Timeline* own = clip->OwnTimeline();
        if (own && own->GetMovie()) RemoveLevel(own->GetMovie()->GetLevelDepth());
        return;
    }
    Timeline* own = clip->OwnTimeline();
    Timeline* parent = clip->parent ? clip->parent->OwnTimeline() : nullptr;
    if (own && parent) parent->UnloadChildClip(own, false);
}

bool PlayerLevels::DeferMovieDelete(Movie& movie) {
    if (player.nesting == 0) return false;
    // Out of the scene: no queued action of it runs, no tick steps it and no running
    // script targets it.
    if (SceneRoot* at = movie.GetScene()) {
        at->RemoveActionsOf(&movie);
        movie.AttachToScene(nullptr);
    }
    WeakTimeline::ClearAll(movie);
    deferredMovies.push_back(&movie);
    return true;
}

void PlayerLevels::ClearLevels() {
    while (movies.size() > 1) DestroyLevel(movies.back());
    for (Movie* m : auxiliaryMovies) delete m;
    auxiliaryMovies.clear();
    if (Movie* main = MainMovie()) {
        main->ClearContent();
        main->SetUrl(std::string());
        main->AttachToScene(&player.scene);
    }
}

// Auxiliary movies.

Movie* PlayerLevels::NewImportMovie() {
    MovieServices services;
    services.player = &player;
    services.security = &player.sandbox;
    services.sound = sound;
    services.text = text;
    Movie* movie = new (std::nothrow) Movie(services);
    if (!movie) return nullptr;
    movie->AttachToScene(&player.scene);
    auxiliaryMovies.push_back(movie);
    return movie;
}

// Loader movies and movies loaded into clips.

Movie* PlayerLevels::NewLoaderMovie(const char* url) {
    Movie* movie = NewStreamMovie(url);
    if (movie) movie->SetLoaderOwned(true);
    return movie;
}

Movie* PlayerLevels::LoadMovieIntoClip(PlacedObject* clip, const char* url) {
    if (!clip || !clip->parent || clip->parent == &player.scene.root || !clip->parent->OwnTimeline()) return nullptr;
    PlacedObject* parent = clip->parent;
    // A clip moved to a script depth stands for the placement of its own depth.
    PlacedObject* old = clip;
    if (clip->depth < 0)
        if (PlacedObject* placed = parent->ChildAtDepth(clip->depth)) old = placed;

    std::unique_ptr<Movie> movie(NewStreamMovie(url));
    if (!movie) return nullptr;
    std::unique_ptr<Definition> character(
        new (std::nothrow) Definition(movie.get(), kIdMovieClip, kKindMovieClip, kTagCodeNone));
    if (!character) return nullptr;
    character->flags = Definition::kFlagOwnedByObject;
    if (old->character) {
        character->bounds = old->character->bounds;
        character->edgeBounds = old->character->edgeBounds;
    }

    PlacementData data;
    data.flags = PlacementData::kCharacter | PlacementData::kMatrix | PlacementData::kColorTransform;
    data.character = character.get();
    data.depth = old->depth;
    data.matrix = old->matrix;
    data.colorTransform = old->Extra().colorTransform;
    if (old->hasName) {
        data.hasName = true;
        data.name = old->name;
        data.flags |= PlacementData::kName;
    }
    data.version = old->placeVersion;
    const bool visible = (old->flags & PlacedObject::kVisible) != 0;
    const PlacedObjectExtra& extra = old->Extra();
    if (player.GetScriptVersion() > 8 && extra.hasCache) {
        data.flags |= PlacementData::kCacheAsBitmap;
        data.cacheAsBitmap = extra.cacheEnabled;
        if (extra.filters && extra.filtersLength > 0) {
            movie->keptFilters.assign(extra.filters, extra.filters + extra.filtersLength);
            data.flags |= PlacementData::kFilters;
            data.filters = movie->keptFilters.data();
            data.filtersLength = extra.filtersLength;
        }
    }

    // The old clip gives up its depth first: the placement does not replace an object
    // of a newer movie. A clip kept for its unload handlers moves to a depth of its own
    // (one already below 0 stays, and then the placement is refused). Nothing of the
    // old clip is read after this.
    player.scene.RemoveAtDepth(parent, old->depth);
    PlacedObject* root = player.scene.PlaceObject(parent, data);
    // A refused placement destroys the record, then the movie.
    if (!root) return nullptr;
    // The placed object owns the record and, through it, the movie.
    character.release();
    if (!visible) root->flags &= ~PlacedObject::kVisible;
    return movie.release();
}

void PlayerLevels::DropAuxiliaryMovie(Movie* movie) {
    auto found = std::find(auxiliaryMovies.begin(), auxiliaryMovies.end(), movie);
    if (found == auxiliaryMovies.end()) return;
    auxiliaryMovies.erase(found);
    if (!DeferMovieDelete(*movie)) delete movie;
}

// A sound object's load state.

#include "player/LoaderSound.h"

#include "movie/Definition.h"
#include "movie/Movie.h"
#include "player/MoviePlayer.h"
#include "player/PlayerLoading.h"

SoundLoadState::SoundLoadState(Movie* target, bool streaming, Id3Delivery delivery)
    : streams(streaming), deliver(delivery) {
    movie = target ? target->GetLifeHandle() : nullptr;
    if (movie) movie->count++;
}

SoundLoadState::~SoundLoadState() { MovieLifeHandle::Release(movie); }

Movie* SoundLoadState::GetMovie() const { return movie ? movie->movie : nullptr; }

Definition* SoundLoadState::LoadedSound() const {
    Movie* m = GetMovie();
    Definition* found = m ? m->FindDefinition(kSoundCharacterId) : nullptr;
    return found && found->kind == kKindSound ? found : nullptr;
}

// The private movies of sound loads.

std::shared_ptr<SoundLoadState> PlayerLoading::NewSoundLoad(bool streams,
                                                            bool (*deliverId3)(MoviePlayer&, ActionObject*,
                                                                               const uint8_t*, size_t, int)) {
    DropUnheldSoundMovies();
    Movie* movie = player.levels.NewSoundMovie();
    MovieLifeHandle* life = movie ? movie->GetLifeHandle() : nullptr;
    if (!life) return nullptr;
    std::shared_ptr<SoundLoadState> state = std::make_shared<SoundLoadState>(movie, streams, deliverId3);
    life->count++;
    soundMovies.push_back(SoundMovie{state, life});
    return state;
}

void PlayerLoading::DropUnheldSoundMovies() {
    size_t kept = 0;
    for (size_t i = 0; i < soundMovies.size(); i++) {
        SoundMovie& entry = soundMovies[i];
        Movie* movie = entry.movie->movie;
        // A reset freed it already, or it is let go now.
        if (movie && entry.state.expired()) player.levels.DropAuxiliaryMovie(movie);
        if (!entry.movie->movie || entry.state.expired()) {
            MovieLifeHandle::Release(entry.movie);
            continue;
        }
        // Never moved onto itself: a weak pointer moved onto itself is emptied.
        if (kept != i) soundMovies[kept] = std::move(entry);
        kept++;
    }
    soundMovies.resize(kept);
}

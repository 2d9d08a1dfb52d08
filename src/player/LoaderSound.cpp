// A sound object's load state.

#include "player/LoaderSound.h"

#include "movie/Definition.h"
#include "movie/Movie.h"

SoundLoadState::SoundLoadState(Movie* target, bool streaming, Id3Delivery delivery)
    : streams(streaming), deliver(delivery) {
    // The count is held on the life handle, not on the movie: the handle stays readable after the
    // movie is gone, and GetMovie then answers null.
    movie = target ? target->GetLifeHandle() : nullptr;
    if (movie) movie->count++;
}

SoundLoadState::~SoundLoadState() { MovieLifeHandle::Release(movie); }

Movie* SoundLoadState::GetMovie() const { return movie ? movie->movie : nullptr; }

Definition* SoundLoadState::LoadedSound() const {
    Movie* m = GetMovie();
    Definition* found = m ? m->FindDefinition(kSoundCharacterId) : nullptr;
    // A definition of another kind under that id counts as none.
    return found && found->kind == kKindSound ? found : nullptr;
}

/*
 * Queues loaded movies and later tells each one's loader object "onLoadInit", with the movie's
 * clip object as the argument. An entry holds a counted life handle, not the movie itself, so a
 * movie that goes while waiting is skipped at delivery.
 */
#include "player/LoaderInit.h"

#include <new>

#include "movie/Movie.h"
#include "player/ActionObject.h"
#include "player/MoviePlayer.h"

LoadInitList::Entry::~Entry() {
    MovieLifeHandle::Release(movie);
    CountedSlot::Release(&loader);
    root.Clear();
}

LoadInitList::~LoadInitList() = default;

void LoadInitList::Add(Movie* movie, ActionObject* loader) {
    MovieLifeHandle* life = movie ? movie->GetLifeHandle() : nullptr;
    if (!life || !loader) return;
    std::unique_ptr<Entry> entry(new (std::nothrow) Entry(&player.collector));
    if (!entry) return;
    life->count++;
    entry->movie = life;
    CountedSlot::Assign(&entry->loader, loader);
    waiting.push_back(std::move(entry));
}

void LoadInitList::Deliver() {
    if (waiting.empty()) return;
    std::vector<std::unique_ptr<Entry>> now;
    // Taken out first, so entries added during a broadcast wait for the next Deliver and cannot
    // disturb this loop.
    now.swap(waiting);
    for (std::unique_ptr<Entry>& entry : now) {
        Movie* movie = entry->movie->movie;
        if (!movie || movie->loaderTold || player.IsAbortRequested()) continue;
        // Set before the broadcast, so a second entry for the same movie is skipped.
        movie->loaderTold = true;
        ActionObject* clip = player.GetClipObject(movie);
        if (!clip) continue;
        ScriptValue argument;
        argument.SetObject(clip);
        player.globals.BroadcastMessage(static_cast<ActionObject*>(entry->loader), "onLoadInit", &argument, 1,
                                        nullptr);
    }
}

void LoadInitList::Clear() { waiting.clear(); }

#pragma once
// The load-init events of clip loaders: a movie whose load completed waits until a frame
// has run its actions, then the loader's listeners hear "onLoadInit" with its clip once.

#include <memory>
#include <vector>

#include "foundation/CountedObject.h"
#include "foundation/GarbageCollector.h"

class ActionObject;
class Movie;
class MoviePlayer;
struct MovieLifeHandle;

class LoadInitList {
public:
    explicit LoadInitList(MoviePlayer& player) : player(player) {}
    ~LoadInitList();
    LoadInitList(const LoadInitList&) = delete;
    LoadInitList& operator=(const LoadInitList&) = delete;

    void Add(Movie* movie, ActionObject* loader);
    // Every waiting movie that is still there is told once; those added meanwhile wait
    // for the next frame.
    void Deliver();
    void Clear();
    size_t Count() const { return waiting.size(); }

private:
    struct Entry {
        explicit Entry(GarbageCollector* collector) : root(collector, &loader, sizeof loader) {}
        ~Entry();
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;
        MovieLifeHandle* movie = nullptr;  // counted
        CountedObject* loader = nullptr;   // counted
        RootRange root;
    };
    MoviePlayer& player;
    std::vector<std::unique_ptr<Entry>> waiting;
};
